#pragma once

// Lock-free hand-over of whole values from one writer thread to one reader
// thread through three slots. Free of JUCE so that it can be proved under
// ThreadSanitizer on its own.

#include <array>
#include <atomic>
#include <cstdint>

namespace QuellanMasteringDesktop
{
template <typename T>
class AsyncSRSW
{
public:
    AsyncSRSW() = default;
    AsyncSRSW(const AsyncSRSW&) = delete;
    AsyncSRSW& operator=(const AsyncSRSW&) = delete;

    // Writer thread only. Copies into a slot that is neither the newest nor
    // the one the reader holds, then makes it the newest.
    void Write(const T& value)
    {
        const std::int32_t held = mReadIndex.load();
        const std::int32_t newest = mWriteIndex.load();
        const std::int32_t slot = scNext[static_cast<std::size_t>(held * 3 + newest - 1)];
        mSlots[static_cast<std::size_t>(slot - 1)] = value;
        mWriteIndex.exchange(slot);
        // A reader between releasing its slot and taking the newest one is
        // handed this slot directly.
        std::int32_t none = 0;
        mReadIndex.compare_exchange_strong(none, slot);
    }

    // Reader thread only. The reference stays valid and unchanged until the
    // next Read(); no allocation, no lock, constant time.
    const T& Read()
    {
        mReadIndex.exchange(0);
        std::int32_t none = 0;
        mReadIndex.compare_exchange_strong(none, mWriteIndex.load());
        return mSlots[static_cast<std::size_t>(mReadIndex.load() - 1)];
    }

    // Slot chosen by the next write, by read index x 3 + write index - 1:
    // never the newest slot, never the held one; with no reader, the slot
    // after the newest, cyclically.
    static constexpr std::int32_t scNext[12] = {2, 3, 1, 2, 3, 2, 3, 3, 1, 2, 1, 1};

private:
    std::array<T, 3> mSlots{};
    std::atomic<std::int32_t> mReadIndex{0};  // slot the reader holds, 0 for none
    std::atomic<std::int32_t> mWriteIndex{1}; // slot of the newest value
};
} // namespace QuellanMasteringDesktop

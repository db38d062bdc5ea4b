// The three-slot hand-over: its single-thread rules, and a writer and a
// reader thread racing through a million values (run under ThreadSanitizer
// by the test script).
#include <model/AsyncSRSW.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

using QuellanMasteringDesktop::AsyncSRSW;

namespace
{
struct Tagged
{
    int tag = -1;
};

// Large enough that a copy can never be atomic: every word carries the same
// sequence number, so a torn copy shows as differing words.
struct Large
{
    std::array<std::uint64_t, 128> words{};

    void Fill(std::uint64_t sequence) { words.fill(sequence); }
    bool Consistent() const
    {
        for (auto w : words)
            if (w != words[0])
                return false;
        return true;
    }
};
} // namespace

TEST(AsyncSRSW, NextSlotIsNeverTheNewestNorTheHeldOne)
{
    for (int held = 0; held <= 3; ++held)
        for (int newest = 1; newest <= 3; ++newest)
        {
            const int next = AsyncSRSW<int>::scNext[held * 3 + newest - 1];
            EXPECT_GE(next, 1);
            EXPECT_LE(next, 3);
            EXPECT_NE(next, newest) << held << "," << newest;
            EXPECT_NE(next, held) << held << "," << newest;
            if (held == 0)
            {
                EXPECT_EQ(next, newest % 3 + 1) << "with no reader the slot after the newest";
            }
        }
}

TEST(AsyncSRSW, ReadBeforeAnyWriteGivesTheDefaultValue)
{
    AsyncSRSW<Tagged> exchange;
    const Tagged& first = exchange.Read();
    EXPECT_EQ(first.tag, -1);
    // Without a write in between, the reader keeps the same slot.
    EXPECT_EQ(&exchange.Read(), &first);
    EXPECT_EQ(&exchange.Read(), &first);
}

TEST(AsyncSRSW, HeldSlotIsUntouchedByWritesAndNextReadGivesTheLastValue)
{
    AsyncSRSW<Tagged> exchange;
    exchange.Write({1});
    const Tagged& held = exchange.Read();
    ASSERT_EQ(held.tag, 1);

    for (int i = 2; i <= 20; ++i)
    {
        exchange.Write({i});
        EXPECT_EQ(held.tag, 1) << "write " << i << " overwrote the slot the reader holds";
    }
    const Tagged& next = exchange.Read();
    EXPECT_EQ(next.tag, 20);
    EXPECT_NE(&next, &held);
}

TEST(AsyncSRSW, ConcurrentWriterAndReaderNeverSeeATornValue)
{
    constexpr std::uint64_t scHandOvers = 1000000;
    AsyncSRSW<Large> exchange;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        Large value;
        for (std::uint64_t i = 1; i <= scHandOvers; ++i)
        {
            value.Fill(i);
            exchange.Write(value);
        }
        done = true;
    });

    std::uint64_t last = 0, reads = 0, torn = 0, backwards = 0, changedWhileHeld = 0;
    for (;;)
    {
        const bool finished = done.load();
        const Large& value = exchange.Read();
        ++reads;
        if (!value.Consistent())
            ++torn;
        if (value.words[0] < last)
            ++backwards;
        last = value.words[0];
        // The held slot must stay as it was while the writer goes on.
        for (int spin = 0; spin < 4; ++spin)
            if (value.words[0] != last || !value.Consistent())
                ++changedWhileHeld;
        if (finished)
            break;
    }
    writer.join();

    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    EXPECT_EQ(changedWhileHeld, 0u);
    EXPECT_EQ(last, scHandOvers) << "the last read after the writer ended sees the last value";
    EXPECT_GT(reads, 1u);
}

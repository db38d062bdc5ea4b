#pragma once

#include <cstddef>
#include <memory>

// Two-channel scratch buffer that grows on demand and hands its channels out
// as an array of two channel pointers. Contents are undefined until written.
namespace Bov
{
class AudioBuffer
{
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer() = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Reallocates only when frames exceeds the current maximum.
    void AllocateMaxFrames(unsigned long frames)
    {
        if (allocated && static_cast<unsigned long>(maxFrames) >= frames)
            return;
        left.reset(new float[frames]);
        right.reset(new float[frames]);
        leftLength = rightLength = frames;
        maxFrames = static_cast<int>(frames);
        channels[0] = left.get();
        channels[1] = right.get();
        allocated = true;
    }

    float** GetChannels() { return channels; }
    int GetMaxFrames() const { return maxFrames; }
    bool IsAllocated() const { return allocated; }

private:
    int maxFrames = -1; // -1 while nothing is allocated
    float* channels[2] = {nullptr, nullptr};
    bool allocated = false;
    std::unique_ptr<float[]> left;
    std::size_t leftLength = 0;
    std::unique_ptr<float[]> right;
    std::size_t rightLength = 0;
};
} // namespace Bov

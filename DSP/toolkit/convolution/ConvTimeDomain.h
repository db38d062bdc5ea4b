#pragma once

#include "toolkit/core/AlignedBuffer.h"

namespace Orv::Dax::TK::Conv::Impl
{
// Direct FIR with no delay, for the first block of taps of a zero-latency
// engine. Each input sample adds its products into a ring of future outputs;
// four copies of the taps, shifted by 0..3, let that add start on an aligned
// ring index whatever the output position.
class TimeDomain
{
public:
    // Largest count Process is given. Reallocates and clears the ring when
    // taps are held.
    void SetMaxBlock(int maxBlock);
    // count must be a multiple of four. A response no longer than the one held
    // keeps the ring, so sound under way continues with the new taps.
    void SetIR(const float* taps, int count);
    // count <= the maximum block; in and out must not overlap.
    void Process(const float* in, float* out, int count);
    void Reset();
    void Free();

    int GetTapCount() const { return tapCount; }

private:
    void AllocateRing();

    AlignedBuffer<float> ring; // ringLength + 3 floats; the last three are never read
    AlignedBuffer<float> copies[4];
    int capacity = 0; // taps the copies are sized for
    int maxBlockSize = 0;
    int tapCount = 0;
    int ringLength = 0;
    int ringPosition = 0;
};
} // namespace Orv::Dax::TK::Conv::Impl

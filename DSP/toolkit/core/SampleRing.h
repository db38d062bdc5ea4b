#pragma once

#include "AlignedBuffer.h"

#include <algorithm>
#include <cstring>

namespace Orv::Dax::TK
{
// The last Size() samples of a stream, for a processor that must run them
// again (a form taking over from another).
class SampleRing
{
public:
    // Allocates and clears; a size of 0 frees.
    void Resize(int frames)
    {
        size = std::max(frames, 0);
        if (size > 0)
            data.ResizeCleared(size);
        else
            data.Free();
        position = 0;
    }
    void Clear()
    {
        if (!data.Empty())
            data.Clear();
        position = 0;
    }
    int Size() const { return size; }

    void Append(const float* in, int n)
    {
        if (size == 0 || n <= 0)
            return;
        if (n >= size)
        {
            std::memcpy(data.Data(), in + (n - size), sizeof(float) * std::size_t(size));
            position = 0;
            return;
        }
        const int first = std::min(n, size - position);
        std::memcpy(data.Data() + position, in, sizeof(float) * std::size_t(first));
        std::memcpy(data.Data(), in + first, sizeof(float) * std::size_t(n - first));
        position = (position + n) % size;
    }

    // Calls f(samples, count) over every sample, oldest first, in pieces of
    // at most piece samples.
    template <class F>
    void ForEachPiece(int piece, F&& f) const
    {
        if (piece <= 0)
            return;
        for (int at = position; at < size; at += piece)
            f(data.Data() + at, std::min(piece, size - at));
        for (int at = 0; at < position; at += piece)
            f(data.Data() + at, std::min(piece, position - at));
    }

private:
    AlignedBuffer<float> data;
    int size = 0;
    int position = 0; // of the oldest sample, where the next one goes
};
} // namespace Orv::Dax::TK

#pragma once

#include <cstring>
#include <memory>

namespace Orv::Dax::FX::Quellan::Chain
{
// Circular delay of whole samples for the latency compensation. The write
// comes before the read, so a delay of 0 passes the sample through.
struct DelayLine
{
    bool initialised = false;
    int readIndex = 0;
    int writeIndex = 0;
    int delay = 0;
    int size = 0;
    std::unique_ptr<float[]> samples;
    int allocatedLength = 0;

    // Allocates: between blocks only. Keeps the delay.
    void Allocate(int newSize)
    {
        samples.reset(new float[std::size_t(newSize)]());
        allocatedLength = newSize;
        size = newSize;
        readIndex = 0;
        writeIndex = 0;
        initialised = true;
    }

    void Free()
    {
        samples.reset();
        allocatedLength = 0;
        size = 0;
        readIndex = 0;
        writeIndex = 0;
        initialised = false;
    }

    // d must lie in 0 .. size - 1.
    void SetDelay(int d)
    {
        delay = d;
        if (size > 0)
            readIndex = (writeIndex + size - d) % size;
    }

    void Restart()
    {
        writeIndex = 0;
        if (size > 0)
        {
            readIndex = (size - delay) % size;
            std::memset(samples.get(), 0, sizeof(float) * std::size_t(size));
        }
    }

    // One block in place; the indices live in locals for the loop.
    void Process(float* x, int n)
    {
        float* s = samples.get();
        int r = readIndex;
        int w = writeIndex;
        for (int i = 0; i < n; ++i)
        {
            s[w] = x[i];
            x[i] = s[r];
            if (++w == size)
                w = 0;
            if (++r == size)
                r = 0;
        }
        readIndex = r;
        writeIndex = w;
    }
};
} // namespace Orv::Dax::FX::Quellan::Chain

#pragma once

#include <algorithm>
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

    // One block in place, in runs that wrap neither index and are no longer
    // than the delay: every read of a run then finds a sample from before the
    // run, so reading the run first and writing it after gives what the
    // sample-by-sample order (write, then read) gives.
    void Process(float* x, int n)
    {
        constexpr int kRun = 64;
        float* s = samples.get();
        int r = readIndex;
        int w = writeIndex;
        for (int done = 0; done < n;)
        {
            int run = std::min({n - done, size - w, kRun});
            if (delay > 0)
                run = std::min({run, size - r, delay});
            float delayed[kRun];
            if (delay > 0)
                std::memcpy(delayed, s + r, sizeof(float) * std::size_t(run));
            std::memcpy(s + w, x + done, sizeof(float) * std::size_t(run));
            if (delay > 0)
                std::memcpy(x + done, delayed, sizeof(float) * std::size_t(run));
            done += run;
            w = w + run == size ? 0 : w + run;
            r = r + run == size ? 0 : r + run;
        }
        readIndex = r;
        writeIndex = w;
    }
};
} // namespace Orv::Dax::FX::Quellan::Chain

#pragma once

#include "toolkit/convolution/ConvModule.h"
#include "DirectFir.h"

#include <memory>

namespace Orv::Dax::TK::Filter
{
// Linear-phase FIR low-pass: a Hann-windowed sinc run with no delay beyond
// the kernel's own N/2 samples. Short kernels run as a direct FIR, longer
// ones through a zero-latency convolution.
class FilterLinearPhaseLP
{
public:
    FilterLinearPhaseLP() = default;
    ~FilterLinearPhaseLP();
    FilterLinearPhaseLP(const FilterLinearPhaseLP&) = delete;
    FilterLinearPhaseLP& operator=(const FilterLinearPhaseLP&) = delete;

    void Initialize();
    // Design values; nothing changes until UpdateFilter.
    void SetSampleRate(float designRateHz) { sampleRate = designRateHz; }
    void SetCutoff(float cutoffHz) { cutoff = cutoffHz; }
    // Even, at least 4.
    void SetTaps(int count) { taps = count; }
    // Designs the kernel and loads it; running state is kept across redesigns
    // with the same tap count. Allocates: never call it from Process.
    void UpdateFilter();
    void SetMaxBufferSize(int maxBlock);
    void Reset()
    {
        module.Reset();
        direct.Reset();
    }
    // count <= the block given to SetMaxBufferSize; in and out may be the same.
    void Process(const float* in, float* out, int count)
    {
        if (useDirect)
            direct.Process(in, out, count);
        else
            module.Process(in, out, count);
    }
    void Deinitialize();

    bool IsInitialized() const { return initialized; }
    float GetSampleRate() const { return sampleRate; }
    float GetCutoff() const { return cutoff; }
    int GetTaps() const { return taps; }
    // Samples at the running rate.
    int GetLatency() const { return taps / 2; }

    // The designed kernel (N taps) for given design values.
    static void DesignKernel(float* kernel, int taps, float cutoffHz, float designRateHz);

    // Longest kernel run as a direct FIR: up to here it costs less than the
    // partitioned convolution.
    static constexpr int scMaxDirectTaps = 256;

private:
    bool initialized = false;
    float sampleRate = 0.0f;
    float cutoff = 0.0f;
    int taps = 0;
    bool useDirect = false;
    std::unique_ptr<Conv::IR> response;
    Conv::Module module;
    Conv::Impl::DirectFir direct;
};
} // namespace Orv::Dax::TK::Filter

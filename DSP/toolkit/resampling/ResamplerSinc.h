#pragma once

#include <cstdint>

// Windowed-sinc sample-rate conversion on the fine grid that both rates
// divide: one input sample is L grid steps, one output sample M steps, and
// the kernel is a Hann-windowed sinc tabulated at every grid step over T
// input samples on each side (right half only, N = T x L entries).
namespace Orv::Dax::TK
{
struct SincGrid
{
    int g = 1; // greatest common divisor of the rounded rates
    int L = 1; // grid steps per input sample
    int M = 1; // grid steps per output sample
    int N = 0; // kernel entries, T x L
};

SincGrid MakeSincGrid(float inRate, float outRate, int taps);

// Writes grid.N entries: h[0] = 1, h[i] = sinc(i / L) x Hann(i / N), in
// single precision with the toolkit's polynomial sine and cosine; entries at
// multiples of L are exactly 0.
void BuildSincKernel(const SincGrid& grid, float* table);

// Converts a whole buffer per call, with no delay: output i sits at input
// time i x in / out, and the kernel is cut at the ends of the source.
class ResamplerSinc
{
public:
    ResamplerSinc() = default;
    ~ResamplerSinc();
    ResamplerSinc(const ResamplerSinc&) = delete;
    ResamplerSinc& operator=(const ResamplerSinc&) = delete;

    // The table holds trunc(taps x outRate) entries: enough for any input
    // rate converted to outRate.
    void Initialize(float outRate, int taps);
    void Deinitialize();
    bool IsInitialized() const { return initialized; }

    // Builds the kernel for the two rates, then writes dstCount outputs from
    // src[0 .. srcCount - 1]. outRate must be the rate given to Initialize
    // (or one whose kernel fits its table); otherwise dst is zeroed.
    void Resample(const float* src, float inRate, int srcCount, float* dst, float outRate, int dstCount);

private:
    bool initialized = false;
    float outputRate = 0.0f;
    int taps = 0;
    float* table = nullptr;
    std::int64_t tableCapacity = 0;
};
} // namespace Orv::Dax::TK

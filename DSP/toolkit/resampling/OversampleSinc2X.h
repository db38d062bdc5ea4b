#pragma once

#include "toolkit/convolution/LargeBlock.h"
#include "toolkit/core/AlignedBuffer.h"
#include "toolkit/filters/DirectFir.h"
#include "toolkit/filters/FilterLinearPhaseLP.h"

namespace Orv::Dax::TK
{
// 2x rate change by zero-stuffing (up) and decimation (down) around two
// linear-phase low-passes. Up then down delays by exactly scLatency base-rate
// samples; Upsample alone by scLatency samples of the 2x stream. Blocks longer
// than the maximum are taken in pieces.
// Both sides are direct FIRs that do only the work that survives: up skips
// the products of the stuffed zeros, down computes only the kept outputs, as
// the even taps over the even inputs plus the odd taps over the odd ones.
// With the fast kernels, down runs long calls as two large-block
// convolutions of the phases, summed before their one inverse transform.
class OversampleSinc2X
{
public:
    static constexpr int scTaps = 256;
    static constexpr float scCutoffHz = 20600.0f;
    static constexpr float scDesignRateHz = 88200.0f;
    // Base-rate samples of delay of Upsample followed by Downsample.
    static constexpr int scLatency = scTaps / 2;

    OversampleSinc2X() = default;
    ~OversampleSinc2X();
    OversampleSinc2X(const OversampleSinc2X&) = delete;
    OversampleSinc2X& operator=(const OversampleSinc2X&) = delete;

    void Initialize();
    // Largest base-rate block.
    void SetMaxBufferSize(int maxBlock);
    void Reset();
    // n base-rate samples in, 2n out.
    void Upsample(const float* in, float* out, int n);
    // 2n samples in, n base-rate samples out.
    void Downsample(const float* in, float* out, int n);
    // Takes n base-rate samples into Upsample's history without computing
    // its output, for a caller that computes it another way: Upsample then
    // goes on as if it had run over them.
    void SkipUpsample(const float* in, int n);
    // Upsample's kernel at the 2x rate (scTaps values, the stuffed zeros'
    // level included): output sample t is the sum of kernel[t - 2k] in[k].
    void UpKernel(float* kernel) const;
    void Deinitialize();

    bool IsInitialized() const { return initialized; }

private:
    bool initialized = false;
    // The design is symmetric; the fast kernels fold each side's taps when
    // the stored values are too.
    bool foldUp = false;
    bool foldDown = false;
    int maxBlockSize = 0;
    static constexpr int scPhaseTaps = scTaps / 2 + 4; // one phase, room for the odd one's lead

    // Up: phase p of the 2x output is the base input through taps p, p + 2, ...
    // (doubled, for the stuffed zeros' lost level). Down: the even taps over
    // the even inputs plus the odd taps, one base sample later, over the odd.
    AlignedBuffer<float> upEvenTaps;
    AlignedBuffer<float> upOddTaps;
    AlignedBuffer<float> downEvenTaps;
    AlignedBuffer<float> downOddTaps;
    Conv::Impl::FirHistory upHistory;
    Conv::Impl::FirHistory downEvenHistory;
    Conv::Impl::FirHistory downOddHistory;

    // The down phases in the large-block form; it takes over by running
    // across the phases' histories, which the direct form keeps.
    std::unique_ptr<Conv::Impl::UniformSegmentedIR> downPhases[2];
    Conv::Impl::LargeBlockCore downCore;
    AlignedBuffer<float> downReplay; // a block: silence, then the histories
    AlignedBuffer<float> downDiscard;
    bool downLarge = false;
    void DownLarge(const float* even, const float* odd, float* out, int m);
};
} // namespace Orv::Dax::TK

#include "TruePeakGuard.h"

#include "toolkit/core/CpuFeatures.h"
#include "toolkit/resampling/ResamplerSinc.h"

#include <algorithm>
#include <cmath>


namespace Orv::Dax::TK
{
namespace
{
int SmoothFramesAt(float rateHz) { return std::max(1, static_cast<int>(std::lround(rateHz * TruePeakGuard::scSmoothMs * 0.001f))); }

constexpr int kHalf = TruePeakGuard::scTaps / 2;
constexpr int kPad = 16;

// Eight frames in one vector: AVX registers where the processor has them, two
// SSE registers otherwise (the same source built twice).
typedef float Frames8 __attribute__((vector_size(32)));

// Phase 0 is the sample itself; phases 1 and 3 come from the sum S and the
// difference D of the folded window (max(|v1|, |v3|) = (|S| + |D|) / 2);
// phase 2 from the folded sum alone. Sixteen frames per step keep six
// accumulations in flight.
#define QUELLAN_LOAD8(v, p) \
    Frames8 v;                  \
    __builtin_memcpy(&v, p, sizeof v)
#define QUELLAN_ABS8(v) ((v) < 0.0f ? -(v) : (v))
#define QUELLAN_MAX8(a, b) ((a) > (b) ? (a) : (b))
#define QUELLAN_DETECT_BODY                                                                                   \
    for (int i = 0; i < frames; i += 16)                                                                       \
    {                                                                                                          \
        Frames8 s[2] = {}, d[2] = {}, h[2] = {};                                                               \
        for (int t = 0; t < kHalf; ++t)                                                                        \
        {                                                                                                      \
            const float cs = foldSum[t], cd = foldDifference[t], ch = foldHalf[t];                            \
            for (int g = 0; g < 2; ++g)                                                                        \
            {                                                                                                  \
                QUELLAN_LOAD8(a, x + i + 8 * g + t);                                                     \
                QUELLAN_LOAD8(b, x + i + 8 * g + 2 * kHalf - 1 - t);                                     \
                const Frames8 sum = a + b, difference = a - b;                                                 \
                s[g] += cs * sum;                                                                              \
                d[g] += cd * difference;                                                                       \
                h[g] += ch * sum;                                                                              \
            }                                                                                                  \
        }                                                                                                      \
        for (int g = 0; g < 2; ++g)                                                                            \
        {                                                                                                      \
            QUELLAN_LOAD8(sample, x + i + 8 * g + kHalf - 1);                                   \
            const Frames8 outer = 0.5f * (QUELLAN_ABS8(s[g]) + QUELLAN_ABS8(d[g]));                             \
            QUELLAN_LOAD8(before, peaks + i + 8 * g);                                           \
            Frames8 peak = QUELLAN_MAX8(QUELLAN_ABS8(sample), outer);                                          \
            peak = QUELLAN_MAX8(peak, QUELLAN_ABS8(h[g]));                                                     \
            peak = QUELLAN_MAX8(peak, before);                                                                 \
            __builtin_memcpy(peaks + i + 8 * g, &peak, sizeof peak);                                           \
        }                                                                                                      \
    }

__attribute__((target("avx2,fma"))) void DetectAvx2(const float* x, int frames, const float* foldSum,
                                                    const float* foldDifference, const float* foldHalf, float* peaks)
{
    QUELLAN_DETECT_BODY
}

void DetectBaseline(const float* x, int frames, const float* foldSum, const float* foldDifference,
                    const float* foldHalf, float* peaks)
{
    QUELLAN_DETECT_BODY
}
#undef QUELLAN_DETECT_BODY
#undef QUELLAN_LOAD8
#undef QUELLAN_ABS8
#undef QUELLAN_MAX8
} // namespace

float TruePeakGuard::Ceiling() { return std::pow(10.0f, scCeilingDb / 20.0f); }

void TruePeakGuard::Initialize()
{
    // The kernel at a 1:scOversample grid: table[i] is the windowed sinc
    // i / scOversample input samples from its centre.
    SincGrid grid;
    grid.L = scOversample;
    grid.M = 1;
    grid.N = (scTaps / 2) * scOversample;
    std::vector<float> table(static_cast<size_t>(grid.N));
    BuildSincKernel(grid, table.data());
    coefficients.assign(static_cast<size_t>(scTaps * scOversample), 0.0f);
    for (int tap = 0; tap < scTaps; ++tap)
        for (int phase = 0; phase < scOversample; ++phase)
        {
            // Tap t holds x[n - scTaps + 1 + t]; the phase sits at
            // n - scTaps / 2 + phase / scOversample.
            const int steps = std::abs(phase + (scTaps / 2 - 1 - tap) * scOversample);
            coefficients[static_cast<size_t>(tap * scOversample + phase)] =
                steps < grid.N ? table[static_cast<size_t>(steps)] : 0.0f;
        }

    foldSum.assign(kHalf, 0.0f);
    foldDifference.assign(kHalf, 0.0f);
    foldHalf.assign(kHalf, 0.0f);
    for (int t = 0; t < kHalf; ++t)
    {
        const float a = Coefficient(1, t), b = Coefficient(1, scTaps - 1 - t);
        foldSum[static_cast<size_t>(t)] = a + b;
        foldDifference[static_cast<size_t>(t)] = a - b;
        foldHalf[static_cast<size_t>(t)] = Coefficient(2, t);
    }
    peaks.assign(scChunk + kPad, 0.0f);

    const int maxSmooth = SmoothFramesAt(scMaxRateHz);
    const int maxHold = 2 * maxSmooth - 1 + scTaps;
    for (int c = 0; c < 2; ++c)
    {
        window[c].assign(scReach + scChunk + kPad, 0.0f);
        box[c].assign(static_cast<size_t>(maxSmooth), 1.0f);
        delay[c].assign(static_cast<size_t>(maxHold), 0.0f);
    }
    // The needs of the hold's last frames, then the chunk's; the running
    // minimums' prefix and suffix scans over the same span.
    const size_t span = static_cast<size_t>(maxHold - 1 + scChunk);
    holdNeeds.assign(span, 1.0f);
    holdPrefix.assign(span, 1.0f);
    holdSuffix.assign(span, 1.0f);
    ceiling = Ceiling();
    initialised = true;
    SetSampleRate(sampleRate > 0.0f ? sampleRate : 44100.0f);
}

void TruePeakGuard::Deinitialize()
{
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float>().swap(window[c]);
        std::vector<float>().swap(box[c]);
        std::vector<float>().swap(delay[c]);
    }
    for (auto* v : {&holdNeeds, &holdPrefix, &holdSuffix})
        std::vector<float>().swap(*v);
    std::vector<float>().swap(coefficients);
    std::vector<float>().swap(foldSum);
    std::vector<float>().swap(foldDifference);
    std::vector<float>().swap(foldHalf);
    std::vector<float>().swap(peaks);
    initialised = false;
}

void TruePeakGuard::SetSampleRate(float rateHz)
{
    sampleRate = std::min(rateHz, scMaxRateHz);
    smooth = SmoothFramesAt(sampleRate);
    inverseSmooth = 1.0 / smooth;
    // The two averages span 2 x smooth - 1 frames; the hold covers them plus
    // the kernel's reach on either side of the peak.
    const int span = 2 * smooth - 1;
    holdLength = span + scTaps;
    // The oldest sample of a peak's kernel meets the first fully reduced gain.
    latency = span - 1 + scTaps;
    release = static_cast<float>(std::pow(0.1, 1000.0 / (scReleaseMs * sampleRate)));
    if (initialised)
        Reset();
}

void TruePeakGuard::Reset()
{
    if (!initialised)
        return;
    for (int c = 0; c < 2; ++c)
    {
        std::fill(window[c].begin(), window[c].end(), 0.0f);
        std::fill(box[c].begin(), box[c].end(), 1.0f);
        std::fill(delay[c].begin(), delay[c].end(), 0.0f);
        boxSum[c] = static_cast<double>(smooth);
    }
    std::fill(holdNeeds.begin(), holdNeeds.end(), 1.0f);
    boxPos = delayPos = 0;
    reduction = 0.0f;
}

void TruePeakGuard::Detect(float* const* chunk, int frames)
{
    std::fill(peaks.begin(), peaks.begin() + frames + kPad, 0.0f);
    const bool avx2 = Cpu::Has(Cpu::Level::Avx2);
    for (int c = 0; c < 2; ++c)
    {
        float* x = window[c].data();
        std::copy(chunk[c], chunk[c] + frames, x + scReach);
        std::fill(x + scReach + frames, x + scReach + frames + kPad, 0.0f);
        // Rounded up to whole steps: the padding's results are never read.
        const int steps = (frames + 15) / 16 * 16;
        if (avx2)
            DetectAvx2(x, steps, foldSum.data(), foldDifference.data(), foldHalf.data(), peaks.data());
        else
            DetectBaseline(x, steps, foldSum.data(), foldDifference.data(), foldHalf.data(), peaks.data());
        std::copy(x + frames, x + frames + scReach, x);
    }
    // The gain each frame needs, in place of its peak.
    for (int i = 0; i < frames; ++i)
        peaks[static_cast<size_t>(i)] = peaks[static_cast<size_t>(i)] > ceiling ? ceiling / peaks[static_cast<size_t>(i)] : 1.0f;
}

void TruePeakGuard::Hold(int frames)
{
    // Running minimum over holdLength frames (van Herk / Gil-Werman): blocks
    // of holdLength, a prefix minimum forwards and a suffix minimum backwards
    // within each; a window spans at most two blocks. No branch on the data.
    const int w = holdLength;
    const int length = w - 1 + frames;
    float* v = holdNeeds.data();
    float* prefix = holdPrefix.data();
    float* suffix = holdSuffix.data();
    std::copy(peaks.begin(), peaks.begin() + frames, v + w - 1);
    for (int start = 0; start < length; start += w)
    {
        const int end = std::min(start + w, length);
        prefix[start] = v[start];
        for (int j = start + 1; j < end; ++j)
            prefix[j] = std::min(prefix[j - 1], v[j]);
        suffix[end - 1] = v[end - 1];
        for (int j = end - 2; j >= start; --j)
            suffix[j] = std::min(suffix[j + 1], v[j]);
    }
    for (int i = 0; i < frames; ++i)
        peaks[static_cast<size_t>(i)] = std::min(suffix[i], prefix[i + w - 1]);
    std::copy(v + frames, v + frames + w - 1, v);
}

bool TruePeakGuard::AtRest() const
{
    // Sums of values at most 1 equal their count only when every value is 1.
    const double full = static_cast<double>(smooth);
    return reduction == 0.0f && boxSum[0] == full && boxSum[1] == full
           && *std::min_element(holdNeeds.begin(), holdNeeds.begin() + holdLength - 1) == 1.0f;
}

void TruePeakGuard::Process(float** channels, int frames)
{
    float* delayLeft = delay[0].data();
    float* delayRight = delay[1].data();
    float* box0 = box[0].data();
    float* box1 = box[1].data();
    for (int done = 0; done < frames;)
    {
        const int n = std::min(scChunk, frames - done);
        float* left = channels[0] + done;
        float* right = channels[1] + done;
        float* const chunk[2] = {left, right};
        Detect(chunk, n);
        const bool unity = AtRest() && *std::min_element(peaks.begin(), peaks.begin() + n) == 1.0f;
        if (unity)
        {
            // Unity gain throughout, exactly as the full path gives it: the
            // rings hold ones, so only their positions move.
            std::copy(peaks.begin(), peaks.begin() + n, holdNeeds.begin() + holdLength - 1);
            std::copy(holdNeeds.begin() + n, holdNeeds.begin() + n + holdLength - 1, holdNeeds.begin());
            boxPos = (boxPos + n) % smooth;
        }
        else
        {
            Hold(n);
            for (int i = 0; i < n; ++i)
            {
                // Kept as the distance from unity, so the release's recursion
                // is one multiply and a maximum.
                reduction = std::max(1.0f - peaks[static_cast<size_t>(i)], reduction * release);
                const float envelope = 1.0f - reduction;
                // Two moving averages; their sums of floats are exact in
                // double, so a stretch of unity gain gives exactly 1 again.
                boxSum[0] += static_cast<double>(envelope) - box0[boxPos];
                box0[boxPos] = envelope;
                const float first = static_cast<float>(boxSum[0] * inverseSmooth);
                boxSum[1] += static_cast<double>(first) - box1[boxPos];
                box1[boxPos] = first;
                boxPos = boxPos + 1 == smooth ? 0 : boxPos + 1;
                peaks[static_cast<size_t>(i)] = std::min(1.0f, static_cast<float>(boxSum[1] * inverseSmooth));
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const float gain = unity ? 1.0f : peaks[static_cast<size_t>(i)];
            const float l = delayLeft[delayPos], r = delayRight[delayPos];
            delayLeft[delayPos] = left[i];
            delayRight[delayPos] = right[i];
            delayPos = delayPos + 1 == latency ? 0 : delayPos + 1;
            left[i] = l * gain;
            right[i] = r * gain;
        }
        done += n;
    }
}
} // namespace Orv::Dax::TK

#include "TruePeakGuard.h"

#include "ResamplerSinc.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace Orv::Dax::TK
{
namespace
{
int SmoothFramesAt(float rateHz) { return std::max(1, static_cast<int>(std::lround(rateHz * TruePeakGuard::scSmoothMs * 0.001f))); }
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

    const int maxSmooth = SmoothFramesAt(scMaxRateHz);
    const int maxHold = 2 * maxSmooth - 1 + scTaps;
    for (int c = 0; c < 2; ++c)
    {
        history[c].assign(2 * scTaps, 0.0f);
        box[c].assign(static_cast<size_t>(maxSmooth), 1.0f);
        delay[c].assign(static_cast<size_t>(maxHold), 0.0f);
    }
    // One more than the hold: a frame is queued before the oldest leaves.
    queueGain.assign(static_cast<size_t>(maxHold + 1), 1.0f);
    queueFrame.assign(static_cast<size_t>(maxHold + 1), 0);
    ceiling = Ceiling();
    initialised = true;
    SetSampleRate(sampleRate > 0.0f ? sampleRate : 44100.0f);
}

void TruePeakGuard::Deinitialize()
{
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float>().swap(history[c]);
        std::vector<float>().swap(box[c]);
        std::vector<float>().swap(delay[c]);
    }
    std::vector<float>().swap(queueGain);
    std::vector<long long>().swap(queueFrame);
    std::vector<float>().swap(coefficients);
    initialised = false;
}

void TruePeakGuard::SetSampleRate(float rateHz)
{
    sampleRate = std::min(rateHz, scMaxRateHz);
    smooth = SmoothFramesAt(sampleRate);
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
        std::fill(history[c].begin(), history[c].end(), 0.0f);
        std::fill(box[c].begin(), box[c].end(), 1.0f);
        std::fill(delay[c].begin(), delay[c].end(), 0.0f);
        boxSum[c] = static_cast<double>(smooth);
    }
    historyPos = boxPos = delayPos = 0;
    queueHead = queueSize = 0;
    frame = 0;
    envelope = 1.0f;
}

inline float TruePeakGuard::Step(float left, float right)
{
    // Detector: the newest scTaps samples of each channel through every phase.
    float peak = 0.0f;
    const float in[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        float* h = history[c].data();
        h[historyPos] = in[c];
        h[historyPos + scTaps] = in[c];
        const float* window = h + historyPos + 1;
#if defined(__SSE__) || defined(_M_X64)
        static_assert(scOversample == 4, "one SSE vector holds the four phases");
        __m128 acc = _mm_setzero_ps();
        for (int tap = 0; tap < scTaps; ++tap)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(&coefficients[static_cast<size_t>(tap * scOversample)]),
                                             _mm_set1_ps(window[tap])));
        float phases[scOversample];
        _mm_storeu_ps(phases, acc);
#else
        float phases[scOversample] = {};
        for (int tap = 0; tap < scTaps; ++tap)
        {
            const float* k = &coefficients[static_cast<size_t>(tap * scOversample)];
            for (int phase = 0; phase < scOversample; ++phase)
                phases[phase] += k[phase] * window[tap];
        }
#endif
        for (float v : phases)
            peak = std::max(peak, std::abs(v));
    }
    historyPos = historyPos + 1 == scTaps ? 0 : historyPos + 1;
    const float need = peak > ceiling ? ceiling / peak : 1.0f;

    // Running minimum over the hold: the queue's gains rise from the front.
    const int capacity = static_cast<int>(queueGain.size());
    while (queueSize > 0)
    {
        int back = queueHead + queueSize - 1;
        back -= back >= capacity ? capacity : 0;
        if (queueGain[static_cast<size_t>(back)] < need)
            break;
        --queueSize;
    }
    int slot = queueHead + queueSize;
    slot -= slot >= capacity ? capacity : 0;
    queueGain[static_cast<size_t>(slot)] = need;
    queueFrame[static_cast<size_t>(slot)] = frame;
    ++queueSize;
    if (queueFrame[static_cast<size_t>(queueHead)] <= frame - holdLength)
    {
        queueHead = queueHead + 1 == capacity ? 0 : queueHead + 1;
        --queueSize;
    }
    ++frame;
    const float held = queueGain[static_cast<size_t>(queueHead)];

    const float released = 1.0f - (1.0f - envelope) * release;
    envelope = std::min(held, released);

    // Two moving averages; their sums of floats are exact in double, so a
    // stretch of unity gain gives exactly 1 again.
    float* box0 = box[0].data();
    float* box1 = box[1].data();
    boxSum[0] += static_cast<double>(envelope) - box0[boxPos];
    box0[boxPos] = envelope;
    const float first = static_cast<float>(boxSum[0] / smooth);
    boxSum[1] += static_cast<double>(first) - box1[boxPos];
    box1[boxPos] = first;
    boxPos = boxPos + 1 == smooth ? 0 : boxPos + 1;
    return std::min(1.0f, static_cast<float>(boxSum[1] / smooth));
}

void TruePeakGuard::Process(float** channels, int frames)
{
    float* left = channels[0];
    float* right = channels[1];
    float* delayLeft = delay[0].data();
    float* delayRight = delay[1].data();
    for (int i = 0; i < frames; ++i)
    {
        const float gain = Step(left[i], right[i]);
        const float l = delayLeft[delayPos], r = delayRight[delayPos];
        delayLeft[delayPos] = left[i];
        delayRight[delayPos] = right[i];
        delayPos = delayPos + 1 == latency ? 0 : delayPos + 1;
        left[i] = l * gain;
        right[i] = r * gain;
    }
}
} // namespace Orv::Dax::TK

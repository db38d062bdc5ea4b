#pragma once

#include <cstddef>
#include <vector>

namespace Orv::Dax::TK
{
// Stereo true-peak guard: a linked look-ahead gain that keeps the band-limited
// reconstruction of the signal at or below a ceiling.
//
// Detector: each frame, the 4x polyphase reconstruction (the toolkit's
// Hann-windowed sinc, scTaps input samples per phase) of both channels; the
// largest magnitude sets the gain that frame needs.
// Gain: that need is held (a running minimum) over the smoothing span plus
// the detector's kernel, released towards 1 with a one-pole, then smoothed by
// two cascaded moving averages, so a reduction fades in as an S-curve with no
// step. The audio is delayed so that every sample the detector used for a
// peak is scaled by at most what that peak needs.
// A signal whose reconstruction stays below the ceiling comes out exactly
// delayed by GetLatency() frames, sample for sample.
class TruePeakGuard
{
public:
    static constexpr int scOversample = 4;
    static constexpr int scTaps = 32;               // per phase; the kernel spans scTaps / 2 samples each side
    static constexpr float scCeilingDb = -0.3f;     // dBTP
    static constexpr float scSmoothMs = 0.36f;      // each of the two moving averages
    static constexpr float scReleaseMs = 40.0f;
    static constexpr float scMaxRateHz = 192000.0f;

    TruePeakGuard() = default;

    // Sizes every buffer for rates up to scMaxRateHz and designs the kernel.
    void Initialize();
    void Deinitialize();
    // Between blocks; allocates nothing.
    void SetSampleRate(float rateHz);
    void Reset();
    // Frames of delay from input to output.
    int GetLatency() const { return latency; }
    // channels[0], channels[1] in place; any frame count.
    void Process(float** channels, int frames);

    // Coefficient of phase p (0..scOversample-1) for history tap t, where
    // tap 0 is x[n - scTaps + 1] and tap scTaps - 1 is x[n]: the phase
    // reconstructs the signal at n - scTaps / 2 + p / scOversample.
    float Coefficient(int phase, int tap) const
    {
        return coefficients[static_cast<std::size_t>(tap * scOversample + phase)];
    }
    // The smoothing length (frames) of each moving average at the current rate.
    int GetSmoothFrames() const { return smooth; }
    float GetReleaseCoefficient() const { return release; }
    static float Ceiling();

private:
    static constexpr int scChunk = 256;  // frames measured at a time
    static constexpr int scReach = scTaps - 1;
    // The gain each frame of the chunk needs (1, or the ceiling over the
    // reconstruction's largest magnitude in either channel) into peaks.
    void Detect(float* const* chunk, int frames);
    // Replaces each need in peaks by the smallest over the hold ending there.
    void Hold(int frames);
    // Unity gain now and for as long as no peak comes.
    bool AtRest() const;

    bool initialised = false;
    float sampleRate = 0.0f;
    int smooth = 1;         // frames per moving average
    double inverseSmooth = 1.0;
    int holdLength = 1;     // frames the need is held
    int latency = 0;
    float release = 0.0f;   // one-pole coefficient towards unity gain
    float ceiling = 1.0f;

    std::vector<float> coefficients;  // [tap][phase]
    // The detector's kernels folded around the window's middle (phases 1 and 3
    // mirror each other, phase 2 is symmetric): scTaps / 2 each.
    std::vector<float> foldSum, foldDifference, foldHalf;
    // Per channel: scReach samples of history, then the chunk, then padding
    // to whole vectors.
    std::vector<float> window[2];
    std::vector<float> peaks;   // a chunk's peaks, then its needs, held needs, gains

    std::vector<float> holdNeeds, holdPrefix, holdSuffix;

    float reduction = 0.0f;      // 1 - the released envelope
    std::vector<float> box[2];   // the two moving averages' rings
    double boxSum[2] = {0.0, 0.0};
    int boxPos = 0;

    std::vector<float> delay[2];
    int delayPos = 0;
};
} // namespace Orv::Dax::TK

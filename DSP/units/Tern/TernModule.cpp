#include "TernModule.h"

#include <toolkit/core/CpuFeatures.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cfloat>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orv::Dax::FX::Sable::Tern
{
namespace
{
constexpr int kDelayCapacity = 1001;     // 1 ms up to 1 MHz
constexpr int kAlignmentCapacity = 129;
constexpr int kAlignmentFrames = 32;
constexpr float kAudioDelayS = 0.001f;
// (0.2 k) x 0.001 rounded to float, k = 1..5.
constexpr float kWindowDelayS[Module::kWindows] = {0.00020000001f, 0.00040000002f, 0.00060000003f,
                                                   0.00080000004f, 0.0010000000f};
constexpr float kGainFilterW0PerHz = 4146.9023f; // 2 pi x 660 Hz
constexpr float kGainFilterTwoQ = 1.3f;          // Q 0.65

// Four lanes of float or int; the block kernels run both channels side by
// side (left, right, left, right), or the five windows of both channels.
typedef float V4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));

__attribute__((always_inline)) inline V4 Splat(float x)
{
    return V4{x, x, x, x};
}

__attribute__((always_inline)) inline V4 Abs(V4 x)
{
    return V4(I4(x) & 0x7fffffff);
}

// a > b ? a : b, lane by lane: a NaN in a is passed over, as the scalar
// comparisons of the model do. maxps is exactly this, NaN included.
__attribute__((always_inline)) inline V4 Larger(V4 a, V4 b)
{
#if defined(__SSE2__)
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}

// Four hold followers, each deciding as HoldPeakFollower::Process does but
// through selects: the decisions follow the noise, which would defeat branch
// prediction. Held: attack and release 0, output gain 1, finite envelopes and
// input magnitudes; then (envelope - x) x 0 + x is x and each follower is a
// held maximum with no arithmetic left.
template <bool Held>
struct Followers
{
    V4 envelope, attack, release, gain;
    I4 count, hold;

    __attribute__((always_inline)) inline V4 Process(V4 x)
    {
        if constexpr (!Held)
            x = Abs(x);
        const I4 rising = x >= envelope;
        const I4 holding = ~rising & (count < hold);
        count = ~rising & (count - holding);
        if constexpr (Held)
        {
            envelope = holding ? envelope : x;
            return envelope;
        }
        else
        {
            const V4 difference = envelope - x;
            envelope = rising ? difference * attack + x : (holding ? envelope : difference * release + x);
            return envelope * gain;
        }
    }

    void Load(int lane, const HoldPeakFollower& f)
    {
        envelope[lane] = f.envelope;
        attack[lane] = f.attackCoeff;
        release[lane] = f.releaseCoeff;
        gain[lane] = f.outputGain;
        count[lane] = f.holdCount;
        hold[lane] = f.holdSamples;
    }
    void Store(int lane, HoldPeakFollower& f) const
    {
        f.envelope = envelope[lane];
        f.holdCount = count[lane];
    }
};

// Where a block's samples are read and written. The lines interleave left
// and right; with one channel, input and output 1 are those of channel 0.
struct Block
{
    const float* input[2]; // the pre-gain's input
    float* output[2];
    float* window; // window line (magnitudes) at frame 0 of the block
    float* audio;  // audio line at frame 0 of the block
};

enum class Pass
{
    // The pre-gain, input to output.
    PreGain,
    // The pre-gain, input to the audio line and its magnitude to the window
    // line (the followers rectify anyway).
    PreGainToLines,
    // The lines hold the detected peaks and the signal to limit.
    Limit
};

// A left and right pair: (l, r, l, r), two pairs: (l, r, l', r'). Even and
// odd lanes of a, b: (a0, a2, b0, b2) and (a1, a3, b1, b3). Interleaved a, b:
// (a0, b0, a1, b1) and (a2, b2, a3, b3).
#if defined(__SSE2__)
__attribute__((always_inline)) inline V4 Pair(const float* p)
{
    const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(v, v);
}

__attribute__((always_inline)) inline V4 Pairs(const float* p, const float* q)
{
    const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(q));
}

__attribute__((always_inline)) inline void StorePair(float* p, V4 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

__attribute__((always_inline)) inline V4 Evens(V4 a, V4 b)
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}

__attribute__((always_inline)) inline V4 Odds(V4 a, V4 b)
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

__attribute__((always_inline)) inline V4 InterleaveLow(V4 a, V4 b)
{
    return _mm_unpacklo_ps(a, b);
}

__attribute__((always_inline)) inline V4 InterleaveHigh(V4 a, V4 b)
{
    return _mm_unpackhi_ps(a, b);
}
#else
__attribute__((always_inline)) inline V4 Pair(const float* p)
{
    return V4{p[0], p[1], p[0], p[1]};
}

__attribute__((always_inline)) inline V4 Pairs(const float* p, const float* q)
{
    return V4{p[0], p[1], q[0], q[1]};
}

__attribute__((always_inline)) inline void StorePair(float* p, V4 v)
{
    p[0] = v[0];
    p[1] = v[1];
}

__attribute__((always_inline)) inline V4 Evens(V4 a, V4 b)
{
    return V4{a[0], a[2], b[0], b[2]};
}

__attribute__((always_inline)) inline V4 Odds(V4 a, V4 b)
{
    return V4{a[1], a[3], b[1], b[3]};
}

__attribute__((always_inline)) inline V4 InterleaveLow(V4 a, V4 b)
{
    return V4{a[0], b[0], a[1], b[1]};
}

__attribute__((always_inline)) inline V4 InterleaveHigh(V4 a, V4 b)
{
    return V4{a[2], b[2], a[3], b[3]};
}
#endif

// Both channels' state in lanes (left, right, left, right) for one block.
template <bool Held>
struct Lanes
{
    // Levels slowly whatever the +2 dB input gain lifts above full scale.
    __attribute__((always_inline)) inline V4 PreGain(const Block& b, int i)
    {
        const V4 a = V4{b.input[0][i], b.input[1][i], b.input[0][i], b.input[1][i]} * gain;
        const V4 e = preGain.Process(a);
        return e > 1.0f ? a * (1.0f / e) : a;
    }

    // Peak envelope over the look-ahead windows (never below 1), smoothed by
    // the gain filter, divides the delayed signal. The gain filter rings below
    // 1 after a large peak; dividing by that would push the output above the
    // ceiling or invert it, hence the floor.
    __attribute__((always_inline)) inline V4 Limit(const Block& b, int i)
    {
        const float* w = b.window + 2 * i;
        const V4 e01 = windows01.Process(Pairs(w - 2 * delay[0], w - 2 * delay[1]));
        const V4 e23 = windows23.Process(Pairs(w - 2 * delay[2], w - 2 * delay[3]));
        const V4 e4 = window4.Process(Pair(w - 2 * delay[4]));
        // The order of the maxima does not matter: NaN is passed over and
        // every partial result is a number at least 1.
        V4 e = Larger(e4, Larger(e23, Larger(e01, Splat(1.0f))));
        e = Larger(V4{e[2], e[3], e[0], e[1]}, e);
        const V4 y = b0 * e + z1;
        z1 = b1 * e - a1 * y + z2;
        z2 = b2 * e - a2 * y;
        const V4 s = Larger(y, Splat(1.0f));
        return (Pair(b.audio + 2 * (i - audioDelay)) / s) * ceiling;
    }

    __attribute__((always_inline)) inline void Run(Pass pass, const Block& block, int n)
    {
        // The pointers in locals: the pair stores may alias anything.
        const Block b = block;
        if (pass == Pass::PreGain)
            for (int i = 0; i < n; ++i)
            {
                const V4 a = PreGain(b, i);
                b.output[1][i] = a[1];
                b.output[0][i] = a[0];
            }
        else if (pass == Pass::PreGainToLines)
            for (int i = 0; i < n; ++i)
            {
                const V4 a = PreGain(b, i);
                StorePair(b.audio + 2 * i, a);
                StorePair(b.window + 2 * i, Abs(a));
            }
        else
            for (int i = 0; i < n; ++i)
            {
                // Right first: with one channel the left store wins.
                const V4 y = Limit(b, i);
                b.output[1][i] = y[1];
                b.output[0][i] = y[0];
            }
    }

    Followers<false> preGain;
    Followers<Held> windows01, windows23, window4;
    V4 b0, b1, b2, a1, a2, z1, z2, gain, ceiling;
    int delay[Module::kWindows];
    int audioDelay;
};

// Loads the lanes from the unit and writes them back after the block. With
// one channel the right lanes run beside the left and are dropped.
template <bool Held>
struct Kernel
{
    Kernel(Module& m, int channels) : unit(m), right(channels > 1 ? 1 : 0)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const int c = lane & 1 ? right : 0;
            lanes.preGain.Load(lane, m.preGainFollower[c]);
            lanes.windows01.Load(lane, m.windowFollower[lane >> 1][c]);
            lanes.windows23.Load(lane, m.windowFollower[2 + (lane >> 1)][c]);
            lanes.window4.Load(lane, m.windowFollower[4][c]);
            const auto& f = m.gainFilter[c];
            lanes.b0[lane] = f.b0;
            lanes.b1[lane] = f.b1;
            lanes.b2[lane] = f.b2;
            lanes.a1[lane] = f.a1;
            lanes.a2[lane] = f.a2;
            lanes.z1[lane] = f.z1;
            lanes.z2[lane] = f.z2;
            lanes.gain[lane] = m.inputGain[c];
            lanes.ceiling[lane] = m.ceiling[c];
        }
        for (int k = 0; k < Module::kWindows; ++k)
            lanes.delay[k] = m.windowDelay.active[k];
        lanes.audioDelay = m.audioDelay.active[0];
    }

    ~Kernel()
    {
        for (int lane = 0; lane < (right ? 2 : 1); ++lane)
        {
            const int c = lane;
            lanes.preGain.Store(lane, unit.preGainFollower[c]);
            lanes.windows01.Store(lane, unit.windowFollower[0][c]);
            lanes.windows01.Store(lane + 2, unit.windowFollower[1][c]);
            lanes.windows23.Store(lane, unit.windowFollower[2][c]);
            lanes.windows23.Store(lane + 2, unit.windowFollower[3][c]);
            lanes.window4.Store(lane, unit.windowFollower[4][c]);
            unit.gainFilter[c].z1 = lanes.z1[lane];
            unit.gainFilter[c].z2 = lanes.z2[lane];
        }
    }

    Module& unit;
    const int right;
    Lanes<Held> lanes;
};

// The same loops with the AVX encoding (three operands, blends), chosen once
// at start-up. No FMA: every path rounds as the plain scalar arithmetic does
// (the AVX-512 targets would bring FMA contraction with them).
template <bool Held>
void RunPlain(Lanes<Held>& lanes, Pass pass, const Block& b, int n)
{
    // A local copy stays in registers: the block's float stores cannot alias it.
    Lanes<Held> s = lanes;
    s.Run(pass, b, n);
    lanes = s;
}

#if defined(__x86_64__) || defined(__i386__)
template <bool Held>
__attribute__((target("avx"))) void RunAvx(Lanes<Held>& lanes, Pass pass, const Block& b, int n)
{
    Lanes<Held> s = lanes;
    s.Run(pass, b, n);
    lanes = s;
}
#endif

template <bool Held>
void Run(Module& m, int channels, Pass pass, const Block& b, int n)
{
    Kernel<Held> k(m, channels);
#if defined(__x86_64__) || defined(__i386__)
    if (TK::Cpu::Has(TK::Cpu::Level::Avx))
        return RunAvx(k.lanes, pass, b, n);
#endif
    RunPlain(k.lanes, pass, b, n);
}

bool AllFinite(const float* x, int n)
{
    I4 finite = {-1, -1, -1, -1};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        V4 v;
        std::memcpy(&v, x + i, sizeof v);
        finite &= Abs(v) <= FLT_MAX;
    }
    bool all = (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
    for (; i < n; ++i)
        all = all && std::fabs(x[i]) <= FLT_MAX;
    return all;
}

// Whether every window follower of the block is a held maximum (see
// Followers): checked on the followers and on all the line's samples the
// block reads.
bool WindowsAreHeld(const Module& m, const Block& b, int channels, int frames)
{
    for (const auto& window : m.windowFollower)
        for (int c = 0; c < channels; ++c)
        {
            const HoldPeakFollower& f = window[c];
            if (!(f.attackCoeff == 0.0f && f.releaseCoeff == 0.0f && f.outputGain == 1.0f &&
                  std::fabs(f.envelope) <= FLT_MAX))
                return false;
        }
    const int* d = m.windowDelay.active;
    const int longest = *std::max_element(d, d + Module::kWindows);
    return AllFinite(b.window - 2 * longest, 2 * (frames + longest));
}

template <Pass P>
void RunPass(Module& m, const Block& b, int channels, int frames)
{
    if (P == Pass::Limit && WindowsAreHeld(m, b, channels, frames))
        Run<true>(m, channels, P, b, frames);
    else
        Run<false>(m, channels, P, b, frames);
}

// The inter-sample detector: the largest of the aligned sample and the two
// up-sampled ones around it, plus a share of their difference, into the
// window line; the aligned signal into the audio line.
void Detect(const float* const* aligned, const float* const* up, float weight, float* window, float* audio, int n)
{
    int i = 0;
    const V4 w = Splat(weight);
    V4 p[2], d[2];
    for (; i + 4 <= n; i += 4)
    {
        for (int c = 0; c < 2; ++c)
        {
            V4 ua, ub;
            std::memcpy(&d[c], aligned[c] + i, sizeof d[c]);
            std::memcpy(&ua, up[c] + 2 * i, sizeof ua);
            std::memcpy(&ub, up[c] + 2 * i + 4, sizeof ub);
            const V4 u0 = Evens(ua, ub);
            const V4 u1 = Odds(ua, ub);
            p[c] = w * Abs(u0 - d[c]) + Larger(Abs(u1), Larger(Abs(u0), Abs(d[c])));
        }
        const V4 pairs[4] = {InterleaveLow(p[0], p[1]), InterleaveHigh(p[0], p[1]), InterleaveLow(d[0], d[1]),
                             InterleaveHigh(d[0], d[1])};
        std::memcpy(window + 2 * i, &pairs[0], 2 * sizeof(V4));
        std::memcpy(audio + 2 * i, &pairs[2], 2 * sizeof(V4));
    }
    for (; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float a = aligned[c][i];
            const float u0 = up[c][2 * i];
            window[2 * i + c] =
                weight * std::fabs(u0 - a) + std::max({std::fabs(a), std::fabs(u0), std::fabs(up[c][2 * i + 1])});
            audio[2 * i + c] = a;
        }
}
} // namespace

Module::Module() = default;

Module::~Module() = default;

void Module::Initialize()
{
    for (auto& o : oversampler)
        o.Initialize(); // de-initialises first when needed
    for (auto& d : alignmentDelay)
    {
        d.Allocate(kAlignmentCapacity);
        d.SetDelay(0, kAlignmentFrames);
    }
    audioDelay.Allocate(kDelayCapacity);
    windowDelay.Allocate(kDelayCapacity);
    rightParked = false;
    for (auto& window : windowFollower)
        for (auto& f : window)
        {
            f.Initialize();
            f.AttackTime(0.0f);
            f.HoldTime(0.2f);
            f.ReleaseTime(0.0f);
        }
    for (auto& f : preGainFollower)
    {
        f.Initialize();
        f.AttackTime(200.0f);
        f.HoldTime(10.0f);
        f.ReleaseTime(600.0f);
    }
    for (auto& g : gainFilter)
        g.initialised = true;
    // Re-initialised oversamplers need a new maximum block before processing.
    for (auto& u : upSampled)
        u.Free();
    maximumBlock = 0;
    initialised = true;
}

void Module::Deinitialize()
{
    for (auto& o : oversampler)
        if (o.IsInitialized())
            o.Deinitialize();
    for (auto& d : alignmentDelay)
        d.Free();
    audioDelay.Free();
    windowDelay.Free();
    rightParked = false;
    for (auto& u : upSampled)
        u.Free();
    maximumBlock = 0;
    for (auto& window : windowFollower)
        for (auto& f : window)
            f.Deinitialize();
    for (auto& f : preGainFollower)
        f.Deinitialize();
    for (auto& g : gainFilter)
        g.initialised = false;
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    audioDelay.SetDelay(0, int(rate * kAudioDelayS));
    for (int k = 0; k < kWindows; ++k)
        windowDelay.SetDelay(k, int(rate * kWindowDelayS[k]));
    for (auto& window : windowFollower)
        for (auto& f : window)
            f.SetSampleRate(rate);
    for (auto& f : preGainFollower)
        f.SetSampleRate(rate);
    UpdateFilter();
}

void Module::SetMaxBufferSize(int frames)
{
    maximumBlock = std::max(frames, 0);
    for (auto& o : oversampler)
        o.SetMaxBufferSize(maximumBlock);
    for (auto& u : upSampled)
        u.ResizeCleared(2 * maximumBlock);
}

void Module::Reset()
{
    // A parked right channel comes back cleared.
    audioDelay.Reset();
    windowDelay.Reset();
    for (auto& d : alignmentDelay)
        d.Reset();
    for (auto& window : windowFollower)
        for (auto& f : window)
            f.ResetToFinite();
    // The pre-gain envelope survives a reset on purpose: levelling resumes.
    for (auto& f : preGainFollower)
        f.ResetToFinite();
    for (auto& g : gainFilter)
        g.z1 = g.z2 = 0.0f;
    for (auto& o : oversampler)
        if (o.IsInitialized())
            o.Reset();
    for (auto& u : upSampled)
        u.Clear();
}

void Module::UpdateFilter()
{
    if (!(sampleRate > 0.0f))
        return;
    // Cookbook low-pass, 660 Hz, Q 0.65: smooths the peak envelope into a gain.
    const float w = kGainFilterW0PerHz / sampleRate;
    const float c = TK::Utils::FastCos(w);
    const float s = TK::Utils::FastSin(w);
    const float alpha = s / kGainFilterTwoQ;
    const float inv = 1.0f / (1.0f + alpha);
    const float b0 = 0.5f * (1.0f - c) * inv;
    for (auto& g : gainFilter)
        g.SetCoeffsZ(b0, (1.0f - c) * inv, b0, -2.0f * c * inv, (1.0f - alpha) * inv);
}

int Module::GetLatency() const
{
    return audioDelay.delay[0] + ((limitIntersample || compensateLatency) ? alignmentDelay[0].delay[0] : 0);
}

void Module::Bypass(float* const* x, int channels, int frames)
{
    float* audio = audioDelay.Prepare(frames);
    const float* delayed = audio - 2 * audioDelay.active[0];
    for (int c = 0; c < channels; ++c)
    {
        const float* in = x[c];
        if (limitIntersample || compensateLatency)
        {
            float* aligned = alignmentDelay[c].Prepare(frames);
            std::memcpy(aligned, x[c], sizeof(float) * std::size_t(frames));
            in = aligned - alignmentDelay[c].active[0];
            alignmentDelay[c].Advance(frames);
        }
        for (int i = 0; i < frames; ++i)
            audio[2 * i + c] = in[i];
        for (int i = 0; i < frames; ++i)
            x[c][i] = delayed[2 * i + c];
    }
    audioDelay.Advance(frames);
}

void Module::SamplePeak(float* const* x, int channels, int frames)
{
    Block b = {};
    for (int c = 0; c < channels; ++c)
    {
        b.output[c] = x[c];
        b.input[c] = x[c];
        if (compensateLatency)
        {
            float* aligned = alignmentDelay[c].Prepare(frames);
            std::memcpy(aligned, x[c], sizeof(float) * std::size_t(frames));
            b.input[c] = aligned - alignmentDelay[c].active[0];
            alignmentDelay[c].Advance(frames);
        }
    }
    if (channels == 1)
    {
        b.input[1] = b.input[0];
        b.output[1] = b.output[0];
    }
    b.window = windowDelay.Prepare(frames);
    b.audio = audioDelay.Prepare(frames);
    RunPass<Pass::PreGainToLines>(*this, b, channels, frames);
    RunPass<Pass::Limit>(*this, b, channels, frames);
    windowDelay.Advance(frames);
    audioDelay.Advance(frames);
}

void Module::InterSample(float* const* x, int channels, int frames)
{
    float* aligned[2];
    Block b = {};
    for (int c = 0; c < channels; ++c)
    {
        aligned[c] = alignmentDelay[c].Prepare(frames);
        b.input[c] = x[c];
        b.output[c] = aligned[c];
    }
    if (channels == 1)
    {
        aligned[1] = aligned[0];
        b.input[1] = b.input[0];
        b.output[1] = b.output[0];
    }
    // The pre-gain first, as the up-sampler needs the whole block of it.
    RunPass<Pass::PreGain>(*this, b, channels, frames);

    const float* delayed[2];
    const float* up[2];
    for (int c = 0; c < channels; ++c)
    {
        float* u = upSampled[c].Data();
        oversampler[c].Upsample(aligned[c], u, frames);
        // The up-sampler's delay is made up by the alignment line.
        delayed[c] = aligned[c] - alignmentDelay[c].active[0];
        up[c] = u;
        alignmentDelay[c].Advance(frames);
        b.output[c] = x[c];
    }
    if (channels == 1)
    {
        delayed[1] = delayed[0];
        up[1] = up[0];
        b.output[1] = b.output[0];
    }
    b.window = windowDelay.Prepare(frames);
    b.audio = audioDelay.Prepare(frames);
    Detect(delayed, up, differenceWeight, b.window, b.audio, frames);
    RunPass<Pass::Limit>(*this, b, channels, frames);
    windowDelay.Advance(frames);
    audioDelay.Advance(frames);
}

void Module::ProcessBlock(float* const* x, int channels, int frames)
{
    // One-channel blocks write the left channel's history only; the right
    // one's waits aside until two channels run again.
    const bool park = channels == 1;
    if (park != rightParked)
    {
        if (park)
        {
            windowDelay.ParkRight();
            audioDelay.ParkRight();
        }
        else
        {
            windowDelay.RestoreRight();
            audioDelay.RestoreRight();
        }
        rightParked = park;
    }
    if (bypass)
        Bypass(x, channels, frames);
    else if (limitIntersample)
        InterSample(x, channels, frames);
    else
        SamplePeak(x, channels, frames);
}

void Module::Process(float** channels, int frames)
{
    if (frames <= 0 || maximumBlock <= 0 || upSampled[0].Empty() || audioDelay.Empty())
        return;
    // Longer blocks than the buffers hold are taken in pieces; every state is
    // carried per frame, so the output is the same.
    const int piece = std::min(maximumBlock, DelayLine<1>::kRoom);
    for (int done = 0; done < frames;)
    {
        const int count = std::min(frames - done, piece);
        float* const x[2] = {channels[0] + done, channels[1] + done};
        ProcessBlock(x, 2, count);
        done += count;
    }
}

void Module::Process(float* samples, int frames)
{
    if (frames <= 0 || maximumBlock <= 0 || upSampled[0].Empty() || audioDelay.Empty())
        return;
    const int piece = std::min(maximumBlock, DelayLine<1>::kRoom);
    for (int done = 0; done < frames;)
    {
        const int count = std::min(frames - done, piece);
        float* const x[2] = {samples + done, samples + done};
        ProcessBlock(x, 1, count);
        done += count;
    }
}
} // namespace Orv::Dax::FX::Sable::Tern

#include "HeronModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <immintrin.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/Utils.h>
#include <toolkit/circuits/StateSpaceStepAvx512.h>
#include <units/UniformInterpCurveLanes.h>

// The per-sample parts of the stereo path are inlined into one build per
// instruction set.
#define QUELLAN_HERON_INLINE __attribute__((always_inline))
// What inlines the toolkit's AVX-512 step must be built for AVX-512 itself.
#define QUELLAN_HERON_AVX512 __attribute__((target("avx512f,fma"), always_inline))

namespace Orv::Dax::FX::Sable::Heron
{
namespace
{
constexpr int kCurvePoints = 10000;

// Tube curve coefficients are levels: -53 dB and -59 dB of second harmonic.
constexpr float kMainSquareL = 0.0022387207f;
constexpr float kMainSquareR = 0.0011220183f;
// Auxiliary path: high-order harmonics of an envelope-normalised copy.
constexpr float kAuxCubeL = 0.070794582f;  // -23 dB
constexpr float kAuxCubeR = 0.035481334f;  // -29 dB
constexpr float kAuxQuartic = 0.000079432844f; // -82 dB
constexpr float kAuxOctic = 1.6032454f;        // +4.1 dB
constexpr float kAuxNonic = 0.000035481316f;   // -89 dB

// The high-pass numerator undoes the circuit's flat gain of 1462.18 (63.3 dB).
constexpr float kFlatGainInverse = 0.00068391173f;
constexpr double kHighPassW = 2.0 * 3.14159265358979323846 * 5.0; // rad/s
constexpr float kAuxLowPassW = 21991.148f; // 2 pi 3500 Hz
constexpr float kAuxLowPassGain = 1.0653689f; // +0.55 dB

// The tube curves, for one value (the tables are filled from them) or for
// the four lanes of an SSE register (the fast kernel evaluates them).
template <class T>
T MainCurve(T x, T square)
{
    return x + square * x * x;
}

template <class T>
T AuxCurve(T x, T cube)
{
    const T x2 = x * x;
    const T x3 = x2 * x;
    const T x4 = x2 * x2;
    const T w = 2.1f * x;
    const T w2 = w * w;
    const T w4 = w2 * w2;
    const T t = 10.0f * x;
    const T t2 = t * t;
    const T t4 = t2 * t2;
    return cube * x3 - kAuxQuartic * x4 - kAuxOctic * (w4 * w4) + kAuxNonic * (t4 * t4 * t);
}

unsigned int ClampChannel(unsigned int channel)
{
    return channel > 0 ? 1u : 0u;
}
} // namespace

Module::Module() = default;

Module::~Module()
{
    if (initialised)
        Deinitialize();
    for (int c = 0; c < scChannels; ++c)
    {
        mainCurve[c].Deinitialize();
        auxCurve[c].Deinitialize();
        highPass[c].initialised = false;
        auxLowPass[c].initialised = false;
    }
}

void Module::Initialize()
{
    const float square[scChannels] = {kMainSquareL, kMainSquareR};
    const float cube[scChannels] = {kAuxCubeL, kAuxCubeR};
    for (int c = 0; c < scChannels; ++c)
    {
        const float sq = square[c];
        mainCurve[c].SetGrid(kCurvePoints, -4.0f, 4.0f);
        mainCurve[c].FillCurve([sq](float x) { return MainCurve(x, sq); }, 0.0f, 0.0f);
        const float cu = cube[c];
        auxCurve[c].SetGrid(kCurvePoints, -1.0f, 1.0f);
        auxCurve[c].FillCurve([cu](float x) { return AuxCurve(x, cu); }, 0.0f, 0.0f);

        follower[c].AttackTime(0.0f);
        follower[c].HoldTime(5.0f);
        follower[c].ReleaseTime(50.0f);
        follower[c].Initialize();

        if (network[c].IsInitialized())
            network[c].Deinitialize();
        network[c].Initialize();
        networkKey[c].valid = false;
        highPass[c].initialised = true;
        auxLowPass[c].initialised = true;
    }
    initialised = true;
}

void Module::Deinitialize()
{
    for (int c = 0; c < scChannels; ++c)
    {
        mainCurve[c].Deinitialize();
        auxCurve[c].Deinitialize();
        follower[c].Deinitialize();
        network[c].Deinitialize();
        networkKey[c].valid = false;
        highPass[c].initialised = false;
        auxLowPass[c].initialised = false;
    }
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    ManageSampleRateAndOversampling();
}

void Module::ManageSampleRateAndOversampling()
{
    workingRate = sampleRate;
    for (int c = 0; c < scChannels; ++c)
        follower[c].SetSampleRate(workingRate);
    UpdateEQ(0);
    UpdateEQ(1);
    UpdateFilters();
}

void Module::SetMaxBufferSize(int frames)
{
    maxBlockSize = frames;
}

void Module::SetBandPosition(unsigned int band, unsigned int channel, float position)
{
    bandPosition[std::min(band, unsigned(scBands - 1))][ClampChannel(channel)] = position;
}

bool Module::NetworkKey::operator==(const NetworkKey& other) const
{
    // Plain comparisons: a NaN never matches, so it is always recomputed.
    if (!valid || !other.valid || rate != other.rate)
        return false;
    for (int b = 0; b < scBands; ++b)
        if (positions[b] != other.positions[b] || selectors[b] != other.selectors[b])
            return false;
    for (int i = 0; i < kScaleFactorCount; ++i)
        if (scales[i] != other.scales[i])
            return false;
    return true;
}

void Module::UpdateEQ(unsigned int channel)
{
    channel = ClampChannel(channel);
    Network& net = network[channel];
    if (!net.IsInitialized())
        return;

    NetworkKey key;
    key.valid = true;
    for (int b = 0; b < scBands; ++b)
    {
        key.positions[b] = bandPosition[b][channel];
        key.selectors[b] = bandSelector[b][channel];
    }
    std::copy(std::begin(componentScale), std::end(componentScale), key.scales);
    key.rate = workingRate;
    // The same inputs give the same matrices: nothing to redo.
    if (key == networkKey[channel])
        return;
    networkKey[channel] = key;

    ContinuousModel model;
    BuildContinuousModel(key.positions, key.selectors, key.scales, model);

    for (int r = 0; r < scNetworkStates; ++r)
    {
        for (int c = 0; c < scNetworkStates; ++c)
            net.A(r, c) = model.A[r][c];
        net.B[r] = model.B[r];
        net.C[r] = model.C[r];
    }
    net.D[0] = model.D;
    net.Bilinearize(workingRate);
}

void Module::UpdateFilters()
{
    const float fs = workingRate;

    // Cookbook high-pass at 5 Hz, Q = 0.6, numerator scaled by 1 / 1462.18.
    // Designed in double: at 5 Hz, 1 + a1 + a2 is about w0^2 (near 1e-7),
    // which single precision barely resolves beside 1; float coefficients
    // change the response below 20 Hz by up to 2 dB, differently at each rate.
    const double w0 = kHighPassW / double(fs);
    const double cs = std::cos(w0);
    const double sn = std::sin(w0);
    const double alpha = sn / 1.2;
    const double k = (1.0 + cs) * double(kFlatGainInverse);
    const double n = 1.0 / (1.0 + alpha);
    const double hb0 = 0.5 * k * n;
    const double hb1 = -(k * n);
    const double ha1 = -2.0 * cs * n;
    const double ha2 = (1.0 - alpha) * n;

    const float kk = 2.0f * fs;
    const float lb = kAuxLowPassGain * kAuxLowPassW / (kk + kAuxLowPassW);
    const float la1 = (kAuxLowPassW - kk) / (kk + kAuxLowPassW);

    for (int c = 0; c < scChannels; ++c)
    {
        highPass[c].b0 = hb0;
        highPass[c].b1 = hb1;
        highPass[c].b2 = hb0;
        highPass[c].a1 = ha1;
        highPass[c].a2 = ha2;
        auxLowPass[c].SetCoeffsZ(lb, lb, la1);
    }
}

void Module::Reset()
{
    for (int c = 0; c < scChannels; ++c)
    {
        highPass[c].s1 = 0.0;
        highPass[c].s2 = 0.0;
        // Envelopes and the auxiliary low-pass carry over a reset; a
        // non-finite one would never recover, so it restarts from rest.
        follower[c].envelope = TK::Utils::FiniteOr(follower[c].envelope, 0.0f);
        follower[c].Reset();
        auxLowPass[c].state = TK::Utils::FiniteOr(auxLowPass[c].state, 0.0f);
        if (network[c].IsInitialized())
            network[c].Reset();
    }
}

// One channel's tube stage with its state in locals for a block; Store
// writes the state back.
struct Module::ChannelPath
{
    HoldPeakFollower follower;
    UniformInterpCurve::View main;
    UniformInterpCurve::View aux;
    TK::Filter::FilterOrder1 auxLowPass;

    // Tube colouring: the main curve on the signal, plus high-order harmonics
    // of a copy held near a level of 0.1 by the envelope.
    inline float Tube(float x)
    {
        const float e = follower.Process(std::fabs(x));
        const float g = 0.1f / std::max(0.1f, e) + 0.02f;
        const float v = auxLowPass.Process(g * x);
        return main.GetValue(x) + aux.GetValue(v);
    }
};

Module::ChannelPath Module::Path(int channel)
{
    return ChannelPath{follower[channel], mainCurve[channel].GetView(), auxCurve[channel].GetView(),
                       auxLowPass[channel]};
}

void Module::Store(const ChannelPath& path, int channel)
{
    follower[channel].envelope = path.follower.envelope;
    follower[channel].holdCount = path.follower.holdCount;
    auxLowPass[channel].state = path.auxLowPass.state;
}

namespace
{
// The 5 Hz high-pass's coefficients and state in locals for a block.
struct HighPassStep
{
    explicit HighPassStep(const HighPass64& h) : b0(h.b0), b1(h.b1), b2(h.b2), a1(h.a1), a2(h.a2), s1(h.s1), s2(h.s2) {}
    void StoreTo(HighPass64& h) const
    {
        h.s1 = s1;
        h.s2 = s2;
    }
    inline float Step(float x)
    {
        const double u = double(x);
        const double y = b0 * u + s1;
        s1 = b1 * u - a1 * y + s2;
        s2 = b2 * u - a2 * y;
        return float(y);
    }
    double b0, b1, b2, a1, a2, s1, s2;
};
} // namespace

namespace
{
// Both channels' tube stages and high-passes for a block, in SSE lanes. Per
// frame the path from input to output is long (the follower, a division, the
// auxiliary low-pass, two curve reads, the high-pass) but only the follower,
// the low-pass and the high-pass carry state from one frame to the next. So
// a chunk first runs the follower and the low-pass (lanes 0 and 1); then the
// four curve reads of a frame in one register (main left, main right,
// auxiliary left, auxiliary right; no recursion, so the reads of many frames
// overlap) run beside the previous chunk's high-pass (double, lanes 0 and 1),
// a recursion that the independent reads hide. Decisions are lane masks: on
// noise, branches on the follower's comparison mispredict. Each lane does the
// scalar arithmetic of ChannelPath::Tube and HighPassStep in the same order,
// so the results are the same bit for bit.
template <class Curves = UniformInterpCurveLanes>
class StereoTube
{
public:
    static constexpr int kChunk = 64; // frames per pass

    QUELLAN_HERON_INLINE StereoTube(const HoldPeakFollower (&f)[2], const UniformInterpCurve (&mainCurve)[2],
                                    const UniformInterpCurve (&auxCurve)[2],
                                    const TK::Filter::FilterOrder1 (&lowPass)[2], const HighPass64 (&h)[2])
    {
        envelope = _mm_setr_ps(f[0].envelope, f[1].envelope, 0.0f, 0.0f);
        attack = _mm_setr_ps(f[0].attackCoeff, f[1].attackCoeff, 0.0f, 0.0f);
        release = _mm_setr_ps(f[0].releaseCoeff, f[1].releaseCoeff, 0.0f, 0.0f);
        followerGain = _mm_setr_ps(f[0].outputGain, f[1].outputGain, 0.0f, 0.0f);
        holdCount = _mm_setr_epi32(f[0].holdCount, f[1].holdCount, 0, 0);
        holdSamples = _mm_setr_epi32(f[0].holdSamples, f[1].holdSamples, 0, 0);
        lb0 = _mm_setr_ps(lowPass[0].b0, lowPass[1].b0, 0.0f, 0.0f);
        lb1 = _mm_setr_ps(lowPass[0].b1, lowPass[1].b1, 0.0f, 0.0f);
        la1 = _mm_setr_ps(lowPass[0].a1, lowPass[1].a1, 0.0f, 0.0f);
        lowState = _mm_setr_ps(lowPass[0].state, lowPass[1].state, 0.0f, 0.0f);

        curves.Load({&mainCurve[0], &mainCurve[1], &auxCurve[0], &auxCurve[1]});

        hb0 = _mm_setr_pd(h[0].b0, h[1].b0);
        hb1 = _mm_setr_pd(h[0].b1, h[1].b1);
        hb2 = _mm_setr_pd(h[0].b2, h[1].b2);
        ha1 = _mm_setr_pd(h[0].a1, h[1].a1);
        ha2 = _mm_setr_pd(h[0].a2, h[1].a2);
        hs1 = _mm_setr_pd(h[0].s1, h[1].s1);
        hs2 = _mm_setr_pd(h[0].s2, h[1].s2);
    }

    QUELLAN_HERON_INLINE void StoreTo(HoldPeakFollower (&f)[2], TK::Filter::FilterOrder1 (&lowPass)[2],
                                      HighPass64 (&h)[2]) const
    {
        alignas(16) float e[4], state[4];
        alignas(16) int count[4];
        alignas(16) double s1[2], s2[2];
        _mm_store_ps(e, envelope);
        _mm_store_ps(state, lowState);
        _mm_store_si128(reinterpret_cast<__m128i*>(count), holdCount);
        _mm_store_pd(s1, hs1);
        _mm_store_pd(s2, hs2);
        for (int c = 0; c < 2; ++c)
        {
            f[c].envelope = e[c];
            f[c].holdCount = count[c];
            lowPass[c].state = state[c];
            h[c].s1 = s1[c];
            h[c].s2 = s2[c];
        }
    }

    // Frames of l and r, in place.
    QUELLAN_HERON_INLINE void Process(float* l, float* r, int frames)
    {
        alignas(16) float quads[4 * kChunk];    // per frame: inputs, low-pass outputs
        alignas(16) float pairs[2][2 * kChunk]; // per frame: the curves' sums, two chunks
        int n = std::min(kChunk, frames);
        FollowLowPass(l, r, n, quads);
        for (int i = 0; i < n; ++i)
            StorePair(pairs[0] + 2 * i, Curve(_mm_load_ps(quads + 4 * i)));
        // The high-pass of one chunk runs beside the curve reads of the next:
        // a recursion beside independent work, which the processor overlaps.
        int chunk = 0;
        for (int at = kChunk; at < frames; at += kChunk, chunk ^= 1)
        {
            const int next = std::min(kChunk, frames - at);
            FollowLowPass(l + at, r + at, next, quads);
            const float* done = pairs[chunk];
            float* coming = pairs[chunk ^ 1];
            float* pl = l + at - kChunk;
            float* pr = r + at - kChunk;
            for (int i = 0; i < next; ++i)
            {
                StorePair(coming + 2 * i, Curve(_mm_load_ps(quads + 4 * i)));
                Store(pl + i, pr + i, HighPass(LoadPair(done + 2 * i)));
            }
            for (int i = next; i < kChunk; ++i)
                Store(pl + i, pr + i, HighPass(LoadPair(done + 2 * i)));
            n = next;
        }
        const int lastAt = (frames - 1) / kChunk * kChunk;
        for (int i = 0; i < n; ++i)
            Store(l + lastAt + i, r + lastAt + i, HighPass(LoadPair(pairs[chunk] + 2 * i)));
    }

    // As Process, with the two channels' networks of a build for AVX-512:
    // chunk c's follower and low-pass run beside the networks of chunk c - 2,
    // whose long sample-to-sample path leaves room for them; then chunk c's
    // curve reads beside chunk c - 1's high-pass.
    template <class Networks>
    QUELLAN_HERON_AVX512 void ProcessWithNetworks(float* l, float* r, int frames, Networks& networks,
                                                  const double* matrix)
    {
        alignas(16) float quads[4 * kChunk];    // per frame: inputs, low-pass outputs
        alignas(16) float pairs[2][2 * kChunk]; // per frame: the curves' sums, two chunks
        const int chunks = (frames + kChunk - 1) / kChunk;
        const auto length = [chunks, frames](int c)
        { return c < 0 || c >= chunks ? 0 : std::min(kChunk, frames - c * kChunk); };
        for (int c = 0; c < chunks + 2; ++c)
        {
            const int nf = length(c), nh = length(c - 1), nn = length(c - 2);
            // (Pointers only into the block: outside it a stage has no frames.)
            const float* fl = nf > 0 ? l + c * kChunk : l;
            const float* fr = nf > 0 ? r + c * kChunk : r;
            float* nl = nn > 0 ? l + (c - 2) * kChunk : l;
            float* nr = nn > 0 ? r + (c - 2) * kChunk : r;
            const int together = std::min(nf, nn);
            networks.Block(matrix, nl, nr, together, [&](int i) QUELLAN_HERON_AVX512
                           { Follow(fl + i, fr + i, quads + 4 * i); });
            if (nn > together)
                networks.Block(matrix, nl + together, nr + together, nn - together, [](int) QUELLAN_HERON_AVX512 {});
            for (int i = together; i < nf; ++i)
                Follow(fl + i, fr + i, quads + 4 * i);

            float* coming = pairs[c & 1];
            const float* done = pairs[(c + 1) & 1];
            float* hl = nh > 0 ? l + (c - 1) * kChunk : l;
            float* hr = nh > 0 ? r + (c - 1) * kChunk : r;
            const int both = std::min(nf, nh);
            for (int i = 0; i < both; ++i)
            {
                StorePair(coming + 2 * i, Curve(_mm_load_ps(quads + 4 * i)));
                Store(hl + i, hr + i, HighPass(LoadPair(done + 2 * i)));
            }
            for (int i = both; i < nf; ++i)
                StorePair(coming + 2 * i, Curve(_mm_load_ps(quads + 4 * i)));
            for (int i = both; i < nh; ++i)
                Store(hl + i, hr + i, HighPass(LoadPair(done + 2 * i)));
        }
    }

private:
    QUELLAN_HERON_INLINE void FollowLowPass(const float* l, const float* r, int n, float* quads)
    {
        for (int i = 0; i < n; ++i)
            Follow(l + i, r + i, quads + 4 * i);
    }

    QUELLAN_HERON_INLINE void Follow(const float* l, const float* r, float* quad)
    {
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(l), _mm_load_ss(r));
        _mm_store_ps(quad, _mm_movelh_ps(x, LowPass(x)));
    }

    // Main plus auxiliary curve of each channel, in lanes 0 and 1.
    QUELLAN_HERON_INLINE static void StorePair(float* p, __m128 c)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_add_ps(c, _mm_movehl_ps(c, c)));
    }

    QUELLAN_HERON_INLINE static __m128 LoadPair(const float* p)
    {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }

    QUELLAN_HERON_INLINE static void Store(float* l, float* r, __m128 y)
    {
        _mm_store_ss(l, y);
        _mm_store_ss(r, _mm_shuffle_ps(y, y, 1));
    }

    QUELLAN_HERON_INLINE static __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
    QUELLAN_HERON_INLINE static __m128 Select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    // The follower (attack at or above the envelope, restarting the hold,
    // otherwise hold, then release), the gain that holds the copy near 0.1
    // and the auxiliary low-pass of the copy: lanes 0 and 1.
    QUELLAN_HERON_INLINE __m128 LowPass(__m128 x)
    {
        const __m128 a = Abs(x);
        const __m128 up = _mm_cmpge_ps(a, envelope);
        const __m128i holding = _mm_andnot_si128(_mm_castps_si128(up), _mm_cmplt_epi32(holdCount, holdSamples));
        // Both moves are computed before the decision is known, and each
        // candidate masked: a shorter path from one envelope to the next.
        const __m128 d = _mm_sub_ps(envelope, a);
        const __m128 attacked = _mm_add_ps(_mm_mul_ps(d, attack), a);
        const __m128 released = _mm_add_ps(_mm_mul_ps(d, release), a);
        const __m128 held = _mm_castsi128_ps(holding);
        const __m128 releasing = _mm_andnot_ps(_mm_or_ps(up, held), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        envelope = _mm_or_ps(_mm_or_ps(_mm_and_ps(up, attacked), _mm_and_ps(releasing, released)),
                             _mm_and_ps(held, envelope));
        holdCount = _mm_andnot_si128(_mm_castps_si128(up), _mm_sub_epi32(holdCount, holding));
        const __m128 e = _mm_mul_ps(envelope, followerGain);
        // max(e, 0.1) takes 0.1 for a NaN e, as std::max(0.1f, e) does.
        const __m128 g =
            _mm_add_ps(_mm_div_ps(_mm_set1_ps(0.1f), _mm_max_ps(e, _mm_set1_ps(0.1f))), _mm_set1_ps(0.02f));
        const __m128 w = _mm_mul_ps(g, x);
        const __m128 v = _mm_add_ps(_mm_mul_ps(lb0, w), lowState);
        lowState = _mm_sub_ps(_mm_mul_ps(lb1, w), _mm_mul_ps(la1, v));
        return v;
    }

    // Four curves, one a lane.
    QUELLAN_HERON_INLINE __m128 Curve(__m128 x) const { return curves.Get(x); }

    // The 5 Hz high-pass in double: lanes 0 and 1 in, float lanes 0 and 1 out.
    QUELLAN_HERON_INLINE __m128 HighPass(__m128 t)
    {
        const __m128d u = _mm_cvtps_pd(t);
        const __m128d y = _mm_add_pd(_mm_mul_pd(hb0, u), hs1);
        hs1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(hb1, u), _mm_mul_pd(ha1, y)), hs2);
        hs2 = _mm_sub_pd(_mm_mul_pd(hb2, u), _mm_mul_pd(ha2, y));
        return _mm_cvtpd_ps(y);
    }

    __m128 envelope, attack, release, followerGain;
    __m128i holdCount, holdSamples;
    __m128 lb0, lb1, la1, lowState;
    Curves curves;
    __m128d hb0, hb1, hb2, ha1, ha2, hs1, hs2;
};

// The four curves of a frame (main left, main right, auxiliary left,
// auxiliary right) from the functions the tables are filled from, clamped to
// the tables' ranges, where the tables end flat: no table reads. At the
// tables' points the values are theirs; between them the two differ by the
// tables' interpolation, about 1e-9 on the main curves and 1e-7 at most on
// the auxiliary ones at the levels the envelope holds them to. A NaN stays
// NaN.
struct TubePolynomials
{
    void Load(const UniformInterpCurve* const (&)[4]) {}

    QUELLAN_HERON_INLINE __m128 Get(__m128 x) const
    {
        const __m128 lo = _mm_setr_ps(-4.0f, -4.0f, -1.0f, -1.0f);
        const __m128 hi = _mm_setr_ps(4.0f, 4.0f, 1.0f, 1.0f);
        const __m128 c = _mm_min_ps(hi, _mm_max_ps(lo, x));
        const __m128 square = _mm_setr_ps(kMainSquareL, kMainSquareR, kMainSquareL, kMainSquareR);
        const __m128 cube = _mm_setr_ps(kAuxCubeL, kAuxCubeR, kAuxCubeL, kAuxCubeR);
        const __m128 mainLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
        return _mm_or_ps(_mm_and_ps(mainLanes, MainCurve(c, square)), _mm_andnot_ps(mainLanes, AuxCurve(c, cube)));
    }
};

// The stereo tube stage with its state in locals and the two networks,
// compiled for each instruction set: wider ones only encode the same tube
// operations in three operands and, with AVX-512, thirty-two registers (that
// build also runs the networks in the tube's loops). The compiler fuses no
// multiply-adds here, so every build of the tube rounds alike; the
// networks' fused ones are the toolkit step's own.
struct TubeParts
{
    HoldPeakFollower (&follower)[2];
    const UniformInterpCurve (&mainCurve)[2];
    const UniformInterpCurve (&auxCurve)[2];
    TK::Filter::FilterOrder1 (&lowPass)[2];
    HighPass64 (&highPass)[2];
};

QUELLAN_HERON_INLINE inline void RunTube(const TubeParts& parts, float* l, float* r, int frames)
{
    StereoTube<> tube(parts.follower, parts.mainCurve, parts.auxCurve, parts.lowPass, parts.highPass);
    tube.Process(l, r, frames);
    tube.StoreTo(parts.follower, parts.lowPass, parts.highPass);
}

using Pair = TK::StateSpace::StateSpace64Pair<scNetworkStates>;

#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
void RunSse2(const TubeParts& parts, const Pair::Prepared& networks, float* l, float* r, int frames)
{
    RunTube(parts, l, r, frames);
    TK::StateSpace::Impl::StepPairBlock<scNetworkStates>(networks.matrix, networks.state, networks.feedThrough, l, r,
                                                          frames);
}

__attribute__((target("avx2"))) void RunAvx2(const TubeParts& parts, const Pair::Prepared& networks, float* l,
                                             float* r, int frames)
{
    RunTube(parts, l, r, frames);
    TK::StateSpace::Impl::StepPairBlock<scNetworkStates>(networks.matrix, networks.state, networks.feedThrough, l, r,
                                                          frames);
}

__attribute__((target("avx512vl,fma"))) void RunAvx512(const TubeParts& parts, const Pair::Prepared& networks, float* l,
                                                   float* r, int frames)
{
    StereoTube<> tube(parts.follower, parts.mainCurve, parts.auxCurve, parts.lowPass, parts.highPass);
    TK::StateSpace::Impl::PairAvx512<scNetworkStates> pair(networks.state, networks.feedThrough);
    tube.ProcessWithNetworks(l, r, frames, pair, networks.matrix);
    pair.Store(networks.state);
    tube.StoreTo(parts.follower, parts.lowPass, parts.highPass);
}
// The fast kernel: the tube's AVX-512 build with its curves evaluated
// directly, then both networks in blocks. (Run beside the tube's recursions
// as RunAvx512 runs the stepped networks, the blocks gained nothing
// measurable.)
__attribute__((target("avx512vl,fma"))) void RunBlockedAvx512(const TubeParts& parts, const Pair::Prepared& networks,
                                                          const Pair::BlockFormType& form, float* l, float* r,
                                                          int frames)
{
    StereoTube<TubePolynomials> tube(parts.follower, parts.mainCurve, parts.auxCurve, parts.lowPass, parts.highPass);
    tube.Process(l, r, frames);
    tube.StoreTo(parts.follower, parts.lowPass, parts.highPass);
    form.Process(networks.state, networks.matrix, networks.feedThrough, l, r, frames);
}
#pragma GCC pop_options

using RunFn = void (*)(const TubeParts&, const Pair::Prepared&, float*, float*, int);

RunFn ChooseRun()
{
    if (TK::Cpu::Has(TK::Cpu::Level::Avx512))
        return RunAvx512;
    return TK::Cpu::Has(TK::Cpu::Level::Avx2) ? RunAvx2 : RunSse2;
}
} // namespace

void Module::Process(float** channels, int frames)
{
    Run(ChooseRun(), channels, frames);
}

template <class F>
void Module::Run(F run, float** channels, int frames)
{
    if (frames <= 0)
        return;
    const TubeParts parts{follower, mainCurve, auxCurve, auxLowPass, highPass};
    const auto networks = networkPair.Begin(network[0], network[1]);
    if (TK::Cpu::FastKernels() && Pair::BlockFormType::Available())
        RunBlockedAvx512(parts, networks, networkPair.BlockForm(), channels[0], channels[1], frames);
    else
        run(parts, networks, channels[0], channels[1], frames);
    networkPair.End(network[0], network[1]);
}

void Module::Process(float* samples, int frames)
{
    if (frames <= 0)
        return;
    ChannelPath left = Path(0);
    for (int i = 0; i < frames; ++i)
        samples[i] = left.Tube(samples[i]);
    Store(left, 0);
    HighPassStep h(highPass[0]);
    for (int i = 0; i < frames; ++i)
        samples[i] = h.Step(samples[i]);
    h.StoreTo(highPass[0]);
    network[0].ProcessBlock(samples, frames);
}
} // namespace Orv::Dax::FX::Sable::Heron

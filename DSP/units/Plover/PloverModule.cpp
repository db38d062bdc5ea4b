#include "PloverModule.h"
#include "PloverLanes.h"

#include <toolkit/core/CpuFeatures.h>
#include <toolkit/filters/Order2Pair.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace Orv::Dax::FX::Sable::Plover
{
namespace
{
constexpr float kSplitW0PerHz = 3455.752f; // 2 pi x 550 Hz
constexpr float kDetectorGain = 0.39810717f; // -8 dB below the shelf
constexpr float kDetectorShelfDb = 10.0f;
constexpr float kDetectorShelfHz = 8000.0f;
constexpr float kDetectorSlope = 0.6f;
constexpr int kCurvePoints = 100000;
// A threshold of 0 would turn every level into infinity; -200 dB is far below
// any signal the chain delivers.
constexpr float kMinThreshold = 1e-10f;

// Reduction curve of the excess: 1 at no excess, 0.4 (-7.96 dB) at the limit.
float GainCurve(float x)
{
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x2 * x2;
    return (-0.5f * (x3 * x4)) + ((0.7f * (x * x4)) + (0.4f * x + 0.4f));
}

using Section = TK::Filter::Order2Locals;

// Integrates decibels above the threshold; reduction engages only once the
// detector has been over it for about activityTimeMs.
inline float Integrate(float activity, float overDb, float leak, float cap)
{
    const float a = overDb + activity - leak;
    if (a <= 0.0f)
        return 0.0f;
    return a < cap ? a : cap;
}

inline float DbAbove(float ratio)
{
    // ratio is at least 1; log10 of exactly 1 is 0, so skip the call.
    return ratio > 1.0f ? std::fabs(20.0f * std::log10(ratio)) : 0.0f;
}
} // namespace

Module::Module() = default;

Module::~Module()
{
    FreeBuffers();
    gainCurve.Deinitialize();
    initialised = false;
}

void Module::FreeBuffers()
{
    highBandL.Free();
    highBandR.Free();
    dbEstimate.Free();
}

void Module::Initialize()
{
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->Initialize();
    for (HoldPeakFollower* f : {&levelMid, &levelSide})
    {
        f->AttackTime(0.0f);
        f->HoldTime(0.0f);
        f->ReleaseTime(0.0f);
    }
    for (HoldPeakFollower* f : {&excessMid, &excessSide})
    {
        f->AttackTime(2.5f);
        f->HoldTime(5.0f);
        f->ReleaseTime(9.0f);
    }
    for (HoldPeakFollower* f : {&grFollowerMid, &grFollowerSide})
    {
        f->AttackTime(0.0f);
        f->HoldTime(80.0f);
        f->ReleaseTime(80.0f);
    }
    gainCurve.SetGrid(kCurvePoints, 0.0f, 1.0f);
    gainCurve.FillCurve(GainCurve, 0.0f, 0.0f);
    splitL.initialised = splitR.initialised = true;
    detectorMid.initialised = detectorSide.initialised = true;
    initialised = true;
}

void Module::Deinitialize()
{
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->Deinitialize();
    splitL.initialised = splitR.initialised = false;
    detectorMid.initialised = detectorSide.initialised = false;
    gainCurve.Deinitialize();
    FreeBuffers();
    initialised = false;
}

void Module::SetSampleRate(float newRate)
{
    rate = newRate;
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->SetSampleRate(rate);
    activityLevel = rate * activityTimeMs / 1000.0f;
    activityCap = activityLevel * 1.1f;
    UpdateFilters();
    if (rate > 0.0f)
        leakPerSample = activityLeakPerMs / rate * 1000.0f;
}

void Module::UpdateFilters()
{
    if (!(rate > 0.0f))
        return;
    const float w0 = kSplitW0PerHz / rate;
    const float c = TK::Utils::FastCos(w0);
    const float s = TK::Utils::FastSin(w0);
    const float d = 1.0f / (1.0f + s);
    // Cookbook high-pass with alpha = sin w0 (Q 0.5): the low band, its
    // complement, needs no filter of its own.
    const float b0 = 0.5f * (1.0f + c) * d;
    for (TK::Filter::FilterOrder2* f : {&splitL, &splitR})
        f->SetCoeffsZ(b0, -(1.0f + c) * d, b0, -2.0f * c * d, (1.0f - s) * d);

    float b[3];
    float a[2];
    TK::Filter::MakeRBJHighShelving(b, a, kDetectorGain, kDetectorShelfDb, kDetectorShelfHz, kDetectorSlope, rate);
    for (TK::Filter::FilterOrder2* f : {&detectorMid, &detectorSide})
        f->SetCoeffsZ(b[0], b[1], b[2], a[0], a[1]);
}

void Module::SetMaxBufferSize(int n)
{
    maxBlockSize = std::max(n, 0);
    // One spare pair: the estimate pass takes two samples a vector.
    highBandL.ResizeCleared(2 * maxBlockSize + 2);
    highBandR.ResizeCleared(2 * maxBlockSize + 2);
    dbEstimate.ResizeCleared(2 * maxBlockSize + 2);
}

void Module::Reset()
{
    highBandL.Clear();
    highBandR.Clear();
    dbEstimate.Clear();
    for (TK::Filter::FilterOrder2* f : {&splitL, &splitR, &detectorMid, &detectorSide})
        f->z1 = f->z2 = 0.0f;
    activityMid = 0.0f;
    activitySide = 0.0f;
    for (HoldPeakFollower* f : {&levelMid, &levelSide, &excessMid, &excessSide, &grFollowerMid, &grFollowerSide})
        f->ResetToFinite();
    grMid.store(TK::Utils::FiniteOr(grMid.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
    grSide.store(TK::Utils::FiniteOr(grSide.load(std::memory_order_relaxed), 0.0f), std::memory_order_relaxed);
}

void Module::SetThreshold(float linear)
{
    const float t = linear > kMinThreshold ? linear : kMinThreshold;
    thresholdMid = t;
    thresholdSide = t;
}

float Module::GetPeakGainReduction() const
{
    return std::max(grMid.load(std::memory_order_relaxed), grSide.load(std::memory_order_relaxed));
}

#if defined(QUELLAN_PLOVER_LANES)
// The stage lambdas of the block loops: inlined, their captured state stays
// in registers.
#define QUELLAN_PLOVER_INLINE __attribute__((always_inline))

namespace
{
using namespace Lanes;

// Integrate's clamp: 0 at or below 0, cap at or above it and for NaN.
inline __m128 ClampActivity(__m128 a, __m128 cap)
{
    return _mm_andnot_ps(_mm_cmple_ps(a, _mm_setzero_ps()), _mm_min_ps(a, cap));
}

inline float MeterDb(float gain) { return std::fabs(20.0f * std::log10(gain)); }

bool SameFollower(const HoldPeakFollower& a, const HoldPeakFollower& b)
{
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.envelope, b.envelope) && same(a.attackCoeff, b.attackCoeff) &&
           same(a.releaseCoeff, b.releaseCoeff) && same(a.outputGain, b.outputGain) &&
           a.holdCount == b.holdCount && a.holdSamples == b.holdSamples;
}

// A piece of at most maxBlockSize samples goes through three passes. Stereo
// runs mid and side in the two lanes; mono runs the mid path in both and
// keeps lane 0.
//
// 1. Filters: band split, mid/side, sibilance detector, the detector's ratio
//    to the threshold; then an estimate of that ratio's decibels.
// 2. The serial detector: activity, linking, excess and gain, meter.
// 3. The reduced high band back to left/right, added to the low band.
//
// Returns whether some ratio is infinite.
template <bool Stereo>
[[gnu::always_inline]] inline bool FilterPass(Module& u, float const* inL, float const* inR, float* outL, float* outR, int count)
{
    float* band = u.highBandL.Data(); // mid/side pairs
    float* ratios = u.highBandR.Data();
    float* estimates = u.dbEstimate.Data();
    const float thM = u.thresholdMid > kMinThreshold ? u.thresholdMid : kMinThreshold;
    const float thS = u.thresholdSide > kMinThreshold ? u.thresholdSide : kMinThreshold;
    const __m128 threshold = Pair(thM, Stereo ? thS : thM);
    const __m128 detectorScale = Pair(1.0f, Stereo ? 2.0f : 1.0f); // the side detector reads S doubled
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 sideLane = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
    TK::Filter::Order2Pair split(u.splitL, Stereo ? u.splitR : u.splitL);
    TK::Filter::Order2Pair detector(u.detectorMid, Stereo ? u.detectorSide : u.detectorMid);
    for (int i = 0; i < count; ++i)
    {
        const __m128 x = Pair(inL[i], inR[i]);
        const __m128 high = split.Step(x);
        const __m128 low = _mm_sub_ps(x, high);
        outL[i] = Lane0(low);
        if constexpr (Stereo)
            outR[i] = Lane1(low);
        __m128 ms = high;
        if constexpr (Stereo)
        {
            // M = (L + R) / 2 in both lanes, then S = M - R in lane 1.
            const __m128 mid = _mm_mul_ps(_mm_add_ps(high, Swap(high)), half);
            ms = _mm_sub_ps(mid, _mm_and_ps(high, sideLane));
        }
        StorePair(band + 2 * i, ms);
        StorePair(ratios + 2 * i, _mm_mul_ps(detector.Step(ms), detectorScale));
    }
    split.StoreTo(u.splitL, Stereo ? &u.splitR : nullptr);
    detector.StoreTo(u.detectorMid, Stereo ? &u.detectorSide : nullptr);

    // The detector outputs become ratios to the threshold and their decibel
    // estimates, two samples' pairs a vector; the buffers hold a spare pair.
    if (count % 2 != 0)
        StorePair(ratios + 2 * count, zero);
    const __m128 threshold2 = _mm_movelh_ps(threshold, threshold);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 infinite = zero;
    for (int i = 0; i < count; i += 2)
    {
        const __m128 ratio = _mm_max_ps(one, _mm_div_ps(Abs(_mm_load_ps(ratios + 2 * i)), threshold2));
        _mm_store_ps(ratios + 2 * i, ratio);
        const __m128 db = EstimateDb(ratio);
        infinite = _mm_or_ps(infinite, _mm_cmpeq_ps(db, infinity));
        _mm_store_ps(estimates + 2 * i, db);
    }
    return _mm_movemask_ps(infinite) != 0;
}

// The activity integrators of mid and side in two lanes.
//
// They need the decibels only where their clamps do not decide: the
// estimate's bounds give the clamped result most of the time, and libm's
// figure is taken only where the two bounds part, so the result is the
// per-sample form's to the bit.
//
// The level followers before them have no attack, hold or release: they
// pass their input, except that they stay NaN once an infinite level has
// reached them (until Reset). Poisoned (a level is NaN, or may become so in
// this piece) tracks that; otherwise the input is passed as it is.
template <bool Poisoned>
struct ActivityLanes
{
    ActivityLanes(const Module& u, bool stereo)
        : leak(_mm_set1_ps(u.leakPerSample)), cap(_mm_set1_ps(u.activityCap)),
          engage(_mm_set1_ps(u.activityLevel)), below(_mm_set1_ps(1.0f - kDbMargin)),
          above(_mm_set1_ps(1.0f + kDbMargin)),
          activity(Pair(u.activityMid, stereo ? u.activitySide : u.activityMid)),
          level(Pair(u.levelMid.envelope, stereo ? u.levelSide.envelope : u.levelMid.envelope)),
          leakScalar(u.leakPerSample), capScalar(u.activityCap)
    {
    }

    void StoreTo(Module& u, const float* lastRatio, bool stereo) const
    {
        u.activityMid = Lane0(activity);
        const float levelM = Lane0(level);
        u.levelMid.envelope = Poisoned && std::isnan(levelM) ? levelM : DbAbove(lastRatio[0]);
        if (stereo)
        {
            u.activitySide = Lane1(activity);
            const float levelS = Lane1(level);
            u.levelSide.envelope = Poisoned && std::isnan(levelS) ? levelS : DbAbove(lastRatio[1]);
        }
    }

    // One sample; returns the lanes' engagement masks.
    inline __m128 Step(const float* ratio, const float* estimate)
    {
        const __m128 e = LoadPair(estimate);
        __m128 low = _mm_mul_ps(e, below);
        __m128 high = _mm_mul_ps(e, above);
        if constexpr (Poisoned)
        {
            level = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(level, low), _mm_setzero_ps()), low);
            low = level;
            high = _mm_add_ps(high, _mm_sub_ps(level, level));
        }
        const __m128 fromLow = ClampActivity(_mm_sub_ps(_mm_add_ps(low, activity), leak), cap);
        const __m128 fromHigh = ClampActivity(_mm_sub_ps(_mm_add_ps(high, activity), leak), cap);
        if (_mm_movemask_ps(_mm_cmpneq_ps(fromLow, fromHigh)) & 3)
        {
            // Near a clamp: the integrator takes libm's decibels.
            activity = Pair(Integrate(Lane0(activity), DbAbove(ratio[0]), leakScalar, capScalar),
                            Integrate(Lane1(activity), DbAbove(ratio[1]), leakScalar, capScalar));
        }
        else
            activity = fromLow;
        return _mm_cmpgt_ps(activity, engage);
    }

    __m128 leak, cap, engage, below, above, activity, level;
    float leakScalar, capScalar;
};

// Stereo, where the side's excess and meter followers are in the mid's
// state: linked, both get the same input, so they stay equal, and one
// scalar follower of each kind stands for both. Mono takes the same path.
// The excess and meter followers hold for most samples: their branches are
// well predicted there, and the gain and its decibels are read again only
// where the excess moved.
//
// Four stages, each a sample behind the one before, so that one sample's
// chain (activity, excess, division and curve, meter) spreads over four
// iterations; each stage reads what the stage before left in the previous
// iteration.
template <bool Stereo, bool Poisoned>
[[gnu::always_inline]] inline void DetectorPassShared(Module& u, int count)
{
    float* band = u.highBandL.Data();
    const float* ratios = u.highBandR.Data();
    const float* estimates = u.dbEstimate.Data();
    ActivityLanes<Poisoned> lanes(u, Stereo);
    HoldPeakFollower excess = u.excessMid;
    HoldPeakFollower meter = u.grFollowerMid;
    const UniformInterpCurve::View curve = u.gainCurve.GetView();
    float excessIn = 0.0f, e = 0.0f;
    float lastE = std::numeric_limits<float>::quiet_NaN(); // no gain read yet
    float gain = 1.0f;
    float lastGain = 1.0f; // and |20 log10 1|
    float lastDb = 0.0f;
    float reduction = 0.0f;

    auto activityStage = [&](int i) QUELLAN_PLOVER_INLINE {
        const float* r = ratios + 2 * i;
        const int active = _mm_movemask_ps(lanes.Step(r, estimates + 2 * i)) & (Stereo ? 3 : 1);
        // Linked: either detector engages both with std::max(rM, rS).
        const float ratio = Stereo ? (r[0] < r[1] ? r[1] : r[0]) : r[0];
        excessIn = active != 0 ? ratio - 1.0f : 0.0f;
    };
    auto excessStage = [&]() QUELLAN_PLOVER_INLINE { e = excess.Process(excessIn); };
    auto gainStage = [&](int i) QUELLAN_PLOVER_INLINE {
        if (!(e == lastE))
        {
            lastE = e;
            gain = curve.GetValue(1.0f / (e + 1.0f));
        }
        StorePair(band + 2 * i, _mm_mul_ps(LoadPair(band + 2 * i), _mm_set1_ps(gain)));
    };
    auto meterStage = [&]() QUELLAN_PLOVER_INLINE {
        if (!(gain == lastGain))
        {
            lastGain = gain;
            lastDb = MeterDb(gain);
        }
        reduction = meter.Process(lastDb);
    };
    if (count < 3)
        for (int i = 0; i < count; ++i)
        {
            activityStage(i);
            excessStage();
            gainStage(i);
            meterStage();
        }
    else
    {
        activityStage(0);
        excessStage();
        activityStage(1);
        gainStage(0);
        excessStage();
        activityStage(2);
        for (int k = 3; k < count; ++k)
        {
            meterStage();
            gainStage(k - 2);
            excessStage();
            activityStage(k);
        }
        meterStage();
        gainStage(count - 2);
        excessStage();
        meterStage();
        gainStage(count - 1);
        meterStage();
    }

    lanes.StoreTo(u, ratios + 2 * count - 2, Stereo);
    for (HoldPeakFollower* f : {&u.excessMid, Stereo ? &u.excessSide : &u.excessMid})
    {
        f->envelope = excess.envelope;
        f->holdCount = excess.holdCount;
    }
    for (HoldPeakFollower* f : {&u.grFollowerMid, Stereo ? &u.grFollowerSide : &u.grFollowerMid})
    {
        f->envelope = meter.envelope;
        f->holdCount = meter.holdCount;
    }
    u.grMid.store(reduction, std::memory_order_relaxed);
    if constexpr (Stereo)
        u.grSide.store(reduction, std::memory_order_relaxed);
}

// Stereo with the side's followers in states of their own (after mono
// blocks): followers and curve readings in two lanes, one sample at a time.
template <bool Poisoned>
[[gnu::always_inline]] inline void DetectorPassSplit(Module& u, int count)
{
    float* band = u.highBandL.Data();
    const float* ratios = u.highBandR.Data();
    const float* estimates = u.dbEstimate.Data();
    const __m128 one = _mm_set1_ps(1.0f);
    ActivityLanes<Poisoned> lanes(u, true);
    FollowerPair excess(u.excessMid, u.excessSide);
    FollowerPair meter(u.grFollowerMid, u.grFollowerSide);
    const UniformInterpCurve::View curve = u.gainCurve.GetView();
    __m128 lastGain = one;
    __m128 lastDb = _mm_setzero_ps();
    __m128 reduction = _mm_setzero_ps();
    for (int i = 0; i < count; ++i)
    {
        const __m128 active = lanes.Step(ratios + 2 * i, estimates + 2 * i);
        // Linked: either detector engages both with std::max(rM, rS).
        const __m128 ratio = LoadPair(ratios + 2 * i);
        const __m128 either = _mm_or_ps(active, Swap(active));
        const __m128 other = Swap(ratio);
        const __m128 larger = Select(_mm_cmplt_ps(ratio, other), other, ratio);
        const __m128 excessIn = _mm_and_ps(either, _mm_sub_ps(_mm_shuffle_ps(larger, larger, 0), one));
        const __m128 x = _mm_div_ps(one, _mm_add_ps(excess.Process(excessIn), one));
        const __m128 gain = Pair(curve.GetValue(Lane0(x)), curve.GetValue(Lane1(x)));
        StorePair(band + 2 * i, _mm_mul_ps(LoadPair(band + 2 * i), gain));
        if (_mm_movemask_ps(_mm_cmpneq_ps(gain, lastGain)) & 3)
        {
            lastGain = gain;
            lastDb = Pair(MeterDb(Lane0(gain)), MeterDb(Lane1(gain)));
        }
        reduction = meter.Process(lastDb);
    }
    lanes.StoreTo(u, ratios + 2 * count - 2, true);
    excess.StoreTo(u.excessMid, &u.excessSide);
    meter.StoreTo(u.grFollowerMid, &u.grFollowerSide);
    u.grMid.store(Lane0(reduction), std::memory_order_relaxed);
    u.grSide.store(Lane1(reduction), std::memory_order_relaxed);
}

template <bool Stereo>
[[gnu::always_inline]] inline void RecombinePass(const Module& u, float* outL, float* outR, int count)
{
    const float* band = u.highBandL.Data();
    int i = 0;
    if constexpr (Stereo)
    {
        const __m128 two = _mm_set1_ps(2.0f);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 a = _mm_load_ps(band + 2 * i);
            const __m128 b = _mm_load_ps(band + 2 * i + 4);
            const __m128 mid = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 side = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 left = _mm_add_ps(mid, side);
            const __m128 right = _mm_sub_ps(left, _mm_mul_ps(two, side));
            _mm_storeu_ps(outL + i, _mm_add_ps(_mm_loadu_ps(outL + i), left));
            _mm_storeu_ps(outR + i, _mm_add_ps(_mm_loadu_ps(outR + i), right));
        }
        for (; i < count; ++i)
        {
            const float left = band[2 * i] + band[2 * i + 1];
            const float right = left - 2.0f * band[2 * i + 1];
            outL[i] += left;
            outR[i] += right;
        }
    }
    else
        for (; i < count; ++i)
            outL[i] += band[2 * i];
}

template <bool Stereo>
[[gnu::always_inline]] inline void ProcessPiece(Module& u, float const* inL, float const* inR, float* outL, float* outR, int count)
{
    const bool infinite = FilterPass<Stereo>(u, inL, inR, outL, outR, count);
    const bool poisoned = infinite || std::isnan(u.levelMid.envelope) || (Stereo && std::isnan(u.levelSide.envelope));
    const bool split =
        Stereo && !(SameFollower(u.excessMid, u.excessSide) && SameFollower(u.grFollowerMid, u.grFollowerSide));
    if (split)
        poisoned ? DetectorPassSplit<true>(u, count) : DetectorPassSplit<false>(u, count);
    else
        poisoned ? DetectorPassShared<Stereo, true>(u, count) : DetectorPassShared<Stereo, false>(u, count);
    RecombinePass<Stereo>(u, outL, outR, count);
}

// The same passes in VEX encoding with AVX-512's thirty-two registers: the
// lanes' constants and states stay in registers. The compiler contracts no
// multiply-adds (as everywhere here), so every build gives the same bits.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
template <bool Stereo>
void ProcessPieceSse2(Module& u, float const* inL, float const* inR, float* outL, float* outR, int count)
{
    ProcessPiece<Stereo>(u, inL, inR, outL, outR, count);
}

template <bool Stereo>
__attribute__((target("avx512f,avx512vl"))) void ProcessPieceAvx512(Module& u, float const* inL, float const* inR,
                                                                   float* outL, float* outR, int count)
{
    ProcessPiece<Stereo>(u, inL, inR, outL, outR, count);
}
#pragma GCC pop_options

template <bool Stereo>
void RunPiece(Module& u, float const* inL, float const* inR, float* outL, float* outR, int count)
{
    (TK::Cpu::Has(TK::Cpu::Level::Avx512) ? ProcessPieceAvx512<Stereo> : ProcessPieceSse2<Stereo>)(u, inL, inR, outL,
                                                                                                     outR, count);
}
} // namespace
#endif

void Module::Process(float const** in, float** out, int n)
{
    if (n <= 0 || maxBlockSize <= 0 || highBandL.Size() < 2 * maxBlockSize)
        return;
    // Longer blocks than the buffers hold are taken in pieces: the output is
    // the same, since all state is carried per sample.
    for (int done = 0; done < n;)
    {
        const int count = std::min(n - done, maxBlockSize);
#if defined(QUELLAN_PLOVER_LANES)
        RunPiece<true>(*this, in[0] + done, in[1] + done, out[0] + done, out[1] + done, count);
#else
        ProcessPieceScalar(in[0] + done, in[1] + done, out[0] + done, out[1] + done, count);
#endif
        done += count;
    }
}

void Module::Process(float const* in, float* out, int n)
{
    if (n <= 0 || maxBlockSize <= 0 || highBandL.Size() < 2 * maxBlockSize)
        return;
    for (int done = 0; done < n;)
    {
        const int count = std::min(n - done, maxBlockSize);
#if defined(QUELLAN_PLOVER_LANES)
        RunPiece<false>(*this, in + done, in + done, out + done, nullptr, count);
#else
        ProcessPieceScalar(in + done, out + done, count);
#endif
        done += count;
    }
}

#if !defined(QUELLAN_PLOVER_LANES)
void Module::ProcessPieceScalar(float const* inL, float const* inR, float* outL, float* outR, int count)
{
    {
        float* hL = highBandL.Data();
        float* hR = highBandR.Data();

        Section sL(splitL);
        for (int i = 0; i < count; ++i)
            hL[i] = sL.Step(inL[i]);
        sL.StoreTo(splitL);
        Section sR(splitR);
        for (int i = 0; i < count; ++i)
            hR[i] = sR.Step(inR[i]);
        sR.StoreTo(splitR);

        for (int i = 0; i < count; ++i)
        {
            outL[i] = inL[i] - hL[i];
            outR[i] = inR[i] - hR[i];
            hL[i] = (hL[i] + hR[i]) * 0.5f;
            hR[i] = hL[i] - hR[i];
        }

        const float thM = thresholdMid > kMinThreshold ? thresholdMid : kMinThreshold;
        const float thS = thresholdSide > kMinThreshold ? thresholdSide : kMinThreshold;
        const float leak = leakPerSample;
        const float cap = activityCap;
        const float level = activityLevel;
        float actM = activityMid;
        float actS = activitySide;
        float grM = 0.0f;
        float grS = 0.0f;
        Section dMid(detectorMid);
        Section dSide(detectorSide);
        float lastGain = 1.0f;
        float lastGainDb = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float M = hL[i];
            const float S = hR[i];
            const float dM = dMid.Step(M);
            const float dS = 2.0f * dSide.Step(S);
            float rM = std::max(std::fabs(dM) / thM, 1.0f);
            float rS = std::max(std::fabs(dS) / thS, 1.0f);
            const float uM = levelMid.Process(DbAbove(rM));
            const float uS = levelSide.Process(DbAbove(rS));
            actM = Integrate(actM, uM, leak, cap);
            actS = Integrate(actS, uS, leak, cap);
            bool activeM = actM > level;
            bool activeS = actS > level;
            if (activeM || activeS)
            {
                activeM = activeS = true;
                rM = rS = std::max(rM, rS);
            }
            const float eM = excessMid.Process(activeM ? rM - 1.0f : 0.0f);
            const float eS = excessSide.Process(activeS ? rS - 1.0f : 0.0f);
            const float gM = gainCurve.GetValue(1.0f / (eM + 1.0f));
            const float gS = gainCurve.GetValue(1.0f / (eS + 1.0f));
            hL[i] = M * gM;
            hR[i] = S * gS;
            // Most samples repeat the last gain (usually the curve's top).
            if (gM != lastGain)
            {
                lastGain = gM;
                lastGainDb = std::fabs(20.0f * std::log10(gM));
            }
            grM = grFollowerMid.Process(lastGainDb);
            const float gSDb = gS == lastGain ? lastGainDb : std::fabs(20.0f * std::log10(gS));
            grS = grFollowerSide.Process(gSDb);
        }
        dMid.StoreTo(detectorMid);
        dSide.StoreTo(detectorSide);
        activityMid = actM;
        activitySide = actS;
        grMid.store(grM, std::memory_order_relaxed);
        grSide.store(grS, std::memory_order_relaxed);

        for (int i = 0; i < count; ++i)
        {
            hL[i] = hL[i] + hR[i];
            hR[i] = 2.0f * hR[i];
            hR[i] = hL[i] - hR[i];
            outL[i] += hL[i];
            outR[i] += hR[i];
        }
    }
}

void Module::ProcessPieceScalar(float const* x, float* y, int count)
{
    {
        float* h = highBandL.Data();

        Section sL(splitL);
        for (int i = 0; i < count; ++i)
            h[i] = sL.Step(x[i]);
        sL.StoreTo(splitL);
        for (int i = 0; i < count; ++i)
            y[i] = x[i] - h[i];

        const float thM = thresholdMid > kMinThreshold ? thresholdMid : kMinThreshold;
        const float leak = leakPerSample;
        const float cap = activityCap;
        const float level = activityLevel;
        float actM = activityMid;
        float grM = 0.0f;
        Section dMid(detectorMid);
        float lastGain = 1.0f;
        float lastGainDb = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const float M = h[i];
            const float rM = std::max(std::fabs(dMid.Step(M)) / thM, 1.0f);
            const float uM = levelMid.Process(DbAbove(rM));
            actM = Integrate(actM, uM, leak, cap);
            const bool activeM = actM > level;
            const float eM = excessMid.Process(activeM ? rM - 1.0f : 0.0f);
            const float gM = gainCurve.GetValue(1.0f / (eM + 1.0f));
            h[i] = M * gM;
            if (gM != lastGain)
            {
                lastGain = gM;
                lastGainDb = std::fabs(20.0f * std::log10(gM));
            }
            grM = grFollowerMid.Process(lastGainDb);
        }
        dMid.StoreTo(detectorMid);
        activityMid = actM;
        grMid.store(grM, std::memory_order_relaxed);

        for (int i = 0; i < count; ++i)
            y[i] += h[i];
    }
}
#endif
} // namespace Orv::Dax::FX::Sable::Plover

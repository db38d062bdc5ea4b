#include "KestrelQDRModule.h"

#include "FinchCompLanes.h"

#include <toolkit/core/CpuFeatures.h>
#include <units/UniformInterpCurveLanes.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

namespace Orv::Dax::FX::Sable::KestrelQDR
{
namespace
{
constexpr int kCurvePoints = 10000;
constexpr float kLeftLow = -1.5249331f;
constexpr float kLeftHigh = 1.5071553f;
constexpr float kRightLow = -1.5707964f;
constexpr float kRightHigh = 1.5707964f;
constexpr float kLeftBiasAmount = 0.1f;
constexpr float kRightBiasAmount = 0.098f;
constexpr float kLeftBlockerW0PerHz = 76.90619f;  // 2 pi x 12.24 Hz
constexpr float kRightBlockerW0PerHz = 75.17203f; // 2 pi x 11.964 Hz

// One channel's tube curve: a clamped cubic, scaled.
struct TubeShape
{
    float low, high;  // the cubic's range
    float yMin, yMax; // its values beyond
    float squareOffset, cubeOffset, cube;
    float scale;
};
constexpr TubeShape kLeftShape{kLeftLow, kLeftHigh, yMinL, yMaxL, AL, 0.72f, 0.15f, 0.96605086f};
constexpr TubeShape kRightShape{kRightLow, kRightHigh, yMinR, yMaxR, AR, 0.92f, 0.12f, 0.95940065f};

// The cubic inside the range, for one value (the tables are filled from it)
// or for the four lanes of an SSE register (the fast kernel evaluates it).
template <class T>
T TubeInside(T x, T squareOffset, T cubeOffset, T cube)
{
    return x + 0.32f * (x + squareOffset) * (x + squareOffset) -
           cube * (x + cubeOffset) * (x + cubeOffset) * (x + cubeOffset);
}

float Tube(const TubeShape& shape, float x)
{
    float g;
    if (x > shape.high)
        g = shape.yMax;
    else if (x < shape.low)
        g = shape.yMin;
    else
        g = TubeInside(x, shape.squareOffset, shape.cubeOffset, shape.cube);
    return shape.scale * g;
}

// RBJ high-pass, Q 0.7.
void DesignBlocker(TK::Filter::FilterOrder2& f, float w0)
{
    const float c = TK::Utils::FastCos(w0);
    const float s = TK::Utils::FastSin(w0);
    const float alpha = s / 1.4f;
    const float inv = 1.0f / (1.0f + alpha);
    const float b0 = 0.5f * (1.0f + c) * inv;
    f.SetCoeffsZ(b0, -(1.0f + c) * inv, b0, -2.0f * c * inv, (1.0f - alpha) * inv);
}

// The tube stages and DC blockers of both channels for a block. Per sample the
// path from input to output is long (the bias follower, two table reads, the
// blocker) but only the follower and the blocker carry state from sample to
// sample, so a chunk runs in stages: the bias (recursive, both channels in
// lanes 0 and 1, stepped in the compressor's loop), then the two curve reads
// (no recursion: two stereo frames per register) with the blocker (recursive,
// lanes 0 and 1) a few registers behind them. The follower's and the
// curves' decisions are lane masks, since noise makes branches on them
// mispredict. Each lane does the scalar arithmetic of HoldPeakFollower::Process,
// UniformInterpCurve::GetValue and the blocker section in the same order, so
// the results are the same bit for bit.
template <class Curves = UniformInterpCurveLanes>
class TubeLanes
{
public:
    static constexpr int kChunk = 64; // frames per pass
    static constexpr int kLag = 4;    // registers of two frames

    // lanes: 2 for stereo, 1 for the left channel alone (lane 1 then runs
    // on zeros and is never stored). Lanes 2 and 3 of the bias and blocker
    // stages get zero input and are never stored either.
    TubeLanes(const Module& m, int lanes)
    {
        const HoldPeakFollower* f[2] = {&m.leftBias, &m.rightBias};
        const UniformInterpCurve* c[2] = {&m.leftCurve, &m.rightCurve};
        const TK::Filter::FilterOrder2* d[2] = {&m.leftDCBlocker, &m.rightDCBlocker};
        const float amounts[2] = {kLeftBiasAmount, kRightBiasAmount};
        enum
        {
            kInputGain,
            kThreshold,
            kScale,
            kAmount,
            kOutputGain,
            kEnvelope,
            kAttack,
            kRelease,
            kFollowerGain,
            kB0,
            kB1,
            kB2,
            kA1,
            kA2,
            kZ1,
            kZ2,
            kCount
        };
        // Lanes 2 and 3 repeat lanes 0 and 1: the curve pass reads two frames.
        alignas(16) float v[kCount][4] = {};
        alignas(16) int h[2][4] = {};
        for (int k = 0; k < lanes; ++k)
        {
            const float values[kCount] = {m.tubeInputGain,
                                          m.biasThreshold,
                                          m.biasScale,
                                          amounts[k],
                                          m.tubeOutputGain,
                                          f[k]->envelope,
                                          f[k]->attackCoeff,
                                          f[k]->releaseCoeff,
                                          f[k]->outputGain,
                                          d[k]->b0,
                                          d[k]->b1,
                                          d[k]->b2,
                                          d[k]->a1,
                                          d[k]->a2,
                                          d[k]->z1,
                                          d[k]->z2};
            for (int j = 0; j < kCount; ++j)
                v[j][k] = v[j][k + 2] = values[j];
            h[0][k] = f[k]->holdCount;
            h[1][k] = f[k]->holdSamples;
        }
        // A lane without a channel reads the left curve.
        const UniformInterpCurve* right = lanes < 2 ? c[0] : c[1];
        if constexpr (std::is_same_v<Curves, UniformInterpCurveLanes>)
            curves.Load({c[0], right, c[0], right});
        else
            curves.Load(lanes);
        inputGain = _mm_load_ps(v[kInputGain]);
        threshold = _mm_load_ps(v[kThreshold]);
        scale = _mm_load_ps(v[kScale]);
        amount = _mm_load_ps(v[kAmount]);
        outputGain = _mm_load_ps(v[kOutputGain]);
        envelope = _mm_load_ps(v[kEnvelope]);
        attack = _mm_load_ps(v[kAttack]);
        release = _mm_load_ps(v[kRelease]);
        followerGain = _mm_load_ps(v[kFollowerGain]);
        b0 = _mm_load_ps(v[kB0]);
        b1 = _mm_load_ps(v[kB1]);
        b2 = _mm_load_ps(v[kB2]);
        a1 = _mm_load_ps(v[kA1]);
        a2 = _mm_load_ps(v[kA2]);
        s1 = _mm_load_ps(v[kZ1]);
        s2 = _mm_load_ps(v[kZ2]);
        holdCount = _mm_load_si128(reinterpret_cast<const __m128i*>(h[0]));
        holdSamples = _mm_load_si128(reinterpret_cast<const __m128i*>(h[1]));
    }

    void StoreTo(Module& m, int lanes) const
    {
        HoldPeakFollower* f[2] = {&m.leftBias, &m.rightBias};
        TK::Filter::FilterOrder2* d[2] = {&m.leftDCBlocker, &m.rightDCBlocker};
        alignas(16) float e[4], z1[4], z2[4];
        alignas(16) int h[4];
        _mm_store_ps(e, envelope);
        _mm_store_ps(z1, s1);
        _mm_store_ps(z2, s2);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), holdCount);
        for (int k = 0; k < lanes; ++k)
        {
            f[k]->envelope = e[k];
            f[k]->holdCount = h[k];
            d[k]->z1 = z1[k];
            d[k]->z2 = z2[k];
        }
    }

    // The input gain and the bias offset of one frame (lanes 0 and 1), to be
    // kept in pairs for Finish.
    __attribute__((always_inline)) inline void Bias(__m128 x, float* pair) { _mm_storel_pi(reinterpret_cast<__m64*>(pair), Bias(x)); }

    // The curves and the blockers of n <= kChunk frames of Bias output, to l
    // (and r unless it is null). pairs holds 2 kChunk + 2 floats. The
    // blocker runs kLag registers behind the curves, so the curves' long
    // path from input to output overlaps the blocker's recursion.
    __attribute__((always_inline)) inline void Finish(float* pairs, float* l, float* r, int n)
    {
        // An odd count leaves half a register: its lanes read zeros.
        pairs[2 * n] = pairs[2 * n + 1] = 0.0f;
        const int groups = (n + 1) / 2;
        for (int g = 0; g < groups + kLag; ++g)
        {
            if (g < groups)
                _mm_store_ps(pairs + 4 * g, _mm_mul_ps(Curve(Curve(_mm_load_ps(pairs + 4 * g))), outputGain));
            const int i = 2 * (g - kLag);
            if (i < 0)
                continue;
            if (r != nullptr)
            {
                const __m128 t = _mm_load_ps(pairs + 2 * i);
                const __m128 y0 = Blocker(t);
                _mm_store_ss(l + i, y0);
                _mm_store_ss(r + i, _mm_shuffle_ps(y0, y0, 1));
                if (i + 1 < n)
                {
                    const __m128 y1 = Blocker(_mm_movehl_ps(t, t));
                    _mm_store_ss(l + i + 1, y1);
                    _mm_store_ss(r + i + 1, _mm_shuffle_ps(y1, y1, 1));
                }
            }
            else
            {
                _mm_store_ss(l + i, Blocker(_mm_load_ss(pairs + 2 * i)));
                if (i + 1 < n)
                    _mm_store_ss(l + i + 1, Blocker(_mm_load_ss(pairs + 2 * i + 2)));
            }
        }
    }

private:
    static __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
    static __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

    // The input gain and the bias offset: lanes 0 and 1.
    __attribute__((always_inline)) inline __m128 Bias(__m128 x)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 v = _mm_mul_ps(x, inputGain);
        const __m128 r = _mm_sub_ps(Abs(v), threshold);
        const __m128 b = _mm_mul_ps(_mm_mul_ps(Follow(Abs(_mm_max_ps(r, zero))), scale), _mm_set1_ps(10.0f));
        // 0 at or below 0, 1 at or above 1 (and for NaN), b between.
        const __m128 c = _mm_max_ps(_mm_min_ps(b, _mm_set1_ps(1.0f)), zero);
        return _mm_add_ps(v, _mm_mul_ps(c, amount));
    }

    // Attack at or above the envelope (restarting the hold), otherwise hold,
    // then release.
    __attribute__((always_inline)) inline __m128 Follow(__m128 x)
    {
        const __m128 up = _mm_cmpge_ps(x, envelope);
        const __m128i holdingI = _mm_andnot_si128(_mm_castps_si128(up), _mm_cmplt_epi32(holdCount, holdSamples));
        const __m128 moved = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(envelope, x), Select(up, attack, release)), x);
        envelope = Select(_mm_castsi128_ps(holdingI), envelope, moved);
        holdCount = _mm_andnot_si128(_mm_castps_si128(up), _mm_sub_epi32(holdCount, holdingI));
        return _mm_mul_ps(envelope, followerGain);
    }

    // Four lanes (two frames).
    __attribute__((always_inline)) inline __m128 Curve(__m128 x) const { return curves.Get(x); }

    // The DC blocker: lanes 0 and 1.
    __attribute__((always_inline)) inline __m128 Blocker(__m128 t)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, t), s1);
        s1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, t), _mm_mul_ps(a1, y)), s2);
        s2 = _mm_sub_ps(_mm_mul_ps(b2, t), _mm_mul_ps(a2, y));
        return y;
    }

    __m128 inputGain, threshold, scale, amount, outputGain;
    __m128 envelope, attack, release, followerGain;
    __m128i holdCount, holdSamples;
    Curves curves;
    __m128 b0, b1, b2, a1, a2, s1, s2;
};

// The tube curves of two frames (lanes: left, right, left, right) from the
// functions the tables are filled from, clamped to the tables' ranges, where
// the tables end flat: no table reads. At the tables' points the values are
// theirs, with the same operations; between them the two differ by the
// tables' linear interpolation, below 3e-8. A NaN stays NaN.
struct TubePolynomials
{
    // lanes: 2 for stereo, 1 for the left channel alone (every lane left).
    void Load(int lanes)
    {
        const TubeShape& right = lanes > 1 ? kRightShape : kLeftShape;
        const auto pair = [&right](float TubeShape::*field)
        { return _mm_setr_ps(kLeftShape.*field, right.*field, kLeftShape.*field, right.*field); };
        low = pair(&TubeShape::low);
        high = pair(&TubeShape::high);
        squareOffset = pair(&TubeShape::squareOffset);
        cubeOffset = pair(&TubeShape::cubeOffset);
        cube = pair(&TubeShape::cube);
        scale = pair(&TubeShape::scale);
    }

    __attribute__((always_inline)) inline __m128 Get(__m128 x) const
    {
        const __m128 c = _mm_min_ps(high, _mm_max_ps(low, x));
        return scale * TubeInside(c, squareOffset, cubeOffset, cube);
    }

    __m128 low, high, squareOffset, cubeOffset, cube, scale;
};
} // namespace

Module::Module() = default;

Module::~Module()
{
    leftCurve.Deinitialize();
    rightCurve.Deinitialize();
}

void Module::Initialize()
{
    compressor.Initialize();
    compressor.SetAttack(0.0015f);
    compressor.SetRelease(0.010000001f);
    compressor.SetInputGain(-30.0f);
    compressor.SetWidth(0.0f);
    compressor.SetRatio(0.6f);
    compressor.SetSideChainFreq(50.0f);
    compressor.SetOutputGain(15.848933f); // +24 dB

    leftCurve.SetGrid(kCurvePoints, kLeftLow, kLeftHigh);
    leftCurve.FillCurve([](float x) { return Tube(kLeftShape, x); }, 0.0f, 0.0f);
    rightCurve.SetGrid(kCurvePoints, kRightLow, kRightHigh);
    rightCurve.FillCurve([](float x) { return Tube(kRightShape, x); }, 0.0f, 0.0f);

    for (HoldPeakFollower* f : {&leftBias, &rightBias})
    {
        f->AttackTime(70.0f);
        f->HoldTime(0.0f);
        f->ReleaseTime(70.0f);
        f->Initialize();
    }
    leftDCBlocker.initialised = rightDCBlocker.initialised = true;
    initialised = true;
}

void Module::Deinitialize()
{
    compressor.Deinitialize();
    leftCurve.Deinitialize();
    rightCurve.Deinitialize();
    leftBias.Deinitialize();
    rightBias.Deinitialize();
    leftDCBlocker.initialised = rightDCBlocker.initialised = false;
    initialised = false;
}

void Module::SetSampleRate(float rate)
{
    sampleRate = rate;
    compressor.SetSampleRate(rate);
    leftBias.SetSampleRate(rate);
    rightBias.SetSampleRate(rate);
    UpdateFilter();
}

void Module::UpdateFilter()
{
    if (!(sampleRate > 0.0f))
        return;
    DesignBlocker(leftDCBlocker, kLeftBlockerW0PerHz / sampleRate);
    DesignBlocker(rightDCBlocker, kRightBlockerW0PerHz / sampleRate);
}

void Module::Reset()
{
    compressor.Reset();
    leftBias.ResetToFinite();
    rightBias.ResetToFinite();
    leftDCBlocker.z1 = leftDCBlocker.z2 = 0.0f;
    rightDCBlocker.z1 = rightDCBlocker.z2 = 0.0f;
}

namespace
{
// The compressor's recursion is latency-bound; the bias followers run in its
// loop on its output, in the gaps. The curves and the blockers follow per
// chunk.
template <class Tubes = TubeLanes<>>
__attribute__((always_inline)) inline void RunStereo(Module& k, float** ch, int n)
{
    FinchComp::Lanes comp(k.compressor);
    Tubes tubes(k, 2);
    alignas(16) float pairs[2 * Tubes::kChunk + 2];
    for (int start = 0; start < n; start += Tubes::kChunk)
    {
        const int m = std::min(Tubes::kChunk, n - start);
        float* l = ch[0] + start;
        float* r = ch[1] + start;
        int i = 0;
        if (!comp.Settled() && start == 0)
        {
            float a, b;
            comp.Step<true>(l[0], r[0], a, b);
            tubes.Bias(_mm_setr_ps(a, b, 0.0f, 0.0f), pairs);
            i = 1;
        }
        for (; i < m; ++i)
        {
            float a, b;
            comp.Step(l[i], r[i], a, b);
            tubes.Bias(_mm_setr_ps(a, b, 0.0f, 0.0f), pairs + 2 * i);
        }
        tubes.Finish(pairs, l, r, m);
    }
    comp.StoreTo(k.compressor, true);
    tubes.StoreTo(k, 2);
}

template <class Tubes = TubeLanes<>>
__attribute__((always_inline)) inline void RunMono(Module& k, float* ch, int n)
{
    FinchComp::Lanes comp(k.compressor);
    Tubes tube(k, 1);
    alignas(16) float pairs[2 * Tubes::kChunk + 2];
    for (int start = 0; start < n; start += Tubes::kChunk)
    {
        const int m = std::min(Tubes::kChunk, n - start);
        float* x = ch + start;
        int i = 0;
        if (!comp.Settled() && start == 0)
        {
            tube.Bias(_mm_set_ss(comp.Step<true>(x[0])), pairs);
            i = 1;
        }
        for (; i < m; ++i)
            tube.Bias(_mm_set_ss(comp.Step(x[i])), pairs + 2 * i);
        tube.Finish(pairs, x, nullptr, m);
    }
    comp.StoreTo(k.compressor, false);
    tube.StoreTo(k, 1);
}

// The same code in VEX encoding where the processor has it: three-operand
// instructions need fewer register copies. No FMA, so the results are the
// same.
// With AVX-512 the same 128-bit operations get thirty-two registers, so the
// compressor's and the tubes' constants stay in registers instead of being
// reloaded every sample. Contraction is off there as everywhere here: the
// products and sums round apart.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
void RunStereoSse2(Module& k, float** ch, int n) { RunStereo(k, ch, n); }
__attribute__((target("avx"))) void RunStereoAvx(Module& k, float** ch, int n) { RunStereo(k, ch, n); }
__attribute__((target("avx512f,avx512vl"))) void RunStereoAvx512(Module& k, float** ch, int n) { RunStereo(k, ch, n); }
void RunMonoSse2(Module& k, float* ch, int n) { RunMono(k, ch, n); }
__attribute__((target("avx"))) void RunMonoAvx(Module& k, float* ch, int n) { RunMono(k, ch, n); }
__attribute__((target("avx512f,avx512vl"))) void RunMonoAvx512(Module& k, float* ch, int n) { RunMono(k, ch, n); }
// The fast kernels: the AVX-512 builds with the curves evaluated directly.
__attribute__((target("avx512f,avx512vl"))) void RunStereoAvx512Fast(Module& k, float** ch, int n)
{
    RunStereo<TubeLanes<TubePolynomials>>(k, ch, n);
}
__attribute__((target("avx512f,avx512vl"))) void RunMonoAvx512Fast(Module& k, float* ch, int n)
{
    RunMono<TubeLanes<TubePolynomials>>(k, ch, n);
}
#pragma GCC pop_options
} // namespace

void Module::Process(float** ch, int n)
{
    if (n <= 0)
        return;
    if (TK::Cpu::Has(TK::Cpu::Level::Avx512))
        (TK::Cpu::FastKernels() ? RunStereoAvx512Fast : RunStereoAvx512)(*this, ch, n);
    else
        (TK::Cpu::Has(TK::Cpu::Level::Avx) ? RunStereoAvx : RunStereoSse2)(*this, ch, n);
}

void Module::Process(float* ch, int n)
{
    if (n <= 0)
        return;
    if (TK::Cpu::Has(TK::Cpu::Level::Avx512))
        (TK::Cpu::FastKernels() ? RunMonoAvx512Fast : RunMonoAvx512)(*this, ch, n);
    else
        (TK::Cpu::Has(TK::Cpu::Level::Avx) ? RunMonoAvx : RunMonoSse2)(*this, ch, n);
}
} // namespace Orv::Dax::FX::Sable::KestrelQDR

#pragma once

// The chain's block loops between the units: gains and ramps, the meters'
// low-passes, the bass push sections, the shaper, the clamp and the dither.
// Private to the chain's sources.

#include <chain/ChainModule.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/filters/Order2Pair.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Orv::Dax::FX::Quellan::Chain::Kernels
{
// The gain passes between the units. A block's length need not be a multiple
// of four: the tail is scaled one by one, with the same products.
inline void Scale(float* x, int n, float g)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        x[i] *= g;
        x[i + 1] *= g;
        x[i + 2] *= g;
        x[i + 3] *= g;
    }
    for (; i < n; ++i)
        x[i] *= g;
}

// y = x g into another buffer: the copy and the gain in one pass.
inline void ScaleInto(float* y, const float* x, int n, float g)
{
    for (int i = 0; i < n; ++i)
        y[i] = x[i] * g;
}

inline void ScaleByRamp(float* x, const float* ramp, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] *= ramp[i];
}

// The ramp and then a fixed gain, rounded after each product as two passes
// would round them.
inline void ScaleByRampThenGain(float* x, const float* ramp, int n, float g)
{
    for (int i = 0; i < n; ++i)
        x[i] = (x[i] * ramp[i]) * g;
}

// The meter low-pass as a state-space step over four samples at once, in
// double. Only its last output of a block is read, so the recursion may be
// regrouped: the same filter, rounded differently, with a quarter of the
// serial latency of stepping sample by sample.
struct MeterStepper
{
    explicit MeterStepper(const TK::Filter::FilterOrder2& f)
    {
        // State (z1, z2): s' = A s + B u, A = [-a1 1; -a2 0].
        const double a1 = f.a1, a2 = f.a2, b0 = f.b0;
        const double A[2][2] = {{-a1, 1.0}, {-a2, 0.0}};
        double power[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
        double column[2] = {double(f.b1) - a1 * b0, double(f.b2) - a2 * b0};
        // Input k of four enters as A^(3-k) B.
        for (int k = 3; k >= 0; --k)
        {
            weight[0][k] = column[0];
            weight[1][k] = column[1];
            const double c0 = A[0][0] * column[0] + A[0][1] * column[1];
            const double c1 = A[1][0] * column[0] + A[1][1] * column[1];
            column[0] = c0;
            column[1] = c1;
        }
        for (int k = 0; k < 4; ++k)
        {
            double next[2][2];
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    next[r][c] = A[r][0] * power[0][c] + A[r][1] * power[1][c];
            std::memcpy(power, next, sizeof power);
        }
        std::memcpy(a4, power, sizeof a4);
        z1 = f.z1;
        z2 = f.z2;
    }

    inline void Step4(const float* x)
    {
        double u[4];
        for (int k = 0; k < 4; ++k)
            u[k] = double(x[k] * x[k]);
        const double v1 = (weight[0][0] * u[0] + weight[0][1] * u[1]) + (weight[0][2] * u[2] + weight[0][3] * u[3]);
        const double v2 = (weight[1][0] * u[0] + weight[1][1] * u[1]) + (weight[1][2] * u[2] + weight[1][3] * u[3]);
        const double n1 = a4[0][0] * z1 + a4[0][1] * z2 + v1;
        const double n2 = a4[1][0] * z1 + a4[1][1] * z2 + v2;
        z1 = n1;
        z2 = n2;
    }

    // The last up to four samples stepped one by one, for the output.
    float Finish(TK::Filter::FilterOrder2& f, const float* x, int count) const
    {
        f.z1 = float(z1);
        f.z2 = float(z2);
        float y = 0.0f;
        for (int i = 0; i < count; ++i)
            y = f.Process(x[i] * x[i]);
        return y;
    }

    double weight[2][4];
    double a4[2][2];
    double z1, z2;
};

// Feeds x^2 through a meter low-pass and returns its last output.
inline float MeterBlock(TK::Filter::FilterOrder2& f, const float* x, int n)
{
    if (n <= 0)
        return 0.0f;
    MeterStepper s(f);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
        s.Step4(x + i);
    return s.Finish(f, x + head, n - head);
}

// Both channels' meters in one loop: the two recursions are independent, so
// their latencies overlap.
inline void MeterBlock(TK::Filter::FilterOrder2& fl, TK::Filter::FilterOrder2& fr, const float* l, const float* r,
                       int n, float& yl, float& yr)
{
    if (n <= 0)
    {
        yl = yr = 0.0f;
        return;
    }
    MeterStepper sl(fl), sr(fr);
    const int head = (n - 1) / 4 * 4;
    for (int i = 0; i < head; i += 4)
    {
        sl.Step4(l + i);
        sr.Step4(r + i);
    }
    yl = sl.Finish(fl, l + head, n - head);
    yr = sr.Finish(fr, r + head, n - head);
}

inline void BiquadBlock(TK::Filter::FilterOrder2& f, float* x, int n)
{
    TK::Filter::Order2Locals s(f);
    for (int i = 0; i < n; ++i)
        x[i] = s.Step(x[i]);
    s.StoreTo(f);
}

#if defined(__SSE2__)
// Frame i of two channels as lanes 0 and 1, and back.
inline __m128 LoadFrame(const float* l, const float* r, int i)
{
    return _mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i));
}

inline void StoreFrame(float* l, float* r, int i, __m128 v)
{
    _mm_store_ss(l + i, v);
    _mm_store_ss(r + i, _mm_shuffle_ps(v, v, 1));
}
#endif

// Two sections in series on each of two channels, then the gain that
// follows them in the chain (the sections' state is that of their own output).
inline void BiquadPairBlock(TK::Filter::FilterOrder2 (&f)[4], float* l, float* r, int n, float g)
{
#if defined(__SSE2__)
    TK::Filter::Order2Pair first(f[0], f[1]), second(f[2], f[3]);
    const __m128 gain = _mm_set1_ps(g);
    for (int i = 0; i < n; ++i)
        StoreFrame(l, r, i, _mm_mul_ps(second.Step(first.Step(LoadFrame(l, r, i))), gain));
    first.StoreTo(f[0], &f[1]);
    second.StoreTo(f[2], &f[3]);
#else
    TK::Filter::Order2Locals l1(f[0]), r1(f[1]), l2(f[2]), r2(f[3]);
    for (int i = 0; i < n; ++i)
    {
        const float a = l2.Step(l1.Step(l[i]));
        const float b = r2.Step(r1.Step(r[i]));
        l[i] = a * g;
        r[i] = b * g;
    }
    l1.StoreTo(f[0]);
    r1.StoreTo(f[1]);
    l2.StoreTo(f[2]);
    r2.StoreTo(f[3]);
#endif
}

// The gain before the shaper, the shaper and its DC blocker in one pass.
inline void ShapeBlock(DCBlocker& dc, float* x, int n, float g, float k)
{
    DCBlocker local = dc;
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i] * g;
        x[i] = local.Process(v + k * v * v);
    }
    dc.state = local.state;
}

inline void ShapeBlock(DCBlocker (&dc)[2], float* l, float* r, int n, float g, float k)
{
#if defined(__SSE2__)
    // Both channels in lanes 0 and 1, each with the scalar form's operations.
    const __m128 gain = _mm_set1_ps(g), curve = _mm_set1_ps(k);
    const __m128 b0 = _mm_setr_ps(dc[0].b0, dc[1].b0, 0.0f, 0.0f);
    const __m128 b1 = _mm_setr_ps(dc[0].b1, dc[1].b1, 0.0f, 0.0f);
    const __m128 a1 = _mm_setr_ps(dc[0].a1, dc[1].a1, 0.0f, 0.0f);
    __m128 state = _mm_setr_ps(dc[0].state, dc[1].state, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const __m128 a = _mm_mul_ps(LoadFrame(l, r, i), gain);
        const __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(curve, a), a));
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, v), state);
        state = _mm_sub_ps(_mm_mul_ps(b1, v), _mm_mul_ps(a1, y));
        StoreFrame(l, r, i, y);
    }
    alignas(16) float s[4];
    _mm_store_ps(s, state);
    dc[0].state = s[0];
    dc[1].state = s[1];
#else
    DCBlocker dl = dc[0], dr = dc[1];
    for (int i = 0; i < n; ++i)
    {
        const float a = l[i] * g;
        const float b = r[i] * g;
        l[i] = dl.Process(a + k * a * a);
        r[i] = dr.Process(b + k * b * b);
    }
    dc[0].state = dl.state;
    dc[1].state = dr.state;
#endif
}

#if defined(__x86_64__)
// The bass push sections and the shaper's DC blocker two samples a step, as
// state-space steps in double with fused multiply-adds: a fast kernel
// (Cpu::FastKernels), where the processor has AVX2. Over two samples a
// section's state is A^2 s plus the inputs' share, so the sample-to-sample
// path is two multiply-adds per pair of samples instead of a chain of six
// operations per sample. The same filters, rounded differently (in double,
// closer to the exact filter than the float steps); the state kept between
// blocks is the float steps' own.
namespace Ahead
{
// One second-order section on both channels, in the lanes of a register.
// State (z1, z2) of the transposed direct form: s' = A s + B x, y = z1 + b0 x,
// A = [-a1 1; -a2 0], B = (b1 - a1 b0, b2 - a2 b0).
struct Section
{
    Section(const TK::Filter::FilterOrder2& l, const TK::Filter::FilterOrder2& r)
    {
        const auto pair = [](double a, double b) { return _mm_setr_pd(a, b); };
        const double la1 = l.a1, la2 = l.a2, lb0 = l.b0, ra1 = r.a1, ra2 = r.a2, rb0 = r.b0;
        const double lB1 = double(l.b1) - la1 * lb0, lB2 = double(l.b2) - la2 * lb0;
        const double rB1 = double(r.b1) - ra1 * rb0, rB2 = double(r.b2) - ra2 * rb0;
        d = pair(lb0, rb0);
        minusA1 = pair(-la1, -ra1);
        minusA2 = pair(-la2, -ra2);
        in1 = pair(lB1, rB1);
        in2 = pair(lB2, rB2);
        // A^2 = [a1^2 - a2, -a1; a1 a2, -a2]; A B enters with the first input.
        square11 = pair(la1 * la1 - la2, ra1 * ra1 - ra2);
        square21 = pair(la1 * la2, ra1 * ra2);
        first1 = pair(-la1 * lB1 + lB2, -ra1 * rB1 + rB2);
        first2 = pair(-la2 * lB1, -ra2 * rB1);
        z1 = pair(l.z1, r.z1);
        z2 = pair(l.z2, r.z2);
    }
    void StoreTo(TK::Filter::FilterOrder2& l, TK::Filter::FilterOrder2& r) const
    {
        alignas(16) double a[2], b[2];
        _mm_store_pd(a, z1);
        _mm_store_pd(b, z2);
        l.z1 = float(a[0]);
        r.z1 = float(a[1]);
        l.z2 = float(b[0]);
        r.z2 = float(b[1]);
    }
    __attribute__((target("avx2,fma"))) inline void Step2(__m128d x0, __m128d x1, __m128d& y0, __m128d& y1)
    {
        y0 = _mm_fmadd_pd(d, x0, z1);
        y1 = _mm_fmadd_pd(d, x1, _mm_fmadd_pd(minusA1, z1, _mm_fmadd_pd(in1, x0, z2)));
        const __m128d u1 = _mm_fmadd_pd(first1, x0, _mm_mul_pd(in1, x1));
        const __m128d u2 = _mm_fmadd_pd(first2, x0, _mm_mul_pd(in2, x1));
        const __m128d n1 = _mm_fmadd_pd(square11, z1, _mm_fmadd_pd(minusA1, z2, u1));
        z2 = _mm_fmadd_pd(square21, z1, _mm_fmadd_pd(minusA2, z2, u2));
        z1 = n1;
    }
    __attribute__((target("avx2,fma"))) inline __m128d Step(__m128d x)
    {
        const __m128d y = _mm_fmadd_pd(d, x, z1);
        const __m128d n1 = _mm_fmadd_pd(minusA1, z1, _mm_fmadd_pd(in1, x, z2));
        z2 = _mm_fmadd_pd(minusA2, z1, _mm_mul_pd(in2, x));
        z1 = n1;
        return y;
    }
    __m128d d, minusA1, minusA2, in1, in2, square11, square21, first1, first2, z1, z2;
};

inline __m128 LoadTwo(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void StoreTwo(float* p, __m128 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// Samples i and i + 1 of two channels as the frames (l, r) of each.
inline void LoadFrames(const float* l, const float* r, int i, __m128d& x0, __m128d& x1)
{
    const __m128d a = _mm_cvtps_pd(LoadTwo(l + i));
    const __m128d b = _mm_cvtps_pd(LoadTwo(r + i));
    x0 = _mm_unpacklo_pd(a, b);
    x1 = _mm_unpackhi_pd(a, b);
}

// The frames rounded to float, times g in float, back to samples i, i + 1.
inline void StoreFrames(float* l, float* r, int i, __m128d y0, __m128d y1, __m128 g)
{
    const __m128 a = _mm_mul_ps(_mm_cvtpd_ps(_mm_unpacklo_pd(y0, y1)), g);
    const __m128 b = _mm_mul_ps(_mm_cvtpd_ps(_mm_unpackhi_pd(y0, y1)), g);
    StoreTwo(l + i, a);
    StoreTwo(r + i, b);
}

inline bool Use()
{
    return TK::Cpu::FastKernels() && TK::Cpu::Has(TK::Cpu::Level::Avx2);
}

// BiquadPairBlock two samples a step.
__attribute__((target("avx2,fma"))) inline void BiquadPairBlock(TK::Filter::FilterOrder2 (&f)[4], float* l,
                                                                 float* r, int n, float g)
{
    Section first(f[0], f[1]), second(f[2], f[3]);
    const __m128 gain = _mm_set1_ps(g);
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        __m128d x0, x1, y0, y1, w0, w1;
        LoadFrames(l, r, i, x0, x1);
        first.Step2(x0, x1, y0, y1);
        second.Step2(y0, y1, w0, w1);
        StoreFrames(l, r, i, w0, w1, gain);
    }
    if (i < n)
    {
        const __m128d x = _mm_setr_pd(l[i], r[i]);
        const __m128 y = _mm_mul_ps(_mm_cvtpd_ps(second.Step(first.Step(x))), gain);
        _mm_store_ss(l + i, y);
        _mm_store_ss(r + i, _mm_shuffle_ps(y, y, 1));
    }
    first.StoreTo(f[0], f[1]);
    second.StoreTo(f[2], f[3]);
}

// ShapeBlock's stereo loop two samples a step: the gain and the shaper in
// float as there, the blocker (one state: s' = -a1 s + (b1 - a1 b0) v,
// y = s + b0 v) in double.
__attribute__((target("avx2,fma"))) inline void ShapeBlock(DCBlocker (&dc)[2], float* l, float* r, int n, float g,
                                                            float k)
{
    const auto pair = [](double a, double b) { return _mm_setr_pd(a, b); };
    const double la1 = dc[0].a1, ra1 = dc[1].a1, lb0 = dc[0].b0, rb0 = dc[1].b0;
    const double lB = double(dc[0].b1) - la1 * lb0, rB = double(dc[1].b1) - ra1 * rb0;
    const __m128d d = pair(lb0, rb0), minusA1 = pair(-la1, -ra1), in = pair(lB, rB);
    const __m128d square = pair(la1 * la1, ra1 * ra1), first = pair(-la1 * lB, -ra1 * rB);
    __m128d state = pair(dc[0].state, dc[1].state);
    const __m128 gain = _mm_set1_ps(g), curve = _mm_set1_ps(k), unity = _mm_set1_ps(1.0f);
    // The shaper on l[i], l[i + 1], r[i], r[i + 1] at once, as ShapeBlock rounds it.
    const auto shaped = [&](int i, __m128d& v0, __m128d& v1) {
        const __m128 x = _mm_movelh_ps(LoadTwo(l + i), LoadTwo(r + i));
        const __m128 a = _mm_mul_ps(x, gain);
        const __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(curve, a), a));
        const __m128d lv = _mm_cvtps_pd(v), rv = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        v0 = _mm_unpacklo_pd(lv, rv);
        v1 = _mm_unpackhi_pd(lv, rv);
    };
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        __m128d v0, v1;
        shaped(i, v0, v1);
        const __m128d y0 = _mm_fmadd_pd(d, v0, state);
        const __m128d y1 = _mm_fmadd_pd(d, v1, _mm_fmadd_pd(minusA1, state, _mm_mul_pd(in, v0)));
        state = _mm_fmadd_pd(square, state, _mm_fmadd_pd(first, v0, _mm_mul_pd(in, v1)));
        StoreFrames(l, r, i, y0, y1, unity);
    }
    if (i < n)
    {
        const float a = l[i] * g, b = r[i] * g;
        const __m128d v = pair(a + k * a * a, b + k * b * b);
        const __m128d y = _mm_fmadd_pd(d, v, state);
        state = _mm_fmadd_pd(minusA1, state, _mm_mul_pd(in, v));
        const __m128 yf = _mm_cvtpd_ps(y);
        _mm_store_ss(l + i, yf);
        _mm_store_ss(r + i, _mm_shuffle_ps(yf, yf, 1));
    }
    alignas(16) double s[2];
    _mm_store_pd(s, state);
    dc[0].state = float(s[0]);
    dc[1].state = float(s[1]);
}
} // namespace Ahead
#endif

// The bass push sections and the shaper as the chain runs them: the
// two-sample steps where they run, else the float steps.
inline void BassPushBlock(TK::Filter::FilterOrder2 (&f)[4], float* l, float* r, int n, float g)
{
#if defined(__x86_64__)
    if (Ahead::Use())
    {
        Ahead::BiquadPairBlock(f, l, r, n, g);
        return;
    }
#endif
    BiquadPairBlock(f, l, r, n, g);
}

inline void ShapeStereoBlock(DCBlocker (&dc)[2], float* l, float* r, int n, float g, float k)
{
#if defined(__x86_64__)
    if (Ahead::Use())
    {
        Ahead::ShapeBlock(dc, l, r, n, g, k);
        return;
    }
#endif
    ShapeBlock(dc, l, r, n, g, k);
}

// The gain before the soft clipper and the clipper in one pass: per sample
// SoftClipper::Process(x g), bit for bit. GCC leaves the clipper's block form
// as compares and branches, so the SSE2 form spells out the selects, the
// lowest matching range applied last.
inline void ScaleSoftClipBlock(const SoftClipper& c, float* x, int n, float g)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(g);
    const __m128 aLow = _mm_set1_ps(c.aLow), bLow = _mm_set1_ps(c.bLow), cLow = _mm_set1_ps(c.cLow);
    const __m128 aHigh = _mm_set1_ps(c.aHigh), bHigh = _mm_set1_ps(c.bHigh), cHigh = _mm_set1_ps(c.cHigh);
    const __m128 fullLow = _mm_set1_ps(c.fullLow), kneeLow = _mm_set1_ps(c.kneeLow);
    const __m128 kneeHigh = _mm_set1_ps(c.kneeHigh), fullHigh = _mm_set1_ps(c.fullHigh);
    const __m128 outLow = _mm_set1_ps(c.outLow), outHigh = _mm_set1_ps(c.outHigh);
    const auto select = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + i), gain);
        const __m128 low = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(aLow, v), bLow), v), cLow);
        const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(aHigh, v), bHigh), v), cHigh);
        __m128 y = select(_mm_cmplt_ps(v, fullHigh), high, outHigh);
        y = select(_mm_cmplt_ps(v, kneeHigh), v, y);
        y = select(_mm_cmplt_ps(v, kneeLow), low, y);
        _mm_storeu_ps(x + i, select(_mm_cmplt_ps(v, fullLow), outLow, y));
    }
#endif
    for (; i < n; ++i)
        x[i] = c.Process(x[i] * g);
}

inline void ClampBlock(float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        x[i] = v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v);
    }
}

// Rectangular value in [-level, level) from the low 30 bits of the state.
inline float DitherValue(std::int32_t r)
{
    const std::uint32_t q = std::uint32_t(r) & 0x3FFFFFFFu;
    return (float(q) * 1.86264515e-9f - 1.0f) * gcDitherNoiseLevel; // 2^-29
}

// A smoother's ramp for n samples, or nullptr when the block is longer than
// its capacity (the caller silences what it scales).
inline const float* Ramp(Sable::ParameterSmoother& s, int n)
{
    s.Process(n);
    return s.rampLength == n ? s.ramp.get() : nullptr;
}
} // namespace Orv::Dax::FX::Quellan::Chain::Kernels

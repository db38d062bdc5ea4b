#include "FFT.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include <fftw3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orv::Dax::TK::FFT
{
// FFTW's planner is not thread-safe and is far too slow for an audio thread:
// each size is planned once per process, under a lock, and kept until exit.
struct OneShot::Plans
{
    fftwf_plan forward = nullptr; // r2c, out of place
    fftwf_plan inverse = nullptr; // c2r, out of place
    int realAlignment = 0;        // fftwf_alignment_of the planning arrays
};

namespace
{
// dst[2k] = scale src[2k], dst[2k + 1] = -scale src[2k + 1] for count floats
// (a multiple of four): conjugation and scaling in one pass. dst and src are
// distinct; src is FFTW-aligned or the caller's 16-byte aligned array.
inline void ScaleInterleaved(float* dst, const float* src, float scale, int count)
{
#if defined(__SSE2__)
    const __m128 factor = _mm_setr_ps(scale, -scale, scale, -scale);
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_loadu_ps(src + i), factor));
#else
    for (int i = 0; i < count; i += 2)
    {
        dst[i] = scale * src[i];
        dst[i + 1] = -scale * src[i + 1];
    }
#endif
}

std::mutex& PlannerMutex()
{
    static std::mutex sMutex;
    return sMutex;
}
} // namespace

namespace
{
constexpr int kMaxLog2 = 30;

// Plans live until the process ends and are found without a lock once made,
// so a response rebuilt on the audio thread never waits for another thread
// that is planning a new size. Destroying them at exit keeps leak checkers
// quiet.
struct PlanTable
{
    ~PlanTable()
    {
        for (auto& slot : byLog2)
            if (auto* plans = slot.load(std::memory_order_acquire))
            {
                fftwf_destroy_plan(plans->forward);
                fftwf_destroy_plan(plans->inverse);
                delete plans;
            }
    }
    std::atomic<OneShot::Plans*> byLog2[kMaxLog2 + 1] = {};
};

int Log2(int size)
{
    int log2 = 0;
    while ((1 << log2) < size)
        ++log2;
    return log2;
}
} // namespace

const OneShot::Plans* OneShot::GetPlans(int size)
{
    static PlanTable sTable;
    auto& slot = sTable.byLog2[Log2(size)];
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;

    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;

    auto* plans = new OneShot::Plans();
    float* real = fftwf_alloc_real(size_t(size));
    fftwf_complex* cplx = fftwf_alloc_complex(size_t(size / 2 + 1));
    // MEASURE picks the fastest algorithm once; the arrays it scribbles on
    // are throw-away.
    plans->forward = fftwf_plan_dft_r2c_1d(size, real, cplx, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    plans->inverse = fftwf_plan_dft_c2r_1d(size, cplx, real, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    plans->realAlignment = fftwf_alignment_of(real);
    fftwf_free(real);
    fftwf_free(cplx);
    slot.store(plans, std::memory_order_release);
    return plans;
}

OneShot::OneShot(int n)
{
    assert(n >= 4 && (n & (n - 1)) == 0);
    size = n;
    halfSize = n / 2;
    log2Size = int(std::log(double(n)) / std::log(2.0));
    inverseScale = 1.0f / float(n);
    plans = GetPlans(n);
    realWork = fftwf_alloc_real(size_t(n));
    complexWork = fftwf_alloc_real(size_t(n + 2));
    std::memset(realWork, 0, sizeof(float) * size_t(n));
    std::memset(complexWork, 0, sizeof(float) * size_t(n + 2));
}

OneShot::~OneShot()
{
    fftwf_free(realWork);
    fftwf_free(complexWork);
}

void OneShot::PrepareSizes(int minSize, int maxSize)
{
    for (int n = minSize; n <= maxSize; n *= 2)
        GetPlans(n);
}

void OneShot::Forward(float* data)
{
    // New-array execution needs the caller's array aligned like the planning
    // array; anything else goes through the aligned staging copy.
    float* in = data;
    if (fftwf_alignment_of(data) != plans->realAlignment)
    {
        std::memcpy(realWork, data, sizeof(float) * size_t(size));
        in = realWork;
    }
    fftwf_execute_dft_r2c(plans->forward, in, reinterpret_cast<fftwf_complex*>(complexWork));

    // FFTW's kernel is e^-; the stored convention is e^+, i.e. the conjugate.
    // The pass runs over the whole array and then puts the Nyquist value in
    // place of the (zero) imaginary part of DC.
    const float* c = complexWork;
    ScaleInterleaved(data, c, 1.0f, size);
    data[1] = c[size];
}

void OneShot::Inverse(float* data)
{
    // Conjugating back and folding in the 1/N makes FFTW's unscaled e^+
    // inverse give x[n] = (1/N) sum X[k] e^-.
    float* c = complexWork;
    const float s = inverseScale;
    ScaleInterleaved(c, data, s, size);
    c[1] = 0.0f;
    c[size] = data[1] * s;
    c[size + 1] = 0.0f;
    if (fftwf_alignment_of(data) == plans->realAlignment)
        fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(c), data);
    else
    {
        fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(c), realWork);
        std::memcpy(data, realWork, sizeof(float) * size_t(size));
    }
}
} // namespace Orv::Dax::TK::FFT

// ---------------------------------------------------------------------------
// SplitReal: the real transform runs as a complex transform of M = N/2 points
// (even samples as real parts, odd ones as imaginary parts), radix 2 with
// decimation in frequency, which leaves the bins bit-reversed; the usual
// even/odd untangling then works on mirrored positions within each octave of
// that order. The inverse retraces every step backwards.
//
// The kernels are written once on eight-float vectors and compiled for AVX2
// and for the baseline; both round alike (the same operations in the same
// order, no fused multiply-add).

namespace Orv::Dax::TK::FFT
{
struct SplitReal::Tables
{
    int n = 0;
    int m = 0;
    // Twiddles W_2h^j = cos - i sin of the vector-wide stages, h = M/2 down to
    // 8, one after the other: h cosines, then h imaginary parts (-sin).
    std::vector<float> stage;
    // W_N^k for the bin k held at each position: real and imaginary parts.
    std::vector<float> postRe, postIm;
    std::vector<int> binAt; // bin held at each position
};

namespace
{
int ReverseBits(int v, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((v >> b) & 1) << (bits - 1 - b);
    return r;
}

// cos and -sin of 2 pi num / den, exact where the angle is a multiple of pi/4
// away from the axes.
void Twiddle(long num, long den, float& re, float& im)
{
    const double a = 2.0 * M_PI * double(num) / double(den);
    double c = std::cos(a), s = std::sin(a);
    if ((num * 4) % den == 0)
    {
        c = std::round(c);
        s = std::round(s);
    }
    re = float(c);
    im = float(-s);
}

SplitReal::Tables* BuildTables(int n)
{
    auto* t = new SplitReal::Tables();
    t->n = n;
    t->m = n / 2;
    const int m = t->m;
    for (int h = m / 2; h >= 8; h /= 2)
    {
        const std::size_t base = t->stage.size();
        t->stage.resize(base + 2 * std::size_t(h));
        for (int j = 0; j < h; ++j)
            Twiddle(j, 2 * h, t->stage[base + std::size_t(j)], t->stage[base + std::size_t(h + j)]);
    }
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    t->postRe.resize(std::size_t(m));
    t->postIm.resize(std::size_t(m));
    t->binAt.resize(std::size_t(m));
    for (int p = 0; p < m; ++p)
    {
        const int k = ReverseBits(p, bits);
        t->binAt[std::size_t(p)] = k;
        Twiddle(k, n, t->postRe[std::size_t(p)], t->postIm[std::size_t(p)]);
    }
    return t;
}

constexpr int kSplitLog2Min = 6;  // 64
constexpr int kSplitLog2Max = 13; // 8192

struct SplitTable
{
    ~SplitTable()
    {
        for (auto& slot : byLog2)
            delete slot.load(std::memory_order_acquire);
    }
    std::atomic<SplitReal::Tables*> byLog2[kSplitLog2Max + 1] = {};
};

const SplitReal::Tables* GetSplitTables(int n)
{
    static SplitTable sTable;
    auto& slot = sTable.byLog2[Log2(n)];
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;
    auto* t = BuildTables(n);
    slot.store(t, std::memory_order_release);
    return t;
}

typedef float V8 __attribute__((vector_size(32)));
typedef int I8 __attribute__((vector_size(32)));
#define QUELLAN_FFT_INLINE inline __attribute__((always_inline))

// Vectors pass by reference only: a helper that took or returned one by
// value would change the calling convention between the two compilations.
QUELLAN_FFT_INLINE void Ld(V8& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}
QUELLAN_FFT_INLINE void St(float* p, const V8& v)
{
    std::memcpy(p, &v, sizeof v);
}
QUELLAN_FFT_INLINE void Reverse(V8& v)
{
    v = __builtin_shuffle(v, I8{7, 6, 5, 4, 3, 2, 1, 0});
}

// One radix-2 step between lanes l and l + h of a vector: lanes below h get
// a + b, the others a - b (a sign flip is exact, so this rounds as a plain
// add and subtract).
template <int H>
QUELLAN_FFT_INLINE void LaneButterfly(V8& v)
{
    if constexpr (H == 4)
        v = __builtin_shuffle(v, I8{4, 5, 6, 7, 0, 1, 2, 3}) + v * V8{1, 1, 1, 1, -1, -1, -1, -1};
    else if constexpr (H == 2)
        v = __builtin_shuffle(v, I8{2, 3, 0, 1, 6, 7, 4, 5}) + v * V8{1, 1, -1, -1, 1, 1, -1, -1};
    else
        v = __builtin_shuffle(v, I8{1, 0, 3, 2, 5, 4, 7, 6}) + v * V8{1, -1, 1, -1, 1, -1, 1, -1};
}

constexpr float kHalfRoot2 = 0.70710678118654752f;
// W8^l on lanes 4..7 and W4^l on lanes 2, 3 (6, 7); one elsewhere.
constexpr V8 kW8Re = {1, 1, 1, 1, 1, kHalfRoot2, 0, -kHalfRoot2};
constexpr V8 kW8Im = {0, 0, 0, 0, 0, -kHalfRoot2, -1, -kHalfRoot2};
constexpr V8 kW4Re = {1, 1, 1, 0, 1, 1, 1, 0};
constexpr V8 kW4Im = {0, 0, 0, -1, 0, 0, 0, -1};

QUELLAN_FFT_INLINE void Rotate(V8& r, V8& i, const V8& c, const V8& s)
{
    const V8 nr = r * c - i * s;
    const V8 ni = r * s + i * c;
    r = nr;
    i = ni;
}
QUELLAN_FFT_INLINE void RotateBack(V8& r, V8& i, const V8& c, const V8& s)
{
    const V8 nr = r * c + i * s;
    const V8 ni = i * c - r * s;
    r = nr;
    i = ni;
}

// Even/odd untangling of the bins at p (zr, zi) and at its mirror (pr, pi):
// X[k] = E + W O and X[M-k] = conj(E - W O).
template <class T>
QUELLAN_FFT_INLINE void Untangle(T& zr, T& zi, T& pr, T& pi, const T& wc, const T& ws)
{
    const float half = 0.5f;
    const T er = (zr + pr) * half, ei = (zi - pi) * half;
    const T orr = (zi + pi) * half, oi = (pr - zr) * half;
    const T tr = wc * orr - ws * oi, ti = wc * oi + ws * orr;
    zr = er + tr;
    zi = ei + ti;
    pr = er - tr;
    pi = ti - ei;
}

// X at p alone, from its own bin and its partner's.
QUELLAN_FFT_INLINE void UntangleOne(V8& zr, V8& zi, const V8& pr, const V8& pi, const V8& wc, const V8& ws)
{
    const float half = 0.5f;
    const V8 er = (zr + pr) * half, ei = (zi - pi) * half;
    const V8 orr = (zi + pi) * half, oi = (pr - zr) * half;
    zr = er + (wc * orr - ws * oi);
    zi = ei + (wc * oi + ws * orr);
}

// The inverse of Untangle, times two.
template <class T>
QUELLAN_FFT_INLINE void Tangle(T& ar, T& ai, T& br, T& bi, const T& wc, const T& ws)
{
    const T er = ar + br, ei = ai - bi;
    const T dr = ar - br, di = ai + bi;
    const T orr = wc * dr + ws * di, oi = wc * di - ws * dr;
    ar = er - oi;
    ai = ei + orr;
    br = er + oi;
    bi = orr - ei;
}

QUELLAN_FFT_INLINE void TangleOne(V8& ar, V8& ai, const V8& br, const V8& bi, const V8& wc, const V8& ws)
{
    const V8 er = ar + br, ei = ai - bi;
    const V8 dr = ar - br, di = ai + bi;
    const V8 orr = wc * dr + ws * di, oi = wc * di - ws * dr;
    ar = er - oi;
    ai = ei + orr;
}

// Positions 0 .. 15 in two vectors: the first octaves pair within a vector
// (0 and 1 with themselves, 2 with 3, 4 .. 7 mirrored), 8 .. 15 mirrored.
// Position 0 comes out wrong here and is set by the caller.
constexpr I8 kLowPartners = {0, 1, 3, 2, 7, 6, 5, 4};
constexpr I8 kReversed = {7, 6, 5, 4, 3, 2, 1, 0};

template <bool FORWARD>
QUELLAN_FFT_INLINE void LowPositions(float* re, float* im, const float* wr, const float* wi)
{
    for (int v = 0; v < 16; v += 8)
    {
        V8 r, i, c, s;
        Ld(r, re + v);
        Ld(i, im + v);
        Ld(c, wr + v);
        Ld(s, wi + v);
        const V8 pr = v == 0 ? __builtin_shuffle(r, kLowPartners) : __builtin_shuffle(r, kReversed);
        const V8 pi = v == 0 ? __builtin_shuffle(i, kLowPartners) : __builtin_shuffle(i, kReversed);
        if constexpr (FORWARD)
            UntangleOne(r, i, pr, pi, c, s);
        else
            TangleOne(r, i, pr, pi, c, s);
        St(re + v, r);
        St(im + v, i);
    }
}

// Two radix-2 steps in one pass over the quarters A B C D of each group of
// 2h: the same operations as two separate passes, without the round trip
// through memory between them.
// HIGH_ZERO: quarters C and D are known to be zero (the upper half of a
// zero-padded input); they are neither read nor added, which leaves every
// result as it would be (x + 0 and x - 0 are x).
template <bool FORWARD, bool HIGH_ZERO = false>
QUELLAN_FFT_INLINE void TwoStages(float* re, float* im, int m, int h, const float* twH, const float* twQ)
{
    const int q = h / 2;
    for (int g = 0; g < m; g += 2 * h)
        for (int j = 0; j < q; j += 8)
        {
            float* pr = re + g + j;
            float* pi = im + g + j;
            V8 ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3;
            Ld(ar, pr);
            Ld(ai, pi);
            Ld(br, pr + q);
            Ld(bi, pi + q);
            if constexpr (!HIGH_ZERO)
            {
                Ld(cr, pr + h);
                Ld(ci, pi + h);
                Ld(dr, pr + h + q);
                Ld(di, pi + h + q);
            }
            Ld(c1, twH + j);
            Ld(s1, twH + h + j);
            Ld(c2, twH + q + j);
            Ld(s2, twH + h + q + j);
            Ld(c3, twQ + j);
            Ld(s3, twQ + q + j);
            if constexpr (FORWARD)
            {
                V8 xr, xi, yr, yi;
                if constexpr (HIGH_ZERO)
                {
                    xr = ar;
                    xi = ai;
                    yr = br;
                    yi = bi;
                }
                else
                {
                    xr = ar - cr;
                    xi = ai - ci;
                    yr = br - dr;
                    yi = bi - di;
                    ar = ar + cr;
                    ai = ai + ci;
                    br = br + dr;
                    bi = bi + di;
                }
                Rotate(xr, xi, c1, s1);
                Rotate(yr, yi, c2, s2);
                V8 ur = ar - br, ui = ai - bi, vr = xr - yr, vi = xi - yi;
                Rotate(ur, ui, c3, s3);
                Rotate(vr, vi, c3, s3);
                St(pr, ar + br);
                St(pi, ai + bi);
                St(pr + q, ur);
                St(pi + q, ui);
                St(pr + h, xr + yr);
                St(pi + h, xi + yi);
                St(pr + h + q, vr);
                St(pi + h + q, vi);
            }
            else
            {
                RotateBack(br, bi, c3, s3);
                RotateBack(dr, di, c3, s3);
                const V8 a1r = ar + br, a1i = ai + bi, b1r = ar - br, b1i = ai - bi;
                V8 c1r = cr + dr, c1i = ci + di, d1r = cr - dr, d1i = ci - di;
                RotateBack(c1r, c1i, c1, s1);
                RotateBack(d1r, d1i, c2, s2);
                St(pr, a1r + c1r);
                St(pi, a1i + c1i);
                St(pr + h, a1r - c1r);
                St(pi + h, a1i - c1i);
                St(pr + q, b1r + d1r);
                St(pi + q, b1i + d1i);
                St(pr + h + q, b1r - d1r);
                St(pi + h + q, b1i - d1i);
            }
        }
}

template <bool HIGH_ZERO>
QUELLAN_FFT_INLINE void ForwardBody(const SplitReal::Tables& t, const float* in, float* re, float* im)
{
    const int m = t.m;
    for (int j = 0; j < (HIGH_ZERO ? m / 2 : m); j += 8)
    {
        V8 a, b;
        Ld(a, in + 2 * j);
        Ld(b, in + 2 * j + 8);
        St(re + j, __builtin_shuffle(a, b, I8{0, 2, 4, 6, 8, 10, 12, 14}));
        St(im + j, __builtin_shuffle(a, b, I8{1, 3, 5, 7, 9, 11, 13, 15}));
    }
    // Stage h's twiddles start at 2M - 4h.
    const float* tw = t.stage.data() + 2 * m;
    int h = m / 2;
    // m >= 32, so the first pass is always a pair of steps.
    TwoStages<true, HIGH_ZERO>(re, im, m, h, tw - 4 * h, tw - 2 * h);
    for (h /= 4; h >= 16; h /= 4)
        TwoStages<true>(re, im, m, h, tw - 4 * h, tw - 2 * h);
    if (h == 8)
        for (int g = 0; g < m; g += 16)
        {
            V8 xr, xi, yr, yi, c, s;
            Ld(xr, re + g);
            Ld(xi, im + g);
            Ld(yr, re + g + 8);
            Ld(yi, im + g + 8);
            Ld(c, tw - 32);
            Ld(s, tw - 24);
            St(re + g, xr + yr);
            St(im + g, xi + yi);
            V8 dr = xr - yr, di = xi - yi;
            Rotate(dr, di, c, s);
            St(re + g + 8, dr);
            St(im + g + 8, di);
        }
    for (int j = 0; j < m; j += 8)
    {
        V8 r, i;
        Ld(r, re + j);
        Ld(i, im + j);
        LaneButterfly<4>(r);
        LaneButterfly<4>(i);
        Rotate(r, i, kW8Re, kW8Im);
        LaneButterfly<2>(r);
        LaneButterfly<2>(i);
        Rotate(r, i, kW4Re, kW4Im);
        LaneButterfly<1>(r);
        LaneButterfly<1>(i);
        St(re + j, r);
        St(im + j, i);
    }

    const float* wr = t.postRe.data();
    const float* wi = t.postIm.data();
    for (int half = 16; half < m; half *= 2)
        for (int a = 0; a < half / 2; a += 8)
        {
            const int p = half + a, q = 2 * half - 8 - a;
            V8 zr, zi, pr, pi, c, s;
            Ld(zr, re + p);
            Ld(zi, im + p);
            Ld(pr, re + q);
            Ld(pi, im + q);
            Ld(c, wr + p);
            Ld(s, wi + p);
            Reverse(pr);
            Reverse(pi);
            Untangle(zr, zi, pr, pi, c, s);
            Reverse(pr);
            Reverse(pi);
            St(re + p, zr);
            St(im + p, zi);
            St(re + q, pr);
            St(im + q, pi);
        }
    const float dc = re[0], odd = im[0];
    LowPositions<true>(re, im, wr, wi);
    re[0] = dc + odd;
    im[0] = dc - odd;
}

QUELLAN_FFT_INLINE void InverseBody(const SplitReal::Tables& t, float* re, float* im, float* out)
{
    const int m = t.m;
    const float* wr = t.postRe.data();
    const float* wi = t.postIm.data();
    {
        const float dc = re[0], nyquist = im[0];
        LowPositions<false>(re, im, wr, wi);
        re[0] = dc + nyquist;
        im[0] = dc - nyquist;
    }
    for (int half = 16; half < m; half *= 2)
        for (int a = 0; a < half / 2; a += 8)
        {
            const int p = half + a, q = 2 * half - 8 - a;
            V8 ar, ai, br, bi, c, s;
            Ld(ar, re + p);
            Ld(ai, im + p);
            Ld(br, re + q);
            Ld(bi, im + q);
            Ld(c, wr + p);
            Ld(s, wi + p);
            Reverse(br);
            Reverse(bi);
            Tangle(ar, ai, br, bi, c, s);
            Reverse(br);
            Reverse(bi);
            St(re + p, ar);
            St(im + p, ai);
            St(re + q, br);
            St(im + q, bi);
        }

    for (int j = 0; j < m; j += 8)
    {
        V8 r, i;
        Ld(r, re + j);
        Ld(i, im + j);
        LaneButterfly<1>(r);
        LaneButterfly<1>(i);
        RotateBack(r, i, kW4Re, kW4Im);
        LaneButterfly<2>(r);
        LaneButterfly<2>(i);
        RotateBack(r, i, kW8Re, kW8Im);
        LaneButterfly<4>(r);
        LaneButterfly<4>(i);
        St(re + j, r);
        St(im + j, i);
    }
    // The forward pass's steps backwards: the lone h = 8 step first when the
    // step count is odd, then the pairs from the smallest up.
    const float* tw = t.stage.data() + 2 * m;
    int stages = 0;
    for (int h = m / 2; h >= 8; h /= 2)
        ++stages;
    int h = 8;
    if (stages % 2 == 1)
    {
        for (int g = 0; g < m; g += 16)
        {
            V8 xr, xi, yr, yi, c, s;
            Ld(xr, re + g);
            Ld(xi, im + g);
            Ld(yr, re + g + 8);
            Ld(yi, im + g + 8);
            Ld(c, tw - 32);
            Ld(s, tw - 24);
            RotateBack(yr, yi, c, s);
            St(re + g, xr + yr);
            St(im + g, xi + yi);
            St(re + g + 8, xr - yr);
            St(im + g + 8, xi - yi);
        }
        h = 16;
    }
    for (; h < m; h *= 4)
        TwoStages<false>(re, im, m, 2 * h, tw - 8 * h, tw - 4 * h);
    for (int j = 0; j < m; j += 8)
    {
        V8 r, i;
        Ld(r, re + j);
        Ld(i, im + j);
        St(out + 2 * j, __builtin_shuffle(r, i, I8{0, 8, 1, 9, 2, 10, 3, 11}));
        St(out + 2 * j + 8, __builtin_shuffle(r, i, I8{4, 12, 5, 13, 6, 14, 7, 15}));
    }
}

void ForwardGeneric(const SplitReal::Tables& t, const float* in, float* re, float* im)
{
    ForwardBody<false>(t, in, re, im);
}
void ForwardHalfGeneric(const SplitReal::Tables& t, const float* in, float* re, float* im)
{
    ForwardBody<true>(t, in, re, im);
}
void InverseGeneric(const SplitReal::Tables& t, float* re, float* im, float* out)
{
    InverseBody(t, re, im, out);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void ForwardAvx2(const SplitReal::Tables& t, const float* in, float* re, float* im)
{
    ForwardBody<false>(t, in, re, im);
}
__attribute__((target("avx2"))) void ForwardHalfAvx2(const SplitReal::Tables& t, const float* in, float* re,
                                                     float* im)
{
    ForwardBody<true>(t, in, re, im);
}
__attribute__((target("avx2"))) void InverseAvx2(const SplitReal::Tables& t, float* re, float* im, float* out)
{
    InverseBody(t, re, im, out);
}
#endif

struct SplitKernels
{
    void (*forward)(const SplitReal::Tables&, const float*, float*, float*) = ForwardGeneric;
    void (*forwardHalf)(const SplitReal::Tables&, const float*, float*, float*) = ForwardHalfGeneric;
    void (*inverse)(const SplitReal::Tables&, float*, float*, float*) = InverseGeneric;
};

SplitKernels ChooseSplitKernels()
{
    SplitKernels k;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
    {
        k.forward = ForwardAvx2;
        k.forwardHalf = ForwardHalfAvx2;
        k.inverse = InverseAvx2;
    }
#endif
    return k;
}

// Chosen once, before main; a caller among other static initialisers gets
// the baseline kernels, which give the same results.
const SplitKernels gSplitKernels = ChooseSplitKernels();
} // namespace

SplitReal::SplitReal(int n)
{
    assert(n >= scMinSize && n <= scMaxSize && (n & (n - 1)) == 0);
    size = n;
    tables = GetSplitTables(n);
}

void SplitReal::Forward(const float* in, float* spectrum) const
{
    const int m = size / 2;
    (gSplitKernels.forward != nullptr ? gSplitKernels.forward : ForwardGeneric)(*tables, in, spectrum,
                                                                                spectrum + m);
}

void SplitReal::ForwardHalf(const float* in, float* spectrum) const
{
    const int m = size / 2;
    (gSplitKernels.forwardHalf != nullptr ? gSplitKernels.forwardHalf : ForwardHalfGeneric)(*tables, in, spectrum,
                                                                                            spectrum + m);
}

void SplitReal::Inverse(float* spectrum, float* out) const
{
    const int m = size / 2;
    (gSplitKernels.inverse != nullptr ? gSplitKernels.inverse : InverseGeneric)(*tables, spectrum, spectrum + m,
                                                                                out);
}

void SplitReal::ForwardBaseline(const float* in, float* spectrum) const
{
    ForwardGeneric(*tables, in, spectrum, spectrum + size / 2);
}

void SplitReal::ForwardHalfBaseline(const float* in, float* spectrum) const
{
    ForwardHalfGeneric(*tables, in, spectrum, spectrum + size / 2);
}

void SplitReal::InverseBaseline(float* spectrum, float* out) const
{
    InverseGeneric(*tables, spectrum, spectrum + size / 2, out);
}

int SplitReal::PositionOfBin(int k) const
{
    for (int p = 0; p < size / 2; ++p)
        if (tables->binAt[std::size_t(p)] == k)
            return p;
    return -1;
}

void SplitReal::PrepareSizes(int minSize, int maxSize)
{
    for (int n = std::max(minSize, scMinSize); n <= std::min(maxSize, scMaxSize); n *= 2)
        GetSplitTables(n);
}
} // namespace Orv::Dax::TK::FFT

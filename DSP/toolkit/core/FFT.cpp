#include "FFT.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include <fftw3.h>

#include "CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

namespace
{
// The slot of a size in table, planned by make the first time.
template <class Make>
const OneShot::Plans* FindOrPlan(PlanTable& table, int size, Make make)
{
    auto& slot = table.byLog2[Log2(size)];
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;

    std::lock_guard<std::mutex> lock(PlannerMutex());
    if (const auto* existing = slot.load(std::memory_order_acquire))
        return existing;
    auto* plans = make(size);
    slot.store(plans, std::memory_order_release);
    return plans;
}

// Both transforms of a size, shared by OneShot and SplitReal. ESTIMATE plans
// take no time to make and are the same on every run, so a render comes out
// the same every time; at the sizes used here they run as fast as measured
// ones.
const OneShot::Plans* PlansOfSize(int size)
{
    static PlanTable sTable;
    return FindOrPlan(sTable, size, [](int n) {
        auto* plans = new OneShot::Plans();
        float* real = fftwf_alloc_real(size_t(n));
        fftwf_complex* cplx = fftwf_alloc_complex(size_t(n / 2 + 1));
        plans->forward = fftwf_plan_dft_r2c_1d(n, real, cplx, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        plans->inverse = fftwf_plan_dft_c2r_1d(n, cplx, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        plans->realAlignment = fftwf_alignment_of(real);
        fftwf_free(real);
        fftwf_free(cplx);
        return plans;
    });
}

// SplitRealByHalf's: the complex transforms of N/2 points, both ways, from
// and to the signal's N floats read as N/2 interleaved complex values.
const OneShot::Plans* HalfComplexPlansOfSize(int size)
{
    static PlanTable sTable;
    return FindOrPlan(sTable, size, [](int n) {
        auto* plans = new OneShot::Plans();
        float* real = fftwf_alloc_real(size_t(n));
        fftwf_complex* cplx = fftwf_alloc_complex(size_t(n / 2));
        auto* signal = reinterpret_cast<fftwf_complex*>(real);
        plans->forward = fftwf_plan_dft_1d(n / 2, signal, cplx, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        plans->inverse = fftwf_plan_dft_1d(n / 2, cplx, signal, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        plans->realAlignment = fftwf_alignment_of(real);
        fftwf_free(real);
        fftwf_free(cplx);
        return plans;
    });
}
} // namespace

OneShot::OneShot(int n)
{
    assert(n >= 4 && (n & (n - 1)) == 0);
    size = n;
    halfSize = n / 2;
    log2Size = int(std::log(double(n)) / std::log(2.0));
    inverseScale = 1.0f / float(n);
    plans = PlansOfSize(n);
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
        PlansOfSize(n);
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
// SplitReal: FFTW's real transform (the same plans as OneShot's) into the
// object's own work array, with one pass that splits the interleaved bins into
// the engines' layout, or joins them back before the inverse. The engines'
// products and sums then run on whole vectors of real and of imaginary parts
// without shuffles.

namespace Orv::Dax::TK::FFT
{
namespace
{
bool AlignedAs(const float* p, int alignment)
{
    return fftwf_alignment_of(const_cast<float*>(p)) == alignment;
}

// New-array execution needs arrays aligned like the planning ones: in itself,
// or its n samples copied to staging.
const float* AlignedOrStaged(const float* in, float* staging, int n, int alignment)
{
    if (AlignedAs(in, alignment))
        return in;
    std::memcpy(staging, in, sizeof(float) * std::size_t(n));
    return staging;
}

// The same for an output: transform(target) writes out itself, or staging,
// whose n samples are then copied to out.
template <class Transform>
void IntoAlignedOrStaged(float* out, float* staging, int n, int alignment, Transform&& transform)
{
    float* target = AlignedAs(out, alignment) ? out : staging;
    transform(target);
    if (target != out)
        std::memcpy(out, staging, sizeof(float) * std::size_t(n));
}

// c: m interleaved bins (m a multiple of four) to m real and m imaginary parts.
inline void Split(const float* c, float* re, float* im, int m)
{
#if defined(__SSE2__)
    for (int k = 0; k < m; k += 4)
    {
        const __m128 a = _mm_loadu_ps(c + 2 * k);
        const __m128 b = _mm_loadu_ps(c + 2 * k + 4);
        _mm_storeu_ps(re + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(im + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#else
    for (int k = 0; k < m; ++k)
    {
        re[k] = c[2 * k];
        im[k] = c[2 * k + 1];
    }
#endif
}

inline void Join(const float* re, const float* im, float* c, int m)
{
#if defined(__SSE2__)
    for (int k = 0; k < m; k += 4)
    {
        const __m128 r = _mm_loadu_ps(re + k);
        const __m128 i = _mm_loadu_ps(im + k);
        _mm_storeu_ps(c + 2 * k, _mm_unpacklo_ps(r, i));
        _mm_storeu_ps(c + 2 * k + 4, _mm_unpackhi_ps(r, i));
    }
#else
    for (int k = 0; k < m; ++k)
    {
        c[2 * k] = re[k];
        c[2 * k + 1] = im[k];
    }
#endif
}
} // namespace

SplitReal::SplitReal(int n)
{
    assert(n >= scMinSize && n <= scMaxSize && (n & (n - 1)) == 0);
    size = n;
    plans = PlansOfSize(n);
    bins = fftwf_alloc_real(std::size_t(n + 2));
    staging = fftwf_alloc_real(std::size_t(n));
    std::memset(bins, 0, sizeof(float) * std::size_t(n + 2));
    std::memset(staging, 0, sizeof(float) * std::size_t(n));
}

SplitReal::~SplitReal()
{
    fftwf_free(bins);
    fftwf_free(staging);
}

void SplitReal::PrepareSizes(int minSize, int maxSize)
{
    for (int n = minSize; n <= maxSize; n *= 2)
        PlansOfSize(n);
}

void SplitReal::ForwardFrom(const float* in, float* spectrum) const
{
    const int m = size / 2;
    fftwf_execute_dft_r2c(plans->forward, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(bins));
    Split(bins, spectrum, spectrum + m, m);
    spectrum[m] = bins[size]; // Nyquist in place of DC's zero imaginary part
}

void SplitReal::Forward(const float* in, float* spectrum) const
{
    ForwardFrom(AlignedOrStaged(in, staging, size, plans->realAlignment), spectrum);
}

void SplitReal::ForwardHalf(const float* in, float* spectrum) const
{
    std::memcpy(staging, in, sizeof(float) * std::size_t(size / 2));
    std::memset(staging + size / 2, 0, sizeof(float) * std::size_t(size / 2));
    ForwardFrom(staging, spectrum);
}

void SplitReal::Inverse(float* spectrum, float* out) const
{
    const int m = size / 2;
    Join(spectrum, spectrum + m, bins, m);
    bins[1] = 0.0f;
    bins[size] = spectrum[m];
    bins[size + 1] = 0.0f;
    IntoAlignedOrStaged(out, staging, size, plans->realAlignment, [this](float* target) {
        fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(bins), target);
    });
}

// ---------------------------------------------------------------------------
// SplitRealByHalf. With z[n] = x[2n] + i x[2n+1] and Z its M-point transform
// (M = N/2), the spectra of the even and odd samples are
// E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i, and
// X[k] = E[k] + W^k O[k] with W = e^(-2 pi i / N). The inverse runs the same
// relations backwards, without the halves: FFTW's unscaled inverse of M
// points then gives N times the signal, as SplitReal's does.
namespace
{
// The passes' arithmetic for one bin or a register of bins, written once for
// the scalar and the vector builds. a = Z[k], c = Z[M-k]; w, v: cos and -sin.
template <class T>
[[gnu::always_inline]] inline void SeparateBins(const T& ar, const T& ai, const T& cr, const T& ci, const T& w,
                                                const T& v, T& re, T& im)
{
    const T sum = ai + ci, difference = cr - ar;
    re = 0.5f * ((ar + cr) + w * sum - v * difference);
    im = 0.5f * ((ai - ci) + w * difference + v * sum);
}

// a = X[k], c = X[M-k]; gives 2 Z[k].
template <class T>
[[gnu::always_inline]] inline void CombineBins(const T& ar, const T& ai, const T& cr, const T& ci, const T& w,
                                               const T& v, T& zr, T& zi)
{
    const T dr = ar - cr, di = ai + ci;
    zr = (ar + cr) - (di * w - dr * v);
    zi = (ai - ci) + (dr * w + di * v);
}

// The forward pass, bin by bin. z holds Z[0 .. M] with Z[M] = Z[0].
void SeparatePortable(const float* z, const float* cosine, const float* sine, float* re, float* im, int m)
{
    for (int k = 0; k < m; ++k)
        SeparateBins(z[2 * k], z[2 * k + 1], z[2 * (m - k)], z[2 * (m - k) + 1], cosine[k], sine[k], re[k], im[k]);
}

// Bins [from, to) of the inverse pass, into z (interleaved). Bin 0's
// imaginary slot holds the Nyquist bin, X[M].
inline void CombineRange(const float* re, const float* im, const float* cosine, const float* sine, float* z, int m,
                         int from, int to)
{
    for (int k = from; k < to; ++k)
    {
        const float ai = k == 0 ? 0.0f : im[k];
        const float cr = k == 0 ? im[0] : re[m - k], ci = k == 0 ? 0.0f : im[m - k];
        CombineBins(re[k], ai, cr, ci, cosine[k], sine[k], z[2 * k], z[2 * k + 1]);
    }
}

void CombinePortable(const float* re, const float* im, const float* cosine, const float* sine, float* z, int m)
{
    CombineRange(re, im, cosine, sine, z, m, 0, m);
}

#if defined(__x86_64__)
// Eight bins a step; the partners M-k come from a reversing permutation.
__attribute__((target("avx2"), always_inline)) inline void Deinterleave(__m256 a, __m256 b, __m256& re, __m256& im)
{
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))),
                                                _MM_SHUFFLE(3, 1, 2, 0)));
}

__attribute__((target("avx2"))) void SeparateAvx2(const float* z, const float* cosine, const float* sine, float* re,
                                                  float* im, int m)
{
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int k = 0; k < m; k += 8)
    {
        __m256 ar, ai, cr, ci, r, i;
        Deinterleave(_mm256_loadu_ps(z + 2 * k), _mm256_loadu_ps(z + 2 * k + 8), ar, ai);
        const float* partner = z + 2 * (m - k - 7);
        Deinterleave(_mm256_loadu_ps(partner), _mm256_loadu_ps(partner + 8), cr, ci);
        SeparateBins(ar, ai, _mm256_permutevar8x32_ps(cr, reverse), _mm256_permutevar8x32_ps(ci, reverse),
                     _mm256_loadu_ps(cosine + k), _mm256_loadu_ps(sine + k), r, i);
        _mm256_storeu_ps(re + k, r);
        _mm256_storeu_ps(im + k, i);
    }
}

// Bins 0 .. 7 reach the Nyquist bin and bin 0's special slots: they take
// the plain loop.
__attribute__((target("avx2"))) void CombineAvx2(const float* re, const float* im, const float* cosine,
                                                 const float* sine, float* z, int m)
{
    CombineRange(re, im, cosine, sine, z, m, 0, 8);
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int k = 8; k < m; k += 8)
    {
        __m256 zr, zi;
        CombineBins(_mm256_loadu_ps(re + k), _mm256_loadu_ps(im + k),
                    _mm256_permutevar8x32_ps(_mm256_loadu_ps(re + m - k - 7), reverse),
                    _mm256_permutevar8x32_ps(_mm256_loadu_ps(im + m - k - 7), reverse), _mm256_loadu_ps(cosine + k),
                    _mm256_loadu_ps(sine + k), zr, zi);
        const __m256 low = _mm256_unpacklo_ps(zr, zi);  // bins 0, 1 | 4, 5
        const __m256 high = _mm256_unpackhi_ps(zr, zi); // bins 2, 3 | 6, 7
        _mm256_storeu_ps(z + 2 * k, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(z + 2 * k + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
}

// Sixteen bins a step, the same way.
__attribute__((target("avx512f"))) void SeparateAvx512(const float* z, const float* cosine, const float* sine,
                                                       float* re, float* im, int m)
{
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const __m512i evenReversed = _mm512_setr_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i oddReversed = _mm512_add_epi32(evenReversed, _mm512_set1_epi32(1));
    for (int k = 0; k < m; k += 16)
    {
        const __m512 a0 = _mm512_loadu_ps(z + 2 * k);
        const __m512 a1 = _mm512_loadu_ps(z + 2 * k + 16);
        const float* partner = z + 2 * (m - k - 15);
        const __m512 c0 = _mm512_loadu_ps(partner);
        const __m512 c1 = _mm512_loadu_ps(partner + 16);
        __m512 r, i;
        SeparateBins(_mm512_permutex2var_ps(a0, even, a1), _mm512_permutex2var_ps(a0, odd, a1),
                     _mm512_permutex2var_ps(c0, evenReversed, c1), _mm512_permutex2var_ps(c0, oddReversed, c1),
                     _mm512_loadu_ps(cosine + k), _mm512_loadu_ps(sine + k), r, i);
        _mm512_storeu_ps(re + k, r);
        _mm512_storeu_ps(im + k, i);
    }
}

__attribute__((target("avx512f"))) void CombineAvx512(const float* re, const float* im, const float* cosine,
                                                      const float* sine, float* z, int m)
{
    CombineRange(re, im, cosine, sine, z, m, 0, 16);
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (int k = 16; k < m; k += 16)
    {
        // The two-source permutation: the one-source form trips GCC 12's
        // uninitialised-value warning in its own header.
        const __m512 pr = _mm512_loadu_ps(re + m - k - 15);
        const __m512 pi = _mm512_loadu_ps(im + m - k - 15);
        __m512 zr, zi;
        CombineBins(_mm512_loadu_ps(re + k), _mm512_loadu_ps(im + k), _mm512_permutex2var_ps(pr, reverse, pr),
                    _mm512_permutex2var_ps(pi, reverse, pi), _mm512_loadu_ps(cosine + k), _mm512_loadu_ps(sine + k),
                    zr, zi);
        _mm512_storeu_ps(z + 2 * k, _mm512_permutex2var_ps(zr, low, zi));
        _mm512_storeu_ps(z + 2 * k + 16, _mm512_permutex2var_ps(zr, high, zi));
    }
}
#endif

void Separate(const float* z, const float* cosine, const float* sine, float* re, float* im, int m)
{
#if defined(__x86_64__)
    if (Cpu::Has(Cpu::Level::Avx512))
        return SeparateAvx512(z, cosine, sine, re, im, m);
    if (Cpu::Has(Cpu::Level::Avx2))
        return SeparateAvx2(z, cosine, sine, re, im, m);
#endif
    SeparatePortable(z, cosine, sine, re, im, m);
}

void Combine(const float* re, const float* im, const float* cosine, const float* sine, float* z, int m)
{
#if defined(__x86_64__)
    if (Cpu::Has(Cpu::Level::Avx512))
        return CombineAvx512(re, im, cosine, sine, z, m);
    if (Cpu::Has(Cpu::Level::Avx2))
        return CombineAvx2(re, im, cosine, sine, z, m);
#endif
    CombinePortable(re, im, cosine, sine, z, m);
}
} // namespace

SplitRealByHalf::SplitRealByHalf(int n)
{
    assert(n >= SplitReal::scMinSize && n <= SplitReal::scMaxSize && (n & (n - 1)) == 0);
    size = n;
    plans = HalfComplexPlansOfSize(n);
    bins = fftwf_alloc_real(std::size_t(n + 2));
    staging = fftwf_alloc_real(std::size_t(n));
    padded = fftwf_alloc_real(std::size_t(n));
    twiddles = fftwf_alloc_real(std::size_t(n));
    std::memset(bins, 0, sizeof(float) * std::size_t(n + 2));
    std::memset(staging, 0, sizeof(float) * std::size_t(n));
    std::memset(padded, 0, sizeof(float) * std::size_t(n));
    const int m = n / 2;
    for (int k = 0; k < m; ++k)
    {
        const double angle = 2.0 * M_PI * double(k) / double(n);
        twiddles[k] = float(std::cos(angle));
        twiddles[m + k] = float(-std::sin(angle));
    }
}

SplitRealByHalf::~SplitRealByHalf()
{
    fftwf_free(bins);
    fftwf_free(staging);
    fftwf_free(padded);
    fftwf_free(twiddles);
}

void SplitRealByHalf::PrepareSizes(int minSize, int maxSize)
{
    for (int n = minSize; n <= maxSize; n *= 2)
        HalfComplexPlansOfSize(n);
}

void SplitRealByHalf::ForwardFrom(const float* in, float* spectrum) const
{
    const int m = size / 2;
    fftwf_execute_dft(plans->forward, reinterpret_cast<fftwf_complex*>(const_cast<float*>(in)),
                      reinterpret_cast<fftwf_complex*>(bins));
    bins[size] = bins[0];
    bins[size + 1] = bins[1];
    Separate(bins, twiddles, twiddles + m, spectrum, spectrum + m, m);
    spectrum[m] = bins[0] - bins[1]; // Nyquist in place of DC's zero imaginary part
}

void SplitRealByHalf::Forward(const float* in, float* spectrum) const
{
    ForwardFrom(AlignedOrStaged(in, staging, size, plans->realAlignment), spectrum);
}

void SplitRealByHalf::ForwardHalf(const float* in, float* spectrum) const
{
    std::memcpy(padded, in, sizeof(float) * std::size_t(size / 2));
    ForwardFrom(padded, spectrum);
}

void SplitRealByHalf::Inverse(float* spectrum, float* out) const
{
    const int m = size / 2;
    Combine(spectrum, spectrum + m, twiddles, twiddles + m, bins, m);
    IntoAlignedOrStaged(out, staging, size, plans->realAlignment, [this](float* target) {
        fftwf_execute_dft(plans->inverse, reinterpret_cast<fftwf_complex*>(bins),
                          reinterpret_cast<fftwf_complex*>(target));
    });
}
} // namespace Orv::Dax::TK::FFT

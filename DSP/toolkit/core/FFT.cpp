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

namespace
{
// Both transforms of a size, shared by OneShot and SplitReal. ESTIMATE plans
// take no time to make and are the same on every run, so a render comes out
// the same every time; at the sizes used here they run as fast as measured
// ones.
const OneShot::Plans* PlansOfSize(int size)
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
    plans->forward = fftwf_plan_dft_r2c_1d(size, real, cplx, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    plans->inverse = fftwf_plan_dft_c2r_1d(size, cplx, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    plans->realAlignment = fftwf_alignment_of(real);
    fftwf_free(real);
    fftwf_free(cplx);
    slot.store(plans, std::memory_order_release);
    return plans;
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
    // New-array execution needs arrays aligned like the planning ones.
    if (AlignedAs(in, plans->realAlignment))
        ForwardFrom(in, spectrum);
    else
    {
        std::memcpy(staging, in, sizeof(float) * std::size_t(size));
        ForwardFrom(staging, spectrum);
    }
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
    if (AlignedAs(out, plans->realAlignment))
        fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(bins), out);
    else
    {
        fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(bins), staging);
        std::memcpy(out, staging, sizeof(float) * std::size_t(size));
    }
}
} // namespace Orv::Dax::TK::FFT

/*
 * Computes finite impulse responses directly: each output is the dot product of a kernel with the
 * current and earlier input samples. On x86 the pairwise kernels are picked at run time from SSE,
 * AVX and AVX-512 forms, and other targets use a scalar loop. Block processing first copies its
 * input into a linear history, so that a kernel can read backwards from a sample of the block
 * without wrapping, and then takes the outputs in fixed-size passes. When a response of the same
 * padded length replaces another, old input finishes with the old taps while new input meets the
 * new ones, and the two results are added.
 */
#include "DirectFir.h"

#include "toolkit/core/CpuFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELLAN_FIR_X86 1
#endif

namespace Orv::Dax::TK::Conv::Impl
{
namespace
{
// Spare floats after the last appended sample: a pass of thirty-two outputs
// reads that far past a block of one.
constexpr int scReadMargin = 32;
// Appended samples before the history moves back to the start.
constexpr int scMinCapacity = 2048;

#if !defined(QUELLAN_FIR_X86)
// Keeps one partial sum for each tap index modulo four and joins them in the same order as the
// vector kernels, so the additions behind an output are grouped alike.
void FirPair16Scalar(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b)
{
    for (int i = 0; i < 16; ++i)
    {
        float pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float pb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < taps; j += 4)
            for (int q = 0; q < 4; ++q)
            {
                // Output i reaches back to xa[i - taps + 1]. With 8 taps, output 0 reads down to
                // xa[-7], which is why taps - 1 samples must lie before each input pointer.
                pa[q] += ga[j + q] * xa[i - j - q];
                pb[q] += gb[j + q] * xb[i - j - q];
            }
        a[i] = (pa[0] + pa[1]) + (pa[2] + pa[3]);
        b[i] = (pb[0] + pb[1]) + (pb[2] + pb[3]);
    }
}
#endif

#if defined(QUELLAN_FIR_X86)
// Four lanes at a time: eight running sums fill the registers.
void FirPair4Sse(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b)
{
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m128 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int j = 0; j < taps; j += 4)
    {
        // Loading from xa - j puts xa[i - j] in lane i, so one tap serves four outputs at once:
        // with j = 4, lane 2 takes ga[4] * xa[-2]. The start moves by one float per tap, hence the
        // unaligned loads.
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(ga[j]), _mm_loadu_ps(xa - j)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_set1_ps(gb[j]), _mm_loadu_ps(xb - j)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_set1_ps(ga[j + 1]), _mm_loadu_ps(xa - j - 1)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_set1_ps(gb[j + 1]), _mm_loadu_ps(xb - j - 1)));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_set1_ps(ga[j + 2]), _mm_loadu_ps(xa - j - 2)));
        b2 = _mm_add_ps(b2, _mm_mul_ps(_mm_set1_ps(gb[j + 2]), _mm_loadu_ps(xb - j - 2)));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_set1_ps(ga[j + 3]), _mm_loadu_ps(xa - j - 3)));
        b3 = _mm_add_ps(b3, _mm_mul_ps(_mm_set1_ps(gb[j + 3]), _mm_loadu_ps(xb - j - 3)));
    }
    // The grouping (0 + 1) + (2 + 3) is part of the result: another order would round differently,
    // and the SSE and AVX outputs would no longer match bit for bit.
    _mm_storeu_ps(a, _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3)));
    _mm_storeu_ps(b, _mm_add_ps(_mm_add_ps(b0, b1), _mm_add_ps(b2, b3)));
}

void FirPair16Sse(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b)
{
    // Only inputs and outputs move on between passes; the taps start again from the first for each
    // group of four outputs.
    for (int i = 0; i < 16; i += 4)
        FirPair4Sse(xa + i, ga, xb + i, gb, taps, a + i, b + i);
}

// The target attribute compiles this one function for AVX whatever the rest of the build uses, so
// it may be called only after Cpu::Has has reported that level.
__attribute__((target("avx"))) void FirPair8Avx(const float* xa, const float* ga, const float* xb, const float* gb,
                                                int taps, float* a, float* b)
{
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int j = 0; j < taps; j += 4)
    {
        a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_broadcast_ss(ga + j), _mm256_loadu_ps(xa - j)));
        b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_broadcast_ss(gb + j), _mm256_loadu_ps(xb - j)));
        a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_broadcast_ss(ga + j + 1), _mm256_loadu_ps(xa - j - 1)));
        b1 = _mm256_add_ps(b1, _mm256_mul_ps(_mm256_broadcast_ss(gb + j + 1), _mm256_loadu_ps(xb - j - 1)));
        a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_broadcast_ss(ga + j + 2), _mm256_loadu_ps(xa - j - 2)));
        b2 = _mm256_add_ps(b2, _mm256_mul_ps(_mm256_broadcast_ss(gb + j + 2), _mm256_loadu_ps(xb - j - 2)));
        a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_broadcast_ss(ga + j + 3), _mm256_loadu_ps(xa - j - 3)));
        b3 = _mm256_add_ps(b3, _mm256_mul_ps(_mm256_broadcast_ss(gb + j + 3), _mm256_loadu_ps(xb - j - 3)));
    }
    _mm256_storeu_ps(a, _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    _mm256_storeu_ps(b, _mm256_add_ps(_mm256_add_ps(b0, b1), _mm256_add_ps(b2, b3)));
}

__attribute__((target("avx"))) void FirPair16Avx(const float* xa, const float* ga, const float* xb, const float* gb,
                                                 int taps, float* a, float* b)
{
    FirPair8Avx(xa, ga, xb, gb, taps, a, b);
    FirPair8Avx(xa + 8, ga, xb + 8, gb, taps, a + 8, b + 8);
}

// One vector holds all sixteen outputs, so a single run over the taps is enough where AVX needs
// two and SSE four.
__attribute__((target("avx512f"))) void FirPair16Avx512(const float* xa, const float* ga, const float* xb,
                                                        const float* gb, int taps, float* a, float* b)
{
    __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m512 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (int j = 0; j < taps; j += 4)
    {
        a0 = _mm512_add_ps(a0, _mm512_mul_ps(_mm512_set1_ps(ga[j]), _mm512_loadu_ps(xa - j)));
        b0 = _mm512_add_ps(b0, _mm512_mul_ps(_mm512_set1_ps(gb[j]), _mm512_loadu_ps(xb - j)));
        a1 = _mm512_add_ps(a1, _mm512_mul_ps(_mm512_set1_ps(ga[j + 1]), _mm512_loadu_ps(xa - j - 1)));
        b1 = _mm512_add_ps(b1, _mm512_mul_ps(_mm512_set1_ps(gb[j + 1]), _mm512_loadu_ps(xb - j - 1)));
        a2 = _mm512_add_ps(a2, _mm512_mul_ps(_mm512_set1_ps(ga[j + 2]), _mm512_loadu_ps(xa - j - 2)));
        b2 = _mm512_add_ps(b2, _mm512_mul_ps(_mm512_set1_ps(gb[j + 2]), _mm512_loadu_ps(xb - j - 2)));
        a3 = _mm512_add_ps(a3, _mm512_mul_ps(_mm512_set1_ps(ga[j + 3]), _mm512_loadu_ps(xa - j - 3)));
        b3 = _mm512_add_ps(b3, _mm512_mul_ps(_mm512_set1_ps(gb[j + 3]), _mm512_loadu_ps(xb - j - 3)));
    }
    _mm512_storeu_ps(a, _mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3)));
    _mm512_storeu_ps(b, _mm512_add_ps(_mm512_add_ps(b0, b1), _mm512_add_ps(b2, b3)));
}

// Thirty-two outputs a pass: each broadcast tap serves two vectors of
// outputs, and in the shared form each input load serves both kernels.
#define QUELLAN_FIR32_STEP(Q)                                                                                  \
    {                                                                                                          \
        const __m512 xl = _mm512_loadu_ps(xa - j - Q), xh = _mm512_loadu_ps(xa - j - Q + 16);                  \
        const __m512 yl = SHARED ? xl : _mm512_loadu_ps(xb - j - Q);                                           \
        const __m512 yh = SHARED ? xh : _mm512_loadu_ps(xb - j - Q + 16);                                      \
        const __m512 g = _mm512_set1_ps(ga[j + Q]), k = _mm512_set1_ps(gb[j + Q]);                              \
        a##Q##l = _mm512_add_ps(a##Q##l, _mm512_mul_ps(g, xl));                                                \
        a##Q##h = _mm512_add_ps(a##Q##h, _mm512_mul_ps(g, xh));                                                \
        b##Q##l = _mm512_add_ps(b##Q##l, _mm512_mul_ps(k, yl));                                                \
        b##Q##h = _mm512_add_ps(b##Q##h, _mm512_mul_ps(k, yh));                                                \
    }

// SHARED is settled at compile time. When it is true the b sums reuse the vectors loaded through
// xa, and xb is not read at all.
template <bool SHARED>
__attribute__((target("avx512f"))) inline void FirPair32Avx512Body(const float* xa, const float* ga,
                                                                   const float* xb, const float* gb, int taps,
                                                                   float* a, float* b)
{
    // In these names the digit is the tap index modulo four, l stands for outputs 0 to 15 and h
    // for outputs 16 to 31. The step macro pastes the names together, so renaming a sum here means
    // changing the macro as well.
    __m512 a0l = _mm512_setzero_ps(), a0h = a0l, a1l = a0l, a1h = a0l, a2l = a0l, a2h = a0l, a3l = a0l, a3h = a0l;
    __m512 b0l = a0l, b0h = a0l, b1l = a0l, b1h = a0l, b2l = a0l, b2h = a0l, b3l = a0l, b3h = a0l;
    for (int j = 0; j < taps; j += 4)
    {
        QUELLAN_FIR32_STEP(0)
        QUELLAN_FIR32_STEP(1)
        QUELLAN_FIR32_STEP(2)
        QUELLAN_FIR32_STEP(3)
    }
    _mm512_storeu_ps(a, _mm512_add_ps(_mm512_add_ps(a0l, a1l), _mm512_add_ps(a2l, a3l)));
    _mm512_storeu_ps(a + 16, _mm512_add_ps(_mm512_add_ps(a0h, a1h), _mm512_add_ps(a2h, a3h)));
    _mm512_storeu_ps(b, _mm512_add_ps(_mm512_add_ps(b0l, b1l), _mm512_add_ps(b2l, b3l)));
    _mm512_storeu_ps(b + 16, _mm512_add_ps(_mm512_add_ps(b0h, b1h), _mm512_add_ps(b2h, b3h)));
}
#undef QUELLAN_FIR32_STEP

__attribute__((target("avx512f"))) void FirPair32Avx512(const float* xa, const float* ga, const float* xb,
                                                        const float* gb, int taps, float* a, float* b)
{
    FirPair32Avx512Body<false>(xa, ga, xb, gb, taps, a, b);
}

__attribute__((target("avx512f"))) void FirShared32Avx512(const float* x, const float* ga, const float* gb, int taps,
                                                          float* a, float* b)
{
    FirPair32Avx512Body<true>(x, ga, x, gb, taps, a, b);
}

using FirPair16Fn = void (*)(const float*, const float*, const float*, const float*, int, float*, float*);

// The widest level is tested first, because a processor with AVX-512 also has AVX and would
// otherwise end up with the narrower kernel.
FirPair16Fn ChooseFirPair16()
{
    if (Cpu::Has(Cpu::Level::Avx512))
        return FirPair16Avx512;
    return Cpu::Has(Cpu::Level::Avx) ? FirPair16Avx : FirPair16Sse;
}
#endif
} // namespace

void FirPair32(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b)
{
#if defined(QUELLAN_FIR_X86)
    if (Cpu::Has(Cpu::Level::Avx512))
    {
        FirPair32Avx512(xa, ga, xb, gb, taps, a, b);
        return;
    }
#endif
    // Two passes of sixteen give the same thirty-two outputs: the second moves inputs and outputs
    // on by 16 but keeps the taps, so a[16] is still the sum of ga[j] * xa[16 - j].
    FirPair16(xa, ga, xb, gb, taps, a, b);
    FirPair16(xa + 16, ga, xb + 16, gb, taps, a + 16, b + 16);
}

void FirShared32(const float* x, const float* ga, const float* gb, int taps, float* a, float* b)
{
#if defined(QUELLAN_FIR_X86)
    if (Cpu::Has(Cpu::Level::Avx512))
    {
        FirShared32Avx512(x, ga, gb, taps, a, b);
        return;
    }
#endif
    // Without the wide kernel the single input is simply passed for both sides.
    FirPair16(x, ga, x, gb, taps, a, b);
    FirPair16(x + 16, ga, x + 16, gb, taps, a + 16, b + 16);
}

#if defined(QUELLAN_FIR_X86)
namespace
{
// One step j of the up kernel below: the even phase's pair with the partner
// (pl, ph) = x[-(128 - j)] and the odd phase's with x[-(127 - j)], which then
// becomes the partner of step j + 1.
__attribute__((target("avx512f"), always_inline)) inline void FoldedUpStep(const float* x, const float* ga,
                                                                           const float* gb, int j, __m512& pl,
                                                                           __m512& ph, __m512& al, __m512& ah,
                                                                           __m512& bl, __m512& bh)
{
    // At j = 1 the even pair is x[-1] with x[-127] and the odd pair is x[-1] with x[-126]. At j =
    // 2 the even partner is x[-126], which is what ql held one step earlier.
    const __m512 xl = _mm512_loadu_ps(x - j), xh = _mm512_loadu_ps(x - j + 16);
    const __m512 ql = _mm512_loadu_ps(x - 127 + j), qh = _mm512_loadu_ps(x - 127 + j + 16);
    const __m512 g = _mm512_set1_ps(ga[j]), k = _mm512_set1_ps(gb[j]);
    al = _mm512_fmadd_ps(g, _mm512_add_ps(xl, pl), al);
    ah = _mm512_fmadd_ps(g, _mm512_add_ps(xh, ph), ah);
    bl = _mm512_fmadd_ps(k, _mm512_add_ps(xl, ql), bl);
    bh = _mm512_fmadd_ps(k, _mm512_add_ps(xh, qh), bh);
    pl = ql;
    ph = qh;
}

// Even phase: ga[j] (x[-j] + x[-(128 - j)]) for j = 1..63 and ga[64] x[-64];
// odd phase: gb[j] (x[-j] + x[-(127 - j)]) for j = 0..63. The odd partner of
// one step is the even partner of the next, so it is loaded once.
__attribute__((target("avx512f"))) void FirSharedFolded32Avx512(const float* x, const float* ga, const float* gb,
                                                                float* a, float* b)
{
    // x[-127] serves twice: here as the partner of x[0] under gb[0], and in step 1 as the partner
    // of x[-1] under ga[1]. ga[0] has no term, so it must be zero for the result to equal the full
    // sum.
    __m512 pl = _mm512_loadu_ps(x - 127), ph = _mm512_loadu_ps(x - 127 + 16);
    __m512 bl = _mm512_mul_ps(_mm512_set1_ps(gb[0]), _mm512_add_ps(_mm512_loadu_ps(x), pl));
    __m512 bh = _mm512_mul_ps(_mm512_set1_ps(gb[0]), _mm512_add_ps(_mm512_loadu_ps(x + 16), ph));
    __m512 al = _mm512_setzero_ps(), ah = al;
    // A second set of sums, so that the multiply-adds need not wait on one another.
    __m512 al2 = al, ah2 = al, bl2 = al, bh2 = al;
    // The steps must run in rising j without gaps, since each hands its odd partner to the next,
    // even though they alternate between two sets of sums. The loop covers 1 to 62, and step 63
    // follows alone.
    for (int j = 1; j < 63; j += 2)
    {
        FoldedUpStep(x, ga, gb, j, pl, ph, al, ah, bl, bh);
        FoldedUpStep(x, ga, gb, j + 1, pl, ph, al2, ah2, bl2, bh2);
    }
    FoldedUpStep(x, ga, gb, 63, pl, ph, al, ah, bl, bh);
    // The centre tap, whose input x[-64] is the last step's partner.
    al2 = _mm512_fmadd_ps(_mm512_set1_ps(ga[64]), pl, al2);
    ah2 = _mm512_fmadd_ps(_mm512_set1_ps(ga[64]), ph, ah2);
    _mm512_storeu_ps(a, _mm512_add_ps(al, al2));
    _mm512_storeu_ps(a + 16, _mm512_add_ps(ah, ah2));
    _mm512_storeu_ps(b, _mm512_add_ps(bl, bl2));
    _mm512_storeu_ps(b + 16, _mm512_add_ps(bh, bh2));
}

// One step j of the down kernel below.
__attribute__((target("avx512f"), always_inline)) inline void FoldedDownStep(const float* xa, const float* ga,
                                                                             const float* xb, const float* gb, int j,
                                                                             __m512& al, __m512& ah, __m512& bl,
                                                                             __m512& bh)
{
    // The offsets of an even pair add up to 128 and those of an odd pair to 129, so step 1 reads
    // back to xa[-127] and xb[-128]. That much history must lie before the pointers.
    const __m512 g = _mm512_set1_ps(ga[j]), k = _mm512_set1_ps(gb[j]);
    al = _mm512_fmadd_ps(g, _mm512_add_ps(_mm512_loadu_ps(xa - j), _mm512_loadu_ps(xa - 128 + j)), al);
    ah = _mm512_fmadd_ps(g, _mm512_add_ps(_mm512_loadu_ps(xa - j + 16), _mm512_loadu_ps(xa - 128 + j + 16)), ah);
    bl = _mm512_fmadd_ps(k, _mm512_add_ps(_mm512_loadu_ps(xb - j), _mm512_loadu_ps(xb - 129 + j)), bl);
    bh = _mm512_fmadd_ps(k, _mm512_add_ps(_mm512_loadu_ps(xb - j + 16), _mm512_loadu_ps(xb - 129 + j + 16)), bh);
}

// Even: ga[j] (xa[-j] + xa[-(128 - j)]) for j = 1..63 and ga[64] xa[-64]; odd:
// gb[j] (xb[-j] + xb[-(129 - j)]) for j = 1..64; out = even + odd.
__attribute__((target("avx512f"))) void FirPairFolded32Avx512(const float* xa, const float* ga, const float* xb,
                                                              const float* gb, float* out)
{
    // ga[64] stands alone because its mirror, 128 - 64, is itself, while gb[64] takes the pair 64
    // and 65. These products start the sums; tap 0 of either kernel is not used and has to be
    // zero.
    __m512 al = _mm512_mul_ps(_mm512_set1_ps(ga[64]), _mm512_loadu_ps(xa - 64));
    __m512 ah = _mm512_mul_ps(_mm512_set1_ps(ga[64]), _mm512_loadu_ps(xa - 64 + 16));
    __m512 bl = _mm512_mul_ps(_mm512_set1_ps(gb[64]), _mm512_add_ps(_mm512_loadu_ps(xb - 64), _mm512_loadu_ps(xb - 65)));
    __m512 bh = _mm512_mul_ps(_mm512_set1_ps(gb[64]),
                              _mm512_add_ps(_mm512_loadu_ps(xb - 64 + 16), _mm512_loadu_ps(xb - 65 + 16)));
    // Odd steps add to the first set of sums and even steps to this one, which leaves each
    // multiply-add more time before its result is needed again.
    __m512 al2 = _mm512_setzero_ps(), ah2 = al2, bl2 = al2, bh2 = al2;
    for (int j = 1; j < 63; j += 2)
    {
        FoldedDownStep(xa, ga, xb, gb, j, al, ah, bl, bh);
        FoldedDownStep(xa, ga, xb, gb, j + 1, al2, ah2, bl2, bh2);
    }
    FoldedDownStep(xa, ga, xb, gb, 63, al, ah, bl, bh);
    // Both phases are joined here, so the caller gets one array where FirPair32 would fill two.
    _mm512_storeu_ps(out, _mm512_add_ps(_mm512_add_ps(al, al2), _mm512_add_ps(bl, bl2)));
    _mm512_storeu_ps(out + 16, _mm512_add_ps(_mm512_add_ps(ah, ah2), _mm512_add_ps(bh, bh2)));
}
} // namespace
#endif

// Ask this before calling either folded function: they go straight to the AVX-512 kernel with no
// test of their own.
bool FoldedSymmetricAvailable()
{
#if defined(QUELLAN_FIR_X86)
    return Cpu::Has(Cpu::Level::Avx512);
#else
    return false;
#endif
}

bool FoldsSymmetrically(const float* g, int first, int span)
{
    for (int j = 0; j < first; ++j)
        if (g[j] != 0.0f)
            return false;
    // Compares bits, so 0.0 and -0.0 count as different. With first = 1 and span = 128, g[1] is
    // held against g[127] and so on to g[64] against itself; the second half repeats the same
    // pairs.
    for (int j = first; j <= span - first; ++j)
        if (std::memcmp(&g[j], &g[span - j], sizeof(float)) != 0)
            return false;
    return true;
}

// On targets other than x86 the outputs are left unwritten.
void FirSharedFolded32(const float* x, const float* ga, const float* gb, float* a, float* b)
{
#if defined(QUELLAN_FIR_X86)
    FirSharedFolded32Avx512(x, ga, gb, a, b);
#else
    (void)x, (void)ga, (void)gb, (void)a, (void)b;
#endif
}

void FirPairFolded32(const float* xa, const float* ga, const float* xb, const float* gb, float* out)
{
#if defined(QUELLAN_FIR_X86)
    FirPairFolded32Avx512(xa, ga, xb, gb, out);
#else
    (void)xa, (void)ga, (void)xb, (void)gb, (void)out;
#endif
}

void FirPair16(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b)
{
#if defined(QUELLAN_FIR_X86)
    // The kernel is looked up on each call, so no set-up step has to come before the first one.
    ChooseFirPair16()(xa, ga, xb, gb, taps, a, b);
#else
    FirPair16Scalar(xa, ga, xb, gb, taps, a, b);
#endif
}

void FirHistory::Allocate(int length, int maxBlock)
{
    historyLength = length > 0 ? length : 0;
    capacity = std::max(maxBlock, scMinCapacity);
    // A history of 8 with blocks of 512 takes 8 + 2048 + 32 = 2088 floats. The margin lies beyond
    // the capacity, so appended samples never reach into it.
    data.ResizeCleared(historyLength + capacity + scReadMargin);
    // Starting here rather than at 0 puts a full history of zeros before the first sample.
    position = historyLength;
}

// Returns room for count samples with historyLength earlier ones directly before it. count must
// not exceed capacity, or the block would not fit even after the move.
float* FirHistory::Reserve(int count)
{
    float* d = data.Data();
    if (position + count > historyLength + capacity)
    {
        // With a history of 8 and blocks of 512, four blocks bring position to 2056, the limit,
        // and the fifth starts again at 8. Source and target can overlap when little has been
        // appended, hence memmove. Pointers from earlier appends no longer show the same samples
        // afterwards.
        std::memmove(d, d + position - historyLength, sizeof(float) * std::size_t(historyLength));
        position = historyLength;
    }
    float* start = d + position;
    position += count;
    return start;
}

const float* FirHistory::Append(const float* in, int count, int stride)
{
    float* start = Reserve(count);
    if (stride == 1)
        std::memmove(start, in, sizeof(float) * std::size_t(count));
    else
        for (int i = 0; i < count; ++i)
            start[i] = in[i * stride];
    return start;
}

const float* FirHistory::AppendZeros(int count)
{
    float* start = Reserve(count);
    // The zeros have to be written, because samples from before the last move can still lie in
    // this region.
    std::memset(start, 0, sizeof(float) * std::size_t(count));
    return start;
}

// Overwrites the samples just before position and leaves position alone, so the two histories need
// not stand at the same place in their buffers.
void FirHistory::SetPast(const float* samples)
{
    std::memcpy(data.Data() + position - historyLength, samples, sizeof(float) * std::size_t(historyLength));
}

void FirHistory::ClearPast()
{
    // Clearing this stretch is enough, since the kernels read no further back than the history
    // length.
    std::memset(data.Data() + position - historyLength, 0, sizeof(float) * std::size_t(historyLength));
}

void FirHistory::Clear()
{
    if (!data.Empty())
        data.Clear();
    position = historyLength;
}

void FirHistory::Free()
{
    data.Free();
    historyLength = 0;
    capacity = 0;
    position = 0;
}

// The histories need both the tap count and the block size, so whichever of SetMaxBlock and SetIR
// comes second allocates them.
void DirectFir::SetMaxBlock(int maxBlock)
{
    maxBlockSize = maxBlock > 0 ? maxBlock : 0;
    if (paddedTaps > 0 && maxBlockSize > 0)
    {
        history.Allocate(paddedTaps, maxBlockSize);
        previousHistory.Allocate(paddedTaps, maxBlockSize);
    }
    // A running fade needs the old input, which the new allocation has cleared.
    fadeLeft = 0;
}

void DirectFir::SetIR(const float* taps, int count)
{
    if (count <= 0)
    {
        Free();
        return;
    }
    // Rounds up to a multiple of four: 5 taps become 8, and 8 stay 8. The comparison below uses
    // the padded length, so going from 5 to 8 taps also keeps the state.
    const int padded = (count + 3) & ~3;
    const bool keepState = padded == paddedTaps && !history.Empty();
    if (keepState)
    {
        // Only the past input carries over: it finishes with the old taps
        // through its own history while the running one restarts from zeros.
        // (A second change within one kernel length cuts the first one's
        // fade short.)
        std::memcpy(previousKernel.Data(), kernel.Data(), sizeof(float) * std::size_t(padded));
        // The order matters: the past input must be copied out before ClearPast wipes it, just as
        // the old taps are saved before the new ones overwrite them.
        previousHistory.SetPast(history.Past());
        history.ClearPast();
        // The newest old sample meets tap i + 1 at output i, so it last counts at i = padded - 2.
        // With 8 taps, outputs 0 to 6 still need the old kernel, which makes 7.
        fadeLeft = padded - 1;
    }
    else
    {
        kernel.Resize(padded);
        previousKernel.Resize(padded);
        paddedTaps = padded;
        fadeLeft = 0;
        if (maxBlockSize > 0)
        {
            history.Allocate(paddedTaps, maxBlockSize);
            previousHistory.Allocate(paddedTaps, maxBlockSize);
        }
    }
    // The places after count must be zero because the kernels run over the padded length. Going
    // from 8 taps to 6 would otherwise leave two old taps sounding.
    kernel.Clear();
    std::memcpy(kernel.Data(), taps, sizeof(float) * std::size_t(count));
    tapCount = count;
}

void DirectFir::Process(const float* in, float* out, int count)
{
    if (count <= 0)
        return;
    // Without a response or a history the output is silence, not the input.
    if (tapCount == 0 || history.Empty())
    {
        std::memset(out, 0, sizeof(float) * std::size_t(count));
        return;
    }
    // Longer blocks than the history holds are taken in pieces.
    while (count > maxBlockSize)
    {
        // With a maximum of 512, a block of 1300 runs as 512, 512 and a last 276 handled below.
        Process(in, out, maxBlockSize);
        in += maxBlockSize;
        out += maxBlockSize;
        count -= maxBlockSize;
    }
    const float* g = kernel.Data();
    const int taps = paddedTaps;
    // The input is taken in before any output is written, so in may be out.
    const float* x = history.Append(in, count);
    float a[16], b[16];
    if (fadeLeft > 0)
    {
        // Zeros follow the old input, so it moves on through the old taps while nothing new joins
        // it.
        const float* p = previousHistory.AppendZeros(count);
        const float* gp = previousKernel.Data();
        for (int i = 0; i < count; i += 16)
        {
            FirPair16(x + i, g, p + i, gp, taps, a, b);
            // A pass yields sixteen outputs even near the end of the block; the surplus reads past
            // the input and is dropped.
            const int n = std::min(16, count - i);
            for (int l = 0; l < n; ++l)
                out[i + l] = a[l] + b[l];
        }
        // A block longer than the fade does no harm: once the old input has passed, the previous
        // history holds only zeros within reach and adds nothing.
        fadeLeft = std::max(0, fadeLeft - count);
        return;
    }
    int i = 0;
    // Both halves of the pair use the same taps sixteen samples apart, which makes thirty-two
    // consecutive outputs.
    for (; i + 32 <= count; i += 32)
        FirPair16(x + i, g, x + i + 16, g, taps, out + i, out + i + 16);
    if (i < count)
    {
        // The tail goes through local arrays because out has room for count values only. With
        // count = 40, the last 8 come from a and b is ignored. The extra input reads stay within
        // the history's spare margin.
        FirPair16(x + i, g, x + i + 16, g, taps, a, b);
        const int n = count - i;
        for (int l = 0; l < n; ++l)
            out[i + l] = l < 16 ? a[l] : b[l - 16];
    }
}

// Drops past input and a running fade but keeps the taps, so processing can go on without a new
// SetIR.
void DirectFir::Reset()
{
    history.Clear();
    previousHistory.Clear();
    fadeLeft = 0;
}

// maxBlockSize is kept, so a later SetIR can allocate the histories again by itself.
void DirectFir::Free()
{
    kernel.Free();
    previousKernel.Free();
    history.Free();
    previousHistory.Free();
    tapCount = 0;
    paddedTaps = 0;
    fadeLeft = 0;
}
} // namespace Orv::Dax::TK::Conv::Impl

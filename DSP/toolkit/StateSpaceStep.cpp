/*
 * Advances a discretised state-space model by one sample through a single matrix-vector product.
 * The vector v holds the previous state followed by the previous input; the product z holds the
 * new state and, in its last row, the state's share of the output. Finish adds the direct term,
 * stores the current input for the next step and swaps the two vectors. The product runs in
 * AVX-512, AVX or plain C++ form, chosen from what the processor supports.
 */
#include "StateSpaceStep.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the intrinsics and the run-time choice; other architectures compile the generic loop
// alone.
#define QUELLAN_SS_X86 1
#endif

namespace Orv::Dax::TK::StateSpace::Impl
{
namespace
{
// z = G v over columns 0 .. states (the last is the previous input). The
// columns go round four partial sums, which shortens the chain of dependent
// adds from one sample to the next.
inline void ProductGeneric(const double* g, const double* v, double* z, int columns, int rows)
{
    // Rows are handled in full groups of 8, so rows must be a multiple of 8 or reads and writes
    // would run past the arrays. z must not overlap v, which is read again for the next group.
    for (int c = 0; c < rows; c += 8)
    {
        double p[4][8] = {};
        for (int k = 0; k < columns; ++k)
            for (int r = 0; r < 8; ++r)
                p[k & 3][r] += g[k * rows + c + r] * v[k];
        for (int r = 0; r < 8; ++r)
            z[c + r] = (p[0][r] + p[1][r]) + (p[2][r] + p[3][r]);
    }
}

#if defined(QUELLAN_SS_X86)
// The target attribute lets this function use AVX even when the rest is built for a lesser
// processor, so it may be called only after the check in ChooseProduct.
__attribute__((target("avx"))) void ProductAvx(const double* g, const double* v, double* z, int columns, int rows)
{
    for (int c = 0; c < rows; c += 8)
    {
        const double* gc = g + c;
        // The lo sums hold rows 0 to 3 of the group and the hi sums rows 4 to 7; the digit is the
        // partial sum, as in the generic loop.
        __m256d lo0 = _mm256_setzero_pd(), lo1 = lo0, lo2 = lo0, lo3 = lo0;
        __m256d hi0 = lo0, hi1 = lo0, hi2 = lo0, hi3 = lo0;
// (A macro: a lambda would not take the function's instruction set.)
#define QUELLAN_SS_ADD(lo, hi, k)                                                                   \
    do                                                                                              \
    {                                                                                               \
        const __m256d vk = _mm256_broadcast_sd(v + (k));                                            \
        lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(gc + (k) * rows), vk));                \
        hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(gc + (k) * rows + 4), vk));            \
    } while (false)
        int k = 0;
        for (; k + 4 <= columns; k += 4)
        {
            QUELLAN_SS_ADD(lo0, hi0, k);
            QUELLAN_SS_ADD(lo1, hi1, k + 1);
            QUELLAN_SS_ADD(lo2, hi2, k + 2);
            QUELLAN_SS_ADD(lo3, hi3, k + 3);
        }
        // One to three columns may be left. Here k is a multiple of 4, so they go to sums 0, 1 and
        // 2, the same ones the generic loop picks with k & 3.
        if (k < columns)
            QUELLAN_SS_ADD(lo0, hi0, k);
        if (k + 1 < columns)
            QUELLAN_SS_ADD(lo1, hi1, k + 1);
        if (k + 2 < columns)
            QUELLAN_SS_ADD(lo2, hi2, k + 2);
#undef QUELLAN_SS_ADD
        // Unaligned loads and stores are used throughout, so callers owe no alignment. The sums
        // are paired in the same order as in the generic loop.
        _mm256_storeu_pd(z + c, _mm256_add_pd(_mm256_add_pd(lo0, lo1), _mm256_add_pd(lo2, lo3)));
        _mm256_storeu_pd(z + c + 4, _mm256_add_pd(_mm256_add_pd(hi0, hi1), _mm256_add_pd(hi2, hi3)));
    }
}

__attribute__((target("avx512f"))) void ProductAvx512(const double* g, const double* v, double* z, int columns,
                                                      int rows)
{
    int c = 0;
    // Two vectors of rows at a time share each column's broadcast.
    for (; c + 16 <= rows; c += 16)
    {
        const double* gc = g + c;
        __m512d p0 = _mm512_setzero_pd(), p1 = p0, p2 = p0, p3 = p0;
        __m512d q0 = p0, q1 = p0, q2 = p0, q3 = p0;
#define QUELLAN_SS_ADD(p, q, k)                                                                     \
    do                                                                                              \
    {                                                                                               \
        const __m512d vk = _mm512_set1_pd(v[k]);                                                    \
        p = _mm512_add_pd(p, _mm512_mul_pd(_mm512_loadu_pd(gc + (k) * rows), vk));                  \
        q = _mm512_add_pd(q, _mm512_mul_pd(_mm512_loadu_pd(gc + (k) * rows + 8), vk));              \
    } while (false)
        int k = 0;
        for (; k + 4 <= columns; k += 4)
        {
            QUELLAN_SS_ADD(p0, q0, k);
            QUELLAN_SS_ADD(p1, q1, k + 1);
            QUELLAN_SS_ADD(p2, q2, k + 2);
            QUELLAN_SS_ADD(p3, q3, k + 3);
        }
        if (k < columns)
            QUELLAN_SS_ADD(p0, q0, k);
        if (k + 1 < columns)
            QUELLAN_SS_ADD(p1, q1, k + 1);
        if (k + 2 < columns)
            QUELLAN_SS_ADD(p2, q2, k + 2);
#undef QUELLAN_SS_ADD
        _mm512_storeu_pd(z + c, _mm512_add_pd(_mm512_add_pd(p0, p1), _mm512_add_pd(p2, p3)));
        _mm512_storeu_pd(z + c + 8, _mm512_add_pd(_mm512_add_pd(q0, q1), _mm512_add_pd(q2, q3)));
    }
    // A last group of 8 rows remains when rows is not a multiple of 16: with 24 rows the loop
    // above covers 0 to 15 and this one 16 to 23.
    for (; c < rows; c += 8)
    {
        const double* gc = g + c;
        __m512d p0 = _mm512_setzero_pd(), p1 = p0, p2 = p0, p3 = p0;
#define QUELLAN_SS_ADD(p, k) p = _mm512_add_pd(p, _mm512_mul_pd(_mm512_loadu_pd(gc + (k) * rows), _mm512_set1_pd(v[k])))
        int k = 0;
        for (; k + 4 <= columns; k += 4)
        {
            QUELLAN_SS_ADD(p0, k);
            QUELLAN_SS_ADD(p1, k + 1);
            QUELLAN_SS_ADD(p2, k + 2);
            QUELLAN_SS_ADD(p3, k + 3);
        }
        if (k < columns)
            QUELLAN_SS_ADD(p0, k);
        if (k + 1 < columns)
            QUELLAN_SS_ADD(p1, k + 1);
        if (k + 2 < columns)
            QUELLAN_SS_ADD(p2, k + 2);
#undef QUELLAN_SS_ADD
        _mm512_storeu_pd(z + c, _mm512_add_pd(_mm512_add_pd(p0, p1), _mm512_add_pd(p2, p3)));
    }
}

using ProductFn = void (*)(const double*, const double*, double*, int, int);

ProductFn ChooseProduct()
{
    // This runs during static initialisation, possibly before the compiler's runtime has filled in
    // its processor data, so the data is set up explicitly before the queries.
    __builtin_cpu_init();
    // The widest form is tested first, since a processor with AVX-512 also reports AVX.
    if (__builtin_cpu_supports("avx512f"))
        return ProductAvx512;
    return __builtin_cpu_supports("avx") ? ProductAvx : ProductGeneric;
}

// Chosen once, before main: reading it later needs no synchronisation. Until
// then (a caller among other static initialisers) it is null and the generic
// loop runs.
const ProductFn gProduct = ChooseProduct();
#endif

inline void Product(const double* g, const double* v, double* z, int columns, int rows)
{
#if defined(QUELLAN_SS_X86)
    (gProduct != nullptr ? gProduct : ProductGeneric)(g, v, z, columns, rows);
#else
    ProductGeneric(g, v, z, columns, rows);
#endif
}

inline double Finish(double*& v, double*& z, int states, int rows, double d, double u)
{
    double* const next = z;
    // The output is read before the input is stored in the same vector. With 2 states and 8 rows,
    // next[0] and next[1] are the new state, next[7] the output share, and next[2] receives u.
    const double y = next[rows - 1] + d * u;
    next[states] = u;
    // v and z are references to the caller's pointers, so the swap lasts beyond the call and the
    // next step starts from the new state without copying.
    z = v;
    v = next;
    return y;
}
} // namespace

double Step(const double* g, double*& v, double*& z, int states, int rows, double d, double u)
{
    // The extra column is for the previous input. The current u reaches this output only through d
    // and enters the state one step later.
    Product(g, v, z, states + 1, rows);
    return Finish(v, z, states, rows, d, u);
}

void StepBlock(const double* g, double*& v, double*& z, int states, int rows, double d, float* x, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Product(g, v, z, states + 1, rows);
        // x[i] is read as input before it is overwritten. Only the samples are narrowed to float;
        // the state stays in double and carries over between calls, so splitting a block does not
        // change the result.
        x[i] = float(Finish(v, z, states, rows, d, double(x[i])));
    }
}
} // namespace Orv::Dax::TK::StateSpace::Impl

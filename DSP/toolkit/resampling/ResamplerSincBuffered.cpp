#include "ResamplerSincBuffered.h"

#include "toolkit/core/CpuFeatures.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUELLAN_SINC_X86 1
#endif

namespace Orv::Dax::TK
{
namespace
{
constexpr int kLanes = 16; // partial sums per output dot product

// One output: sixteen partial sums over the row, folded in halves. Every
// vector width below keeps that order, so all round alike.
inline float DotGeneric(const float* x, const float* h, int length)
{
    float acc[kLanes] = {};
    for (int m = 0; m < length; m += kLanes)
        for (int lane = 0; lane < kLanes; ++lane)
            acc[lane] += x[m + lane] * h[m + lane];
    for (int width = kLanes / 2; width > 0; width /= 2)
        for (int lane = 0; lane < width; ++lane)
            acc[lane] += acc[lane + width];
    return acc[0];
}

#if defined(QUELLAN_SINC_X86)
// GCC 12 warns falsely inside its own 512-to-256-bit extract intrinsics.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) float DotAvx512(const float* x, const float* h, int length)
{
    __m512 acc = _mm512_setzero_ps();
    for (int m = 0; m < length; m += kLanes)
        acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_loadu_ps(x + m), _mm512_loadu_ps(h + m)));
    const __m256 eight = _mm256_add_ps(_mm512_castps512_ps256(acc),
                                       _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(acc), 1)));
    const __m128 four = _mm_add_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
    const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, _MM_SHUFFLE(1, 1, 1, 1))));
}
#pragma GCC diagnostic pop

__attribute__((target("avx"))) float DotAvx(const float* x, const float* h, int length)
{
    __m256 lo = _mm256_setzero_ps(), hi = lo;
    for (int m = 0; m < length; m += kLanes)
    {
        lo = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_loadu_ps(x + m), _mm256_loadu_ps(h + m)));
        hi = _mm256_add_ps(hi, _mm256_mul_ps(_mm256_loadu_ps(x + m + 8), _mm256_loadu_ps(h + m + 8)));
    }
    const __m256 eight = _mm256_add_ps(lo, hi);
    const __m128 four = _mm_add_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
    const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, _MM_SHUFFLE(1, 1, 1, 1))));
}

#endif

using DotFn = float (*)(const float*, const float*, int);

DotFn ChooseDot()
{
#if defined(QUELLAN_SINC_X86)
    if (Cpu::Has(Cpu::Level::Avx512))
        return DotAvx512;
    if (Cpu::Has(Cpu::Level::Avx))
        return DotAvx;
#endif
    return DotGeneric;
}
} // namespace

ResamplerSincBuffered::~ResamplerSincBuffered()
{
    Release();
}

void ResamplerSincBuffered::Release()
{
    delete[] table;
    delete[] polyphase;
    delete[] ring;
    delete[] rowOfPhase;
    table = polyphase = ring = nullptr;
    rowOfPhase = nullptr;
}

void ResamplerSincBuffered::Initialize(float inRate, float outRate, int maxBlock, int tapCount)
{
    Release();
    inputRate = inRate;
    outputRate = outRate;
    maximumBlock = maxBlock;
    taps = tapCount;
    grid = MakeSincGrid(inRate, outRate, tapCount);

    // Only T x L entries are ever read, whatever the rates.
    table = new float[std::size_t(std::max(1, grid.N))];
    BuildSincKernel(grid, table);

    const int L = grid.L;
    const int N = grid.N;
    rowLength = (2 * tapCount + kLanes - 1) / kLanes * kLanes;
    // Successive outputs visit the phases c, c + M, c + 2M, ... (mod L), a
    // single cycle since M and L are coprime. Rows are stored in that order,
    // so the stream of outputs reads the table front to back.
    polyphase = new float[std::size_t(L) * std::size_t(rowLength)];
    rowOfPhase = new int[std::size_t(L)];
    for (int row = 0, c = 0; row < L; ++row, c = int((std::int64_t(c) + grid.M) % L))
    {
        rowOfPhase[c] = row;
        float* coefficients = polyphase + std::size_t(row) * std::size_t(rowLength);
        for (int m = 0; m < rowLength; ++m)
        {
            const int k = L - c - N + m * L;
            const int index = k < 0 ? -k : k;
            coefficients[m] = index < N ? table[index] : 0.0f;
        }
    }

    const int l = int(float(maxBlock) / outRate * inRate);
    ringSize = 2 * (4 * (l / 4) + tapCount + 4);
    ring = new float[std::size_t(ringSize + rowLength)];
    std::fill(ring, ring + ringSize + rowLength, 0.0f);
    delay = tapCount + 1;
    initialized = true;
}

void ResamplerSincBuffered::Deinitialize()
{
    Release();
    initialized = false;
    blockPending = false;
}

int ResamplerSincBuffered::PrepareBlock(int numOutputs)
{
    // The need and the carry are kept exactly, in grid steps (1/L of an
    // input sample): rounded to float they drift by up to a sample every few
    // thousand blocks, and the reads would overtake the writes in a long
    // stream. The counts are those of n x in / out - carry in exact
    // arithmetic, truncated toward zero and rounded down to a multiple of 4,
    // plus 4.
    outputCount = numOutputs;
    const std::int64_t L = grid.L;
    const std::int64_t needGrid = std::int64_t(numOutputs) * grid.M - carryGrid;
    const std::int64_t count = 4 * ((needGrid / L) / 4) + 4;
    carryGrid = count * L - needGrid;
    inputCount = int(count);
    exactInputNeed = float(double(needGrid) / double(L));
    carry = float(double(carryGrid) / double(L));
    blockPending = true;
    return inputCount;
}

void ResamplerSincBuffered::Process(const float* input, float* output)
{
    if (!blockPending)
        return;
    blockPending = false;

    const int S = ringSize;
    int w = writeIndex;
    for (int n = 0; n < inputCount; ++n)
    {
        ring[w] = input[n];
        if (w < rowLength)
            ring[S + w] = input[n];
        if (++w == S)
            w = 0;
    }
    writeIndex = w;

    // The phase p = base x L + c is stepped as its two parts, so the loop
    // needs no division: base counts whole input samples (mod S), c the grid
    // steps within one.
    const int L = grid.L;
    const int wholeStep = grid.M / L;
    const int fractionStep = grid.M % L;
    int c = phase % L;
    int base = phase / L;
    // Output at phase p is centred on ring position p / L - D; its first tap
    // sits T - 1 samples before that (T samples when p is on the grid).
    int j = (base + 1 - taps - delay) % S;
    if (j < 0)
        j += S;
    int row = rowOfPhase[c];
    const DotFn dot = ChooseDot();
    for (int i = 0; i < outputCount; ++i)
    {
        const float* x = ring + j;
        const float* h = polyphase + std::size_t(row) * std::size_t(rowLength);
        if (++row == L)
            row = 0;
        output[i] = dot(x, h, rowLength);

        int advance = wholeStep;
        c += fractionStep;
        if (c >= L)
        {
            c -= L;
            ++advance;
        }
        base += advance;
        if (base >= S)
            base -= S;
        j += advance;
        if (j >= S)
            j -= S;
    }
    phase = base * L + c;
}

void ResamplerSincBuffered::Reset()
{
    blockPending = false;
    writeIndex = 0;
    phase = 0;
    exactInputNeed = 0.0f;
    carry = 0.0f;
    carryGrid = 0;
    outputCount = 0;
    inputCount = 0;
    if (ring != nullptr)
        std::fill(ring, ring + ringSize + rowLength, 0.0f);
}
} // namespace Orv::Dax::TK

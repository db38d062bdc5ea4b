#pragma once

#include "toolkit/core/AlignedBuffer.h"

namespace Orv::Dax::TK::Conv::Impl
{
// Two FIRs, sixteen consecutive outputs each: a[i] = sum_j ga[j] xa[i - j] and
// b[i] = sum_j gb[j] xb[i - j] for i = 0..15. taps is a multiple of four; xa
// and xb have taps - 1 samples of history before them and sixteen readable
// floats from them. Each output sums its taps in four interleaved partial
// sums, so that the adds need not wait on one another. The SSE and AVX
// kernels round exactly alike (the same products and sums in the same order);
// on AVX-512 the compiler fuses each product with its sum, which moves the
// result by rounding only.
void FirPair16(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b);

// The same over thirty-two consecutive outputs each (xa and xb readable for
// thirty-two floats), and the form with one input for both kernels. Every
// output rounds exactly as FirPair16 computes it; the wider pass only shares
// the loads of taps and inputs between more outputs.
void FirPair32(const float* xa, const float* ga, const float* xb, const float* gb, int taps, float* a, float* b);
void FirShared32(const float* x, const float* ga, const float* gb, int taps, float* a, float* b);

// The two rate changers' FIRs for the phases of a symmetric kernel of 256
// taps, fast kernels (Cpu::FastKernels): each pair of equal taps takes the
// sum of its two inputs in one product, which halves the products. The sums
// run in another order, so the outputs differ from FirShared32's and
// FirPair32's at rounding level. Only where FoldedSymmetricAvailable().
bool FoldedSymmetricAvailable();
// Whether g[j] = g[span - j] bit for bit for j = first .. span - first, with
// g[0 .. first) zero.
bool FoldsSymmetrically(const float* g, int first, int span);
// Up: FirShared32 over 32 outputs with ga symmetric (1, 128) and gb (0, 127);
// the input loads are shared between the phases.
void FirSharedFolded32(const float* x, const float* ga, const float* gb, float* a, float* b);
// Down: the sum of FirPair32's two outputs, ga symmetric (1, 128) and gb
// (1, 129).
void FirPairFolded32(const float* xa, const float* ga, const float* xb, const float* gb, float* out);

// Linear input history for the gathering FIR: new samples are appended after
// the last historyLength ones; the whole is moved back to the start only when
// the buffer is full, so the cost of moving is spread over many blocks.
class FirHistory
{
public:
    // Allocates and clears.
    void Allocate(int historyLength, int maxBlock);
    // Appends in[0], in[stride], ... (count <= the maximum block) and returns
    // where the first of them now is. The FirPair16 reads of the returned
    // block stay inside the buffer.
    const float* Append(const float* in, int count, int stride = 1);
    const float* AppendZeros(int count);
    // The last historyLength samples, oldest first.
    const float* Past() const { return data.Data() + position - historyLength; }
    void SetPast(const float* samples);
    void ClearPast();
    void Clear();
    void Free();
    bool Empty() const { return data.Empty(); }

private:
    float* Reserve(int count);

    AlignedBuffer<float> data;
    int historyLength = 0;
    int capacity = 0; // samples appended before the history moves back
    int position = 0; // where the next sample goes
};

// Direct FIR with no delay in the gathering form: each output is a dot
// product over the input history, thirty-two outputs a pass with the sums held
// in registers. For short kernels it is several times cheaper than a
// partitioned convolution.
class DirectFir
{
public:
    // Largest count Process is given. Clears the history.
    void SetMaxBlock(int maxBlock);
    // A response of the held length keeps the history and cross-fades as a
    // convolution does: input given before the change finishes with the old
    // taps, input after it uses the new ones. Any other length starts from
    // silence. Allocates.
    void SetIR(const float* taps, int count);
    // count <= the maximum block; in and out may be the same array.
    void Process(const float* in, float* out, int count);
    void Reset();
    void Free();

    int GetTapCount() const { return tapCount; }

private:
    AlignedBuffer<float> kernel;
    AlignedBuffer<float> previousKernel;
    FirHistory history;
    FirHistory previousHistory; // input from before the change, then zeros
    int tapCount = 0;
    int paddedTaps = 0;
    int maxBlockSize = 0;
    int fadeLeft = 0; // outputs that still take products from previousHistory
};
} // namespace Orv::Dax::TK::Conv::Impl

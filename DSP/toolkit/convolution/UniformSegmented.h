#pragma once

// Uniform partitioned FFT convolution: the prepared response, the fixed-block
// core, the any-size adapter that wraps a core, and the zero-latency engine
// that runs the first block of taps through a direct FIR.

#include "toolkit/core/AlignedBuffer.h"
#include "ConvKernels.h"
#include "ConvTimeDomain.h"
#include "toolkit/core/FFT.h"

#include <cstring>
#include <memory>

namespace Orv::Dax::TK::Conv::Impl
{
// FFT size for a block size and response length. Small responses keep a short
// transform so that the per-block cost stays low.
int UniformFFTSize(int blockSize, int length);

// A block size works when it is a power of two of at least four (aligned
// vector adds) that fits at least twice into the FFT size, so that a
// partition of N - B taps spans a whole number of blocks.
bool IsUniformBlockSizeValid(int blockSize, int fftSize);

// Overlap-add output ring of an engine.
struct CircularMixBuffer
{
    void Create(int floats)
    {
        data.ResizeCleared(floats);
        size = floats;
        writePosition = 0;
        readPosition = 0;
    }
    void Clear()
    {
        data.Clear();
        writePosition = 0;
        readPosition = 0;
    }
    int size = 0;
    int writePosition = 0;
    int readPosition = 0;
    AlignedBuffer<float> data;
};

// The response cut into partitions of N - B taps, each kept as the spectrum
// of N points in the layout of FFT::SplitReal, with the inverse transform's
// 1/N folded in. Immutable after construction.
class UniformSegmentedIR
{
public:
    // fftSize 0 takes N from the table; another N must be a power of two
    // that the block size suits.
    UniformSegmentedIR(const float* taps, int length, int blockSize, int fftSize = 0);
    UniformSegmentedIR(const UniformSegmentedIR&) = delete;
    UniformSegmentedIR& operator=(const UniformSegmentedIR&) = delete;

    // False when the block size does not suit the FFT size: nothing is built.
    bool IsValid() const { return valid; }
    int GetBlockSize() const { return blockSize; }
    int GetFFTSize() const { return fftSize; }
    int GetPartitionCount() const { return partitionCount; }
    int GetLength() const { return length; }
    const float* GetSpectrum(int partition) const { return spectra.Data() + partition * fftSize; }
    const float* GetSpectra() const { return spectra.Data(); }

    // Responses of one shape can replace each other in a running core.
    bool SameShape(const UniformSegmentedIR& other) const
    {
        return blockSize == other.blockSize && fftSize == other.fftSize && partitionCount == other.partitionCount;
    }

private:
    int blockSize = 0;
    int fftSize = 0;
    int partitionCount = 0;
    int length = 0;
    bool valid = false;
    AlignedBuffer<float> spectra; // partitionCount spectra of N floats each
};

// Convolves whole blocks of B samples with no delay. The spectra of the last
// input blocks (each zero-padded to N) wait in a ring; per block, every
// partition's product with the block spectrum it is due with is summed in
// registers, and one inverse transform is overlap-added into the output.
// The sums equal those of a ring of accumulators that each block adds into,
// term for term, including across a swap of responses: input from before the
// swap keeps meeting the old partitions (copied at the swap, as the caller may
// free the old response).
class UniformSegmented_FixedSizeCore
{
public:
    UniformSegmented_FixedSizeCore() = default;
    UniformSegmented_FixedSizeCore(const UniformSegmented_FixedSizeCore&) = delete;
    UniformSegmented_FixedSizeCore& operator=(const UniformSegmented_FixedSizeCore&) = delete;

    // Points the core at a response (the caller keeps it alive). Only a
    // change of shape allocates.
    Attach SetResponse(const UniformSegmentedIR& ir);

    void ConfigureForIR(const UniformSegmentedIR& ir);
    void DeleteComponents();

    bool HasResponse() const { return response != nullptr; }
    const UniformSegmentedIR* GetResponse() const { return response; }

    // Exactly one block of B samples; in and out must not overlap.
    void ProcessBlock(const float* in, float* out);
    void Process(const float* in, float* out, int count)
    {
        (void)count; // always the block size
        ProcessBlock(in, out);
    }
    // Clears the input spectra and the mix buffer; the ring position is kept.
    void ClearState();

private:
    float* Slot(int index) { return inputSpectra.Data() + index * fftSize; }

    const UniformSegmentedIR* response = nullptr;
    std::unique_ptr<FFT::SplitReal> fft;
    AlignedBuffer<float> block;         // N floats: the input block, zero-padded
    AlignedBuffer<float> inputSpectra;  // ringSize spectra of N floats
    AlignedBuffer<float> sum;           // N floats
    AlignedBuffer<float> samples;       // N floats: the inverse of sum
    AlignedBuffer<float> oldSpectra;    // the response before the last swap
    std::unique_ptr<const float*[]> termInputs;
    std::unique_ptr<const float*[]> termSpectra;
    CircularMixBuffer mix;
    int blockSize = 0;
    int fftSize = 0;
    int partitions = 0;
    int ringSize = 0;
    int slotStep = 0;
    int currentSlot = 0;
    int blocksSinceSwap = -1; // -1: no input from before a swap is left
};

// Lets callers pass any number of samples to a core that only takes whole
// blocks: input is gathered into blocks of B and the output follows exactly
// B samples later, whatever the call sizes. The core must offer
// ProcessBlock(const float* in, float* out) over B samples.
template <class Core>
class AnySizeAdapter
{
public:
    Core core;

    // Starts with a full input buffer of silence, which is what makes the
    // delay exactly one block. Allocates.
    void SetParameters(int newBlockSize)
    {
        blockSize = newBlockSize > 0 ? newBlockSize : 0;
        input.ResizeCleared(blockSize);
        output.ResizeCleared(blockSize);
        fill = blockSize;
        available = 0;
    }

    int GetBlockSize() const { return blockSize; }

    // Any count >= 0. Each input range is read before the same output range is
    // written, so in and out may be the same array.
    void Process(const float* in, float* out, int count)
    {
        if (blockSize == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(count > 0 ? count : 0));
            return;
        }
        // fill + available == blockSize holds between calls.
        int done = 0;
        while (done < count)
        {
            if (fill == blockSize)
            {
                core.ProcessBlock(input.Data(), output.Data());
                fill = 0;
                available = blockSize;
            }
            int k = blockSize - fill;
            if (k > count - done)
                k = count - done;
            std::memcpy(input.Data() + fill, in + done, sizeof(float) * std::size_t(k));
            std::memcpy(out + done, output.Data() + (blockSize - available), sizeof(float) * std::size_t(k));
            fill += k;
            available -= k;
            done += k;
        }
    }

    // Silence in both buffers; the fill count, and so the delay, is kept.
    void ClearBuffers()
    {
        input.Clear();
        output.Clear();
    }

    // Back to the state SetParameters leaves, without reallocating.
    void Restart()
    {
        ClearBuffers();
        fill = blockSize;
        available = 0;
    }

private:
    AlignedBuffer<float> input;
    AlignedBuffer<float> output;
    int blockSize = 0;
    int fill = 0;
    int available = 0;
};

// Response for the zero-latency engine: the first B taps for the direct FIR,
// the rest as a uniform response whose one-block delay is their offset.
class UniformSegmentedZeroLatencyIR
{
public:
    UniformSegmentedZeroLatencyIR(const float* taps, int length, int blockSize);

    bool IsValid() const { return tail->IsValid(); }
    int GetBlockSize() const { return blockSize; }
    int GetLength() const { return length; }
    const float* GetHead() const { return head.Data(); }
    const UniformSegmentedIR& GetTail() const { return *tail; }

private:
    int blockSize = 0;
    int length = 0;
    AlignedBuffer<float> head; // B taps, zero-padded when the response is shorter
    std::unique_ptr<UniformSegmentedIR> tail;
};

// Direct FIR for the head plus a delayed partitioned tail: no latency at all.
// Shared by the uniform and the multi-segmented zero-latency engines; the core
// must offer SetResponse(TailIR) returning its Attach result, and ClearState().
template <class Core, class ZeroLatencyIR>
class ZeroLatencyEngine
{
public:
    void SetMaxBufferSize(int maxBlock)
    {
        maxBlockSize = maxBlock > 0 ? maxBlock : 0;
        headOutput.ResizeCleared(maxBlockSize);
        tailOutput.ResizeCleared(maxBlockSize);
        fir.SetMaxBlock(maxBlockSize);
    }

    // Returns false, changing nothing, for an unusable response. A response of
    // the running shape is swapped in without a gap; any other reconfigures and
    // starts from silence.
    bool SetIR(const ZeroLatencyIR& ir)
    {
        if (!ir.IsValid())
            return false;
        const int b = ir.GetBlockSize();
        const bool newHead = headLength != b;
        if (newHead)
        {
            headLength = b;
            adapter.SetParameters(b);
        }
        fir.SetIR(ir.GetHead(), headLength);
        const auto attach = adapter.core.SetResponse(ir.GetTail());
        if (newHead || attach == Attach::Reconfigured)
        {
            fir.Reset();
            adapter.ClearBuffers();
            adapter.core.ClearState();
        }
        return true;
    }

    void Reset()
    {
        fir.Reset();
        adapter.ClearBuffers();
        adapter.core.ClearState();
    }

    // n may exceed the maximum block: it is then taken in pieces.
    void Process(const float* in, float* out, int n)
    {
        if (headLength == 0 || maxBlockSize == 0)
        {
            std::memset(out, 0, sizeof(float) * std::size_t(n > 0 ? n : 0));
            return;
        }
        while (n > 0)
        {
            const int m = n < maxBlockSize ? n : maxBlockSize;
            fir.Process(in, headOutput.Data(), m);
            adapter.Process(in, tailOutput.Data(), m);
            const float* h = headOutput.Data();
            const float* t = tailOutput.Data();
            for (int i = 0; i < m; ++i)
                out[i] = h[i] + t[i];
            in += m;
            out += m;
            n -= m;
        }
    }

    // Frees the direct FIR; the next SetIR starts afresh.
    void ReleaseDirect()
    {
        fir.Free();
        headLength = 0;
        adapter.Restart();
    }
    void ReleaseOutputs()
    {
        headOutput.Free();
        tailOutput.Free();
        maxBlockSize = 0;
    }

    int GetHeadLength() const { return headLength; }
    Core& GetCore() { return adapter.core; }
    AnySizeAdapter<Core>& GetAdapter() { return adapter; }

private:
    int maxBlockSize = 0;
    int headLength = 0;
    TimeDomain fir;
    AnySizeAdapter<Core> adapter;
    AlignedBuffer<float> headOutput;
    AlignedBuffer<float> tailOutput;
};

using UniformSegmentedZeroLatency = ZeroLatencyEngine<UniformSegmented_FixedSizeCore, UniformSegmentedZeroLatencyIR>;
} // namespace Orv::Dax::TK::Conv::Impl

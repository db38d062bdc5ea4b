#pragma once

// Non-uniform partitioning of long responses: a head and chunks of growing
// segment size further out, each chunk starting exactly when the engine can
// first deliver its segments. The table of chunks is fixed; the engine runs
// the small single-segment chunks as part of the head (see
// GetEngineChunkCount).

#include "toolkit/core/AlignedBuffer.h"
#include "UniformSegmented.h"

#include <memory>
#include <vector>

namespace Orv::Dax::TK::Conv::Impl
{
class MultiSegmentedIR
{
public:
    // One segment size: F/2 taps per segment, each kept as the spectrum of F
    // points in the layout of FFT::SplitReal, the inverse's 1/F folded in.
    class Segmented_IR_Chunk
    {
    public:
        Segmented_IR_Chunk(int fftSize, const float* taps, int length);

        int GetFFTSize() const { return fftSize; }
        int GetSegmentCount() const { return segmentCount; }
        const float* GetSegment(int j) const { return storage.Data() + j * stride; }

    private:
        int fftSize = 0;
        int segmentCount = 0;
        int stride = 0;
        AlignedBuffer<float> storage;
    };

    MultiSegmentedIR(const float* taps, int length, int blockSize);
    MultiSegmentedIR(const MultiSegmentedIR&) = delete;
    MultiSegmentedIR& operator=(const MultiSegmentedIR&) = delete;

    // Tables exist for blocks of 64 and 32 only; other blocks build nothing.
    bool IsValid() const { return headFFTSize != 0; }
    int GetBlockSize() const { return blockSize; }
    int GetLength() const { return length; }
    // Largest FFT size first.
    const std::vector<std::unique_ptr<Segmented_IR_Chunk>>& GetChunks() const { return chunks; }
    // The size one transform of a block and the whole head would take.
    int GetHeadFFTSize() const { return headFFTSize; }
    // What the engine runs: the largest chunks (the first this many), and
    // every tap before them cut into partitions of one block (a transform of
    // 2B). Per sample, a transform pair costs about the same at every size, so
    // the small single-segment chunks cost less as more head partitions.
    int GetEngineChunkCount() const { return engineChunkCount; }
    const UniformSegmentedIR& GetHeadPartitions() const { return *headPartitions; }

private:
    void ChooseRanging64(int length);
    void ChooseRanging32(int length);
    void AddChunk(int fftSize, int firstTap, int count);
    void DoWhole(int first, int last);

    int blockSize = 0;
    int length = 0;
    const float* source = nullptr; // read only during construction
    std::vector<std::unique_ptr<Segmented_IR_Chunk>> chunks;
    int headFFTSize = 0;
    std::vector<int> chunkFirstTaps;
    int engineChunkCount = 0;
    std::unique_ptr<UniformSegmentedIR> headPartitions;
};

// Head taps for the direct FIR, the rest as a multi-segmented response whose
// one-block delay is their offset.
class MultiSegmentedZeroLatencyIR
{
public:
    MultiSegmentedZeroLatencyIR(const float* taps, int length, int blockSize);

    bool IsValid() const { return tail->IsValid(); }
    int GetBlockSize() const { return blockSize; }
    int GetLength() const { return length; }
    const float* GetHead() const { return head.Data(); }
    const MultiSegmentedIR& GetTail() const { return *tail; }

private:
    int blockSize = 0;
    int length = 0;
    AlignedBuffer<float> head;
    std::unique_ptr<MultiSegmentedIR> tail;
};
} // namespace Orv::Dax::TK::Conv::Impl

#include "MultiSegmentedIR.h"

#include "ConvKernels.h"
#include "toolkit/core/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orv::Dax::TK::Conv::Impl
{
MultiSegmentedIR::Segmented_IR_Chunk::Segmented_IR_Chunk(int size, const float* taps, int count)
{
    fftSize = size;
    const int segmentLength = size / 2;
    if (count < 0)
        count = 0;
    segmentCount = count == 0 ? 1 : (count - 1) / segmentLength + 1;
    stride = size;
    storage.Resize(segmentCount * stride);
    FFT::SplitReal fft(size);
    AlignedBuffer<float> padded(size);
    const float scale = 1.0f / float(size); // exact: a power of two
    for (int j = 0; j < segmentCount; ++j)
    {
        padded.Clear();
        const int n = std::min(segmentLength, count - j * segmentLength);
        if (n > 0)
            std::memcpy(padded.Data(), taps + j * segmentLength, sizeof(float) * std::size_t(n));
        float* s = storage.Data() + j * stride;
        fft.Forward(padded.Data(), s);
        for (int k = 0; k < size; ++k)
            s[k] *= scale;
    }
}

MultiSegmentedIR::MultiSegmentedIR(const float* taps, int tapCount, int block)
{
    blockSize = block;
    length = tapCount > 0 ? tapCount : 0;
    source = taps;
    if (block == 64)
        ChooseRanging64(length);
    else if (block == 32)
        ChooseRanging32(length);
    if (!chunks.empty())
    {
        // Chunks above 1024 points stay lines; of the smaller ones only the
        // largest chunk does (it holds all the remaining taps).
        engineChunkCount = 1;
        while (engineChunkCount < int(chunks.size()) && chunks[std::size_t(engineChunkCount)]->GetFFTSize() > 1024)
            ++engineChunkCount;
        const int headTaps = std::min(chunkFirstTaps[std::size_t(engineChunkCount - 1)], length);
        headPartitions = std::make_unique<UniformSegmentedIR>(taps, std::max(headTaps, 0), block, 2 * block);
    }
    source = nullptr;
}

void MultiSegmentedIR::AddChunk(int fftSize, int firstTap, int count)
{
    // A response shorter than the table reaches gives empty chunks, never a
    // read past its end.
    count = std::min(count, length - firstTap);
    const float* start = count > 0 ? source + firstTap : source;
    chunks.push_back(std::make_unique<Segmented_IR_Chunk>(fftSize, start, count));
    chunkFirstTaps.push_back(firstTap);
}

// A chunk of FFT size F (segment P = F/2) starts at tap P + B: one segment of
// input gathered plus one block is when its first result can be mixed.
void MultiSegmentedIR::ChooseRanging64(int l)
{
    if (l >= 32768)
    {
        AddChunk(8192, 4160, l - 4160);
        AddChunk(4096, 2112, 2048);
        AddChunk(2048, 1088, 1024);
        AddChunk(1024, 576, 512);
        AddChunk(512, 320, 256);
    }
    else if (l >= 8192)
    {
        AddChunk(2048, 1088, l - 1088);
        AddChunk(1024, 576, 512);
        AddChunk(512, 320, 256);
    }
    else if (l >= 4096)
    {
        AddChunk(1024, 576, l - 576);
        AddChunk(512, 320, 256);
    }
    else
        AddChunk(512, 320, l - 320);
    DoWhole(0, 319);
}

void MultiSegmentedIR::ChooseRanging32(int l)
{
    if (l >= 8192)
    {
        AddChunk(1024, 544, l - 544);
        AddChunk(512, 288, 256);
    }
    else
        AddChunk(512, 288, l - 288);
    DoWhole(0, 287);
}

void MultiSegmentedIR::DoWhole(int first, int last)
{
    const int headTaps = last - first + 1;
    // Room for a block times the head without wrap-around.
    const int n = int(std::exp2(std::ceil(std::log(double(blockSize + headTaps)) / std::log(2.0))));
    headFFTSize = n;
}

MultiSegmentedZeroLatencyIR::MultiSegmentedZeroLatencyIR(const float* taps, int tapCount, int block)
{
    blockSize = block;
    length = tapCount > 0 ? tapCount : 0;
    const int headTaps = std::min(length, std::max(block, 0));
    head.ResizeCleared(std::max(block, 1));
    if (headTaps > 0)
        std::memcpy(head.Data(), taps, sizeof(float) * std::size_t(headTaps));
    const int tailLength = length - headTaps;
    tail = std::make_unique<MultiSegmentedIR>(tailLength > 0 ? taps + headTaps : taps, tailLength, block);
}
} // namespace Orv::Dax::TK::Conv::Impl

/*
 * Convolves a stream with a long response by splitting it between a head and lines of larger FFT
 * sizes. A line collects half an FFT of input block by block, transforms it on the last tick of
 * its period and spreads the products with its segments over the ticks of the next period.
 * Finished output is overlap-added into one ring shared by the lines, from which ProcessBlock
 * reads. Write and read positions in the ring agree only while lines, ring and read position
 * restart together, as in SetResponse and ClearState.
 */
#include "MultiSegmented.h"

#include <algorithm>
#include <cstring>

namespace Orv::Dax::TK::Conv::Impl
{
SegmentedLine::SegmentedLine(int n, int b, CircularMixBuffer* mixBuffer)
    : blockSize(b), fftSize(n), segmentLength(n / 2), stride(SpectrumStride(n)), mix(mixBuffer), fft(n)
{
    // A period is m blocks: FFT size 1024 with block size 64 gives segments of 512 samples and m =
    // 8, so lastTick is 7 and spareTicks 6.
    const int m = segmentLength / blockSize;
    lastTick = m - 1;
    spareTicks = m - 2;
    inputSpectrum.ResizeCleared(stride);
    input.ResizeCleared(segmentLength);
    // TransformInput adds segmentLength at the end of a period, so the first real output, on tick
    // 1 of the second period, lands at segmentLength + blockSize, exactly where ProcessBlock reads
    // in that call.
    mixPosition = blockSize;
}

void SegmentedLine::ReallocateStuff(int count)
{
    accumulators.ResizeCleared(count * stride);
    capacity = count;
}

void SegmentedLine::SetSegments(const MultiSegmentedIR::Segmented_IR_Chunk& c)
{
    const int count = c.GetSegmentCount();
    if (count > capacity)
        ReallocateStuff(count);
    segmentCount = count;
    // Only the address is kept, so the chunk must stay alive and in place while this line uses it.
    chunk = &c;
    // The later-multiply ticks (m - 3 of them) always finish the complex
    // work of segments 1 .. n-1 within one period.
    if (spareTicks < 2)
        sharePerTick = 0;
    else
    {
        // Work is counted in floats and rounded up, then up again to a multiple of 4. FFT size
        // 1024, 4 segments and m = 8 give 1022 * 3 = 3066 floats over 5 ticks: 614, rounded to
        // 616.
        const int work = (fftSize - 2) * (count - 1);
        const int ticks = spareTicks - 1;
        sharePerTick = ((work + ticks - 1) / ticks + 3) & ~3;
    }
    // Accumulators and input left by an earlier response would come out at
    // the wrong time after the restart: start from silence.
    Reset();
}

void SegmentedLine::Reset()
{
    if (!accumulators.Empty())
        accumulators.Clear();
    input.Clear();
    inputSpectrum.Clear();
    tick = 0;
    currentSlot = 0;
    nextSegment = 1;
    nextPosition = 2;
    mixPosition = blockSize;
}

void SegmentedLine::Feed(const float* block)
{
    std::memcpy(input.Data() + tick * blockSize, block, sizeof(float) * std::size_t(blockSize));
    ConvolveFunction();
}

// The transform comes last because earlier ticks still read the spectrum it overwrites. The
// inverse waits for tick 1 because tick 0 adds segment 0's product to the accumulator due for
// output.
void SegmentedLine::ConvolveFunction()
{
    if (tick == 0)
        SegSumFirstBufferTick();
    else if (tick == 1)
        InverseAndMix();
    else if (tick < lastTick)
        SegSumOtherBufferTick();
    else
    {
        TransformInput();
        tick = 0;
        return;
    }
    ++tick;
}

void SegmentedLine::SegSumFirstBufferTick()
{
    const float* x = inputSpectrum.Data();
    for (int i = 0; i < segmentCount; ++i)
    {
        float* a = Accumulator(AccumulatorOfSegment(i));
        const float* h = chunk->GetSegment(i);
        // Entries 0 and 1 are two real bins, not a complex pair, so they are multiplied
        // separately, here for every segment. Later ticks start at index 2.
        a[0] += h[0] * x[0];
        a[1] += h[1] * x[1];
    }
    ComplexMultiplyAccumulate(Accumulator(currentSlot), x, chunk->GetSegment(0), 2, fftSize);
    nextSegment = 1;
    nextPosition = 2;
}

void SegmentedLine::InverseAndMix()
{
    float* a = Accumulator(currentSlot);
    fft.Inverse(a);
    AddIntoRing(mix->data.Data(), mix->size, mixPosition, a, fftSize);
    // The slot will gather products for a later output, so what was just mixed must not remain in
    // it.
    std::memset(a, 0, sizeof(float) * std::size_t(stride));
}

void SegmentedLine::SegSumOtherBufferTick()
{
    const float* x = inputSpectrum.Data();
    int left = sharePerTick;
    // Once the last segment is done, nothing more happens until tick 0.
    while (left > 0 && nextSegment < segmentCount)
    {
        // A share may cross segments: with 616 floats per tick and FFT size 1024, the first tick
        // covers 2 to 617 of segment 1, the next takes the remaining 406 and then 210 of segment
        // 2.
        const int k = std::min(fftSize - nextPosition, left);
        ComplexMultiplyAccumulate(Accumulator(AccumulatorOfSegment(nextSegment)), x,
                                  chunk->GetSegment(nextSegment), nextPosition, nextPosition + k);
        nextPosition += k;
        left -= k;
        if (nextPosition >= fftSize)
        {
            ++nextSegment;
            nextPosition = 2;
        }
    }
}

void SegmentedLine::TransformInput()
{
    float* x = inputSpectrum.Data();
    std::memcpy(x, input.Data(), sizeof(float) * std::size_t(segmentLength));
    // The zero half leaves room for the convolution tail, which overlaps the next period's output
    // in the ring instead of wrapping round.
    std::memset(x + segmentLength, 0, sizeof(float) * std::size_t(stride - segmentLength));
    fft.Forward(x);
    if (++currentSlot == segmentCount)
        currentSlot = 0;
    mixPosition += segmentLength;
    if (mixPosition >= mix->size)
        mixPosition -= mix->size;
}

int MultiSegmented_FixedSizeCore::SegmentedIndex(int fftSize)
{
    switch (fftSize)
    {
        case 512: return 0;
        case 1024: return 1;
        case 2048: return 2;
        case 4096: return 3;
        case 8192: return 4;
        default: return -1;
    }
}

void MultiSegmented_FixedSizeCore::OnBaseChange()
{
    for (auto& line : segmentedLines)
        line.reset();
    // The active array still points at the lines just destroyed; a zero count keeps them from
    // being used.
    activeCount = 0;
    hasResponse = false;
    head.DeleteComponents();
    headOutput.ResizeCleared(blockSize);
    mix.Create(blockSize + scMaxLineFFTSize);
}

Attach MultiSegmented_FixedSizeCore::SetResponse(const MultiSegmentedIR& ir)
{
    // The checks up to the block size comparison change nothing, so a refusal there leaves the
    // current response playing.
    if (!ir.IsValid())
        return Attach::Refused;
    const int headIndex = ir.GetHeadFFTSize() == 256 ? 0 : ir.GetHeadFFTSize() == 512 ? 1 : -1;
    if (headIndex < 0 || !ir.GetHeadPartitions().IsValid())
        return Attach::Refused;
    for (const auto& c : ir.GetChunks())
        if (SegmentedIndex(c->GetFFTSize()) < 0)
            return Attach::Refused;

    const bool newBase = ir.GetBlockSize() != blockSize;
    if (newBase)
    {
        blockSize = ir.GetBlockSize();
        OnBaseChange();
    }
    activeCount = 0;
    for (const auto& c : ir.GetChunks())
    {
        auto& line = segmentedLines[SegmentedIndex(c->GetFFTSize())];
        if (!line)
            line = std::make_unique<SegmentedLine>(c->GetFFTSize(), blockSize, &mix);
        line->SetSegments(*c);
        active[activeCount++] = line.get();
    }
    if (head.SetResponse(ir.GetHeadPartitions()) == Attach::Refused)
        return Attach::Refused;
    head.ClearState();
    hasResponse = true;
    readPosition = 0;
    mix.Clear();
    return newBase ? Attach::Reconfigured : Attach::Swapped;
}

void MultiSegmented_FixedSizeCore::ProcessBlock(const float* in, float* out)
{
    if (!hasResponse)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(blockSize));
        return;
    }
    // Lines run before the ring is read, since a line on tick 1 adds output that begins at
    // readPosition in this same call.
    for (int i = 0; i < activeCount; ++i)
        active[i]->Feed(in);
    head.ProcessBlock(in, headOutput.Data());
    TakeFromRing(mix.data.Data(), mix.size, readPosition, out, blockSize);
    AddInto(out, headOutput.Data(), blockSize);
    readPosition += blockSize;
    if (readPosition >= mix.size)
        readPosition -= mix.size;
}

void MultiSegmented_FixedSizeCore::ClearState()
{
    if (!hasResponse)
        return;
    for (int i = 0; i < activeCount; ++i)
        active[i]->Reset();
    head.ClearState();
    readPosition = 0;
    mix.Clear();
}
} // namespace Orv::Dax::TK::Conv::Impl

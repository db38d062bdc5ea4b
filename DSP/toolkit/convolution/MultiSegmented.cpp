/*
 * Convolves fixed blocks with a long response by adding the output of a uniformly partitioned head
 * to that of several segmented lines, each with its own FFT size. ProcessBlock feeds the input to
 * the active lines, and a line stores the block and does the one step its tick calls for. The
 * lines share the ring mix, each adding at its own mixPosition, while the core reads at
 * readPosition. These positions agree only because they count from a common start, so lines, ring
 * and read position must be reset together.
 */
#include "MultiSegmented.h"

#include <algorithm>
#include <cstring>

namespace Orv::Dax::TK::Conv::Impl
{
SegmentedLine::SegmentedLine(int n, int b, CircularMixBuffer* mixBuffer)
    : blockSize(b), fftSize(n), segmentLength(n / 2), mix(mixBuffer), fft(n)
{
    const int m = segmentLength / blockSize;
    lastTick = m - 1;
    aheadTicks = m - 3;
    input.ResizeCleared(fftSize);
    ahead.ResizeCleared(fftSize);
    sum.ResizeCleared(fftSize);
    samples.ResizeCleared(fftSize);
    mixPosition = blockSize;
}

void SegmentedLine::Reallocate(int count)
{
    spectra.ResizeCleared(count * fftSize);
    termInputs.reset(new const float*[std::size_t(count)]);
    termSpectra.reset(new const float*[std::size_t(count)]);
    capacity = count;
}

void SegmentedLine::SetSegments(const MultiSegmentedIR::Segmented_IR_Chunk& c)
{
    const int count = c.GetSegmentCount();
    if (count > capacity)
        Reallocate(count);
    segmentCount = count;
    chunk = &c;
    // The ahead ticks (m - 3 of them, at least one for P >= 4B) always
    // finish next period's sum within this one.
    const int m = fftSize / 2;
    const int ticks = aheadTicks > 0 ? aheadTicks : 1;
    // Rounding up means the last ahead ticks may find nothing left to do. With N = 1024 and B = 64
    // there are 512 positions and 5 ahead ticks: 103 each becomes 128, and four ticks finish the
    // sum.
    sharePerTick = ((m + ticks - 1) / ticks + 31) & ~31;
    // Input left by an earlier response would come out at the wrong time
    // after the restart: start from silence.
    Reset();
}

void SegmentedLine::Reset()
{
    if (!spectra.Empty())
        spectra.Clear();
    input.Clear();
    ahead.Clear();
    tick = 0;
    newest = 0;
    nextPosition = 0;
    // Matches a core whose readPosition is 0: the first inverse is added at tick 1, in the block
    // that reads from B.
    mixPosition = blockSize;
}

void SegmentedLine::Feed(const float* block)
{
    std::memcpy(input.Data() + tick * blockSize, block, sizeof(float) * std::size_t(blockSize));
    if (tick == 0)
        SumThisPeriod();
    else if (tick == 1)
        InverseAndMix();
    else if (tick < lastTick)
        SumAhead();
    else
    {
        TransformInput();
        tick = 0;
        return;
    }
    ++tick;
}

void SegmentedLine::SumThisPeriod()
{
    const float* x = Past(0);
    const float* h = chunk->GetSegment(0);
    SplitSpectrumSum(sum.Data(), &x, &h, 1, fftSize);
    // With a single segment SumAhead returns early and ahead keeps the zeros from Reset, so this
    // adds nothing.
    AddInto(sum.Data(), ahead.Data(), fftSize);
    nextPosition = 0;
}

void SegmentedLine::InverseAndMix()
{
    fft.Inverse(sum.Data(), samples.Data());
    // With N = 512 and B = 64, input blocks 0 to 3 are transformed during block 3, which moves
    // mixPosition from 64 to 320. Their inverse is added during block 5, which reads from 5 * 64 =
    // 320: just in time, and at the delay P + B of the chunk's first tap.
    AddIntoRing(mix->data.Data(), mix->size, mixPosition, samples.Data(), fftSize);
}

void SegmentedLine::SumAhead()
{
    const int m = fftSize / 2;
    if (segmentCount < 2 || nextPosition >= m)
        return;
    // Next period, segment j meets the input that is now j - 1 periods old.
    for (int j = 1; j < segmentCount; ++j)
    {
        termInputs[std::size_t(j - 1)] = Past(j - 1);
        termSpectra[std::size_t(j - 1)] = chunk->GetSegment(j);
    }
    const int to = std::min(m, nextPosition + sharePerTick);
    SplitSpectrumSumRange(ahead.Data(), termInputs.get(), termSpectra.get(), segmentCount - 1, fftSize, nextPosition,
                          to);
    nextPosition = to;
}

void SegmentedLine::TransformInput()
{
    // Wraps at capacity, as Past does, not at segmentCount: a line that once held more segments
    // keeps the longer ring.
    if (++newest == capacity)
        newest = 0;
    fft.ForwardHalf(input.Data(), spectra.Data() + newest * fftSize);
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
    // A line takes its block size at construction, so none can be kept.
    for (auto& line : segmentedLines)
        line.reset();
    activeCount = 0;
    hasResponse = false;
    head.DeleteComponents();
    headOutput.ResizeCleared(blockSize);
    mix.Create(blockSize + scMaxLineFFTSize);
}

Attach MultiSegmented_FixedSizeCore::SetResponse(const MultiSegmentedIR& ir)
{
    // Whatever could refuse the response is tested before anything changes, so a refusal leaves
    // the running one in place.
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
    // SameLayout and the head's swap still read the previous response, so it must be alive during
    // this call.
    if (!newBase && SameLayout(ir))
    {
        for (int i = 0; i < activeCount; ++i)
            active[i]->SwapSegments(*ir.GetChunks()[std::size_t(i)]);
        head.SetResponse(ir.GetHeadPartitions());
        return Attach::Swapped;
    }
    activeCount = 0;
    for (int i = 0; i < ir.GetEngineChunkCount(); ++i)
    {
        const auto& c = ir.GetChunks()[std::size_t(i)];
        auto& line = segmentedLines[SegmentedIndex(c->GetFFTSize())];
        if (!line)
            line = std::make_unique<SegmentedLine>(c->GetFFTSize(), blockSize, &mix);
        line->SetSegments(*c);
        active[activeCount++] = line.get();
    }
    if (head.SetResponse(ir.GetHeadPartitions()) == Attach::Refused)
        return Attach::Refused;
    // A head of unchanged shape was only swapped above and still holds old input; clearing it lets
    // head, lines and ring all start at block 0.
    head.ClearState();
    hasResponse = true;
    readPosition = 0;
    mix.Clear();
    return newBase ? Attach::Reconfigured : Attach::Swapped;
}

bool MultiSegmented_FixedSizeCore::SameLayout(const MultiSegmentedIR& ir) const
{
    if (!hasResponse || activeCount != ir.GetEngineChunkCount() || head.GetResponse() == nullptr ||
        !head.GetResponse()->SameShape(ir.GetHeadPartitions()))
        return false;
    for (int i = 0; i < activeCount; ++i)
    {
        const auto& c = *ir.GetChunks()[std::size_t(i)];
        if (active[i]->GetFFTSize() != c.GetFFTSize() || active[i]->GetSegmentCount() != c.GetSegmentCount())
            return false;
    }
    return true;
}

void MultiSegmented_FixedSizeCore::ProcessBlock(const float* in, float* out)
{
    if (!hasResponse)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(blockSize));
        return;
    }
    // The lines go before the read, since a line at tick 1 adds samples starting exactly at
    // readPosition.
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
    // Inactive lines can be left alone, because SetSegments resets a line before it runs again.
    for (int i = 0; i < activeCount; ++i)
        active[i]->Reset();
    head.ClearState();
    readPosition = 0;
    mix.Clear();
}
} // namespace Orv::Dax::TK::Conv::Impl

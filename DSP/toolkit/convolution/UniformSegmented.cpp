/*
 * Prepares responses as spectra of equal partitions and convolves fixed blocks of input with them.
 * The core keeps a pointer to a UniformSegmentedIR and takes its sizes from it in ConfigureForIR.
 * ProcessBlock then stores the spectrum of each input block, sums its products with the partitions
 * due, and overlap-adds one inverse transform. Until SetResponse has accepted a response the
 * output is silence. When a response is replaced, the old one must still be alive during that
 * call, as its shape and spectra are read.
 */
#include "UniformSegmented.h"


#include <algorithm>

namespace Orv::Dax::TK::Conv::Impl
{
int UniformFFTSize(int blockSize, int length)
{
    switch (blockSize)
    {
        case 16: return length <= 1024 ? 64 : 128;
        case 32: return length <= 2048 ? 128 : 256;
        case 64: return length <= 512 ? 128 : 256;
        case 256: return 512;
        // A block of 128 gets twice its size here. A block of 512 also gets 256, which
        // IsUniformBlockSizeValid rejects, so larger blocks need an explicit FFT size.
        default: return 256;
    }
}

bool IsUniformBlockSizeValid(int blockSize, int fftSize)
{
    return blockSize >= 4 && (blockSize & (blockSize - 1)) == 0 && blockSize * 2 <= fftSize;
}

UniformSegmentedIR::UniformSegmentedIR(const float* taps, int tapCount, int block, int size)
{
    length = tapCount > 0 ? tapCount : 0;
    blockSize = block;
    fftSize = size > 0 ? size : UniformFFTSize(block, length);
    valid = IsUniformBlockSizeValid(block, fftSize) && (fftSize & (fftSize - 1)) == 0 &&
            fftSize >= FFT::SplitReal::scMinSize && fftSize <= FFT::SplitReal::scMaxSize;
    if (!valid)
        return;

    // B samples and N - B taps convolve to N - 1 samples, so nothing wraps around. With B = 64 and
    // 1000 taps, N is 256 and a partition holds 192 taps: 999 / 192 + 1 = 6 partitions, the last
    // with 40 taps.
    const int partitionLength = fftSize - blockSize;
    partitionCount = length == 0 ? 1 : (length - 1) / partitionLength + 1;
    spectra.Resize(partitionCount * fftSize);

    FFT::SplitReal fft(fftSize);
    AlignedBuffer<float> padded(fftSize);
    const float scale = 1.0f / float(fftSize); // exact: a power of two
    for (int i = 0; i < partitionCount; ++i)
    {
        padded.Clear();
        const int first = i * partitionLength;
        const int count = std::min(partitionLength, length - first);
        if (count > 0)
            std::memcpy(padded.Data(), taps + first, sizeof(float) * std::size_t(count));
        float* s = spectra.Data() + i * fftSize;
        fft.Forward(padded.Data(), s);
        for (int k = 0; k < fftSize; ++k)
            s[k] *= scale;
    }
}

Attach UniformSegmented_FixedSizeCore::SetResponse(const UniformSegmentedIR& ir)
{
    if (!ir.IsValid())
        return Attach::Refused;
    if (response != nullptr && response->SameShape(ir))
    {
        // Input already in the ring keeps the partitions it was due to meet.
        if (response != &ir)
        {
            std::memcpy(oldSpectra.Data(), response->GetSpectra(),
                        sizeof(float) * std::size_t(partitions) * std::size_t(fftSize));
            blocksSinceSwap = 0;
        }
        response = &ir;
        return Attach::Swapped;
    }
    ConfigureForIR(ir);
    response = &ir;
    return Attach::Reconfigured;
}

void UniformSegmented_FixedSizeCore::ConfigureForIR(const UniformSegmentedIR& ir)
{
    DeleteComponents();
    blockSize = ir.GetBlockSize();
    fftSize = ir.GetFFTSize();
    partitions = ir.GetPartitionCount();
    fft = std::make_unique<FFT::SplitReal>(fftSize);
    // The length of a partition in blocks, and so the age difference between the inputs of
    // neighbouring partitions. With N = 256, B = 64 and 6 partitions the step is 3, and the ring
    // needs 5 * 3 + 1 = 16 slots.
    slotStep = fftSize / blockSize - 1;
    ringSize = (partitions - 1) * slotStep + 1;
    inputSpectra.ResizeCleared(ringSize * fftSize);
    block.ResizeCleared(fftSize);
    sum.ResizeCleared(fftSize);
    samples.ResizeCleared(fftSize);
    oldSpectra.ResizeCleared(partitions * fftSize);
    termInputs.reset(new const float*[std::size_t(partitions)]);
    termSpectra.reset(new const float*[std::size_t(partitions)]);
    mix.Create(2 * fftSize);
    currentSlot = 0;
    blocksSinceSwap = -1;
}

void UniformSegmented_FixedSizeCore::DeleteComponents()
{
    fft.reset();
    mix.data.Free();
    mix.size = 0;
    block.Free();
    inputSpectra.Free();
    sum.Free();
    samples.Free();
    oldSpectra.Free();
    termInputs.reset();
    termSpectra.reset();
    response = nullptr;
    partitions = 0;
    ringSize = 0;
    currentSlot = 0;
    blocksSinceSwap = -1;
}

void UniformSegmented_FixedSizeCore::ClearState()
{
    if (response == nullptr)
        return;
    inputSpectra.Clear();
    mix.Clear();
    // No input from before a swap is left to meet the old partitions. The slot position can stay,
    // as all slots are equally zero.
    blocksSinceSwap = -1;
}

void UniformSegmented_FixedSizeCore::ProcessBlock(const float* in, float* out)
{
    if (response == nullptr)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(blockSize));
        return;
    }
    const int n = fftSize;
    const int b = blockSize;
    // The padding behind the block stays zero from the allocation on; the
    // transform reads only its first half (B <= N/2).
    std::memcpy(block.Data(), in, sizeof(float) * std::size_t(b));
    fft->ForwardHalf(block.Data(), Slot(currentSlot));

    // Partition i meets the block that came i slot steps earlier; blocks from
    // before a swap meet the old partitions.
    int slot = currentSlot;
    for (int i = 0; i < partitions; ++i)
    {
        termInputs[std::size_t(i)] = Slot(slot);
        // With a step of 3, the first block after a swap sees a count of 0, so only partition 0 is
        // new. Three blocks later partition 1 meets that same block, 3 > 3 fails, and it uses the
        // new response too.
        const bool old = blocksSinceSwap >= 0 && i * slotStep > blocksSinceSwap;
        termSpectra[std::size_t(i)] = old ? oldSpectra.Data() + i * n : response->GetSpectrum(i);
        slot -= slotStep;
        if (slot < 0)
            slot += ringSize;
    }
    SplitSpectrumSum(sum.Data(), termInputs.get(), termSpectra.get(), partitions, n);
    if (blocksSinceSwap >= 0 && ++blocksSinceSwap >= (partitions - 1) * slotStep)
        blocksSinceSwap = -1;

    fft->Inverse(sum.Data(), samples.Data());
    // Both ring positions start at 0 and advance by B together, so the block taken below begins
    // with the first samples added here. The other N - B samples wait for later blocks.
    AddIntoRing(mix.data.Data(), mix.size, mix.writePosition, samples.Data(), n);
    mix.writePosition = (mix.writePosition + b) % mix.size;
    TakeFromRing(mix.data.Data(), mix.size, mix.readPosition, out, b);
    mix.readPosition = (mix.readPosition + b) % mix.size;

    if (++currentSlot == ringSize)
        currentSlot = 0;
}

UniformSegmentedZeroLatencyIR::UniformSegmentedZeroLatencyIR(const float* taps, int tapCount, int block)
{
    blockSize = block;
    length = tapCount > 0 ? tapCount : 0;
    const int headTaps = std::min(length, std::max(block, 0));
    head.ResizeCleared(std::max(block, 1));
    if (headTaps > 0)
        std::memcpy(head.Data(), taps, sizeof(float) * std::size_t(headTaps));
    const int tailLength = length - headTaps;
    // When the head holds every tap, the tail is built with length 0 and becomes a single
    // partition of zeros.
    tail = std::make_unique<UniformSegmentedIR>(tailLength > 0 ? taps + headTaps : taps, tailLength, block);
}
} // namespace Orv::Dax::TK::Conv::Impl

/*
 * Convolves a signal with a long impulse response block by block through FFTs. A response is cut
 * into equal partitions whose spectra are computed once. The core transforms each input block
 * once, multiplies it by every partition's spectrum and adds the products into a ring of spectral
 * accumulators, so a block needs one inverse transform however long the response is. The core
 * keeps only a pointer to the attached response, which must outlive its use.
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
        default: return 256;
    }
}

bool IsUniformBlockSizeValid(int blockSize, int fftSize)
{
    // The FFT must hold at least two blocks, so a block of 512 with the default 256 is refused.
    return blockSize >= 4 && (blockSize & (blockSize - 1)) == 0 && blockSize * 2 <= fftSize;
}

UniformSegmentedIR::UniformSegmentedIR(const float* taps, int tapCount, int block)
{
    length = tapCount > 0 ? tapCount : 0;
    blockSize = block;
    fftSize = UniformFFTSize(block, length);
    valid = IsUniformBlockSizeValid(block, fftSize);
    if (!valid)
        return;

    // A block convolved with a partition this long gives fftSize - 1 samples, so nothing wraps
    // round. With block 64 and 1000 taps the FFT is 256, partitions hold 192 taps and six are
    // needed. An empty response keeps one zero partition.
    const int partitionLength = fftSize - blockSize;
    partitionCount = length == 0 ? 1 : (length - 1) / partitionLength + 1;
    stride = SpectrumStride(fftSize);
    spectra.ResizeCleared(partitionCount * stride);

    FFT::OneShot fft(fftSize);
    for (int i = 0; i < partitionCount; ++i)
    {
        float* s = spectra.Data() + i * stride;
        const int first = i * partitionLength;
        const int count = std::min(partitionLength, length - first);
        if (count > 0)
            std::memcpy(s, taps + first, sizeof(float) * std::size_t(count));
        fft.Forward(s);
    }
}

Attach UniformSegmented_FixedSizeCore::SetResponse(const UniformSegmentedIR& ir)
{
    if (!ir.IsValid())
        return Attach::Refused;
    // With an equal shape the accumulators stay, so blocks already taken in finish with the old
    // response.
    if (response != nullptr && response->SameShape(ir))
    {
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
    stride = SpectrumStride(fftSize);
    fft = std::make_unique<FFT::OneShot>(fftSize);
    slotStep = fftSize / blockSize - 1;
    // The last partition lands ringSize - 1 slots ahead: six partitions at step 3 need 16 slots.
    ringSize = (ir.GetPartitionCount() - 1) * slotStep + 1;
    accumulators.ResizeCleared(ringSize * stride);
    inputSpectrum.ResizeCleared(stride);
    mix.Create(2 * fftSize);
    currentSlot = 0;
}

void UniformSegmented_FixedSizeCore::DeleteComponents()
{
    fft.reset();
    mix.data.Free();
    mix.size = 0;
    inputSpectrum.Free();
    accumulators.Free();
    response = nullptr;
    ringSize = 0;
    currentSlot = 0;
}

void UniformSegmented_FixedSizeCore::ClearState()
{
    if (response == nullptr)
        return;
    // The current slot can stay where it is, since all slots are now equally zero.
    accumulators.Clear();
    mix.Clear();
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
    float* x = inputSpectrum.Data();
    std::memcpy(x, in, sizeof(float) * std::size_t(b));
    std::memset(x + b, 0, sizeof(float) * std::size_t(stride - b));
    fft->Forward(x);

    // Partition i is due i slot steps of blocks later.
    const int partitions = response->GetPartitionCount();
    int slot = currentSlot;
    for (int i = 0; i < partitions; ++i)
    {
        SpectrumMultiplyAccumulate(Accumulator(slot), x, response->GetSpectrum(i), n);
        slot += slotStep;
        if (slot >= ringSize)
            slot -= ringSize;
    }

    float* current = Accumulator(currentSlot);
    fft->Inverse(current);
    AddIntoRing(mix.data.Data(), mix.size, mix.writePosition, current, n);
    mix.writePosition = (mix.writePosition + b) % mix.size;
    TakeFromRing(mix.data.Data(), mix.size, mix.readPosition, out, b);
    mix.readPosition = (mix.readPosition + b) % mix.size;

    // The next block's last partition adds into this very slot, so it must be zero by then.
    std::memset(current, 0, sizeof(float) * std::size_t(stride));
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
    // The tail starts one block into the response, so 1000 taps at block 64 split into 64 and 936.
    // An empty tail reads no taps.
    tail = std::make_unique<UniformSegmentedIR>(tailLength > 0 ? taps + headTaps : taps, tailLength, block);
}
} // namespace Orv::Dax::TK::Conv::Impl

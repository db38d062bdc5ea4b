/*
 * Regroups host blocks of any length into whole multiples of a fixed block. ProcessPre joins held
 * input with new samples and returns how many the wrapped processor may run; ProcessPost delivers
 * held output first, then fresh output, and stores the surplus. Initialize must come before
 * SetMaxBufferSize, which needs the block size.
 */
#include "ProcessAdapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orv::Dax::TK
{
namespace
{
// memmove that skips the no-op copy onto itself.
inline void Move(float* dst, const float* src, int count)
{
    if (count > 0 && dst != src)
        std::memmove(dst, src, sizeof(float) * std::size_t(count));
}
} // namespace

void ProcessAdapter::Free::operator()(float* p) const
{
    std::free(p);
}

ProcessAdapter::Buffer ProcessAdapter::Allocate(int samples)
{
    // Zeroed and 64-byte aligned: the wrapped chain reads four floats at a
    // time with aligned loads.
    constexpr std::size_t kAlignment = 64;
    const std::size_t bytes = sizeof(float) * std::size_t(std::max(samples, 1));
    // aligned_alloc wants a size that is a multiple of the alignment: 10 samples are 40 bytes and
    // become 64.
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    auto* p = static_cast<float*>(std::aligned_alloc(kAlignment, rounded));
    std::memset(p, 0, rounded);
    return Buffer(p);
}

ProcessAdapter::~ProcessAdapter()
{
    if (initialised)
        Deinitialize();
}

void ProcessAdapter::Initialize(int newBlockSize)
{
    Deinitialize();
    blockSize = newBlockSize;
    // Starting with B - 1 zeros held means the first host sample already completes a block, so
    // output never runs short.
    heldInput = blockSize - 1;
    for (auto& hold : inputHold)
        hold = Allocate(blockSize - 1);
    initialised = true;
}

void ProcessAdapter::Deinitialize()
{
    blockSize = 0;
    heldInput = 0;
    heldOutput = 0;
    wrapperMaxBlock = 0;
    for (auto* buffers : {&wrapperInput, &inputHold})
        for (auto& b : *buffers)
            b.reset();
    for (auto* buffers : {&wrapperOutput, &outputHold})
        for (auto& b : *buffers)
            b.reset();
    wrapperInputPointers.fill(nullptr);
    wrapperOutputPointers.fill(nullptr);
    initialised = false;
}

void ProcessAdapter::SetMaxBufferSize(int maxHostBlock)
{
    if (!initialised)
        return; // the block size is not known yet
    const int b = blockSize;
    // Rounds up: a host maximum of 100 with B = 32 gives 131 - 3 = 128.
    wrapperMaxBlock = (maxHostBlock + b - 1) - ((maxHostBlock + b - 1) % b);
    for (int ch = 0; ch < kNumInputs; ++ch)
    {
        wrapperInput[std::size_t(ch)] = Allocate(maxHostBlock + b);
        wrapperInputPointers[std::size_t(ch)] = wrapperInput[std::size_t(ch)].get();
    }
    for (int ch = 0; ch < kNumOutputs; ++ch)
    {
        wrapperOutput[std::size_t(ch)] = Allocate(wrapperMaxBlock);
        outputHold[std::size_t(ch)] = Allocate(wrapperMaxBlock);
        wrapperOutputPointers[std::size_t(ch)] = wrapperOutput[std::size_t(ch)].get();
    }
    heldOutput = 0;
}

void ProcessAdapter::Reset()
{
    heldInput = blockSize - 1;
    for (auto& hold : inputHold)
        if (hold)
            std::memset(hold.get(), 0, sizeof(float) * std::size_t(heldInput));
    heldOutput = 0;
}

int ProcessAdapter::ProcessPre(float const** input, int n)
{
    // Stays in force through the wrapped processor's run until ProcessPost restores the saved
    // word, so ProcessPost must follow even when 0 is returned.
    savedControlWord = FloatingPointMode::EnterFlushToZero();

    const int h = heldInput;
    const int total = h + n;
    // With B = 32, 31 held and 10 new samples, total is 41 and ready 32: one host sample fills the
    // block and nine are held.
    const int ready = total - total % blockSize;
    if (ready == 0)
    {
        for (int ch = 0; ch < kNumInputs; ++ch)
            Move(inputHold[std::size_t(ch)].get() + h, input[ch], n);
        heldInput = h + n;
        return 0;
    }

    // Never negative, because fewer than B samples are held and ready is at least B here.
    const int fromHost = ready - h;
    for (int ch = 0; ch < kNumInputs; ++ch)
    {
        float* wrapper = wrapperInput[std::size_t(ch)].get();
        Move(wrapper, inputHold[std::size_t(ch)].get(), h);
        Move(wrapper + h, input[ch], fromHost);
        Move(inputHold[std::size_t(ch)].get(), input[ch] + fromHost, n - fromHost);
    }
    heldInput = n - fromHost;
    return ready;
}

void ProcessAdapter::ProcessPost(float** output, int n, int ready)
{
    const int g = heldOutput;
    const int fromHold = std::min(g, n);
    for (int ch = 0; ch < kNumOutputs; ++ch)
        Move(output[ch], outputHold[std::size_t(ch)].get(), fromHold);

    // From a reset on, held input plus held output stays at B - 1. More than n held outputs
    // therefore means ProcessPre could not fill a block, ready is 0, and no fresh output is
    // dropped here.
    if (g > n)
    {
        heldOutput = g - n;
        // Source and destination can overlap, which memmove allows.
        for (int ch = 0; ch < kNumOutputs; ++ch)
            Move(outputHold[std::size_t(ch)].get(), outputHold[std::size_t(ch)].get() + n, heldOutput);
    }
    else
    {
        // The same sum guarantees enough fresh samples to fill the rest of the host block.
        const int fromWrapper = std::min(n - fromHold, ready);
        heldOutput = ready - fromWrapper;
        for (int ch = 0; ch < kNumOutputs; ++ch)
        {
            const float* wrapper = wrapperOutput[std::size_t(ch)].get();
            Move(output[ch] + fromHold, wrapper, fromWrapper);
            Move(outputHold[std::size_t(ch)].get(), wrapper + fromWrapper, heldOutput);
        }
    }

    FloatingPointMode::Write(savedControlWord);
}
} // namespace Orv::Dax::TK

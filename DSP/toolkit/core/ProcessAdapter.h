#pragma once

#include "FloatingPointMode.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Orv::Dax::TK
{
// Drives a processor that must be given whole multiples of a fixed block B
// from a host that delivers blocks of any size. Fewer than B input samples
// are kept back between calls and surplus output is held for the next one,
// so the signal is delayed by exactly B - 1 samples. Around each block the
// FPU flushes subnormals; the caller's mode is restored afterwards.
//
// Per host block of n samples:
//     ready = ProcessPre(in, n);
//     if (ready > 0) processor(GetWrapperInputBuffers(), GetWrapperOutputBuffers(), ready);
//     ProcessPost(out, n, ready);
// n never exceeds the maximum given to SetMaxBufferSize; pairs of one
// adapter run on one thread and never interleave.
class ProcessAdapter
{
public:
    static constexpr int kNumInputs = 2;
    static constexpr int kNumOutputs = 2;

    ProcessAdapter() = default;
    ~ProcessAdapter();
    ProcessAdapter(const ProcessAdapter&) = delete;
    ProcessAdapter& operator=(const ProcessAdapter&) = delete;

    void Initialize(int blockSize);
    void Deinitialize();
    // Allocates; call between blocks.
    void SetMaxBufferSize(int maxHostBlock);
    // Restarts the B - 1 samples of delay with silence and drops held output.
    void Reset();

    // The host's maximum rounded up to a multiple of B: the most that
    // ProcessPre returns, and the size the wrapped processor must accept.
    int GetMaxBufferSizeForWrapperProcess() const { return wrapperMaxBlock; }

    // Initialised and sized: the host clears its output otherwise.
    bool IsReadyToProcess() const { return initialised && wrapperOutput[0] != nullptr; }

    int ProcessPre(float const** input, int numSamples);
    void ProcessPost(float** output, int numSamples, int ready);

    float const** GetWrapperInputBuffers() { return wrapperInputPointers.data(); }
    float** GetWrapperOutputBuffers() { return wrapperOutputPointers.data(); }

private:
    struct Free
    {
        void operator()(float* p) const;
    };
    using Buffer = std::unique_ptr<float[], Free>;
    static Buffer Allocate(int samples);

    bool initialised = false;
    int blockSize = 0;
    int wrapperMaxBlock = 0;
    std::array<Buffer, kNumInputs> wrapperInput;
    std::array<Buffer, kNumInputs> inputHold;
    int heldInput = 0;
    std::array<Buffer, kNumOutputs> wrapperOutput;
    std::array<Buffer, kNumOutputs> outputHold;
    int heldOutput = 0;
    std::array<float const*, kNumInputs> wrapperInputPointers{};
    std::array<float*, kNumOutputs> wrapperOutputPointers{};
    FloatingPointMode::ControlWord savedControlWord = 0;
};
} // namespace Orv::Dax::TK

#pragma once

// Public face of the convolution toolkit: Conv::IR prepares a response for
// the engine that suits it, Conv::Module streams audio through it.

#include "LargeBlock.h"
#include "MultiSegmented.h"
#include "MultiSegmentedIR.h"
#include "UniformSegmented.h"

#include "toolkit/core/SampleRing.h"

#include <memory>

namespace Orv::Dax::TK::Conv
{
class IR
{
public:
    enum Kind
    {
        kInvalid = -1,             // refused: the block size suits no engine
        kUniform = 0,              // latency B
        kMultiSegmented = 1,       // latency B
        kUniformZeroLatency = 2,   // latency 0
        kMultiSegmentedZeroLatency = 3, // latency 0
    };

    // Responses above this length go to the multi-segmented engine.
    static constexpr int scMaxUniformLength = 8191;
    // From this length on, a response with latency and a block of 64 runs on
    // the multi-segmented core too, though it keeps the uniform kind and its
    // latency: per sample, large transforms for the far taps cost a fraction
    // of what equal partitions of the block do.
    static constexpr int scSegmentedFromLength = 4096;

    // The taps are transformed or copied: the array may be freed afterwards.
    // blockSize: 32 or 64 for long responses, a power of two from 4 to 256 for
    // the uniform ones. A long response with another block size is prepared
    // uniformly instead, which keeps the promised latency at a higher cost;
    // a block size no engine can partition with gives kInvalid.
    IR(const float* taps, int length, bool zeroLatency, int blockSize);
    ~IR();
    IR(const IR&) = delete;
    IR& operator=(const IR&) = delete;

    int GetKind() const { return kind; }
    bool IsValid() const { return kind != kInvalid; }
    int GetLength() const { return length; }
    int GetBlockSize() const { return blockSize; }
    // Delay of the module that runs this response, in samples.
    int GetLatency() const;

    const Impl::UniformSegmentedIR* GetUniform() const { return uniform.get(); }
    const Impl::UniformSegmentedZeroLatencyIR* GetUniformZeroLatency() const { return uniformZeroLatency.get(); }
    // Also set for the uniform kind when it runs segmented.
    const Impl::MultiSegmentedIR* GetMultiSegmented() const { return multi.get(); }
    const Impl::MultiSegmentedZeroLatencyIR* GetMultiSegmentedZeroLatency() const { return multiZeroLatency.get(); }
    // The response behind its latency in partitions of LargeBlockCore's
    // block, for the fast kernels' form of long calls; set for responses
    // long enough for it to pay.
    const Impl::UniformSegmentedIR* GetLargeBlock() const { return largeBlock.get(); }

private:
    int kind = kInvalid;
    int length = 0;
    int blockSize = 0;
    std::unique_ptr<Impl::UniformSegmentedIR> uniform;
    std::unique_ptr<Impl::UniformSegmentedZeroLatencyIR> uniformZeroLatency;
    std::unique_ptr<Impl::MultiSegmentedIR> multi;
    std::unique_ptr<Impl::MultiSegmentedZeroLatencyIR> multiZeroLatency;
    std::unique_ptr<Impl::UniformSegmentedIR> largeBlock;
};

// Streaming convolver holding one engine of every kind; SetIR selects the one
// that fits the response. Before any usable response it outputs silence.
// With the fast kernels on, long calls run on a large-block core instead; the
// engine taking over is first run over the recent input it keeps, so that
// from then on it gives the same samples as the other, to rounding.
class Module
{
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    // Sizes the zero-latency engines; needed before processing with them.
    void SetMaxBufferSize(int maxBlock);
    // The caller keeps ir alive while the module uses it. Returns false and
    // keeps the current response for a refused one. A response of the running
    // shape (block, FFT size, partitions; for the segmented engine the same
    // chunk layout) is swapped in without a gap; any other restarts its
    // engine from silence. On the segmented engine input already in the long
    // lines meets the new response's taps.
    bool SetIR(const IR* ir);
    // For the zero-latency kinds in and out may be the same array; for the
    // others they must not overlap.
    void Process(const float* in, float* out, int count);
    void Reset();
    void Deinitialize();

    bool IsInitialized() const { return initialized; }
    int GetKind() const { return kind; }
    int GetLatency() const { return latency; }

private:
    void ProcessUniformSegmented(const float* in, float* out, int count);
    void ProcessUniformSegmentedZeroLatency(const float* in, float* out, int count);
    void ProcessMultiSegmented(const float* in, float* out, int count);
    void ProcessMultiSegmentedZeroLatency(const float* in, float* out, int count);
    void ProcessEngine(const float* in, float* out, int count);
    void ResetEngine();
    // Large-block core or the response's engine, whichever the call suits.
    void ChooseForm(int count, bool fast);
    // Runs the chosen form over the kept input, oldest first.
    void Replay();

    bool initialized = false;
    int kind = IR::kInvalid;
    int engine = IR::kInvalid; // the kind whose engine runs the response
    int latency = 0;
    Impl::AnySizeAdapter<Impl::UniformSegmented_FixedSizeCore> uniformEngine;
    Impl::UniformSegmentedZeroLatency uniformZeroLatencyEngine;
    Impl::AnySizeAdapter<Impl::MultiSegmented_FixedSizeCore> multiEngine;
    Impl::MultiSegmentedZeroLatency multiZeroLatencyEngine;

    Impl::LargeBlockCore largeCore;
    bool largeActive = false;
    // The last input samples, enough for every tap.
    SampleRing history;
    AlignedBuffer<float> discard;
    // Input kept since the last SetIR (the engine may hold the old response
    // for input from before it), the last handover back, or the last block
    // without the fast kernels; the large form takes over only after a
    // whole history of it.
    long long sinceResponse = 0;
};
} // namespace Orv::Dax::TK::Conv

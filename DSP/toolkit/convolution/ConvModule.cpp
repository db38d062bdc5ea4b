#include "ConvModule.h"

#include "toolkit/core/CpuFeatures.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Orv::Dax::TK::Conv
{
IR::IR(const float* taps, int tapCount, bool zeroLatency, int block)
{
    length = tapCount > 0 ? tapCount : 0;
    blockSize = block;
    // The multi-segmented tables exist for blocks of 64 and 32 only.
    if (length > scMaxUniformLength && (block == 64 || block == 32))
    {
        if (zeroLatency)
        {
            multiZeroLatency = std::make_unique<Impl::MultiSegmentedZeroLatencyIR>(taps, length, block);
            kind = kMultiSegmentedZeroLatency;
        }
        else
        {
            multi = std::make_unique<Impl::MultiSegmentedIR>(taps, length, block);
            kind = kMultiSegmented;
        }
    }
    else if (zeroLatency)
    {
        uniformZeroLatency = std::make_unique<Impl::UniformSegmentedZeroLatencyIR>(taps, length, block);
        kind = uniformZeroLatency->IsValid() ? kUniformZeroLatency : kInvalid;
    }
    else if (block == 64 && length >= scSegmentedFromLength)
    {
        multi = std::make_unique<Impl::MultiSegmentedIR>(taps, length, block);
        kind = kUniform;
    }
    else
    {
        uniform = std::make_unique<Impl::UniformSegmentedIR>(taps, length, block);
        kind = uniform->IsValid() ? kUniform : kInvalid;
    }
    if (kind == kInvalid)
    {
        uniform.reset();
        uniformZeroLatency.reset();
        return;
    }
    // Shorter responses have too few partitions for large blocks to pay.
    const int delay = GetLatency();
    if (length >= 2 * Impl::LargeBlockCore::scBlockSize)
    {
        std::vector<float> delayed(std::size_t(length + delay), 0.0f);
        std::memcpy(delayed.data() + delay, taps, sizeof(float) * std::size_t(length));
        largeBlock = std::make_unique<Impl::UniformSegmentedIR>(delayed.data(), length + delay,
                                                                Impl::LargeBlockCore::scBlockSize,
                                                                2 * Impl::LargeBlockCore::scBlockSize);
    }
}

IR::~IR() = default;

int IR::GetLatency() const
{
    return (kind == kUniform || kind == kMultiSegmented) ? blockSize : 0;
}

Module::~Module()
{
    if (initialized)
        Deinitialize();
}

void Module::Initialize()
{
    // The engines' transforms are planned here, once per process, so that no
    // later set-up of a response (a style change on the audio thread) runs
    // the planner.
    FFT::SplitReal::PrepareSizes(FFT::SplitReal::scMinSize, FFT::SplitReal::scMaxSize);
    FFT::SplitRealByHalf::PrepareSizes(2 * Impl::LargeBlockCore::scBlockSize, 2 * Impl::LargeBlockCore::scBlockSize);
    initialized = true;
}

void Module::SetMaxBufferSize(int maxBlock)
{
    uniformZeroLatencyEngine.SetMaxBufferSize(maxBlock);
    multiZeroLatencyEngine.SetMaxBufferSize(maxBlock);
}

bool Module::SetIR(const IR* ir)
{
    if (ir == nullptr || !ir->IsValid())
        return false;
    // The engine takes the swap as it always does, from the state it would
    // have had.
    if (largeActive)
    {
        largeActive = false;
        Replay();
    }
    const int runAs = ir->GetKind() == IR::kUniform && ir->GetMultiSegmented() != nullptr ? IR::kMultiSegmented
                                                                                           : ir->GetKind();
    switch (runAs)
    {
        case IR::kUniform:
        {
            const auto& response = *ir->GetUniform();
            const bool newBlock = uniformEngine.GetBlockSize() != response.GetBlockSize();
            if (newBlock)
                uniformEngine.SetParameters(response.GetBlockSize());
            const auto attach = uniformEngine.core.SetResponse(response);
            if (attach == Impl::Attach::Refused)
                return false;
            if (attach == Impl::Attach::Reconfigured)
                uniformEngine.ClearBuffers();
            break;
        }
        case IR::kUniformZeroLatency:
            if (!uniformZeroLatencyEngine.SetIR(*ir->GetUniformZeroLatency()))
                return false;
            break;
        case IR::kMultiSegmented:
        {
            const auto& response = *ir->GetMultiSegmented();
            if (multiEngine.GetBlockSize() != response.GetBlockSize())
                multiEngine.SetParameters(response.GetBlockSize());
            const auto attach = multiEngine.core.SetResponse(response);
            if (attach == Impl::Attach::Refused)
                return false;
            // Coming back from another engine: whatever this one held is old.
            if (attach == Impl::Attach::Swapped && engine != IR::kMultiSegmented)
            {
                multiEngine.core.ClearState();
                multiEngine.ClearBuffers();
            }
            break;
        }
        case IR::kMultiSegmentedZeroLatency:
            if (!multiZeroLatencyEngine.SetIR(*ir->GetMultiSegmentedZeroLatency()))
                return false;
            break;
        default:
            return false;
    }
    kind = ir->GetKind();
    engine = runAs;
    latency = ir->GetLatency();

    sinceResponse = 0;
    if (const auto* large = ir->GetLargeBlock())
    {
        largeCore.Attach(*large);
        // Whole blocks, so that a replay leaves the core at a block's start:
        // calls of whole blocks then never split one.
        const int block = Impl::LargeBlockCore::scBlockSize;
        const int size = (large->GetLength() + block - 1) / block * block;
        if (history.Size() != size)
            history.Resize(size);
        if (discard.Empty())
            discard.Resize(Impl::LargeBlockCore::scBlockSize);
    }
    else
        largeCore.Detach();
    return true;
}

void Module::Process(const float* in, float* out, int count)
{
    if (count <= 0)
        return;
    if (largeCore.HasResponse())
    {
        const bool fast = Cpu::FastKernels();
        ChooseForm(count, fast);
        // Without the fast kernels nothing is kept: the large form waits for
        // a whole history once they are back.
        if (fast)
        {
            history.Append(in, count);
            sinceResponse = std::min<long long>(sinceResponse + count, history.Size());
        }
        else
            sinceResponse = 0;
        if (largeActive)
        {
            largeCore.Process(in, out, count);
            return;
        }
    }
    ProcessEngine(in, out, count);
}

void Module::ChooseForm(int count, bool fast)
{
    // Each call pays at least one transform pair, which the large form
    // earns back from calls of half a block on. A handover replays the
    // whole history, so after one back to the engine the large form waits a
    // history's length: calls that keep changing size cost at most one
    // round trip per history.
    const int block = Impl::LargeBlockCore::scBlockSize;
    const bool large = fast && sinceResponse >= history.Size() && count >= block / 2;
    if (large != largeActive)
    {
        largeActive = large;
        Replay();
        if (!large)
            sinceResponse = 0;
    }
}

void Module::Replay()
{
    if (largeActive)
        largeCore.Clear();
    else
        ResetEngine();
    history.ForEachPiece(discard.Size(), [this](const float* in, int n) {
        if (largeActive)
            largeCore.Process(in, discard.Data(), n);
        else
            ProcessEngine(in, discard.Data(), n);
    });
}

void Module::ProcessEngine(const float* in, float* out, int count)
{
    switch (engine)
    {
        case IR::kUniform: ProcessUniformSegmented(in, out, count); break;
        case IR::kUniformZeroLatency: ProcessUniformSegmentedZeroLatency(in, out, count); break;
        case IR::kMultiSegmented: ProcessMultiSegmented(in, out, count); break;
        case IR::kMultiSegmentedZeroLatency: ProcessMultiSegmentedZeroLatency(in, out, count); break;
        default: std::memset(out, 0, sizeof(float) * std::size_t(count)); break;
    }
}

void Module::ProcessUniformSegmented(const float* in, float* out, int count)
{
    uniformEngine.Process(in, out, count);
}

void Module::ProcessUniformSegmentedZeroLatency(const float* in, float* out, int count)
{
    uniformZeroLatencyEngine.Process(in, out, count);
}

void Module::ProcessMultiSegmented(const float* in, float* out, int count)
{
    multiEngine.Process(in, out, count);
}

void Module::ProcessMultiSegmentedZeroLatency(const float* in, float* out, int count)
{
    multiZeroLatencyEngine.Process(in, out, count);
}

void Module::Reset()
{
    ResetEngine();
    largeCore.Clear();
    history.Clear();
    // Silence in both forms: either may take over at once.
    sinceResponse = history.Size();
}

void Module::ResetEngine()
{
    uniformEngine.ClearBuffers();
    uniformEngine.core.ClearState();
    uniformZeroLatencyEngine.Reset();
    multiEngine.ClearBuffers();
    multiEngine.core.ClearState();
    multiZeroLatencyEngine.Reset();
}

void Module::Deinitialize()
{
    // A module brought back after this works as a new one.
    uniformEngine.core.DeleteComponents();
    uniformEngine.Restart();
    uniformZeroLatencyEngine.ReleaseDirect();
    uniformZeroLatencyEngine.GetCore().DeleteComponents();
    uniformZeroLatencyEngine.ReleaseOutputs();
    // The multi-segmented lines stay until destruction; their next response
    // restarts them.
    multiEngine.Restart();
    multiZeroLatencyEngine.ReleaseDirect();
    largeCore.Detach();
    largeActive = false;
    history.Resize(0);
    sinceResponse = 0;
    kind = IR::kInvalid;
    engine = IR::kInvalid;
    latency = 0;
    initialized = false;
}
} // namespace Orv::Dax::TK::Conv

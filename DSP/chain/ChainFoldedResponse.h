#pragma once

// The flow's response on the 2x stream, folded with the up-sampler's kernel:
// the 2x stream is the zero-stuffed input through that kernel, so response
// and kernel make one response on the stuffed input, whose even and odd taps
// give the even and odd outputs from the base-rate input. One pass at the base
// rate replaces the kernel's and the response's at 2x, with half the spectral
// products; the outputs are the same to rounding.

#include <toolkit/convolution/LargeBlock.h>
#include <toolkit/core/AlignedBuffer.h>
#include <toolkit/core/SampleRing.h>

#include <algorithm>
#include <memory>

namespace Orv::Dax::FX::Quellan::Chain
{
class FoldedResponse
{
public:
    // Allocates. response: taps at the 2x rate, run behind latency samples
    // and scaled by gain, as the convolution of the 2x stream runs it;
    // kernel: the up-sampler's taps at the 2x rate.
    void Prepare(const float* response, int length, int latency, float gain, const float* kernel, int kernelLength,
                 int maxBlock);
    // Allocates.
    void SetMaxBufferSize(int maxBlock);
    void Release();
    bool Ready() const { return core.HasResponse(); }
    // Base-rate input frames that decide every later output: the input the
    // form taking over runs over first.
    int HistoryFrames() const { return historyFrames; }

    // n base-rate samples in (at most the maximum block), 2n out.
    void Process(const float* in, float* out, int n);
    void Reset() { core.Clear(); }

private:
    // The even and odd taps, in the large-block form's partitions: the two
    // phases share the input's transforms.
    std::unique_ptr<TK::Conv::Impl::UniformSegmentedIR> phases[2];
    TK::Conv::Impl::LargeBlockCore core;
    TK::AlignedBuffer<float> outputs[2];
    int historyFrames = 0;
};

// A channel's last base-rate input, for the hand-overs between the folded
// response and the up-sampler with the 2x convolution.
class InputHistory
{
public:
    // Allocates; what the samples were is unknown until a whole history
    // has been appended.
    void Allocate(int frames)
    {
        ring.Resize(frames);
        known = 0;
    }
    // Silence, cleared with the up-sampler's own history: the true input.
    void Clear()
    {
        ring.Clear();
        known = ring.Size();
    }
    void Append(const float* in, int n)
    {
        ring.Append(in, n);
        known = std::min(known + n, ring.Size());
    }
    bool Complete() const { return ring.Size() > 0 && known >= ring.Size(); }
    template <class F>
    void ForEachPiece(int piece, F&& f) const
    {
        ring.ForEachPiece(piece, f);
    }

private:
    TK::SampleRing ring;
    int known = 0;
};
} // namespace Orv::Dax::FX::Quellan::Chain

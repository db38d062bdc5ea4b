// The chain's impulse responses: every flow's stored pair, converted to the
// working rate and handed to engines of its own, and the switch to the
// current flow's pair.

#include "chain/ChainModule.h"

#include "chain/ChainKernels.h"

#include <toolkit/core/CpuFeatures.h>

#include <toolkit/resampling/ResamplerOneShotHQ.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Orv::Dax::FX::Quellan::Chain
{
void Module::CalculateIR()
{
    if (!initialised || !(workingRate > 0.0f))
        return;

    float kernel[TK::OversampleSinc2X::scTaps];
    oversamplers[0].UpKernel(kernel);
    const bool fold = oversamplingActive && oversamplers[0].IsInitialized() && oversamplers[1].IsInitialized();
    int historyFrames = 0;
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const ResponseRecord& record = responseTable[c][f];
            std::vector<float> taps;
            if (record.rate != workingRate)
            {
                taps.resize(std::size_t(int(workingRate * float(record.length) / record.rate)));
                TK::ResamplerOneShotHQ resampler;
                resampler.Initialize(record.rate, workingRate, record.length, 128, 16);
                resampler.Resample(record.samples, record.length, taps.data(), int(taps.size()));
            }
            else
                taps.assign(record.samples, record.samples + record.length);
            const int n = int(taps.size());
            auto ir = std::make_unique<TK::Conv::IR>(taps.data(), n, convZeroLatency,
                                                     record.rate != workingRate && n < 65 ? 16 : 64);
            flowResponseLength[f] = n;

            auto& engine = flowConvolution[f][c];
            engine->Deinitialize();
            engine = std::make_unique<TK::Conv::Module>();
            engine->Initialize();
            engine->SetMaxBufferSize(2 * maxBlock);
            engine->SetIR(ir.get());

            FoldedResponse& folded = foldedResponses[f][c];
            folded.Release();
            if (fold && ir->IsValid())
            {
                folded.Prepare(taps.data(), n, ir->GetLatency(), record.gain, kernel, TK::OversampleSinc2X::scTaps,
                               maxBlock);
                historyFrames = std::max(historyFrames, folded.HistoryFrames());
            }
            flowResponses[f][c] = std::move(ir);
        }
    for (auto& history : inputHistory)
        history.Allocate(historyFrames);
    SelectFlowResponse();
}

void Module::SelectFlowResponse()
{
    const unsigned f = std::min(flow, 2u);
    for (int c = 0; c < 2; ++c)
    {
        convolution[c] = flowConvolution[f][c].get();
        responses[c] = flowResponses[f][c].get();
        // The new response starts from silence.
        convolution[c]->Reset();
        foldedActive[c] = false;
        responseRun[c] = 0;
    }
    responseLength = flowResponseLength[f];
}

namespace
{
// The folded form's phases run large blocks from calls of half a block; a
// shorter call costs them more than the 2x passes.
constexpr int kFoldFromFrames = TK::Conv::Impl::LargeBlockCore::scBlockSize / 2;
} // namespace

void Module::RunResponse(int c, float* x, int m)
{
    Kernels::ScaleInto(scratch.get(), x, m, responseTable[c][flow].gain);
    convolution[c]->Process(scratch.get(), x, m);
}

void Module::UpsampleWithResponse(int c, const float* x, int n)
{
    float* out = work[c].get();
    FoldedResponse& folded = foldedResponses[flow][c];
    const bool fold = responses[c] && folded.Ready() && TK::Cpu::FastKernels() && n >= kFoldFromFrames &&
                      inputHistory[c].Complete() && responseRun[c] >= responseLength;
    if (fold != foldedActive[c])
        HandOverResponse(c, fold);
    if (fold)
    {
        oversamplers[c].SkipUpsample(x, n);
        folded.Process(x, out, n);
    }
    else
    {
        oversamplers[c].Upsample(x, out, n);
        if (responses[c])
        {
            RunResponse(c, out, 2 * n);
            responseRun[c] = std::min(responseRun[c] + 2 * n, responseLength);
        }
    }
    inputHistory[c].Append(x, n);
}

void Module::HandOverResponse(int c, bool toFolded)
{
    // The form taking over runs over the recent input, which decides every
    // later output of both: from here on they give the same samples.
    float* out = work[c].get();
    if (toFolded)
    {
        FoldedResponse& folded = foldedResponses[flow][c];
        folded.Reset();
        inputHistory[c].ForEachPiece(maxBlock, [&](const float* x, int n) { folded.Process(x, out, n); });
    }
    else
    {
        // The up-sampler's history is whole (the folded form kept it), but
        // the 2x input of the last response length is rebuilt.
        convolution[c]->Reset();
        replayUpsampler.Reset();
        inputHistory[c].ForEachPiece(maxBlock, [&](const float* x, int n) {
            replayUpsampler.Upsample(x, out, n);
            RunResponse(c, out, 2 * n);
        });
        responseRun[c] = responseLength;
    }
    foldedActive[c] = toFolded;
}
} // namespace Orv::Dax::FX::Quellan::Chain

// The chain's impulse responses: every flow's stored pair, converted to the
// working rate and handed to engines of its own, and the switch to the
// current flow's pair.

#include "chain/ChainModule.h"

#include <toolkit/resampling/ResamplerOneShotHQ.h>

#include <algorithm>
#include <memory>

namespace Orv::Dax::FX::Quellan::Chain
{
void Module::CalculateIR()
{
    if (!initialised || !(workingRate > 0.0f))
        return;

    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 2; ++c)
        {
            const ResponseRecord& record = responseTable[c][f];
            std::unique_ptr<TK::Conv::IR> ir;
            if (record.rate != workingRate)
            {
                const int n = int(workingRate * float(record.length) / record.rate);
                std::unique_ptr<float[]> converted(new float[std::size_t(n)]());
                TK::ResamplerOneShotHQ resampler;
                resampler.Initialize(record.rate, workingRate, record.length, 128, 16);
                resampler.Resample(record.samples, record.length, converted.get(), n);
                ir = std::make_unique<TK::Conv::IR>(converted.get(), n, convZeroLatency, n < 65 ? 16 : 64);
                flowResponseLength[f] = n;
            }
            else
            {
                ir = std::make_unique<TK::Conv::IR>(record.samples, record.length, convZeroLatency, 64);
                flowResponseLength[f] = record.length;
            }

            auto& engine = flowConvolution[f][c];
            engine->Deinitialize();
            engine = std::make_unique<TK::Conv::Module>();
            engine->Initialize();
            engine->SetMaxBufferSize(2 * maxBlock);
            engine->SetIR(ir.get());
            flowResponses[f][c] = std::move(ir);
        }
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
    }
    responseLength = flowResponseLength[f];
}
} // namespace Orv::Dax::FX::Quellan::Chain

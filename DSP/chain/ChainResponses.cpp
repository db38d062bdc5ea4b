// The chain's impulse responses: each flow's stored pair, converted to the
// working rate and handed to fresh convolution engines.

#include "chain/ChainModule.h"

#include <toolkit/ResamplerOneShotHQ.h>

#include <algorithm>
#include <memory>

namespace Orv::Dax::FX::Quellan::Chain
{
void Module::CalculateIR()
{
    if (!initialised || !(workingRate > 0.0f))
        return;

    const int f = int(std::min(flow, 2u));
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
            responseLength = n;
        }
        else
        {
            ir = std::make_unique<TK::Conv::IR>(record.samples, record.length, convZeroLatency, 64);
            responseLength = record.length;
        }

        // A fresh engine: the new response starts from silence.
        convolution[c]->Deinitialize();
        convolution[c] = std::make_unique<TK::Conv::Module>();
        convolution[c]->Initialize();
        convolution[c]->SetMaxBufferSize(2 * maxBlock);
        convolution[c]->SetIR(ir.get());
        responses[c] = std::move(ir);
    }
}
} // namespace Orv::Dax::FX::Quellan::Chain

#pragma once

#include <chain/ChainModule.h>

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ChainTest
{
namespace Chain = Orv::Dax::FX::Quellan::Chain;

inline constexpr float kRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f};
inline constexpr int kMaxBlock = 512;

// As the processor prepares its chain: the chain is large (every unit by
// value), so it lives on the heap.
inline std::unique_ptr<Chain::Module> MakeChain(float rate, bool hd, int maxBlock = kMaxBlock)
{
    auto chain = std::make_unique<Chain::Module>();
    chain->Initialize();
    chain->Mono(false);
    chain->SetSampleRate(rate);
    chain->SetMaxBufferSize(maxBlock);
    chain->Reset();
    chain->CompensateLatency(1);
    chain->ConvZeroLatency(0);
    chain->Oversample(hd ? 1u : 0u);
    return chain;
}

// Every unit and stage that can be switched off, off: the linear core of the
// chain (drive, staging, response, shaper, clipper).
inline void AllUnitsOff(Chain::Module& chain)
{
    chain.HeronOn(0);
    chain.BassPush(0);
    chain.PloverOn(0);
    chain.WrenOn(0);
    chain.TernOn(0);
    chain.Flow(Chain::gcFlowNoTubeLimiter);
}

// Processes two channels in place in blocks of `block` samples (the last
// block may be shorter). The chain takes whole groups of four samples only.
inline void Render(Chain::Module& chain, std::vector<float>& left, std::vector<float>& right, std::size_t block)
{
    for (std::size_t pos = 0; pos < left.size(); pos += block)
    {
        const std::size_t n = std::min(block, left.size() - pos);
        EXPECT_EQ(n % 4, 0u) << "test signal length";
        float* ch[2] = {left.data() + pos, right.data() + pos};
        chain.Process(ch, int(n));
    }
}
} // namespace ChainTest

// The response folded with the up-sampler's kernel, on its own and in the
// chain: the same samples as the up-sampler and the 2x convolution, to
// rounding, through every hand-over between the two forms.

#include "ChainTestSupport.h"

#include <chain/ChainFoldedResponse.h>

#include <support/AllocationCounter.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <toolkit/convolution/ConvModule.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/resampling/OversampleSinc2X.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
using namespace ChainTest;
namespace TK = Orv::Dax::TK;

// A room-like response: a direct tap and a decaying noise tail.
std::vector<float> Response(int length, std::uint32_t seed)
{
    std::vector<float> taps = QuellanTest::Noise(std::size_t(length), seed, 0.05f);
    for (int i = 0; i < length; ++i)
        taps[std::size_t(i)] *= float(std::exp(-double(i) / (0.2 * length)));
    taps[0] = 0.9f;
    return taps;
}

// Largest difference relative to the reference's peak, in dB.
double ErrorDb(const std::vector<float>& reference, const std::vector<float>& output)
{
    double error = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        error = std::max(error, std::abs(double(output[i]) - double(reference[i])));
    return QuellanTest::ToDb(error / std::max(double(QuellanTest::Peak(reference)), 1e-30));
}

TEST(ChainFoldedResponse, FollowsTheUpSamplerAndTheConvolution)
{
    struct Case
    {
        int length;
        bool zeroLatency;
        float gain;
    };
    // Short and long responses (the uniform and the segmented engines), with
    // and without the engine's latency.
    const Case cases[] = {{300, true, 1.0f}, {8820, true, 0.7f}, {8820, false, 1.3f}, {9600, false, 1.0f}};
    constexpr int kMaxBlock = 1024;
    const std::size_t frames = 40000;
    const std::vector<float> input = QuellanTest::Noise(frames, 11, 0.5f);
    const auto sizes = QuellanTest::RandomBlockSizes(frames, kMaxBlock, 5);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", zero latency " << c.zeroLatency);
        const std::vector<float> taps = Response(c.length, std::uint32_t(c.length));
        const TK::Conv::IR ir(taps.data(), c.length, c.zeroLatency, 64);
        ASSERT_TRUE(ir.IsValid());

        // The reference: the up-sampler, the gain and the 2x convolution,
        // restarted from silence halfway.
        std::vector<float> reference(2 * frames);
        {
            const QuellanTest::Cpu::ForceFastKernels kernels(false);
            TK::OversampleSinc2X up;
            up.Initialize();
            up.SetMaxBufferSize(kMaxBlock);
            TK::Conv::Module convolution;
            convolution.Initialize();
            convolution.SetMaxBufferSize(2 * kMaxBlock);
            ASSERT_TRUE(convolution.SetIR(&ir));
            std::vector<float> stream(2 * kMaxBlock);
            std::size_t at = 0;
            for (std::size_t k = 0; at < frames; ++k)
            {
                const int n = int(std::min(sizes[k % sizes.size()], frames - at));
                if (k == sizes.size() / 2)
                {
                    up.Reset();
                    convolution.Reset();
                }
                up.Upsample(input.data() + at, stream.data(), n);
                for (int i = 0; i < 2 * n; ++i)
                    stream[std::size_t(i)] *= c.gain;
                convolution.Process(stream.data(), reference.data() + 2 * at, 2 * n);
                at += std::size_t(n);
            }
        }

        TK::OversampleSinc2X up;
        up.Initialize();
        std::vector<float> kernel(TK::OversampleSinc2X::scTaps);
        up.UpKernel(kernel.data());
        Chain::FoldedResponse folded;
        folded.Prepare(taps.data(), c.length, ir.GetLatency(), c.gain, kernel.data(), int(kernel.size()),
                       kMaxBlock);
        ASSERT_TRUE(folded.Ready());
        EXPECT_GE(2 * folded.HistoryFrames(), c.length + TK::OversampleSinc2X::scTaps);

        std::vector<float> output(2 * frames);
        std::size_t at = 0;
        for (std::size_t k = 0; at < frames; ++k)
        {
            const int n = int(std::min(sizes[k % sizes.size()], frames - at));
            if (k == sizes.size() / 2)
                folded.Reset();
            EXPECT_NO_ALLOCATION(folded.Process(input.data() + at, output.data() + 2 * at, n));
            at += std::size_t(n);
        }
        EXPECT_LT(ErrorDb(reference, output), -120.0);
    }
}

// One stretch of a chain run: its blocks' size, what changes before it.
struct Stretch
{
    std::size_t frames;
    std::size_t block;
    bool fast = true;
    bool mono = false;
    int flow = -1; // a flow change before the stretch
    bool reset = false;
};

// Runs the stretches over the signal; splitInto > 0 cuts every block into
// blocks of that size. observe is called after each block.
void RunScript(Chain::Module& chain, const std::vector<Stretch>& script, std::vector<float>& left,
         std::vector<float>& right, std::size_t splitInto, const std::function<void(const Stretch&)>& observe)
{
    std::size_t at = 0;
    for (const Stretch& s : script)
    {
        const QuellanTest::Cpu::ForceFastKernels kernels(s.fast);
        if (s.flow >= 0)
            chain.Flow(unsigned(s.flow));
        if (s.reset)
            chain.Reset();
        const std::size_t block = splitInto > 0 ? splitInto : s.block;
        for (std::size_t done = 0; done < s.frames; done += block)
        {
            const int n = int(std::min(block, s.frames - done));
            float* ch[2] = {left.data() + at, right.data() + at};
            if (s.mono)
                chain.Process(ch[0], n);
            else
                chain.Process(ch, n);
            observe(s);
            at += std::size_t(n);
        }
    }
}

TEST(ChainFoldedResponse, ChainHandsOverBetweenTheFormsWithoutAGlitch)
{
    constexpr float kRate = 44100.0f;
    constexpr std::size_t kBlock = 1024;
    // Each change that hands the response over: the start from silence, a
    // flow change, calls too short for the folded form, the fast kernels
    // off, mono blocks (the right channel waits), a reset.
    const std::vector<Stretch> script = {
        {16384, 1024},
        {8192, 512, true, false, Chain::gcFlowOsprey},
        {4096, 256},
        {8192, 1024},
        {4096, 1024, false},
        {8192, 768},
        {8192, 1024, true, true},
        {8192, 1024},
        {8192, 1024, true, false, -1, true},
        {8192, 1024, true, false, Chain::gcFlowNoTubeLimiter},
    };
    std::size_t frames = 0;
    for (const Stretch& s : script)
        frames += s.frames;

    for (bool zeroLatency : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "zero latency " << zeroLatency);
        std::vector<float> out[2][2];
        bool folded[2][2] = {};
        for (int split : {0, 1})
        {
            auto chain = MakeChain(kRate, true, int(kBlock));
            AllUnitsOff(*chain);
            chain->ConvZeroLatency(zeroLatency ? 1 : 0);
            chain->Reset();
            out[split][0] = QuellanTest::Noise(frames, 3, 0.25f);
            out[split][1] = QuellanTest::Noise(frames, 4, 0.25f);
            // Blocks of 256 never take the folded form: the reference.
            RunScript(*chain, script, out[split][0], out[split][1], split ? 256 : 0, [&](const Stretch&) {
                for (int c = 0; c < 2; ++c)
                    folded[split][c] = folded[split][c] || chain->IsResponseFolded(c);
            });
        }
        EXPECT_TRUE(folded[0][0] && folded[0][1]);
        EXPECT_FALSE(folded[1][0] || folded[1][1]);
        for (int c = 0; c < 2; ++c)
            EXPECT_LT(ErrorDb(out[1][c], out[0][c]), -110.0) << "channel " << c;
    }
}

TEST(ChainFoldedResponse, HandOversAllocateNothing)
{
    auto chain = MakeChain(48000.0f, true, 1024);
    const QuellanTest::Cpu::ForceFastKernels kernels(true);
    std::vector<float> left = QuellanTest::Noise(1024, 1, 0.5f);
    std::vector<float> right = QuellanTest::Noise(1024, 2, 0.5f);
    float* ch[2] = {left.data(), right.data()};
    for (int k = 0; k < 8; ++k)
        chain->Process(ch, 1024); // past the response's length: folded
    EXPECT_TRUE(chain->IsResponseFolded(0));
    EXPECT_NO_ALLOCATION({
        chain->Process(ch, 256); // back to the 2x passes
        for (int k = 0; k < 8; ++k)
            chain->Process(ch, 1024); // and folded again
    });
    EXPECT_TRUE(chain->IsResponseFolded(1));
    EXPECT_TRUE(QuellanTest::AllFinite(left));
}
} // namespace

#include "ConvolutionReference.h"

#include <toolkit/convolution/ConvModule.h>

#include <support/AllocationCounter.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Orv::Dax::TK::Conv::IR;
using Orv::Dax::TK::Conv::Module;
using namespace QuellanTest;

namespace
{
// Larger than every fixed call size of the harness (4B, B + 5) and odd, so
// the direct FIR's ring length is not a multiple of four.
constexpr int kMaxBlock = 517;

struct LoadedModule
{
    LoadedModule(const std::vector<float>& h, bool zeroLatency, int blockSize)
        : ir(h.data(), int(h.size()), zeroLatency, blockSize)
    {
        module.Initialize();
        module.SetMaxBufferSize(kMaxBlock);
        module.SetIR(&ir);
    }
    IR ir;
    Module module;
};

// Runs x through the module in calls of the given sizes.
std::vector<float> RunCalls(Module& module, const std::vector<float>& x, const std::vector<std::size_t>& sizes,
                       bool inPlace = false)
{
    std::vector<float> y(x.size(), 0.0f);
    if (inPlace)
        y = x;
    std::size_t pos = 0;
    for (std::size_t s : sizes)
    {
        if (inPlace)
            module.Process(y.data() + pos, y.data() + pos, int(s));
        else
            module.Process(x.data() + pos, y.data() + pos, int(s));
        pos += s;
    }
    return y;
}

std::vector<std::size_t> FixedSizes(std::size_t total, std::size_t size)
{
    std::vector<std::size_t> sizes(total / size, size);
    if (total % size != 0)
        sizes.push_back(total % size);
    return sizes;
}

// The reference harness: every kind against double-precision direct
// convolution, with the latency the kind promises, for host call sizes that
// cut the engine's blocks in every way.
class ConvolutionHarness : public ::testing::TestWithParam<int>
{
};

TEST_P(ConvolutionHarness, EveryKindMatchesDirectConvolution)
{
    const int length = GetParam();
    const std::vector<float> h = DecayingNoiseResponse(std::size_t(length), 1000u + std::uint32_t(length));
    const std::size_t total = std::size_t(length) + 1500;
    const std::vector<float> x = Noise(total, 7u + std::uint32_t(length), 0.5f);
    const std::vector<double> reference = DirectConvolution(x, h, total + 64);

    for (int blockSize : {16, 32, 64})
    {
        for (bool zeroLatency : {false, true})
        {
            LoadedModule m(h, zeroLatency, blockSize);
            ASSERT_TRUE(m.ir.IsValid());
            const bool multi = length > IR::scMaxUniformLength && blockSize != 16;
            EXPECT_EQ(m.ir.GetKind(), multi ? (zeroLatency ? IR::kMultiSegmentedZeroLatency : IR::kMultiSegmented)
                                            : (zeroLatency ? IR::kUniformZeroLatency : IR::kUniform));
            const int latency = zeroLatency ? 0 : blockSize;
            EXPECT_EQ(m.module.GetLatency(), latency);
            std::vector<float> expected(total);
            for (std::size_t n = 0; n < total; ++n)
                expected[n] = n >= std::size_t(latency) ? float(reference[n - std::size_t(latency)]) : 0.0f;

            const std::size_t b = std::size_t(blockSize);
            struct Pattern
            {
                std::string name;
                std::vector<std::size_t> sizes;
                bool inPlace;
            };
            const std::vector<Pattern> patterns = {
                {"1", FixedSizes(total, 1), false},
                {"3", FixedSizes(total, 3), false},
                {"B-1", FixedSizes(total, b - 1), false},
                {"B+5", FixedSizes(total, b + 5), false},
                {"4B", FixedSizes(total, 4 * b), false},
                {"random", RandomBlockSizes(total, kMaxBlock, 99u), false},
                // Only the zero-latency kinds accept the same array for both.
                {"random in place", RandomBlockSizes(total, kMaxBlock, 5u), zeroLatency},
            };
            for (const auto& p : patterns)
            {
                SCOPED_TRACE("length " + std::to_string(length) + ", block " + std::to_string(blockSize) +
                             (zeroLatency ? ", zero latency" : ", latency B") + ", calls of " + p.name);
                m.module.Reset();
                // A fresh module per pattern would hide state carried across
                // Reset; the reset module must behave as a new one.
                const std::vector<float> y = RunCalls(m.module, x, p.sizes, p.inPlace);
                // Single-precision rounding of the FFTs and of long sums reaches
                // about -131 dB of the output peak at 40000 taps; -120 dB keeps
                // a margin and still fails on any misplaced or missing
                // partition, whose error is at least the -60 dB of the last taps.
                EXPECT_LT(ResidualDb(y, expected), -120.0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConvolutionHarness,
                         ::testing::Values(20, 64, 256, 4410, 8191, 8192, 9600, 19200, 40000));

// A same-shape response is swapped in mid-stream without a gap: what the old
// response has already summed still comes out, and each input block meets
// exactly one of the two responses.
TEST(ConvModule, SameShapeSwapKeepsRunningState)
{
    constexpr int kBlock = 64;
    constexpr std::size_t kSwapAt = 40 * kBlock;
    const std::vector<float> a = DecayingNoiseResponse(1000, 1);
    const std::vector<float> b = DecayingNoiseResponse(1000, 2);
    const std::vector<float> x = Noise(6000, 3, 0.5f);

    for (bool zeroLatency : {false, true})
    {
        SCOPED_TRACE(zeroLatency ? "zero latency" : "latency B");
        LoadedModule m(a, zeroLatency, kBlock);
        IR second(b.data(), int(b.size()), zeroLatency, kBlock);
        std::vector<float> y(x.size());
        m.module.Process(x.data(), y.data(), int(kSwapAt));
        EXPECT_NO_ALLOCATION(ASSERT_TRUE(m.module.SetIR(&second)));
        for (std::size_t pos = kSwapAt; pos < x.size(); pos += kBlock)
            m.module.Process(x.data() + pos, y.data() + pos, int(std::min<std::size_t>(kBlock, x.size() - pos)));

        // The block under way in the adapter (the last B inputs) already
        // belongs to the new response; the direct FIR switches at the call.
        const std::size_t headLength = zeroLatency ? kBlock : 0;
        const std::vector<float> expected =
            SwitchedReference(x, a, b, headLength, kSwapAt, kSwapAt - kBlock, zeroLatency ? 0 : kBlock);
        EXPECT_LT(ResidualDb(y, expected), -120.0);
    }
}

// Long responses in latency mode run on the segmented engine. A swap to one
// of the same layout takes over without a gap: the long lines carry on with
// the new taps, so once the head partitions (taps below 1088) and one long
// period have passed, the output is the new response over all the input,
// from before the swap too. A restart would lose that old input's tail.
TEST(ConvModule, SegmentedSameLayoutSwapKeepsTheOldInput)
{
    constexpr std::size_t kSwapAt = 100 * 64;
    for (int length : {4410, 8820})
    {
        SCOPED_TRACE(std::to_string(length) + " taps");
        const std::vector<float> a = DecayingNoiseResponse(std::size_t(length), 21);
        const std::vector<float> b = DecayingNoiseResponse(std::size_t(length), 22);
        const std::vector<float> x = Noise(kSwapAt + std::size_t(length) + 2000, 23, 0.5f);
        LoadedModule m(a, false, 64);
        IR second(b.data(), length, false, 64);
        EXPECT_EQ(second.GetKind(), length > IR::scMaxUniformLength ? IR::kMultiSegmented : IR::kUniform);
        std::vector<float> y(x.size());
        m.module.Process(x.data(), y.data(), int(kSwapAt));
        ASSERT_TRUE(m.module.SetIR(&second));
        const auto sizes = RandomBlockSizes(x.size() - kSwapAt, kMaxBlock, 24);
        std::size_t pos = kSwapAt;
        for (std::size_t s : sizes)
        {
            m.module.Process(x.data() + pos, y.data() + pos, int(s));
            pos += s;
        }
        const std::vector<float> expected = ToFloat(DirectConvolution(x, b, x.size(), 64));
        // Longest line period at these lengths: 1024 samples.
        const std::size_t settled = kSwapAt + 64 + 1088 + 2 * 1024;
        ASSERT_LT(settled + 500, std::size_t(length) + kSwapAt);
        const std::vector<float> tail(y.begin() + long(settled), y.end());
        const std::vector<float> expectedTail(expected.begin() + long(settled), expected.end());
        EXPECT_LT(ResidualDb(tail, expectedTail), -120.0);
    }
}

// A response of another shape cannot share the running buffers: the engine is
// rebuilt and starts from silence at the swap, then runs the new response
// with the latency of its kind. A long response of the same block restarts the
// multi-segmented lines, which take over from the block in hand.
TEST(ConvModule, OtherShapeOrLongSwapRestartsTheEngine)
{
    constexpr std::size_t kSwapAt = 188 * 64;
    const std::vector<float> x = Noise(32000, 4, 0.5f);
    struct Case
    {
        const char* name;
        int firstLength, firstBlock, secondLength, secondBlock;
        bool restartsAtBlockInHand; // else everything before the swap is dropped
    };
    const Case cases[] = {
        {"more partitions", 1000, 64, 4000, 64, false},
        {"fewer partitions", 4000, 64, 1000, 64, false},
        {"other FFT size", 300, 64, 2000, 64, false},
        {"other block", 2000, 64, 2000, 32, false},
        {"long, other block", 9600, 64, 9600, 32, false},
        {"long to short", 9600, 64, 2000, 64, false},
        {"long, same block", 9600, 64, 19200, 64, true},
    };
    for (const Case& c : cases)
    {
        for (bool zeroLatency : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (zeroLatency ? ", zero latency" : ", latency B"));
            const std::vector<float> first = DecayingNoiseResponse(std::size_t(c.firstLength), 5);
            const std::vector<float> second = DecayingNoiseResponse(std::size_t(c.secondLength), 6);
            LoadedModule m(first, zeroLatency, c.firstBlock);
            IR next(second.data(), c.secondLength, zeroLatency, c.secondBlock);

            std::vector<float> y(x.size());
            for (std::size_t pos = 0; pos < kSwapAt; pos += std::size_t(c.firstBlock))
                m.module.Process(x.data() + pos, y.data() + pos, c.firstBlock);
            ASSERT_TRUE(m.module.SetIR(&next));
            const int latency = zeroLatency ? 0 : c.secondBlock;
            EXPECT_EQ(m.module.GetLatency(), latency);
            const auto sizes = RandomBlockSizes(x.size() - kSwapAt, kMaxBlock, 8);
            std::size_t pos = kSwapAt;
            for (std::size_t s : sizes)
            {
                m.module.Process(x.data() + pos, y.data() + pos, int(s));
                pos += s;
            }
            EXPECT_TRUE(AllFinite(y));

            const std::size_t inputFrom = c.restartsAtBlockInHand ? kSwapAt - std::size_t(c.firstBlock) : kSwapAt;
            const std::size_t compareFrom = c.restartsAtBlockInHand ? kSwapAt + std::size_t(c.firstBlock) : kSwapAt;
            std::vector<float> fromSwap(x);
            std::fill(fromSwap.begin(), fromSwap.begin() + long(inputFrom), 0.0f);
            const std::vector<float> expected =
                ToFloat(DirectConvolution(fromSwap, second, x.size(), std::size_t(latency)));
            const std::vector<float> tail(y.begin() + long(compareFrom), y.end());
            const std::vector<float> expectedTail(expected.begin() + long(compareFrom), expected.end());
            EXPECT_LT(ResidualDb(tail, expectedTail), -120.0);
        }
    }
}

// Block sizes the engines cannot partition with are refused when the response
// is built; the module then keeps what it was running (or silence).
TEST(ConvModule, RefusesUnusableBlockSizes)
{
    const std::vector<float> h = DecayingNoiseResponse(500, 9);
    const std::vector<float> x = Noise(2000, 10);
    for (int blockSize : {0, -64, 2, 3, 12, 48, 100, 512, 1024})
    {
        for (bool zeroLatency : {false, true})
        {
            SCOPED_TRACE("block " + std::to_string(blockSize) + (zeroLatency ? ", zero latency" : ""));
            IR bad(h.data(), int(h.size()), zeroLatency, blockSize);
            EXPECT_FALSE(bad.IsValid());
            EXPECT_EQ(bad.GetKind(), IR::kInvalid);

            Module empty;
            empty.Initialize();
            empty.SetMaxBufferSize(kMaxBlock);
            EXPECT_FALSE(empty.SetIR(&bad));
            std::vector<float> y(x.size(), 1.0f);
            empty.Process(x.data(), y.data(), int(x.size() / 4));
            EXPECT_EQ(Peak(y.data(), x.size() / 4), 0.0f);

            LoadedModule running(h, zeroLatency, 64);
            const std::vector<float> before = RunCalls(running.module, x, FixedSizes(x.size(), 100));
            running.module.Reset();
            EXPECT_FALSE(running.module.SetIR(&bad));
            const std::vector<float> after = RunCalls(running.module, x, FixedSizes(x.size(), 100));
            // Reset keeps the adapter's block phase, so blocks fall elsewhere
            // and round differently.
            EXPECT_BUFFERS_NEAR(after, before, 1e-5);
        }
    }
}

// Long responses with a block the multi-segmented tables do not cover still
// convolve, with the latency the block promises (the harness checks the
// values for block 16).
TEST(ConvModule, KindFollowsLengthAndLatencyRequest)
{
    struct Case
    {
        int length, blockSize;
        bool zeroLatency;
        int kind;
    };
    const Case cases[] = {
        {8191, 64, false, IR::kUniform},
        {8191, 64, true, IR::kUniformZeroLatency},
        {8192, 64, false, IR::kMultiSegmented},
        {8192, 64, true, IR::kMultiSegmentedZeroLatency},
        {8192, 32, false, IR::kMultiSegmented},
        {40000, 32, true, IR::kMultiSegmentedZeroLatency},
        {4410, 16, false, IR::kUniform},
        {20000, 16, false, IR::kUniform},
        {20000, 16, true, IR::kUniformZeroLatency},
        {20000, 128, false, IR::kUniform},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", block " + std::to_string(c.blockSize));
        const std::vector<float> h(std::size_t(c.length), 0.001f);
        IR ir(h.data(), c.length, c.zeroLatency, c.blockSize);
        EXPECT_EQ(ir.GetKind(), c.kind);
        EXPECT_EQ(ir.GetLatency(), c.zeroLatency ? 0 : c.blockSize);
    }
}

// Silence whenever no usable response is loaded: never constructed, before
// SetIR, and after Deinitialize; afterwards the module works as a new one.
TEST(ConvModule, SilentWithoutResponseAndReusableAfterDeinitialize)
{
    const std::vector<float> x = Noise(12000, 11);
    for (int length : {700, 9600})
    for (bool zeroLatency : {false, true})
    {
        SCOPED_TRACE(std::to_string(length) + (zeroLatency ? " taps, zero latency" : " taps, latency B"));
        const std::vector<float> h = DecayingNoiseResponse(std::size_t(length), 12);
        Module module;
        std::vector<float> y(x.size(), 1.0f);
        module.Process(x.data(), y.data(), 300);
        module.Initialize();
        module.Process(x.data(), y.data() + 300, 300);
        EXPECT_EQ(Peak(y.data(), 600), 0.0f);

        IR ir(h.data(), int(h.size()), zeroLatency, 64);
        module.SetMaxBufferSize(kMaxBlock);
        ASSERT_TRUE(module.SetIR(&ir));
        const std::vector<float> fresh = RunCalls(module, x, FixedSizes(x.size(), 256));

        module.Deinitialize();
        EXPECT_FALSE(module.IsInitialized());
        std::fill(y.begin(), y.end(), 1.0f);
        module.Process(x.data(), y.data(), 256);
        EXPECT_EQ(Peak(y.data(), 256), 0.0f);

        module.Initialize();
        module.SetMaxBufferSize(kMaxBlock);
        ASSERT_TRUE(module.SetIR(&ir));
        EXPECT_EQ(RunCalls(module, x, FixedSizes(x.size(), 256)), fresh);
    }
}

// Reset mid-signal: silence until new input arrives, then the same response
// with the same delay.
TEST(ConvModule, ResetSilencesAndKeepsTheDelay)
{
    for (int length : {2000, 9600})
    for (bool zeroLatency : {false, true})
    {
        SCOPED_TRACE(std::to_string(length) + (zeroLatency ? " taps, zero latency" : " taps, latency B"));
        const std::vector<float> h = DecayingNoiseResponse(std::size_t(length), 13);
        const std::vector<float> x = Noise(2500, 14);
        const std::vector<float> impulse = Impulse(std::size_t(length) + 600, 0);
        LoadedModule m(h, zeroLatency, 64);
        // Stop mid-block so that the adapter holds partial input.
        RunCalls(m.module, x, RandomBlockSizes(x.size(), 200, 15));
        m.module.Reset();
        const std::vector<float> silence(3000, 0.0f);
        EXPECT_EQ(Peak(RunCalls(m.module, silence, FixedSizes(silence.size(), 97))), 0.0f);

        const std::vector<float> y = RunCalls(m.module, impulse, FixedSizes(impulse.size(), 50));
        const std::size_t latency = zeroLatency ? 0 : 64;
        std::vector<float> expected(impulse.size(), 0.0f);
        std::copy(h.begin(), h.end(), expected.begin() + long(latency));
        EXPECT_BUFFERS_NEAR(y, expected, 1e-6);
    }
}

// With the fast kernels on, long calls run in large blocks, and short ones go
// back to the response's engine; each form is first run over the input it
// missed. The calls below enter and leave the large form in every way (whole
// and split blocks, in place, a swap and a reset while it runs, the switch
// turned off for a while), and every output sample stays that of the
// reference path to rounding.
TEST(ConvModule, FastLargeBlocksFollowTheReferencePath)
{
    for (int length : {4410, 9600, 40000})
        for (bool zeroLatency : {false, true})
        {
            SCOPED_TRACE(std::to_string(length) + (zeroLatency ? " taps, zero latency" : " taps, latency B"));
            const std::vector<float> a = DecayingNoiseResponse(std::size_t(length), 31);
            const std::vector<float> b = DecayingNoiseResponse(std::size_t(length), 32);
            std::vector<std::size_t> sizes;
            for (auto [size, count] : {std::pair{2048, 30}, {100, 40}, {4096, 12}, {1500, 7}, {1100, 5}, {777, 9},
                                       {2049, 6}, {1, 9}, {3000, 14}, {2048, 20}})
                sizes.insert(sizes.end(), std::size_t(count), std::size_t(size));
            std::size_t total = 0;
            for (std::size_t s : sizes)
                total += s;
            const std::vector<float> x = Noise(total, 33, 0.5f);

            std::vector<float> y[2];
            for (bool fast : {false, true})
            {
                LoadedModule m(a, zeroLatency, 64);
                IR second(b.data(), length, zeroLatency, 64);
                y[fast] = x;
                std::size_t at = 0;
                for (std::size_t i = 0; i < sizes.size(); ++i)
                {
                    const Cpu::ForceFastKernels kernels(fast && (i < 110 || i > 118));
                    if (i == 46)
                        EXPECT_NO_ALLOCATION(ASSERT_TRUE(m.module.SetIR(&second)));
                    if (i == 120)
                        EXPECT_NO_ALLOCATION(m.module.Reset());
                    float* p = y[fast].data() + at;
                    if (zeroLatency)
                        EXPECT_NO_ALLOCATION(m.module.Process(p, p, int(sizes[i])));
                    else
                    {
                        const std::vector<float> in(p, p + sizes[i]);
                        EXPECT_NO_ALLOCATION(m.module.Process(in.data(), p, int(sizes[i])));
                    }
                    at += sizes[i];
                }
            }
            EXPECT_LT(ResidualDb(y[1], y[0]), -120.0);
            // Bit for bit the same would mean the large form never ran.
            EXPECT_NE(y[1], y[0]);
        }
}

TEST(ConvModule, ProcessResetAndSameShapeSwapAllocateNothing)
{
    std::vector<float> x = Noise(kMaxBlock, 18);
    std::vector<float> y(x.size());
    for (int length : {3000, 40000})
    for (bool zeroLatency : {false, true})
    {
        SCOPED_TRACE(std::to_string(length) + (zeroLatency ? " taps, zero latency" : " taps, latency B"));
        const std::vector<float> h = DecayingNoiseResponse(std::size_t(length), 16);
        const std::vector<float> h2 = DecayingNoiseResponse(std::size_t(length), 17);
        LoadedModule m(h, zeroLatency, 64);
        IR second(h2.data(), int(h2.size()), zeroLatency, 64);
        EXPECT_NO_ALLOCATION(m.module.Process(x.data(), y.data(), kMaxBlock));
        EXPECT_NO_ALLOCATION(m.module.Process(x.data(), y.data(), 1));
        EXPECT_NO_ALLOCATION(m.module.Reset());
        EXPECT_NO_ALLOCATION(m.module.SetIR(&second));
        EXPECT_NO_ALLOCATION(m.module.Process(x.data(), y.data(), 333));
    }
}
} // namespace

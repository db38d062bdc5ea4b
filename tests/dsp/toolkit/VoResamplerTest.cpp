/*
 * Drives the sample-rate converter through a source that it pulls input from, and checks how much
 * it asks for, how late its output is, and what it writes. Most tests follow one order: attach the
 * source, call Setup with both rates, the largest block and the quality flag, call Reset, then
 * process blocks. Inside Process the converter calls back into the source, which logs the request
 * and advances its own read position, so one source serves one continuous stream. The rate pair
 * and the flag together select the path: pass-through, a factor of two, a general high-quality
 * conversion or the cubic one.
 */
#include <toolkit/filters/FilterLinearPhaseLP.h>
#include <toolkit/resampling/OversampleSinc2X.h>
#include <toolkit/resampling/VoResampler.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Renders a fixed stereo signal on demand and records every request.
class RecordingSource : public VoResampler::Source
{
public:
    RecordingSource(std::vector<float> left, std::vector<float> right) : left(std::move(left)), right(std::move(right))
    {
    }

    // Serves the next frames from the read position and zeros once the signal has run out, so a
    // test may render past the end of its material. The position advances by the full request
    // either way.
    void ResamplerRead(VoResampler* resampler, float** channels, int numFrames) override
    {
        requests.push_back(numFrames);
        lastChannels[0] = channels[0];
        lastChannels[1] = channels[1];
        // A request must fit the converter's own input buffer unless the caller's channel array
        // itself was handed over, whose size the converter does not own. The flag is sticky: one
        // oversized request keeps it false for the rest of the run.
        capacityOk = capacityOk && (resampler->GetInputBufferFrames() >= numFrames || channels == passThroughChannels);
        for (int n = 0; n < numFrames; ++n)
        {
            const std::size_t at = position + std::size_t(n);
            channels[0][n] = at < left.size() ? left[at] : 0.0f;
            channels[1][n] = at < right.size() ? right[at] : 0.0f;
        }
        position += std::size_t(numFrames);
    }

    std::vector<float> left, right;
    std::vector<int> requests;
    float* lastChannels[2] = {nullptr, nullptr};
    float** passThroughChannels = nullptr;
    bool capacityOk = true;
    std::size_t position = 0;
};

struct Output
{
    std::vector<float> left, right;
};

// Output buffers start as NaN, so a frame the converter fails to write is caught by a later
// finiteness or equality check instead of passing as silence. The pass-through pointer is renewed
// per block because the channel array lives only for one iteration. Converter and source keep
// their state between blocks, so the joined result is one stream.
Output Render(VoResampler& r, RecordingSource& source, const std::vector<std::size_t>& blocks)
{
    Output out;
    for (std::size_t n : blocks)
    {
        std::vector<float> l(n, std::numeric_limits<float>::quiet_NaN()), rr(n, std::numeric_limits<float>::quiet_NaN());
        float* channels[2] = {l.data(), rr.data()};
        source.passThroughChannels = channels;
        r.Process(channels, int(n));
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), rr.begin(), rr.end());
    }
    return out;
}
} // namespace

// With equal rates nothing is converted or buffered: the source must write straight into the
// caller's memory, in one request of the block's size, with zero latency.
TEST(VoResampler, EqualRatesHandTheCallersChannelsToTheSource)
{
    RecordingSource source(QuellanTest::Noise(2048, 1), QuellanTest::Noise(2048, 2));
    VoResampler r;
    r.SetSource(&source);
    r.Setup(44100, 44100, 1024, true);
    r.Reset();
    EXPECT_FALSE(r.HasConverters());
    EXPECT_EQ(r.GetLatency(0), 0);
    EXPECT_EQ(r.GetLatency(1), 0);
    std::vector<float> l(1024), rr(1024);
    float* channels[2] = {l.data(), rr.data()};
    r.Process(channels, 1024);
    EXPECT_EQ(source.lastChannels[0], l.data());
    EXPECT_EQ(source.lastChannels[1], rr.data());
    EXPECT_EQ(source.requests, std::vector<int>{1024});
    EXPECT_EQ(l[5], source.left[5]);
}

// Requests per block of 1024 and the latencies of each path. The 2x path's
// filter runs at the higher rate: 128 samples there, 64 at the lower rate.
TEST(VoResampler, PathsRequestsAndLatencies)
{
    struct Case
    {
        int source, target;
        bool hq;
        std::vector<int> requests;
        int latencySource, latencyTarget;
    };
    // In the general high-quality rows the running total of requests is the exact need rounded up
    // to a multiple of four: 48000 to 44100 needs 1114.6, 2229.1, 3343.7 and 4458.2 frames after
    // successive blocks, giving totals 1116, 2232, 3344 and 4460. The cubic row drops the fraction
    // and asks for 1114 every time. Target latency is source latency scaled by the rate ratio and
    // cut to an integer: 129 x 44100 / 48000 = 118.5 becomes 118.
    const Case cases[] = {
        {48000, 44100, true, {1116, 1116, 1112, 1116}, 129, 118},
        {96000, 44100, true, {2232, 2228, 2228, 2232}, 193, 88},
        {44100, 48000, true, {944, 940, 940, 940}, 65, 70},
        {88200, 44100, true, {2048, 2048, 2048, 2048}, 128, 64},
        {96000, 48000, true, {2048, 2048, 2048, 2048}, 128, 64},
        {44100, 88200, true, {512, 512, 512, 512}, 64, 128},
        {48000, 44100, false, {1114, 1114, 1114, 1114}, 2, 1},
    };
    for (const auto& c : cases)
    {
        RecordingSource source(QuellanTest::Noise(20000, 3), QuellanTest::Noise(20000, 4));
        VoResampler r;
        r.SetSource(&source);
        r.Setup(c.source, c.target, 1024, c.hq);
        r.Reset();
        EXPECT_EQ(r.GetLatency(0), c.latencySource) << c.source << " -> " << c.target;
        EXPECT_EQ(r.GetLatency(1), c.latencyTarget) << c.source << " -> " << c.target;
        // Only 0 (source rate) and 1 (target rate) select a latency; another index must give 0.
        EXPECT_EQ(r.GetLatency(2), 0);
        const auto out = Render(r, source, std::vector<std::size_t>(4, 1024));
        EXPECT_EQ(source.requests, c.requests) << c.source << " -> " << c.target;
        EXPECT_TRUE(QuellanTest::AllFinite(out.left) && QuellanTest::AllFinite(out.right))
            << "every output frame written, " << c.source << " -> " << c.target;
    }
}

// The reported target-rate latency is what the export trims from the start:
// an impulse must come out exactly that far behind its own position.
TEST(VoResampler, ReportedLatencyLocatesAnImpulse)
{
    struct Case
    {
        int source, target, impulseAt;
    };
    // The first position is 191: adding the source latency of 129 gives 320 input frames, which is
    // exactly 294 output frames at 147 / 160.
    const Case cases[] = {
        {48000, 44100, 160 - 129 + 160}, // lands on an output sample
        {88200, 44100, 400},
        {96000, 48000, 402},
        {44100, 88200, 300},
    };
    for (const auto& c : cases)
    {
        RecordingSource source(QuellanTest::Impulse(30000, std::size_t(c.impulseAt)), std::vector<float>(30000, 0.0f));
        VoResampler r;
        r.SetSource(&source);
        r.Setup(c.source, c.target, 1024, true);
        r.Reset();
        const auto out = Render(r, source, std::vector<std::size_t>(8, 1024));
        // Position scaled to the target rate plus latency: 400 at 88200 to 44100 gives 200 + 64 =
        // 264. The one-sample tolerance covers the truncated latency and peaks that fall between
        // output samples, as in the first case, where 175.5 + 118 = 293.5 is expected.
        const double expected = double(c.impulseAt) * c.target / c.source + r.GetLatency(1);
        EXPECT_NEAR(double(QuellanTest::IndexOfPeak(out.left)), expected, 1.0) << c.source << " -> " << c.target;
        EXPECT_EQ(QuellanTest::Peak(out.right), 0.0f) << "channels stay apart";
    }
}

// 1:2 with odd blocks: every frame is written and the stream is the one that
// even blocks give.
TEST(VoResampler, UpsamplingByTwoWithOddBlocksStaysContinuous)
{
    const auto signal = QuellanTest::Sine(20000, 3000.0, 44100.0, 0.5);
    RecordingSource evenSource(signal, signal);
    VoResampler even;
    even.SetSource(&evenSource);
    even.Setup(44100, 88200, 1024, true);
    even.Reset();
    const auto reference = Render(even, evenSource, std::vector<std::size_t>(16, 1000));

    RecordingSource oddSource(signal, signal);
    VoResampler odd;
    odd.SetSource(&oddSource);
    odd.Setup(44100, 88200, 1024, true);
    odd.Reset();
    // An odd output count at 1:2 needs half an input frame, so the converter has to carry the
    // spare output over to the next block. These sizes include single frames and the full 1024
    // maximum.
    std::vector<std::size_t> blocks = {1, 1023, 7, 1, 1000, 999, 3, 2, 1024, 1001};
    std::size_t total = 0;
    for (auto b : blocks)
        total += b;
    // The hand-picked blocks sum to 5061; blocks of 997 and a final 969 bring the total to the
    // 16000 frames of the reference, so both streams compare sample by sample.
    for (std::size_t left = 16000 - total; left > 0;)
    {
        const std::size_t n = std::min<std::size_t>(left, 997);
        blocks.push_back(n);
        left -= n;
    }
    const auto out = Render(odd, oddSource, blocks);
    ASSERT_EQ(out.left.size(), reference.left.size());
    ASSERT_TRUE(QuellanTest::AllFinite(out.left));
    // Allowance for the filters' FFT partitions rounding differently.
    EXPECT_BUFFERS_NEAR(out.left, reference.left, 1e-6);
}

// Halving the rate folds everything above the target's Nyquist frequency
// back; the 2x path's one low-pass must take it down by its designed
// response (at the source rate, where it runs).
TEST(VoResampler, HalvingTheRateAliasesStayBelowTheFilterResponse)
{
    using Orv::Dax::TK::OversampleSinc2X;
    std::vector<float> h(OversampleSinc2X::scTaps);
    Orv::Dax::TK::Filter::FilterLinearPhaseLP::DesignKernel(h.data(), int(h.size()), OversampleSinc2X::scCutoffHz,
                                                           OversampleSinc2X::scDesignRateHz);
    const double pi = 3.14159265358979323846;
    for (int sourceRate : {88200, 96000})
        for (double hz : {23000.0, 25000.0, 30000.0, 40000.0})
        {
            // Evaluates the kernel's frequency response at this one frequency by direct summation.
            // The taps are used at the actual source rate, so the phase step divides by that and
            // not by the design rate.
            double re = 0.0, im = 0.0;
            for (std::size_t k = 0; k < h.size(); ++k)
            {
                re += h[k] * std::cos(2.0 * pi * hz * double(k) / sourceRate);
                im -= h[k] * std::sin(2.0 * pi * hz * double(k) / sourceRate);
            }
            const double designedDb = QuellanTest::ToDb(std::sqrt(re * re + im * im));

            // 36 blocks consume 73728 source frames, so a tone of 80000 never runs out during the
            // render.
            const auto tone = QuellanTest::Sine(80000, hz, sourceRate, 0.5);
            RecordingSource source(tone, tone);
            VoResampler r;
            r.SetSource(&source);
            r.Setup(sourceRate, sourceRate / 2, 1024, true);
            r.Reset();
            const auto out = Render(r, source, std::vector<std::size_t>(36, 1024));
            // Every tone lies between the target's Nyquist frequency and its rate.
            const double folded = sourceRate / 2.0 - hz;
            // A 30 kHz tone at 96 kHz, for instance, is looked for at 18 kHz in the 48 kHz output.
            // Skipping 4096 frames leaves out the filter's start-up, and the 32768 measured end
            // exactly at the last of the 36864 rendered. Dividing by the input amplitude of 0.5
            // turns the level into a gain comparable with the filter's response.
            const double levelDb =
                QuellanTest::ToDb(QuellanTest::ToneAmplitude(out.left.data() + 4096, 32768, std::fabs(folded), sourceRate / 2.0) / 0.5);
            // Below -120 dB the single-precision rounding floor takes over.
            EXPECT_LT(levelDb, std::max(designedDb + 1.0, -120.0)) << hz << " Hz at " << sourceRate;
        }
}

// At tiny maximum blocks, rounding requests up weighs most against the buffer size, so an
// allowance that is too small would show here first.
TEST(VoResampler, SmallBlocksNeverOverrunTheInputBuffer)
{
    for (int maxBlock : {1, 2, 5, 16, 64})
        for (int source : {48000, 96000, 88200})
        {
            RecordingSource src(QuellanTest::Noise(40000, 5), QuellanTest::Noise(40000, 6));
            VoResampler r;
            r.SetSource(&src);
            r.Setup(source, 44100, maxBlock, true);
            r.Reset();
            Render(r, src, QuellanTest::RandomBlockSizes(std::size_t(maxBlock) * 300, std::size_t(maxBlock), 9));
            EXPECT_TRUE(src.capacityOk) << source << " Hz, max block " << maxBlock;
        }

    // Sizing depends on Setup alone and needs no source. The result exceeds the largest request of
    // 944 seen for these rates above.
    VoResampler sized;
    sized.Setup(44100, 48000, 1024, true);
    EXPECT_EQ(sized.GetInputBufferFrames(), 1034);
}

// Blocks of 2 and 3 frames still pull their input, so the stream keeps its place, but the output
// must be written as zeros. The source holds a constant 0.5 and the buffers start as NaN, so
// neither leaked input nor untouched frames can pass.
TEST(VoResampler, CubicPathSilencesBlocksTooShortToInterpolate)
{
    RecordingSource source(std::vector<float>(100, 0.5f), std::vector<float>(100, 0.5f));
    VoResampler r;
    r.SetSource(&source);
    r.Setup(48000, 44100, 1024, false);
    r.Reset();
    const auto out = Render(r, source, {2, 3});
    EXPECT_EQ(source.requests, (std::vector<int>{2, 3}));
    for (float v : out.left)
        EXPECT_EQ(v, 0.0f);
    for (float v : out.right)
        EXPECT_EQ(v, 0.0f);
}

// One object goes from the factor-of-two path to the general one and then to equal rates; a
// converter left over from an earlier Setup would show in the mode flag, the latency or
// HasConverters. Dismiss must also be harmless when nothing is held.
TEST(VoResampler, SetupReplacesTheConverters)
{
    VoResampler r;
    r.Setup(44100, 88200, 1024, true);
    EXPECT_TRUE(r.IsTwoTimesMode());
    r.Setup(48000, 44100, 1024, true);
    EXPECT_FALSE(r.IsTwoTimesMode());
    EXPECT_EQ(r.GetLatency(0), 129);
    r.Setup(48000, 48000, 1024, true);
    EXPECT_FALSE(r.IsTwoTimesMode());
    EXPECT_FALSE(r.HasConverters());
    r.Dismiss();
    EXPECT_FALSE(r.HasConverters());

}

TEST(VoResampler, ProcessAllocatesNothing)
{
    for (bool hq : {true, false})
        for (int target : {44100, 48000})
        {
            RecordingSource source(QuellanTest::Noise(20000, 7), QuellanTest::Noise(20000, 8));
            VoResampler r;
            r.SetSource(&source);
            r.Setup(96000, target, 1024, hq);
            r.Reset();
            // The source logs its requests inside the measured call, so room is reserved
            // beforehand; otherwise the log's own growth would count as an allocation by Process.
            source.requests.reserve(16);
            std::vector<float> l(1024), rr(1024);
            float* channels[2] = {l.data(), rr.data()};
            for (int b = 0; b < 4; ++b)
                EXPECT_NO_ALLOCATION(r.Process(channels, 1024));
        }
}

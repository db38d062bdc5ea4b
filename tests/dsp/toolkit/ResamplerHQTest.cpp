/*
 * Checks the streaming and the one-shot high-quality rate converters with tones, impulses and
 * noise whose results can be worked out beforehand. The streaming tests run from the output side:
 * PrepareBlock tells how many input samples the next outputs need, Process then consumes that
 * many, and the caller keeps its own read position. Expected values come from arithmetic on the
 * rates, from the response of separately built kernels, or from a second converter fed the same
 * signal. The one-shot tests treat their input as an impulse response, which must keep its start
 * and its sum.
 */
#include <toolkit/filters/FilterLinearPhaseLP.h>
#include <toolkit/resampling/ResamplerHQ.h>
#include <toolkit/resampling/ResamplerOneShotHQ.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using Orv::Dax::TK::ResamplerHQ;
using Orv::Dax::TK::ResamplerOneShotHQ;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Pulls one output block for each entry of blocks. The read position moves on by the full request
// even past the end of the input, where zeros stand in, so a test may ask for more output than its
// signal covers. The converter's state carries over into the next call, hence the Reset before a
// converter is reused.
std::vector<float> RunHQ(ResamplerHQ& r, const std::vector<float>& input, const std::vector<std::size_t>& blocks)
{
    std::vector<float> out;
    std::size_t read = 0;
    for (std::size_t n : blocks)
    {
        // PrepareBlock has to come before Process: its result is the number of samples Process
        // takes from in, and it can differ between blocks of equal size.
        const int need = r.PrepareBlock(int(n));
        std::vector<float> in(std::size_t(need), 0.0f);
        for (int k = 0; k < need && read + std::size_t(k) < input.size(); ++k)
            in[std::size_t(k)] = input[read + std::size_t(k)];
        read += std::size_t(need);
        std::vector<float> o(n);
        r.Process(in.data(), o.data());
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}

// Magnitude in dB of a symmetric FIR at one frequency.
double KernelResponseDb(const std::vector<float>& h, double hz, double rate)
{
    // Time is counted from the first tap rather than from the centre. That only turns the phase,
    // which the magnitude drops again.
    double re = 0.0, im = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
    {
        re += h[k] * std::cos(2.0 * kPi * hz * double(k) / rate);
        im -= h[k] * std::sin(2.0 * kPi * hz * double(k) / rate);
    }
    return QuellanTest::ToDb(std::sqrt(re * re + im * im));
}

// The latency is in input samples: 64 + 1 for the sinc stage plus half the prefilter's taps, so 65
// + 128 / 2 = 129 and 65 + 256 / 2 = 193. Without a prefilter the tap count is not compared.
struct HqCase
{
    float in;
    float out;
    bool prefilter;
    int prefilterTaps;
    int latency;
};
} // namespace

TEST(ResamplerHQ, ConfigurationAndLatencyForTheExportRates)
{
    const HqCase cases[] = {
        {48000.0f, 44100.0f, true, 128, 129},
        {96000.0f, 44100.0f, true, 256, 193},
        {88200.0f, 48000.0f, true, 256, 193},
        {44100.0f, 48000.0f, false, 0, 65},
        {48000.0f, 96000.0f, false, 0, 65},
    };
    for (const auto& c : cases)
    {
        ResamplerHQ r;
        r.Initialize(c.in, c.out, 1024, true, 64);
        EXPECT_FALSE(r.IsPassThrough());
        EXPECT_EQ(r.IsPrefilterActive(), c.prefilter) << c.in << " -> " << c.out;
        EXPECT_EQ(r.GetLatency(), c.latency) << c.in << " -> " << c.out;
        if (c.prefilter)
        {
            EXPECT_EQ(r.GetPrefilter().GetTaps(), c.prefilterTaps);
            // The cutoff sits below the output's Nyquist frequency of 0.5 x out to leave room for
            // the filter's slope: 20,286 Hz against 22,050 Hz at 44.1 kHz.
            EXPECT_FLOAT_EQ(r.GetPrefilter().GetCutoff(), 0.46f * c.out);
            EXPECT_EQ(r.GetPrefilter().GetSampleRate(), c.in);
        }

        // An impulse placed so that it lands on an output sample comes out
        // there: input k0 appears at output (k0 + latency) x out / in.
        const int g = std::gcd(int(c.in), int(c.out));
        const int step = int(c.in) / g; // input samples per whole output position
        // Makes k0 + latency a whole multiple of step; otherwise the peak would fall between two
        // outputs. For 48 to 44.1 kHz: g = 300, step = 160, k0 = 160 - 129 + 160 = 191, the sum is
        // 320, and the peak is due at 320 / 160 x 147 = 294.
        const int k0 = step - c.latency % step + step;
        const int expectedOut = (k0 + c.latency) / step * (int(c.out) / g);
        r.Reset();
        const auto y = RunHQ(r, QuellanTest::Impulse(8000, std::size_t(k0)), std::vector<std::size_t>(4, 1024));
        EXPECT_EQ(QuellanTest::IndexOfPeak(y), expectedOut) << c.in << " -> " << c.out;
    }

    // Without the anti-alias flag there is no prefilter when going down.
    ResamplerHQ plain;
    plain.Initialize(48000.0f, 44100.0f, 1024, false, 64);
    EXPECT_FALSE(plain.IsPrefilterActive());
    // Without the prefilter's 64 samples the latency drops from 129 to the sinc stage's own 65.
    EXPECT_EQ(plain.GetLatency(), 65);
}

TEST(ResamplerHQ, EqualRatesPassThrough)
{
    ResamplerHQ r;
    // Equal rates bypass the sinc delay here, whereas ResamplerSincBuffered on its own still
    // delays by 65 samples. The output must therefore equal the input bit for bit, with no shift.
    r.Initialize(44100.0f, 44100.0f, 512, true, 64);
    EXPECT_TRUE(r.IsPassThrough());
    EXPECT_EQ(r.GetLatency(), 0);
    const auto x = QuellanTest::Noise(300, 1);
    EXPECT_EQ(r.PrepareBlock(300), 300);
    std::vector<float> y(300);
    r.Process(x.data(), y.data());
    EXPECT_EQ(x, y);
}

// Tones above the output's Nyquist frequency fold back; the prefilter must
// take them down by at least its designed attenuation. Tones well inside the
// band pass at unity.
TEST(ResamplerHQ, DownsamplingAliasesStayBelowThePrefilterResponse)
{
    struct Rates
    {
        float in, out;
    };
    for (const Rates rates : {Rates{48000.0f, 44100.0f}, Rates{96000.0f, 44100.0f}})
    {
        // The probe processes no audio. It supplies the tap count and cutoff, so that the kernel
        // designed below has the same parameters as the prefilter under test.
        ResamplerHQ probe;
        probe.Initialize(rates.in, rates.out, 1024, true, 64);
        std::vector<float> kernel(std::size_t(probe.GetPrefilter().GetTaps()));
        Orv::Dax::TK::Filter::FilterLinearPhaseLP::DesignKernel(kernel.data(), int(kernel.size()),
                                                               probe.GetPrefilter().GetCutoff(), rates.in);
        const double outNyquist = rates.out / 2.0;
        const std::size_t length = 64 * 1024;
        for (double hz : {1000.0, 10000.0, 19000.0})
        {
            ResamplerHQ r;
            r.Initialize(rates.in, rates.out, 1024, true, 64);
            r.Reset();
            // The 4,096 extra samples keep the tone running through the last block. If the input
            // ended early, RunHQ would pad with zeros and the measured amplitude would drop.
            const auto x = QuellanTest::Sine(std::size_t(length * rates.in / rates.out) + 4096, hz, rates.in, 0.5);
            const auto y = RunHQ(r, x, std::vector<std::size_t>(length / 1024, 1024));
            // The first 8,192 outputs are left out because the filters are still filling from
            // silence there. Dividing by the input amplitude of 0.5 turns the result into a gain.
            const double gain = QuellanTest::ToneAmplitude(y.data() + 8192, length - 8192, hz, rates.out) / 0.5;
            // Prefilter ripple plus the sinc kernel's droop.
            EXPECT_NEAR(QuellanTest::ToDb(gain), 0.0, 0.1) << hz << " Hz, " << rates.in << " -> " << rates.out;
        }
        // Stops at the input's Nyquist frequency or where the folded tone would come within 1 kHz
        // of DC. From 96 kHz this gives 14 tones, 22,550 to 42,050 Hz, which fold to 21,550 down
        // to 2,050 Hz; from 48 kHz only 22,550 Hz fits below 24,000.
        for (double hz = outNyquist + 500.0; hz < std::min(rates.in / 2.0, 2.0 * outNyquist - 1000.0); hz += 1500.0)
        {
            ResamplerHQ r;
            r.Initialize(rates.in, rates.out, 1024, true, 64);
            r.Reset();
            const auto x = QuellanTest::Sine(std::size_t(length * rates.in / rates.out) + 4096, hz, rates.in, 0.5);
            const auto y = RunHQ(r, x, std::vector<std::size_t>(length / 1024, 1024));
            const double alias = rates.out - hz;
            // The level is measured at the folded frequency but compared with the kernel's
            // response at the original one, because the low-pass acts before the rate change.
            const double level =
                QuellanTest::ToDb(QuellanTest::ToneAmplitude(y.data() + 8192, length - 8192, alias, rates.out) / 0.5);
            // Below -120 dB the single-precision rounding floor takes over.
            EXPECT_LT(level, std::max(KernelResponseDb(kernel, hz, rates.in) + 1.0, -120.0))
                << hz << " Hz folds to " << alias << " Hz, " << rates.in << " -> " << rates.out;
        }
    }
}

// Going up there is no prefilter: the sinc kernel alone must hold the images
// of a 20 kHz tone down.
TEST(ResamplerHQ, UpsamplingImagesStayBelowTheSincKernelResponse)
{
    ResamplerHQ r;
    r.Initialize(44100.0f, 48000.0f, 1024, true, 64);
    r.Reset();
    const std::size_t length = 64 * 1024;
    // The 65,536 outputs need about 60,211 inputs at this ratio, so the tone lasts through the
    // whole run.
    const auto x = QuellanTest::Sine(length, 20000.0, 44100.0, 0.5);
    const auto y = RunHQ(r, x, std::vector<std::size_t>(length / 1024, 1024));
    // The image at 44.1 - 20 = 24.1 kHz folds to 23.9 kHz at 48 kHz.
    const double level = QuellanTest::ToDb(QuellanTest::ToneAmplitude(y.data() + 8192, length - 8192, 23900.0, 48000.0) / 0.5);
    // This instance converts nothing; it is set up with the same rates and taps to give access to
    // the kernel table and its grid.
    Orv::Dax::TK::ResamplerSincBuffered sinc;
    sinc.Initialize(44100.0f, 48000.0f, 1024, 64);
    const auto& grid = sinc.GetGrid();
    // The tabulated half-kernel on the fine grid at L x 44.1 kHz, mirrored.
    std::vector<float> full(std::size_t(2 * grid.N - 1));
    // Fills outwards from the centre at N - 1, which i = 0 writes twice with the same value.
    // Dividing by L makes up for the L times denser grid: the taps then sum to about 1, so that
    // the response is relative to 0 dB at DC.
    for (int i = 0; i < grid.N; ++i)
        full[std::size_t(grid.N - 1 + i)] = full[std::size_t(grid.N - 1 - i)] = sinc.GetKernel()[i] / float(grid.L);
    const double designed = KernelResponseDb(full, 24100.0, 44100.0 * grid.L);
    EXPECT_LT(level, designed + 1.0);
    // An absolute limit as well, since a poor kernel could otherwise pass by agreeing with its own
    // poor response.
    EXPECT_LT(level, -60.0);
    EXPECT_NEAR(QuellanTest::ToDb(QuellanTest::ToneAmplitude(y.data() + 8192, length - 8192, 20000.0, 48000.0) / 0.5),
                0.0, 0.2);
}

TEST(ResamplerHQ, BlockSizesAndWorkBufferBounds)
{
    struct Case
    {
        float in, out;
        int maxBlock;
    };
    // Includes blocks whose exact need is a multiple of 4 (96 to 48 kHz) and
    // tiny maximum blocks.
    const Case cases[] = {
        {96000.0f, 48000.0f, 1024}, {96000.0f, 48000.0f, 2}, {48000.0f, 44100.0f, 1},
        {48000.0f, 44100.0f, 16},   {96000.0f, 44100.0f, 1024}, {88200.0f, 44100.0f, 7},
    };
    for (const auto& c : cases)
    {
        const std::size_t total = std::size_t(c.maxBlock) * 40;
        // The loop over pieces reads straight from x without zero padding, so the 64 spare samples
        // have to cover what the requests take beyond the exact ratio.
        const auto x = QuellanTest::Noise(std::size_t(double(total) * c.in / c.out) + 64, 21, 0.5f);
        ResamplerHQ whole;
        whole.Initialize(c.in, c.out, c.maxBlock, true, 64);
        whole.Reset();
        const auto reference = RunHQ(whole, x, std::vector<std::size_t>(40, std::size_t(c.maxBlock)));

        ResamplerHQ pieces;
        pieces.Initialize(c.in, c.out, c.maxBlock, true, 64);
        pieces.Reset();
        // The same number of outputs as the reference, cut into random sizes up to maxBlock, so
        // that the two streams can be compared sample by sample.
        const auto blocks = QuellanTest::RandomBlockSizes(total, std::size_t(c.maxBlock), 8);
        std::vector<float> out;
        std::size_t read = 0;
        for (std::size_t n : blocks)
        {
            const int need = pieces.PrepareBlock(int(n));
            // A caller sizes its input buffer once from GetWorkBufferSize, so no request for a
            // block within maxBlock may exceed it, whatever rounding or carry goes into that
            // request.
            ASSERT_LE(need, pieces.GetWorkBufferSize()) << c.in << " -> " << c.out << " max " << c.maxBlock;
            std::vector<float> o(n);
            pieces.Process(x.data() + read, o.data());
            read += std::size_t(need);
            out.insert(out.end(), o.begin(), o.end());
        }
        // Allowance for the low-pass's FFT partitions rounding differently
        // with other block sizes; a mistracked block misaligns the stream.
        EXPECT_BUFFERS_NEAR(out, reference, 1e-6) << c.in << " -> " << c.out << " max " << c.maxBlock;
    }
}

TEST(ResamplerHQ, ProcessAllocatesNothing)
{
    ResamplerHQ r;
    r.Initialize(96000.0f, 44100.0f, 1024, true, 64);
    r.Reset();
    // A block of 1,024 outputs needs about 2,229 inputs at this ratio; 2,400 leaves room for
    // requests that are rounded up.
    std::vector<float> in(2400, 0.25f), out(1024);
    for (int b = 0; b < 4; ++b)
    {
        int need = 0;
        EXPECT_NO_ALLOCATION(need = r.PrepareBlock(1024));
        EXPECT_NO_ALLOCATION(r.Process(in.data(), out.data()));
        ASSERT_LE(need, int(in.size()));
    }
    EXPECT_NO_ALLOCATION(r.Reset());
}

// The chain's use: a 9,600-sample response at 96 kHz brought to the running
// rate with 128 prefilter taps and 16 sinc taps.
TEST(ResamplerOneShotHQ, ResponseKeepsItsTimingAndGain)
{
    struct Case
    {
        float rate;
        int expectedE;
    };
    for (const Case c : {Case{44100.0f, 4410}, Case{48000.0f, 4800}, Case{88200.0f, 8820}})
    {
        ResamplerOneShotHQ r;
        r.Initialize(96000.0f, c.rate, 9600, 128, 16);
        const int length = int(c.rate * 9600.0f / 96000.0f);
        // Prefilled with 5 so that a sample the converter fails to write shows up in the checks
        // for zero.
        std::vector<float> out(std::size_t(length), 5.0f);

        // A decaying, band-limited response with a DC part.
        std::vector<float> response(9600);
        for (std::size_t n = 0; n < response.size(); ++n)
            response[n] = float(std::exp(-double(n) / 900.0) * (0.3 + std::cos(2.0 * kPi * 2000.0 * n / 96000.0)));
        r.Resample(response.data(), 9600, out.data(), length);
        // Outputs beyond the last whole group of four must be zero. At 44.1 kHz f = 4 x (4410 / 4)
        // = 4408, so samples 4408 and 4409 are checked; 4800 and 8820 divide evenly and leave
        // nothing to check.
        const int f = 4 * (c.expectedE / 4);
        for (int i = f; i < length; ++i)
            EXPECT_EQ(out[std::size_t(i)], 0.0f) << i;
        // The sum has to survive although the number of samples changes: 9,600 inputs become 4,410
        // outputs at 44.1 kHz. Each output is therefore scaled up by about in / out, which keeps
        // the gain of a response used for convolution.
        const double sumIn = std::accumulate(response.begin(), response.end(), 0.0);
        const double sumOut = std::accumulate(out.begin(), out.end(), 0.0);
        EXPECT_NEAR(sumOut / sumIn, 1.0, 0.01) << c.rate;

        // An impulse at 0 stays at 0.
        std::vector<float> impulseOut(static_cast<std::size_t>(length));
        // The one-shot form makes up for its filters' delay, unlike the streaming form, whose peak
        // arrives late by GetLatency.
        r.Resample(QuellanTest::Impulse(9600).data(), 9600, impulseOut.data(), length);
        EXPECT_EQ(QuellanTest::IndexOfPeak(impulseOut), 0) << c.rate;

        // Calls are independent: the response again gives the same output.
        std::vector<float> again(static_cast<std::size_t>(length));
        r.Resample(response.data(), 9600, again.data(), length);
        EXPECT_EQ(again, out) << c.rate;
    }
}

TEST(ResamplerOneShotHQ, UpwardsAndEqualRates)
{
    ResamplerOneShotHQ up;
    up.Initialize(44100.0f, 96000.0f, 4410, 128, 16);
    EXPECT_FALSE(up.IsPrefilterOn());
    std::vector<float> src(4410);
    for (std::size_t n = 0; n < src.size(); ++n)
        src[n] = float(std::exp(-double(n) / 400.0));
    std::vector<float> dst(9600);
    up.Resample(src.data(), 4410, dst.data(), 9600);
    // Going up, the equal sum means smaller samples: 9,600 outputs share what 4,410 inputs added
    // up to.
    EXPECT_NEAR(std::accumulate(dst.begin(), dst.end(), 0.0) / std::accumulate(src.begin(), src.end(), 0.0), 1.0,
                0.01);

    ResamplerOneShotHQ same;
    same.Initialize(48000.0f, 48000.0f, 100, 128, 16);
    EXPECT_TRUE(same.IsPassThrough());
    const auto x = QuellanTest::Noise(50, 2);
    // Passing through copies the 50 samples given and leaves the rest of the output as it was, so
    // the 9s must survive from index 50 on. A real conversion zeroes its tail instead.
    std::vector<float> y(80, 9.0f);
    same.Resample(x.data(), 50, y.data(), 80);
    for (std::size_t n = 0; n < 80; ++n)
        EXPECT_EQ(y[n], n < 50 ? x[n] : 9.0f) << n;
}

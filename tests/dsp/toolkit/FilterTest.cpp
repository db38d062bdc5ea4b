/*
 * Checks the filter coefficient designers, the first- and second-order sections that run them, and
 * the decibel, sine/cosine and random helpers. In the response tests a designer writes b and a,
 * with the leading denominator coefficient taken as 1, and a helper evaluates the transfer
 * function in double at frequencies where theory gives the answer. The sections are tested apart
 * from that, by running noise through them next to difference equations kept in double.
 */
#include <toolkit/filters/Filter.h>
#include <toolkit/core/Utils.h>

#include <support/SignalTools.h>

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using namespace Orv::Dax::TK;
using Filter::FilterOrder1;
using Filter::FilterOrder2;

namespace
{
// Magnitude in dB of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2,
// evaluated in double from the float coefficients.
double MagnitudeDb(const float (&b)[3], const float (&a)[2], double hz, double rate)
{
    // One point on the unit circle. At 0 Hz z1 is 1, so the ratio is the sum of b over 1 plus the
    // sum of a; at half the rate z1 is -1 and the odd terms change sign.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    const auto num = double(b[0]) + double(b[1]) * z1 + double(b[2]) * z2;
    const auto den = 1.0 + double(a[0]) * z1 + double(a[1]) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

// First-order counterpart with one feedback coefficient, passed by value. A numerator that cancels
// drives the logarithm towards minus infinity, so a zero of the response can only be checked with
// an upper bound.
double MagnitudeDb1(const float (&b)[2], float a1, double hz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    return 20.0 * std::log10(std::abs((double(b[0]) + double(b[1]) * z1) / (1.0 + double(a1) * z1)));
}

TEST(Decibels, ConvertsToLinearGain)
{
    EXPECT_EQ(Utils::dB2Linear(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Utils::dB2Linear(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(Utils::dB2Linear(-20.0f), 0.1f);
    // The conversion is for amplitude, 10^(dB/20): -6 dB gives 10^-0.3 = 0.5011872, not exactly
    // one half.
    EXPECT_FLOAT_EQ(Utils::dB2Linear(-6.0f), 0.5011872f);
}

TEST(FilterSections, DefaultConstructedSectionsPassInputUnchanged)
{
    // No coefficients are set, so a section used before its first design must be an exact
    // identity, not merely close to one.
    FilterOrder2 f2;
    FilterOrder1 f1;
    for (float x : QuellanTest::Noise(64, 3u))
    {
        EXPECT_EQ(f2.Process(x), x);
        EXPECT_EQ(f1.Process(x), x);
    }
}

TEST(FilterSections, StepsFollowTheirDifferenceEquations)
{
    // Transposed direct form II must equal the direct-form difference
    // equation; the reference runs in double, so the tolerance is the float
    // rounding of a stable, well-damped section.
    float b[3], a[2];
    Filter::MakeRBJPeaking(b, a, 0.8f, 6.0f, 1000.0f, 0.7f, 48000.0f);
    FilterOrder2 f2;
    f2.SetCoeffsZ(b, a);
    float b1[2], a1;
    Filter::MakeFirstOrderHighPass(b1, a1, 1.0f, 200.0f, 48000.0f);
    FilterOrder1 f1;
    f1.SetCoeffsZ(b1, a1);

    const auto x = QuellanTest::Noise(2000, 11u);
    // x1 to y2 are the history of the second-order reference, p1 and q1 that of the first-order
    // one. They start at zero to match the fresh sections.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, p1 = 0, q1 = 0;
    for (float xf : x)
    {
        const double xn = xf;
        const double y = b[0] * xn + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
        // The older values move first; overwriting x1 before copying it would lose the sample from
        // two steps back.
        x2 = x1;
        x1 = xn;
        y2 = y1;
        y1 = y;
        const double q = b1[0] * xn + b1[1] * p1 - a1 * q1;
        p1 = xn;
        q1 = q;
        // A recursive section carries an error forward, so the test stops at the first mismatch
        // rather than reporting the samples after it too.
        ASSERT_NEAR(f2.Process(xf), y, 1e-5);
        ASSERT_NEAR(f1.Process(xf), q, 1e-5);
    }
    f2.Reset();
    f1.Reset();
    EXPECT_EQ(f2.z1, 0.0f);
    EXPECT_EQ(f2.z2, 0.0f);
    EXPECT_EQ(f1.state, 0.0f);
}

TEST(Butterworth, MeterNeedleDesignMatchesKnownCoefficients)
{
    float b[3], a[2];
    // By hand: K = tan(pi * 1.9 / 60) = 0.099813 and 1 + sqrt(2) K + K^2 = 1.15112, so b[0] = K^2
    // / 1.15112 = 0.0086548 and b[1] is twice that.
    Filter::MakeButterworthLowPass(b, a, 1.0f, 1.9f, 60.0f);
    EXPECT_NEAR(b[0], 0.0086548f, 5e-8f);
    EXPECT_NEAR(b[1], 0.0173096f, 5e-8f);
    EXPECT_NEAR(b[2], 0.0086548f, 5e-8f);
    EXPECT_NEAR(a[0], -1.720129f, 5e-7f);
    EXPECT_NEAR(a[1], 0.754748f, 5e-7f);
    // Gain at 0 Hz: the numerator and denominator both sum to about 0.03462, so a steady input
    // keeps its level.
    EXPECT_NEAR((b[0] + b[1] + b[2]) / (1.0f + a[0] + a[1]), 1.0f, 1e-5f);
}

TEST(Butterworth, CornerIsMinus3dBAndCutoffIsLimited)
{
    struct Case
    {
        float gain, cutoff, rate;
    };
    for (const Case c : {Case{1.0f, 1000.0f, 44100.0f}, Case{0.5f, 12000.0f, 48000.0f}, Case{2.0f, 2000.0f, 96000.0f}})
    {
        float b[3], a[2];
        Filter::MakeButterworthLowPass(b, a, c.gain, c.cutoff, c.rate);
        const double g = 20.0 * std::log10(c.gain);
        EXPECT_NEAR(MagnitudeDb(b, a, 0.0, c.rate), g, 1e-3) << c.cutoff;
        // Half power is 10 log10(2) = 3.0103 dB below the passband. For gain 0.5 that means -6.02
        // dB at DC and -9.03 dB at the cutoff, even at 12 kHz, a quarter of the rate.
        EXPECT_NEAR(MagnitudeDb(b, a, c.cutoff, c.rate), g - 3.0103, 2e-3) << c.cutoff;
    }

    float b[3], a[2], bRef[3], aRef[2];
    // 30 kHz lies above half the rate. The design must limit it to 0.45 * 48000 = 21600 Hz, giving
    // the very same coefficients as asking for that frequency.
    Filter::MakeButterworthLowPass(b, a, 1.0f, 30000.0f, 48000.0f);
    Filter::MakeButterworthLowPass(bRef, aRef, 1.0f, 21600.0f, 48000.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b[i], bRef[i]);
    EXPECT_EQ(a[0], aRef[0]);
    EXPECT_EQ(a[1], aRef[1]);
}

enum class Rbj
{
    LowShelf,
    Peak,
    HighShelf
};

void Design(Rbj kind, float (&b)[3], float (&a)[2], float gain, float gainDb, float hz, float shape, float rate)
{
    // A new kind needs its own case here; without one b and a would stay unset and the caller
    // would measure garbage.
    switch (kind)
    {
    case Rbj::LowShelf: Filter::MakeRBJLowShelving(b, a, gain, gainDb, hz, shape, rate); break;
    case Rbj::Peak: Filter::MakeRBJPeaking(b, a, gain, gainDb, hz, shape, rate); break;
    case Rbj::HighShelf: Filter::MakeRBJHighShelving(b, a, gain, gainDb, hz, shape, rate); break;
    }
}

TEST(RBJ, MagnitudesAtCornerDcAndNyquist)
{
    // Cookbook properties: a peak reaches gainDb at its centre; a shelf is
    // at half its gain at the corner, full gain on its own side and 0 dB on
    // the other. Measured from the coefficients; the tolerance covers the
    // fast sine/cosine and float coefficient rounding. Far from the corner
    // the response of a low-corner section is the ratio of two small sums of
    // float coefficients, hence the looser DC and Nyquist bounds.
    struct Case
    {
        Rbj kind;
        float gainDb, hz, shape, rate;
    };
    const Case cases[] = {
        {Rbj::Peak, 6.0f, 1000.0f, 0.7f, 44100.0f},   {Rbj::Peak, -12.0f, 80.0f, 2.0f, 48000.0f},
        {Rbj::Peak, 3.0f, 15000.0f, 1.0f, 96000.0f},  {Rbj::LowShelf, 9.0f, 120.0f, 1.0f, 44100.0f},
        {Rbj::LowShelf, -6.0f, 400.0f, 0.5f, 88200.0f}, {Rbj::HighShelf, 6.0f, 8000.0f, 1.0f, 48000.0f},
        {Rbj::HighShelf, -10.0f, 3000.0f, 0.7f, 96000.0f},
    };
    for (const Case& c : cases)
    {
        float b[3], a[2];
        const float gain = 0.5f;
        // The broadband gain of 0.5 is -6.02 dB. Subtracting it leaves the shape of the section
        // alone, so the expected values below need only gainDb.
        const double g = 20.0 * std::log10(gain);
        Design(c.kind, b, a, gain, c.gainDb, c.hz, c.shape, c.rate);
        const double corner = MagnitudeDb(b, a, c.hz, c.rate) - g;
        const double dc = MagnitudeDb(b, a, 0.0, c.rate) - g;
        const double nyquist = MagnitudeDb(b, a, c.rate / 2.0, c.rate) - g;
        switch (c.kind)
        {
        case Rbj::Peak:
            EXPECT_NEAR(corner, c.gainDb, 1e-3) << c.hz;
            EXPECT_NEAR(dc, 0.0, 2e-2) << c.hz;
            break;
        case Rbj::LowShelf:
            // For the 9 dB shelf at 120 Hz this asks for 4.5 dB at the corner, 9 dB at DC and 0 dB
            // at Nyquist.
            EXPECT_NEAR(corner, c.gainDb / 2.0, 1e-3) << c.hz;
            EXPECT_NEAR(dc, c.gainDb, 2e-2) << c.hz;
            EXPECT_NEAR(nyquist, 0.0, 2e-2) << c.hz;
            break;
        case Rbj::HighShelf:
            // Mirror image of the low shelf: the -10 dB case reads -5 dB at 3 kHz, 0 dB at DC and
            // -10 dB at Nyquist.
            EXPECT_NEAR(corner, c.gainDb / 2.0, 1e-3) << c.hz;
            EXPECT_NEAR(dc, 0.0, 2e-2) << c.hz;
            EXPECT_NEAR(nyquist, c.gainDb, 2e-2) << c.hz;
            break;
        }
    }
}

TEST(RBJ, ZeroDecibelDesignsAreAConstantGain)
{
    for (Rbj kind : {Rbj::LowShelf, Rbj::Peak, Rbj::HighShelf})
    {
        float b[3], a[2];
        Design(kind, b, a, 0.7f, 0.0f, 2500.0f, 0.8f, 44100.0f);
        // At 0 dB the numerator is the denominator times the gain, so poles and zeros cancel. With
        // a leading 1 in the denominator, b must be 0.7, 0.7 a[0] and 0.7 a[1].
        EXPECT_FLOAT_EQ(b[0], 0.7f);
        EXPECT_FLOAT_EQ(b[1], 0.7f * a[0]);
        EXPECT_FLOAT_EQ(b[2], 0.7f * a[1]);
    }
}

TEST(FirstOrder, CornerIsAtTheUnwarpedFrequency)
{
    // Without prewarping 1200 Hz at 44.1 kHz lands at about 1197.1 Hz.
    const float rate = 44100.0f, cutoff = 1200.0f;
    // The bilinear transform maps analogue to digital frequency through an arctangent: pi * 1200 /
    // 44100 = 0.08549, whose arctangent 0.08528 times 44100 / pi gives 1197.1 Hz.
    const double digital = rate / M_PI * std::atan(M_PI * cutoff / rate);
    EXPECT_NEAR(digital, 1197.1, 0.05);
    float b[2], a1;
    Filter::MakeFirstOrderLowPass(b, a1, 2.0f, cutoff, rate);
    EXPECT_NEAR(MagnitudeDb1(b, a1, 0.0, rate), 20.0 * std::log10(2.0), 1e-4);
    EXPECT_NEAR(MagnitudeDb1(b, a1, digital, rate), 20.0 * std::log10(2.0) - 3.0103, 1e-3);
    // The low-pass has its zero at half the rate, so what remains is rounding and only a ceiling
    // makes sense.
    EXPECT_LT(MagnitudeDb1(b, a1, rate / 2.0, rate), -80.0);
    Filter::MakeFirstOrderHighPass(b, a1, 1.0f, cutoff, rate);
    EXPECT_NEAR(MagnitudeDb1(b, a1, digital, rate), -3.0103, 1e-3);
    EXPECT_NEAR(MagnitudeDb1(b, a1, rate / 2.0, rate), 0.0, 1e-4);
    // Exactly opposite coefficients cancel a constant input completely; a rounding difference
    // would let some DC through.
    EXPECT_EQ(b[0] + b[1], 0.0f);
}

TEST(FastSinCos, ExactAnchorsAndAccuracyOverTheTurn)
{
    EXPECT_EQ(Utils::FastCos(0.0f), 1.0f);
    EXPECT_EQ(Utils::FastSin(0.0f), 0.0f);
    EXPECT_EQ(Utils::FastCos(3.1415927f), -1.0f);
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i)
    {
        const float w = float(i) * (6.2831855f / 100000.0f);
        // The reference takes the already rounded float angle, so only the error of the
        // approximation counts, not that of the angle.
        worst = std::max(worst, std::fabs(double(Utils::FastCos(w)) - std::cos(double(w))));
        worst = std::max(worst, std::fabs(double(Utils::FastSin(w)) - std::sin(double(w))));
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(Random, OwnersKeepIndependentStatesOfOneLaw)
{
    // First values of r = r * 1103515245 + 12345 (mod 2^32) from 1.
    EXPECT_EQ(Utils::NextRandom(1), 1103527590);
    // The product wraps modulo 2^32 and the result is above 2^31, so as a signed value it reads
    // -1770082073.
    EXPECT_EQ(Utils::NextRandom(1103527590), std::int32_t(2524885223u));
    Utils::Random a, b;
    const std::int32_t first = a.Next();
    // Advancing only a shows whether the state is shared: if it were, b would now return the third
    // value of the sequence instead of the first.
    a.Next();
    EXPECT_EQ(b.Next(), first);
    a.Reset();
    EXPECT_EQ(a.Next(), first);
}
} // namespace

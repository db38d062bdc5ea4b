#include "ui/chain/GainReductionMeter.h"
#include "support/ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QuellanMasteringDesktop::GainReductionMeter;

namespace
{
// The meter as the chain view sizes it: 160 wide gives a 120-pixel bar
// area, so the bar's inside runs from x 1 to x 119.
constexpr int kWidth = 160, kHeight = 13;

bool BarLitAt(GainReductionMeter& meter, int x)
{
    const auto picture = meter.createComponentSnapshot(meter.getLocalBounds(), true, 1.0f);
    return picture.getPixelAt(x, kHeight / 2).getAlpha() > 128;
}

void Tick(GainReductionMeter& meter, double value)
{
    meter.mValue = value;
    meter.timerCallback();
}
} // namespace

TEST(GainReductionMeter, TextAndBarFollowTheReduction)
{
    struct Case
    {
        double value;
        const char* text;
        bool litLeft, litMiddle, litRight; // x 3, 60 and 117 inside the bar
    };
    const Case cases[] = {
        {12.0, "-12.0dB", true, true, true}, // beyond the 10 dB full scale
        {10.0, "-10.0dB", true, true, true},
        {5.0, "-5.0dB", false, true, true},  // the bar grows leftwards from the right end
        {0.06, "-0.1dB", false, false, false},
        {0.04, "0.0dB", false, false, false},
        {0.0, "0.0dB", false, false, false},
        {75.0, "-75.0dB", true, true, true},   // release off shows any reading
        {-60.0, "-60.0dB", false, false, false}, // its own sign, no added minus
    };
    GainReductionMeter meter;
    meter.setSize(kWidth, kHeight);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Tick(meter, c.value);
        EXPECT_FLOAT_EQ(meter.GetShown(), static_cast<float>(c.value));
        EXPECT_EQ(GainReductionMeter::TextFor(meter.GetShown()), c.text);
        EXPECT_EQ(BarLitAt(meter, 3), c.litLeft);
        EXPECT_EQ(BarLitAt(meter, 60), c.litMiddle);
        EXPECT_EQ(BarLitAt(meter, 117), c.litRight);
    }
    // Up to 0.05 dB there is no minus sign.
    EXPECT_FALSE(GainReductionMeter::TextFor(0.05f).startsWithChar('-'));
    // The text quarter never holds the bar.
    Tick(meter, 12.0);
    EXPECT_FALSE(BarLitAt(meter, 125));
}

TEST(GainReductionMeter, ReleaseFallsAThirdOfADecibelPerTickAndRisesAtOnce)
{
    GainReductionMeter meter;
    meter.mRelease = true;
    Tick(meter, 6.0);
    EXPECT_FLOAT_EQ(meter.GetShown(), 6.0f);
    int ticks = 0;
    while (meter.GetShown() > 0.0f && ticks < 100)
    {
        Tick(meter, 0.0);
        ++ticks;
        if (ticks == 1)
        {
            EXPECT_NEAR(meter.GetShown(), 5.667f, 1e-3f);
        }
    }
    EXPECT_EQ(ticks, 18); // 0.3 s at 60 Hz
    EXPECT_FLOAT_EQ(meter.GetShown(), 0.0f);

    Tick(meter, 4.0); // a rise shows at once
    EXPECT_FLOAT_EQ(meter.GetShown(), 4.0f);
    Tick(meter, 3.9); // a small fall is followed exactly
    EXPECT_FLOAT_EQ(meter.GetShown(), 3.9f);

    // Readings of 50 dB or more either way are glitches: the meter stays.
    for (double glitch : {75.0, 50.0, -50.0, -60.0})
    {
        Tick(meter, glitch);
        EXPECT_FLOAT_EQ(meter.GetShown(), 3.9f) << glitch;
    }

    // Without release the same fall shows at once.
    GainReductionMeter plain;
    Tick(plain, 6.0);
    Tick(plain, 0.0);
    EXPECT_FLOAT_EQ(plain.GetShown(), 0.0f);
}

TEST(GainReductionMeter, ReadingsThatAreNotNumbersShowAsNoReduction)
{
    const double broken[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : broken)
    {
        GainReductionMeter plain;
        plain.setSize(kWidth, kHeight);
        Tick(plain, 5.0);
        Tick(plain, value);
        EXPECT_EQ(plain.GetShown(), 0.0f) << value;
        EXPECT_EQ(GainReductionMeter::TextFor(plain.GetShown()), "0.0dB");
        EXPECT_FALSE(BarLitAt(plain, 117));

        GainReductionMeter released;
        released.mRelease = true;
        Tick(released, 6.0);
        Tick(released, value); // falls like a reading of 0
        EXPECT_TRUE(std::isfinite(released.GetShown()));
        EXPECT_NEAR(released.GetShown(), 5.667f, 1e-3f) << value;
    }
}

TEST(GainReductionMeter, FollowsItsBoundValueFromItsOwnTimer)
{
    juce::Value host(0.0);
    GainReductionMeter meter;
    meter.mValue.referTo(host);
    host = 3.5;
    // Timers run late on a loaded machine: wait up to 5 s for the first tick.
    QuellanTest::PumpUntil([&] { return meter.GetShown() == 3.5f; });
    EXPECT_FLOAT_EQ(meter.GetShown(), 3.5f);
}

/*
 * Animates a bar towards a bound value and rests once it gets there. A change of mValue does no
 * more than start the timer if it has stopped; each tick then reads the value, moves mShown
 * towards it, repaints if it moved and stops the timer when nothing is left to follow. Painting
 * reads mShown alone, so bar and text agree.
 */
#include "GainReductionMeter.h"

#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr int kRefreshHz = 60;
constexpr float kReleasePerTickDb = 1.0f / 3.0f; // 20 dB/s at 60 Hz
constexpr float kFullScaleInverseDb = 0.1f;      // the bar spans 10 dB
constexpr float kReleaseValidDb = 50.0f;         // readings beyond are glitches
} // namespace

GainReductionMeter::GainReductionMeter()
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    mValue.addListener(this);
    startTimerHz(kRefreshHz);
}

GainReductionMeter::~GainReductionMeter()
{
    stopTimer();
    mValue.removeListener(this);
    setLookAndFeel(nullptr);
}

void GainReductionMeter::valueChanged(juce::Value&)
{
    if (!isTimerRunning())
        startTimerHz(kRefreshHz);
}

void GainReductionMeter::timerCallback()
{
    auto a = static_cast<float>(mValue.getValue());
    // A broken reading would otherwise print "nan" and poison the release.
    if (!std::isfinite(a))
        a = 0.0f;

    float shown = mShown;
    // With mRelease set a rise is taken at once and a fall is slowed: from 6 dB to 3 dB the bar
    // passes 5.67 and 5.33 and needs about nine ticks. The jmax ends exactly on a, so the equality
    // test below can stop the timer.
    if (!mRelease)
        shown = a;
    else if (a > -kReleaseValidDb && a < kReleaseValidDb)
        shown = juce::jmax(a, mShown - kReleasePerTickDb);
    if (shown != mShown)
    {
        mShown = shown;
        repaint();
    }
    // Arrived (or a glitch to ignore): nothing moves until the value does.
    if (mShown == a || !(a > -kReleaseValidDb && a < kReleaseValidDb))
        stopTimer();
}

juce::String GainReductionMeter::TextFor(float shown)
{
    const auto number = juce::String(shown, 1) + "dB";
    // The limit matches the rounding to one decimal: 0.04 prints as "0.0dB", not "-0.0dB".
    return shown > 0.05f ? "-" + number : number;
}

void GainReductionMeter::paint(juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float f = juce::jlimit(0.0f, 1.0f, mShown * kFullScaleInverseDb);

    g.setColour(juce::Colours::orange);
    g.setFont(DialogLookAndFeel::getGlobalFont(false).withHeight(12.0f));

    // The left three quarters hold the bar, the right quarter the text.
    const int d = w - w / 4;
    g.drawRect(x, y, d, h, 1);
    const float tickTop = static_cast<float>(y + 2 * h / 3);
    const float tickBottom = static_cast<float>(y + h);
    for (int k = 1; k <= 5; ++k)
        g.drawVerticalLine(x + k * d / 6, tickTop, tickBottom);

    const float m = static_cast<float>(juce::jmax(0, d - 2));
    // The right edge is fixed and the left one moves. At a width of 100, d is 75 and m is 73, so 5
    // dB gives f = 0.5 and fills the right 36.5 pixels.
    const float left = static_cast<float>(x + 1) + (1.0f - f) * m;
    const float right = static_cast<float>(x + 1) + m;
    g.fillRect(juce::Rectangle<float>(left, static_cast<float>(y + 1), right - left,
                                      static_cast<float>(juce::jmax(0, h - 2))));

    g.drawText(TextFor(mShown), juce::Rectangle<int>(x + d, y, juce::jmax(0, w - d), h), juce::Justification::right,
               false);
}
} // namespace QuellanMasteringDesktop

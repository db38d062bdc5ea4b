/*
 * Swaps the owned child and fades over from a picture of the old one. SetComponent takes the
 * picture and starts the timer; each tick sets the new child's alpha and repaints the picture
 * behind it.
 */
#include "ComponentSwitcher.h"

namespace QuellanMasteringDesktop
{
ComponentSwitcher::ComponentSwitcher() = default;

ComponentSwitcher::~ComponentSwitcher()
{
    stopTimer();
}

void ComponentSwitcher::SetComponent(juce::Component* newComponent)
{
    if (newComponent == mComponent.get())
        return;

    // Must precede the reset below, which deletes the old child.
    mSnapshot = mComponent != nullptr ? mComponent->createComponentSnapshot(mComponent->getLocalBounds(), true, 1.0f)
                                      : juce::Image();

    mComponent.reset(newComponent);
    if (mComponent != nullptr)
    {
        mComponent->setBounds(getLocalBounds());
        mComponent->setAlpha(0.0f);
        addAndMakeVisible(*mComponent);
    }

    mSwitchTimeMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz(60);
}

void ComponentSwitcher::resized()
{
    if (mComponent != nullptr)
        mComponent->setBounds(getLocalBounds());
}

float ComponentSwitcher::FadeProgress(double now) const
{
    const double t = now - mSwitchTimeMs;
    return static_cast<float>((t - mFadeStartMs) / mFadeLengthMs);
}

void ComponentSwitcher::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // With start 0 and length 500, progress is 0.5 after 250 ms. The last tick still runs on, so
    // the clamped alpha ends at exactly 1.
    if (now - mSwitchTimeMs > mFadeStartMs + mFadeLengthMs)
        stopTimer();
    if (mComponent != nullptr)
        mComponent->setAlpha(juce::jlimit(0.0f, 1.0f, FadeProgress(now)));
    repaint();
}

void ComponentSwitcher::paint(juce::Graphics& g)
{
    if (!isTimerRunning() || !mSnapshot.isValid())
        return;
    // Without a new child the picture itself fades out; otherwise it stays opaque while the child
    // fades in above it.
    if (mComponent == nullptr)
    {
        const float p = FadeProgress(juce::Time::getMillisecondCounterHiRes());
        g.setOpacity(juce::jlimit(0.0f, 1.0f, 1.0f - p));
    }
    else
    {
        g.setOpacity(1.0f);
    }
    g.drawImageAt(mSnapshot, 0, 0);
}
} // namespace QuellanMasteringDesktop

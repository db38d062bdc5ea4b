#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The gain reduction of one dynamics unit: a bar of 10 dB full scale that
// grows leftwards from the right end, five ticks and the value as text.
// Redrawn at 60 Hz from a Value the owner binds; message thread only.
class GainReductionMeter : public juce::Component, public juce::Timer, private juce::Value::Listener
{
public:
    GainReductionMeter();
    ~GainReductionMeter() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    float GetShown() const noexcept { return mShown; }

    // The text drawn for a shown reduction, e.g. "-3.2dB".
    static juce::String TextFor(float shown);

    // Gain reduction in dB, positive for reduction; refers to the source.
    // The meter ticks only while the drawn value has not reached it.
    juce::Value mValue{0.0};
    // When set, the drawn value falls by at most 1/3 dB a tick.
    bool mRelease = false;

private:
    void valueChanged(juce::Value&) override;

    float mShown = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GainReductionMeter)
};
} // namespace QuellanMasteringDesktop

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace QuellanMasteringDesktop
{
// The view area: shows one owned child at a time and cross-fades from a
// picture of the previous child to the next one. Message thread only.
class ComponentSwitcher : public juce::Component, private juce::Timer
{
public:
    ComponentSwitcher();
    ~ComponentSwitcher() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Takes ownership; null empties the view area. The previous child is
    // deleted at once, only its picture fades.
    void SetComponent(juce::Component* newComponent);

    juce::Component* GetComponent() const noexcept { return mComponent.get(); }
    bool IsFading() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    float FadeProgress(double now) const;

    std::unique_ptr<juce::Component> mComponent;
    juce::Image mSnapshot;
    double mFadeStartMs = 0.0;
    double mFadeLengthMs = 500.0;
    double mSwitchTimeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComponentSwitcher)
};
} // namespace QuellanMasteringDesktop

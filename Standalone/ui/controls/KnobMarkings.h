#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// A ring of markings around a knob, turned by dragging up (clockwise) and
// down, one degree per pixel. Its angle in degrees lives in a Value that the
// owner binds to the processor, so the ring position is kept with presets.
class KnobMarkings : public juce::Component, public juce::Value::Listener
{
public:
    KnobMarkings();
    ~KnobMarkings() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void valueChanged(juce::Value& value) override;

    // A range whose start equals its end means no limit.
    void SetRotationRange(juce::Range<float> const& range);
    juce::Range<float> GetRotationRange() const noexcept { return mRotationRange; }

    juce::Value& GetAngleValue() noexcept { return mAngle; }
    float GetAngle() const;

    void SetImage(juce::Image image);

private:
    void ClampAngle();

    juce::Image mRingImage;
    juce::Range<float> mRotationRange;
    juce::Value mAngle{juce::var(0.0)};
    float mDragStartAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobMarkings)
};
} // namespace QuellanMasteringDesktop

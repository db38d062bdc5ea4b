#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The needle of a moving-coil meter over a dial that the parent paints: a
// needle turning about a pivot from the scale start point (value at the
// range minimum) to the scale end point (maximum), with a soft shadow that
// moves further aside the more the needle turns. A long move between two
// updates is drawn as a faded wedge over the whole sweep, like a motion blur.
class AnalogMeter : public juce::Component
{
public:
    AnalogMeter();
    ~AnalogMeter() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void SetPivot(juce::Point<double> pivot);
    void SetScaleStartPoint(juce::Point<double> point);
    void SetScaleEndPoint(juce::Point<double> point);
    void SetShadowOffsetStart(juce::Point<double> offset);
    void SetShadowOffsetEnd(juce::Point<double> offset);
    void SetNeedleColour(juce::Colour colour);
    void SetNeedleThickness(float thickness);
    void SetShadowColour(juce::Colour colour);
    void SetRange(float minimum, float maximum);

    // Clamped to the range (NaN reads as the minimum); repaints on a change only.
    void SetValue(float value);
    float GetValue() const noexcept { return mValue; }
    float GetPreviousValue() const noexcept { return mPreviousValue; }

    double GetStartAngle() const noexcept { return mStartAngle; }
    double GetEndAngle() const noexcept { return mEndAngle; }
    double GetStartRadius() const noexcept { return mStartRadius; }
    double GetEndRadius() const noexcept { return mEndRadius; }
    juce::Point<double> GetPivot() const noexcept { return mPivot; }
    juce::Point<double> GetScaleStartPoint() const noexcept { return mScaleStart; }
    juce::Point<double> GetScaleEndPoint() const noexcept { return mScaleEnd; }
    juce::Point<double> GetShadowOffsetStart() const noexcept { return mShadowOffsetStart; }
    juce::Point<double> GetShadowOffsetEnd() const noexcept { return mShadowOffsetEnd; }

    // The quadrilaterals of one paint, in drawing order, and the fade factor.
    struct Geometry
    {
        juce::Point<double> shadow[4];
        juce::Point<double> needle[4];
        double fade = 1.0;
        float trail = 0.0f;
    };
    // What the next paint draws; advances the trailing value as paint does.
    Geometry NextGeometry();

    void FillPolygon(juce::Graphics& g, juce::Colour colour, juce::Point<double> const* points, int count) const;

private:
    void UpdateAngles();

    juce::Point<double> mPivot;
    juce::Point<double> mScaleStart;
    juce::Point<double> mScaleEnd;
    juce::Colour mNeedleColour = juce::Colours::black;
    float mNeedleThickness = 1.0f;
    juce::Point<double> mShadowOffsetStart;
    juce::Point<double> mShadowOffsetEnd;
    juce::Colour mShadowColour = juce::Colours::black;
    float mValue = 0.0f;
    float mPreviousValue = 0.0f;
    float mRangeMinimum = 0.0f;
    float mRangeMaximum = 1.0f;
    double mStartRadius = 0.0;
    double mEndRadius = 0.0;
    double mStartAngle = 0.0;
    double mEndAngle = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalogMeter)
};
} // namespace QuellanMasteringDesktop

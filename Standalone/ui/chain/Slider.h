#pragma once

#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// A chain-view slider: its value/text conversions can be plain functions
// (the processor's parameter converters), and a Command-click (Ctrl on
// Linux and Windows) jumps to the stored default value.
class Slider : public juce::Slider
{
public:
    // A thin white track and a round white thumb, sized by the GUI scale.
    class LookAndFeel : public DialogLookAndFeel
    {
    public:
        static LookAndFeel& GetInstance();

        void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                        juce::Slider&) override;
        void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                   juce::Slider&) override;
        int getSliderThumbRadius(juce::Slider&) override;
        juce::Label* createSliderTextBox(juce::Slider&) override;
    };

    Slider() = default;
    ~Slider() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;

    double (*mValueFromText)(const juce::String&) = nullptr;
    juce::String (*mTextFromValue)(double) = nullptr;
    double mDefaultValue = 0.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Slider)
};
} // namespace QuellanMasteringDesktop

/*
 * Extends the JUCE slider with replaceable text conversions and a reset click, and supplies a
 * matching look. Conversions go through the two function pointers when they are set and fall back
 * to the base class one by one. The constructor sets no look; the nested class is one shared
 * instance that asks GUIResolution for the scale at each call.
 */
#include "Slider.h"

#include "ui/skin/GUIResolution.h"

namespace QuellanMasteringDesktop
{
// JUCE expects no component to refer to a look when that look is destroyed, so the slider lets go
// of it here.
Slider::~Slider() { setLookAndFeel(nullptr); }

void Slider::mouseDown(const juce::MouseEvent& e)
{
    // The base class may move the value to the clicked spot, so the default is set after it and
    // wins. The synchronous notification reaches the listeners before this returns.
    juce::Slider::mouseDown(e);
    if (e.mods.isCommandDown())
        setValue(mDefaultValue, juce::sendNotificationSync);
}

void Slider::mouseDrag(const juce::MouseEvent& e)
{
    // The Command-click set the default: a drag must not move it off again.
    if (e.mods.isCommandDown())
        return;
    juce::Slider::mouseDrag(e);
}

double Slider::getValueFromText(const juce::String& text)
{
    return mValueFromText != nullptr ? mValueFromText(text) : juce::Slider::getValueFromText(text);
}

juce::String Slider::getTextFromValue(double value)
{
    return mTextFromValue != nullptr ? mTextFromValue(value) : juce::Slider::getTextFromValue(value);
}

//==============================================================================
Slider::LookAndFeel& Slider::LookAndFeel::GetInstance()
{
    static LookAndFeel sInstance;
    return sInstance;
}

int Slider::LookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    // The cast cuts off the fraction: a scale of 1.5 gives 7.5 and so a radius of 7.
    return static_cast<int>(5.0f * GUIResolution::GetInstance().GetScale());
}

void Slider::LookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float,
                                                     float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float s = GUIResolution::GetInstance().GetScale();
    const float t = static_cast<float>(getSliderThumbRadius(slider)) - 3.0f * s;
    g.setColour(juce::Colours::white);
    // The track reaches half its thickness past both ends. At scale 1, t is 5 - 3 = 2, so it
    // starts one pixel before x and is two pixels wider than the given width.
    g.fillRoundedRectangle(static_cast<float>(x) - t / 2.0f, static_cast<float>(y) + static_cast<float>(height) / 2.0f - t / 2.0f,
                           static_cast<float>(width) + t, t, 5.0f * s);
}

void Slider::LookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int, int y, int, int height, float sliderPos, float,
                                                float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float s = GUIResolution::GetInstance().GetScale();
    const float r = static_cast<float>(getSliderThumbRadius(slider)) * s;
    g.setColour(juce::Colours::white);
    g.fillEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r)
                      .withCentre({sliderPos, static_cast<float>(y) + static_cast<float>(height) / 2.0f}));
}

juce::Label* Slider::LookAndFeel::createSliderTextBox(juce::Slider&)
{
    // The slider that asked for the text box takes ownership of it, so the plain new needs no
    // delete here.
    auto* label = new juce::Label();
    label->setJustificationType(juce::Justification::right);
    label->setColour(juce::Label::textColourId, juce::Colours::white);
    label->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setFont(juce::Font(12.0f * GUIResolution::GetInstance().GetScale()));
    label->setBorderSize(juce::BorderSize<int>(0));
    return label;
}
} // namespace QuellanMasteringDesktop

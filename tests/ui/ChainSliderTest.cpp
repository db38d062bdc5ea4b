#include "engine/AudioControlsProcessor.h"
#include "ui/skin/GUIResolution.h"
#include "ui/chain/Slider.h"
#include "support/ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QuellanMasteringDesktop;

namespace
{
struct GuiSize
{
    explicit GuiSize(bool small) { GUIResolution::GetInstance().SetResolution(small); }
    ~GuiSize() { GUIResolution::GetInstance().SetResolution(false); }
};

juce::Label* TextBoxOf(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

// A chain slider in a real window, driven through the window's peer as
// the X server's events would be.
struct SliderWindow
{
    SliderWindow()
    {
        slider.setRange(0.0, 1.0, 0.0);
        slider.setLookAndFeel(&QuellanMasteringDesktop::Slider::LookAndFeel::GetInstance());
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 10);
        window.setSize(200, 30);
        slider.setBounds(20, 10, 160, 10);
        window.addAndMakeVisible(slider);
        window.addToDesktop(0);
        window.setVisible(true);
        QuellanTest::Pump(50);
    }

    void Mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        ASSERT_NE(window.getPeer(), nullptr);
        // The X peer records the keys held before it passes a mouse event on.
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    // Press at one point, drag to another, release.
    void Drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys)
    {
        const auto held = keys.withFlags(juce::ModifierKeys::leftButtonModifier);
        Mouse(from, keys);
        Mouse(from, held);
        Mouse((from + to) / 2.0f, held);
        Mouse(to, held);
        Mouse(to, keys);
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Component window;
    QuellanMasteringDesktop::Slider slider;
};

// The track runs over the slider's area left of its text box, inside the
// thumb radius at both ends.
juce::Point<float> AtValue(double v) { return {20.0f + 5.0f + static_cast<float>(v) * 110.0f, 15.0f}; }
} // namespace

TEST(ChainSlider, TextFollowsTheConvertersOrTheFrameworkWithout)
{
    QuellanMasteringDesktop::Slider slider;
    juce::Slider plain;
    for (auto* s : {static_cast<juce::Slider*>(&slider), &plain})
    {
        s->setRange(0.0, 1.0, 0.0);
        s->setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 10);
        s->setValue(0.47, juce::dontSendNotification);
    }
    EXPECT_EQ(slider.getTextFromValue(0.47), plain.getTextFromValue(0.47));
    EXPECT_DOUBLE_EQ(slider.getValueFromText("0.25"), plain.getValueFromText("0.25"));

    // The compressor make-up's converters: 2 to 7 dB.
    slider.mTextFromValue = AudioControlsProcessor::RobinMakeUpTextFromNorm;
    slider.mValueFromText = AudioControlsProcessor::RobinMakeUpNormFromText;
    slider.updateText();
    ASSERT_NE(TextBoxOf(slider), nullptr);
    EXPECT_EQ(TextBoxOf(slider)->getText(), "4.3dB");
    EXPECT_NEAR(slider.getValueFromText("4.35dB"), 0.47, 1e-6);
    slider.setValue(1.0, juce::dontSendNotification);
    EXPECT_EQ(TextBoxOf(slider)->getText(), "7.0dB");
}

TEST(ChainSlider, CommandClickJumpsToTheDefaultAndACommandDragKeepsIt)
{
    SliderWindow w;
    juce::Value parameter(0.2);
    w.slider.getValueObject().referTo(parameter);
    w.slider.mDefaultValue = 0.47;
    int changes = 0;
    w.slider.onValueChange = [&] { ++changes; };

    const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    w.Drag(AtValue(0.9), AtValue(0.1), command);
    EXPECT_DOUBLE_EQ(w.slider.getValue(), 0.47);
    EXPECT_DOUBLE_EQ(static_cast<double>(parameter.getValue()), 0.47);
    EXPECT_EQ(changes, 1); // sent synchronously, once

    // A plain click and drag moves it as usual.
    w.Drag(AtValue(0.5), AtValue(0.8), {});
    EXPECT_NEAR(w.slider.getValue(), 0.8, 0.02);
    EXPECT_NEAR(static_cast<double>(parameter.getValue()), 0.8, 0.02);
}

TEST(ChainSlider, LookAndFeelScalesTrackThumbAndTextWithTheGuiSize)
{
    struct Case
    {
        bool small;
        int thumbRadius;
        float textHeight;
    };
    for (const auto& c : {Case{false, 5, 12.0f}, Case{true, 4, 12.0f * 0.859375f}})
    {
        SCOPED_TRACE(c.small ? "small" : "standard");
        GuiSize size(c.small);
        auto& lf = QuellanMasteringDesktop::Slider::LookAndFeel::GetInstance();
        QuellanMasteringDesktop::Slider slider;
        slider.setRange(0.0, 1.0, 0.0);
        slider.setLookAndFeel(&lf);
        EXPECT_EQ(lf.getSliderThumbRadius(slider), c.thumbRadius);

        std::unique_ptr<juce::Label> box(lf.createSliderTextBox(slider));
        EXPECT_EQ(box->getJustificationType(), juce::Justification::right);
        EXPECT_EQ(box->findColour(juce::Label::textColourId), juce::Colours::white);
        EXPECT_EQ(box->findColour(juce::Label::backgroundColourId).getAlpha(), 0);
        EXPECT_EQ(box->findColour(juce::Label::outlineColourId).getAlpha(), 0);
        EXPECT_FLOAT_EQ(box->getFont().getHeight(), c.textHeight);
        EXPECT_EQ(box->getBorderSize(), juce::BorderSize<int>(0));
    }

    // Standard size, 160 x 10 with a 40-pixel text box, at its minimum: the
    // white track is 2 thick on the centre line (rows 4 and 5) across the
    // slider, the thumb a circle of radius 5 at the track's left end.
    QuellanMasteringDesktop::Slider slider;
    slider.setRange(0.0, 1.0, 0.0);
    slider.setLookAndFeel(&QuellanMasteringDesktop::Slider::LookAndFeel::GetInstance());
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 10);
    slider.setSize(160, 10);
    slider.setValue(0.0, juce::dontSendNotification);
    const auto picture = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
    const auto white = [&](int x, int y) { return picture.getPixelAt(x, y).getBrightness() > 0.9f && picture.getPixelAt(x, y).getAlpha() > 200; };
    const auto clear = [&](int x, int y) { return picture.getPixelAt(x, y).getAlpha() < 40; };
    for (int x : {30, 60, 110})
    {
        EXPECT_TRUE(white(x, 4) && white(x, 5)) << x;
        EXPECT_TRUE(clear(x, 2) && clear(x, 7)) << x;
    }
    EXPECT_TRUE(white(5, 1) && white(5, 8)); // the thumb, centred at x 5
    EXPECT_TRUE(clear(16, 1));
}

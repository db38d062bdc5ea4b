#include "ChainPanel.h"

#include "ui/widgets/FlashingEffect.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
namespace
{
struct UnitInfo
{
    const char* picture;
    const char* name;
};
const UnitInfo kUnitInfo[ChainPanel::UnitCount] = {
    {"Osprey_icon", "TUBE\nLIMITER 1"},         {"Ibis_icon", "SOLID STATE\nEQUALIZER"},
    {"Kestrel_icon", "TUBE\nLIMITER 2"},        {"Plover_icon", "SOLID STATE\nDE-ESSER"},
    {"Robin_icon", "SOLID STATE\nCOMPRESSOR"}, {"Egret_icon", "TUBE\nEQUALIZER"},
};

constexpr int kTimerHz = 60;
// The background covers the window from its top to the view area's bottom;
// the view area starts this far down the window.
constexpr int kViewTopStandard = 79;
constexpr int kViewTopSmall = 68;
constexpr float kLabelHeightStandard = 12.0f;
constexpr float kLabelHeightSmall = 10.3f;

int Scaled(float value, float scale) { return static_cast<int>(value * scale); }

float LabelHeight()
{
    return GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall ? kLabelHeightSmall
                                                                                   : kLabelHeightStandard;
}

void StyleLabel(juce::Label& label, const juce::String& text, juce::Colour colour, float height)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(height));
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(juce::Justification::centred);
}

void SetUpSlider(Slider& slider)
{
    slider.setRange(0.0, 1.0, 0.0);
    slider.setLookAndFeel(&Slider::LookAndFeel::GetInstance());
}
} // namespace

ChainPanel::ChainPanel()
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    mOrders[0] = {UnitEgret, UnitIbis, UnitOsprey, UnitPlover, UnitRobin};
    mOrders[1] = {UnitEgret, UnitIbis, UnitKestrel, UnitPlover, UnitRobin};
    mOrders[2] = {UnitEgret, UnitIbis, UnitPlover, UnitRobin};

    mOspreyMeter.mRelease = true;
    mKestrelMeter.mRelease = true;
    mPloverMeter.mRelease = false;
    mRobinMeter.mRelease = true;

    for (auto* slider : {&mPloverThresholdSlider, &mRobinThresholdSlider, &mRobinMakeUpSlider, &mPreviewSlider})
        SetUpSlider(*slider);

    mCreationTime = juce::Time::getMillisecondCounterHiRes();
    startTimerHz(kTimerHz);
}

ChainPanel::~ChainPanel()
{
    // Flashers over this panel refer to it and its sliders through safe
    // pointers, so a flash still running never shows over a deleted panel.
    stopTimer();
    mPreviewSlider.setComponentEffect(nullptr);
    setLookAndFeel(nullptr);
}

const juce::Array<int>& ChainPanel::GetOrder(int flow) const
{
    return mOrders[static_cast<size_t>(flow >= 0 && flow < scFlowCount ? flow : scFlowCount - 1)];
}

juce::Value& ChainPanel::GetGainReductionValue(int meter)
{
    switch (meter)
    {
    case 0: return mOspreyMeter.mValue;
    case 1: return mKestrelMeter.mValue;
    case 2: return mPloverMeter.mValue;
    default: return mRobinMeter.mValue;
    }
}

void ChainPanel::resized()
{
    const int resolution = GUIResolution::GetInstance().GetResolution();
    mBackground = SkinImages::Load("BlurredBackground", resolution);
    for (int u = 0; u < UnitCount; ++u)
    {
        mUnits[static_cast<size_t>(u)].mPicture = SkinImages::Load(kUnitInfo[u].picture, resolution);
        mUnits[static_cast<size_t>(u)].mName = kUnitInfo[u].name;
    }

    const float labelHeight = LabelHeight();
    for (auto& label : mGRLabels)
        StyleLabel(label, "GR", juce::Colours::orange, labelHeight);
    StyleLabel(mPloverThresholdLabel, "THRESHOLD", juce::Colours::white, labelHeight);
    StyleLabel(mRobinThresholdLabel, "THRESHOLD", juce::Colours::white, labelHeight);
    StyleLabel(mRobinMakeUpLabel, "MAKEUP GAIN", juce::Colours::white, labelHeight);

    ComputeLayout(false);
}

void ChainPanel::FitTextBox(Slider& slider)
{
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, true, slider.getWidth() / 4, slider.getHeight());
}

void ChainPanel::ComputeLayout(bool animate)
{
    const float s = GUIResolution::GetInstance().GetScale();
    const auto bounds = getLocalBounds();
    const int margin = Scaled(20.0f, s);
    const int usable = juce::jmax(0, bounds.getWidth() - 2 * margin);
    const int left = bounds.getX() + margin;
    const int cy = juce::jmax(0, bounds.getHeight()) / 2 + bounds.getY();

    const auto& order = GetOrder(mFlow);
    const int n = order.size();
    int v = 0;
    for (int u : order)
        v = juce::jmax(v, mUnits[static_cast<size_t>(u)].mPicture.getWidth());
    const int gap = (usable - n * v) / (n + 1);

    struct Areas
    {
        juce::Rectangle<int> gr, meter, label1, slider1, label2, slider2;
    };
    std::array<Areas, scMaxShown> areas;
    for (int j = 0; j < n; ++j)
    {
        auto& unit = mUnits[static_cast<size_t>(order[j])];
        const int x = left + gap + j * (gap + v);
        const auto row = [&](float y, float h) { return juce::Rectangle<int>(x, Scaled(y, s), v, Scaled(h, s)); };
        mPicturePositions[static_cast<size_t>(j)] = {x, cy - unit.mPicture.getHeight() / 2};
        mNameAreas[static_cast<size_t>(j)] = row(87.0f, 30.0f);
        areas[static_cast<size_t>(j)] = {row(185.0f, 12.0f), row(200.0f, 13.0f), row(225.0f, 12.0f),
                                         row(239.0f, 10.0f), row(261.0f, 12.0f), row(274.0f, 10.0f)};

        if (unit.mFlashPending)
        {
            const auto at = mPicturePositions[static_cast<size_t>(j)];
            if (animate && mFlashingEffect != nullptr)
                mFlashingEffect->AddImage(unit.mPicture.createCopy(), this,
                                          {at.x, at.y, unit.mPicture.getWidth(), unit.mPicture.getHeight()},
                                          scFlashMargin);
            unit.mFlashPending = false;
        }
    }

    mPreviewSlider.setSize(v, Scaled(10.0f, s));
    FitTextBox(mPreviewSlider);

    const auto fy = static_cast<float>(cy);
    const auto along = [fy](int x0, int x1) {
        return juce::Line<float>(static_cast<float>(x0), fy, static_cast<float>(x1), fy);
    };
    mArrowIn = along(left, left + gap);
    for (auto& c : mConnectors)
        c = {};
    for (int k = 0; k < n - 1; ++k)
    {
        const int x0 = left + gap + v + k * (gap + v);
        mConnectors[static_cast<size_t>(k)] = along(x0, x0 + gap);
    }
    if (n > 0)
        mConnectors[static_cast<size_t>(n - 1)] = along(left + n * (gap + v), left + n * (gap + v) + gap);

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &mOspreyMeter, &mKestrelMeter, &mPloverMeter, &mRobinMeter, &mPloverThresholdLabel, &mRobinThresholdLabel,
             &mRobinMakeUpLabel, &mPloverThresholdSlider, &mRobinThresholdSlider, &mRobinMakeUpSlider})
        removeChildComponent(c);
    for (auto& label : mGRLabels)
        removeChildComponent(&label);

    const auto place = [this](juce::Component& c, juce::Rectangle<int> area) {
        addAndMakeVisible(c);
        c.setBounds(area);
    };
    for (int j = 0; j < n; ++j)
    {
        const auto controls = ControlsOf(order[j]);
        if (controls.meter == nullptr)
            continue;
        const auto& a = areas[static_cast<size_t>(j)];
        place(mGRLabels[static_cast<size_t>(j)], a.gr);
        const juce::Rectangle<int> labelAreas[] = {a.label1, a.label2}, sliderAreas[] = {a.slider1, a.slider2};
        for (size_t k = 0; k < controls.rows.size(); ++k)
        {
            if (controls.rows[k].slider == nullptr)
                continue;
            place(*controls.rows[k].label, labelAreas[k]);
            place(*controls.rows[k].slider, sliderAreas[k]);
            FitTextBox(*controls.rows[k].slider);
        }
        place(*controls.meter, a.meter);
    }
}

ChainPanel::Controls ChainPanel::ControlsOf(int unit)
{
    switch (unit)
    {
    case UnitOsprey: return {&mOspreyMeter, {}};
    case UnitKestrel: return {&mKestrelMeter, {}};
    case UnitPlover: return {&mPloverMeter, {{{&mPloverThresholdLabel, &mPloverThresholdSlider}, {}}}};
    case UnitRobin:
        return {&mRobinMeter, {{{&mRobinThresholdLabel, &mRobinThresholdSlider}, {&mRobinMakeUpLabel, &mRobinMakeUpSlider}}}};
    default: return {};
    }
}

void ChainPanel::paint(juce::Graphics& g)
{
    const bool small = GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall;
    g.drawImageAt(mBackground, 0, -(small ? kViewTopSmall : kViewTopStandard));

    g.setOpacity(1.0f);
    g.setColour(juce::Colours::orange.withAlpha(1.0f));
    g.setFont(DialogLookAndFeel::getGlobalFont(false).withHeight(small ? kLabelHeightSmall : kLabelHeightStandard));

    const auto& order = GetOrder(mFlow);
    const int n = order.size();
    for (int j = 0; j < n; ++j)
    {
        const auto& unit = mUnits[static_cast<size_t>(order[j])];
        const auto at = mPicturePositions[static_cast<size_t>(j)];
        g.drawImageAt(unit.mPicture, at.x, at.y, false);
        g.drawFittedText(unit.mName, mNameAreas[static_cast<size_t>(j)], juce::Justification::centred, 2, 1.0f);
    }
    if (n == 0)
        return;
    g.drawArrow(mArrowIn, 2.0f, 10.0f, 10.0f);
    for (int k = 0; k < n - 1; ++k)
        g.drawLine(mConnectors[static_cast<size_t>(k)], 2.0f);
    g.drawArrow(mConnectors[static_cast<size_t>(n - 1)], 2.0f, 10.0f, 10.0f);
}

void ChainPanel::timerCallback()
{
    if (juce::Time::getMillisecondCounterHiRes() - mCreationTime <= 0.0)
        return;
    stopTimer();
    for (auto* meter : {&mOspreyMeter, &mKestrelMeter, &mPloverMeter, &mRobinMeter})
        meter->setAlpha(1.0f);
    repaint();
}

void ChainPanel::SetFlow(int flow, bool animate)
{
    // The chain plays an unknown flow as flow 2: show what is heard.
    if (flow < 0 || flow >= scFlowCount)
        flow = scFlowCount - 1;
    if (flow == mFlow)
        return;
    const auto& before = GetOrder(mFlow);
    const auto& after = GetOrder(flow);
    for (int u = 0; u < UnitCount; ++u)
        mUnits[static_cast<size_t>(u)].mFlashPending = after.contains(u) && !before.contains(u);
    mFlow = flow;
    ComputeLayout(animate);
    repaint();
}

void ChainPanel::SetSliderDefault(Slider& slider, double value, bool animate)
{
    if (value == slider.mDefaultValue)
        return;
    slider.mDefaultValue = value;
    if (!animate || mFlashingEffect == nullptr)
        return;

    mPreviewSlider.mValueFromText = slider.mValueFromText;
    mPreviewSlider.mTextFromValue = slider.mTextFromValue;
    mPreviewSlider.updateText();
    mPreviewSlider.setValue(value, juce::sendNotificationAsync);
    const auto w = mPreviewSlider.getWidth(), h = mPreviewSlider.getHeight();
    const auto picture = mPreviewSlider.createComponentSnapshot(
        {-scFlashMargin, -scFlashMargin, juce::jmax(0, w + 2 * scFlashMargin), juce::jmax(0, h + 2 * scFlashMargin)},
        false, 1.0f);
    mFlashingEffect->AddComponent(&slider, scFlashMargin, picture);
    mFlashingEffect->Start();
}

void ChainPanel::SetPloverThresholdDefault(float value, bool animate)
{
    SetSliderDefault(mPloverThresholdSlider, static_cast<double>(value), animate);
}

void ChainPanel::SetRobinThresholdDefault(float value, bool animate)
{
    SetSliderDefault(mRobinThresholdSlider, static_cast<double>(value), animate);
}

void ChainPanel::SetRobinMakeUpDefault(float value, bool animate)
{
    SetSliderDefault(mRobinMakeUpSlider, static_cast<double>(value), animate);
}
} // namespace QuellanMasteringDesktop

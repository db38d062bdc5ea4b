#pragma once

#include "GainReductionMeter.h"
#include "Slider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace QuellanMasteringDesktop
{
class FlashingEffect;

// The chain view: the units in the order of the style's flow (0 with the
// first tube limiter, 1 with the second, 2 with neither), each picture
// under its name and joined by arrows, with the gain-reduction meters and
// the de-esser and compressor sliders under the dynamics units. The owner
// binds the public Values and the sliders' converters; a new panel is made
// each time the view is shown. Message thread only.
class ChainPanel : public juce::Component, public juce::Timer
{
public:
    enum Unit
    {
        UnitOsprey = 0,
        UnitIbis,
        UnitKestrel,
        UnitPlover,
        UnitRobin,
        UnitEgret,
        UnitCount
    };
    static constexpr int scFlowCount = 3;
    static constexpr int scMaxShown = 5;
    static constexpr int scFlashMargin = 15;

    ChainPanel();
    ~ChainPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Places everything for the flow and the bounds; with animate, hands
    // pending unit flashes to the flashing effect (they show at its Start).
    void ComputeLayout(bool animate);
    void SetFlow(int flow, bool animate);
    void SetPloverThresholdDefault(float value, bool animate);
    void SetRobinThresholdDefault(float value, bool animate);
    void SetRobinMakeUpDefault(float value, bool animate);

    int GetFlow() const noexcept { return mFlow; }
    // The unit numbers shown from left to right for a flow; an unknown flow
    // is played by the chain as flow 2, so it is shown as flow 2 too.
    const juce::Array<int>& GetOrder(int flow) const;
    int GetNumShown() const { return GetOrder(mFlow).size(); }
    juce::Point<int> GetPicturePosition(int position) const { return mPicturePositions[Slot(position)]; }
    juce::Rectangle<int> GetNameArea(int position) const { return mNameAreas[Slot(position)]; }
    juce::Line<float> GetArrowIn() const noexcept { return mArrowIn; }
    // Gaps between neighbours first, then the arrow out of the last unit.
    juce::Line<float> GetConnector(int index) const { return mConnectors[Slot(index)]; }
    const juce::Image& GetPicture(int unit) const { return mUnits[UnitSlot(unit)].mPicture; }
    const juce::String& GetName(int unit) const { return mUnits[UnitSlot(unit)].mName; }
    bool IsFlashPending(int unit) const { return mUnits[UnitSlot(unit)].mFlashPending; }
    juce::Label& GetGainReductionLabel(int position) { return mGRLabels[Slot(position)]; }

    // The gain-reduction Values the owner makes refer to the device host's:
    // 0 and 1 the two tube limiters, 2 the de-esser, 3 the compressor.
    juce::Value& GetGainReductionValue(int meter);

    GainReductionMeter mOspreyMeter, mKestrelMeter, mPloverMeter, mRobinMeter;
    juce::Label mPloverThresholdLabel;
    Slider mPloverThresholdSlider;
    juce::Label mRobinThresholdLabel;
    Slider mRobinThresholdSlider;
    juce::Label mRobinMakeUpLabel;
    Slider mRobinMakeUpSlider;
    // Never shown: renders a slider at its new default for the flash.
    Slider mPreviewSlider;
    juce::DropShadowEffect mPreviewGlow;
    FlashingEffect* mFlashingEffect = nullptr;

private:
    struct UnitRecord
    {
        juce::Image mPicture;
        juce::String mName;
        bool mFlashPending = false;
    };

    // What stands under a unit: its meter, then up to two labelled sliders.
    struct Controls
    {
        struct Row
        {
            juce::Label* label = nullptr;
            Slider* slider = nullptr;
        };
        GainReductionMeter* meter = nullptr;
        std::array<Row, 2> rows{};
    };
    Controls ControlsOf(int unit);

    static size_t Slot(int position) { return static_cast<size_t>(juce::jlimit(0, scMaxShown - 1, position)); }
    static size_t UnitSlot(int unit) { return static_cast<size_t>(juce::jlimit(0, UnitCount - 1, unit)); }
    void SetSliderDefault(Slider& slider, double value, bool animate);
    static void FitTextBox(Slider& slider);

    juce::Image mBackground;
    std::array<UnitRecord, UnitCount> mUnits;
    std::array<juce::Array<int>, scFlowCount> mOrders;
    int mFlow = 1;
    std::array<juce::Label, scMaxShown> mGRLabels;
    double mCreationTime = 0.0;
    std::array<juce::Point<int>, scMaxShown> mPicturePositions;
    std::array<juce::Rectangle<int>, scMaxShown> mNameAreas;
    juce::Line<float> mArrowIn;
    std::array<juce::Line<float>, scMaxShown> mConnectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainPanel)
};
} // namespace QuellanMasteringDesktop

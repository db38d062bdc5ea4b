#pragma once

#include "TimeAxis.h"
#include "model/AutomationModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <limits>

namespace QuellanMasteringDesktop
{
// One automation lane over the waveform: the curve with its points, the
// active point and its value, the selected time range and the points being
// recorded. In draw mode a press grabs a point or inserts one on the curve
// and a drag moves it; in select mode a drag selects a time range. Each
// press, drag and release is one update of the curve (one undo step).
class AutomationView : public juce::Component, public AutomationModel::Listener
{
public:
    static const std::uint64_t scInvalidIndex;
    static constexpr int scNoEditing = 0;
    static constexpr int scDraw = 1;
    static constexpr int scSelect = 2;

    static constexpr int scPickNothing = 0;
    static constexpr int scPickPoint = 1;
    static constexpr int scPickSegment = 2;

    explicit AutomationView(AutomationModel* model);
    ~AutomationView() override;

    void SetEditMode(int mode);
    int GetEditMode() const { return mEditMode; }

    void SetCurveColour(juce::Colour colour);
    void SetValueRange(float range) { mValueRange = range; }
    void SetUnit(const juce::String& unit) { mUnit = unit; }
    void SetDecimals(int decimals) { mDecimals = decimals; }

    // False when the range was already shown; the caller repaints otherwise.
    bool SetVisibleRange(double start, double end) { return mVisible.Set(start, end); }
    double GetVisibleStart() const { return mVisible.start; }
    double GetVisibleEnd() const { return mVisible.end; }

    double GetSelectionStart() const { return mSelectionStart; }
    double GetSelectionEnd() const { return mSelectionEnd; }
    void SetSelection(double start, double end);
    void CollapseSelection() { mSelectionEnd = mSelectionStart; }

    std::uint64_t GetActivePoint() const { return mActivePoint; }
    bool HasActivePoint() const { return mActivePoint != scInvalidIndex; }
    void ClearActivePoint() { mActivePoint = scInvalidIndex; }

    AutomationModel* GetModel() const { return mModel; }

    // The shown text of a curve value: "7.50dB", "-40%".
    juce::String ValueText(float value) const;

    int PickItem(const juce::Point<int>& p, size_t* index, juce::Point<float>* snapped) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void AutomationModelDelete(AutomationModel* model) override;
    void AutomationModelEndUpdate(AutomationModel* model) override;
    void AutomationModelRecordUpdate(AutomationModel* model) override;

private:
    bool HasTimeAxis() const;
    double XOfTime(double t) const;
    double TimeOfX(double x) const;
    double YOfValue(double v) const;
    double ValueOfY(double y) const;
    juce::Point<float> PositionOf(const AutomationModel::Point& p) const;
    // The point (time, value) under a position, within the curve's range.
    AutomationModel::Point PointAt(juce::Point<float> position) const;
    void ClosePressBracket();
    void DrawPoints(juce::Graphics& g, const juce::Array<AutomationModel::Point>& points, bool isRecord);

    AutomationModel* mModel;
    juce::Colour mCurveColour{juce::Colours::transparentBlack};
    TimeAxis::VisibleRange mVisible;
    double mSelectionStart = 0.0;
    double mSelectionEnd = 0.0;
    double mSelectionAnchor = 0.0;
    std::uint64_t mActivePoint = scInvalidIndex;
    int mEditMode = scNoEditing;
    float mValueRange = 1.0f;
    juce::String mUnit;
    int mDecimals = 1;
    bool mPressBracketOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutomationView)
};

// The automation tool bar: INPUT and PUSH choose the lane, DRAW and SEL the
// edit mode (at most one on), DEL deletes and "---" resets. The lane lives
// in a Value; the other buttons are reported to the listeners.
class AutomationModifiers : public juce::Component, public juce::Button::Listener, public juce::Value::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void DrawModifierPressed(bool on) = 0;
        virtual void SelectModifierPressed(bool on) = 0;
        virtual void DeleteModifierPressed() = 0;
        virtual void ResetModifierPressed() = 0;
    };

    enum ButtonIndex
    {
        InputButton = 0,
        PushButton,
        DrawButton,
        SelectButton,
        DeleteButton,
        ResetButton,
        NumButtons
    };

    AutomationModifiers();
    ~AutomationModifiers() override;

    void UpdateButtons();
    void AddListener(Listener* listener);
    juce::Value& GetLaneValue() { return mLane; }
    juce::ImageButton& GetButton(int index) { return mButtons[index]; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void valueChanged(juce::Value& value) override;

private:
    juce::ImageButton mButtons[NumButtons];
    juce::Value mLane;
    juce::Array<Listener*> mListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutomationModifiers)
};
} // namespace QuellanMasteringDesktop

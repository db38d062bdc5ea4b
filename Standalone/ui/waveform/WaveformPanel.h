#pragma once

#include "AutomationView.h"
#include "Timeline.h"
#include "Waveform.h"
#include "WaveformNavigation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace QuellanMasteringDesktop
{
// The waveform view: ruler and play cursor, the song's waveform with its
// navigation bar, the input-drive and push automation lanes with their tool
// bar, a caption with the song's name and format, and the toggle that shows
// the automation editor. All time-based children share one visible range,
// which pages during playback to keep the cursor in view.
//
// The owner binds the transport: GetFileValue(), GetSeekValue(),
// GetPositionValue(), GetLoopStartValue(), GetLoopEndValue(),
// GetLoopOnValue() and GetPlayValue() referTo() the device host's Values,
// GetAutomationModeValue() the content's automation mode; then it calls
// SetCaption. Editing is off while playing in Touch or Write.
class WaveformPanel : public juce::Component,
                      public juce::Timer,
                      public WaveformNavigation::Listener,
                      public AutomationModifiers::Listener,
                      public juce::Value::Listener
{
public:
    static constexpr int scCursorArrowSize = 16;
    static constexpr int scMargin = 6;
    static constexpr int scTimelineHeight = 19;
    static constexpr int scFadeMs = 200;
    static constexpr int scSlideMs = 200;
    static constexpr int scPagingHz = 60;

    WaveformPanel(AutomationModel* inputDrive, AutomationModel* push);
    ~WaveformPanel() override;

    void SetCaption(const juce::String& name, double sampleRate, int bitDepth, juce::String extension);
    void SetAutomationEditingEnabled(bool enabled);

    void UpdateWaveform();
    void UpdateAutomationsVisibility();
    void UpdateModifiersVisibility(bool animate);

    // The transport Values the owner binds.
    juce::Value& GetFileValue() { return mFile; }
    juce::Value& GetSeekValue() { return mSeek; }
    juce::Value& GetPositionValue() { return mCursor.GetPositionValue(); }
    juce::Value& GetLoopStartValue() { return mTimeline.GetLoopStartValue(); }
    juce::Value& GetLoopEndValue() { return mTimeline.GetLoopEndValue(); }
    juce::Value& GetLoopOnValue() { return mTimeline.GetLoopOnValue(); }
    juce::Value& GetPlayValue() { return mPlay; }
    juce::Value& GetAutomationModeValue() { return mAutomationMode; }

    juce::Value& GetAutomationShownValue() { return mAutomationShown; }
    juce::Value& GetLaneValue() { return mLane; }
    juce::Value& GetEditModeValue() { return mEditMode; }

    Timeline& GetTimeline() { return mTimeline; }
    Waveform& GetWaveform() { return mWaveform; }
    AutomationView& GetLane(int index) { return index == 0 ? mInputDriveLane : mPushLane; }
    AutomationModifiers& GetModifiers() { return mModifiers; }
    Cursor& GetCursor() { return mCursor; }
    WaveformNavigation& GetNavigation() { return mNavigation; }
    juce::ImageButton& GetAutomationToggle() { return mAutomationToggle; }
    juce::Label& GetCaption() { return mCaption; }
    bool IsAutomationEditingEnabled() const { return mEditingEnabled; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void NavigationRangeChanged() override;
    void valueChanged(juce::Value& value) override;
    void DrawModifierPressed(bool on) override;
    void SelectModifierPressed(bool on) override;
    void DeleteModifierPressed() override;
    void ResetModifierPressed() override;

private:
    // Every time-based child on one range.
    void ShowRange(double start, double end, bool includeWaveform);
    void ForEachLane(const std::function<void(AutomationView&)>& action);
    void CollapseSelections();
    // Off exactly while playing in Touch or Write, when recording owns the curves.
    void UpdateEditingPermission();
    // The visible lane the tool bar acts on, or null.
    AutomationView* ActiveLane();
    // DEL and reset: on the selection in select mode, else on the active point.
    void EditActiveLane(const std::function<void(AutomationModel&, float, float)>& inSelection,
                        const std::function<void(AutomationModel&, size_t)>& atActivePoint);
    int ModifiersWidth() const;

    Timeline mTimeline;
    Waveform mWaveform;
    AutomationView mInputDriveLane;
    AutomationView mPushLane;
    AutomationModifiers mModifiers;
    Cursor mCursor{scCursorArrowSize};
    WaveformNavigation mNavigation;
    juce::ImageButton mAutomationToggle{"+"};
    juce::Value mFile;
    juce::Value mSeek;
    juce::Value mAutomationShown;
    juce::Value mLane{1};
    juce::Value mEditMode;
    juce::Value mPlay;
    juce::Value mAutomationMode;
    double mLastPagedPosition = 0.0;
    juce::ComponentAnimator mAnimator;
    juce::Label mCaption;
    bool mEditingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformPanel)
};
} // namespace QuellanMasteringDesktop

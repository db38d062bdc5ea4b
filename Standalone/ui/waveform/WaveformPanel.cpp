/*
 * Keeps the ruler, waveform, play cursor and automation lanes on one visible range. The
 * navigation's scroll bar holds that range: a scroll, zoom or playback page changes the bar,
 * NavigationRangeChanged reads it back and ShowRange hands it to the children. The rest of the
 * state lives in juce::Value members, so the toggle, the tool bar and the owner only write a
 * Value, and valueChanged applies the effect afterwards. A timer polls the play position and turns
 * the page when it leaves the range.
 */
#include "WaveformPanel.h"

#include "TimeAxis.h"
#include "model/AudioFormatManager.h"
#include "model/ControlParameters.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/app/StaticData.h"

namespace QuellanMasteringDesktop
{
namespace
{
const juce::Colour scCaptionColour(255, 241, 200);
constexpr int scToolbarHeight = 30;
constexpr int scToolbarWidthStandard = 480;
constexpr int scToolbarWidthSmall = 412;
} // namespace

// The order of the add calls is the stacking order: the cursor lies above the lanes, the
// navigation above the cursor, and the tool bar and toggle on top. Lanes and tool bar start
// hidden, and UpdateAutomationsVisibility decides what appears.
WaveformPanel::WaveformPanel(AutomationModel* inputDrive, AutomationModel* push)
    : mWaveform(GetAudioFormatManager()), mInputDriveLane(inputDrive), mPushLane(push)
{
    addAndMakeVisible(mTimeline);
    addAndMakeVisible(mWaveform);
    addAndMakeVisible(mCaption);
    addChildComponent(mInputDriveLane);
    addChildComponent(mPushLane);
    addAndMakeVisible(mCursor);
    addAndMakeVisible(mNavigation);
    addChildComponent(mModifiers);
    addAndMakeVisible(mAutomationToggle);
    mAutomationToggle.setWantsKeyboardFocus(false);
    mAutomationToggle.setMouseClickGrabsKeyboardFocus(false);

    // Cursor and timeline share one seek source, so a seek made in either reaches the other. The
    // toggle and the tool bar are tied to the panel's Values in the same way.
    mCursor.GetSeekValue().referTo(mSeek);
    mTimeline.GetSeekValue().referTo(mSeek);
    mAutomationToggle.getToggleStateValue().referTo(mAutomationShown);
    mModifiers.GetLaneValue().referTo(mLane);

    mInputDriveLane.SetCurveColour(juce::Colours::white);
    mInputDriveLane.SetValueRange(Control(ParamInputDriveL).maximum);
    mInputDriveLane.SetUnit(Control(ParamInputDriveL).unit);
    mInputDriveLane.SetDecimals(2);
    mPushLane.SetCurveColour(juce::Colours::white);
    mPushLane.SetValueRange(Control(ParamPush).maximum);
    mPushLane.SetUnit(Control(ParamPush).unit);
    mPushLane.SetDecimals(0);

    mCaption.setColour(juce::Label::textColourId, scCaptionColour);
    // The caption covers the top 24 pixels of the waveform, so mouse clicks have to pass through
    // it.
    mCaption.setInterceptsMouseClicks(false, false);
    mAutomationToggle.setClickingTogglesState(true);

    mNavigation.AddListener(this);
    mModifiers.AddListener(this);
    for (auto* value : {&mFile, &mSeek, &mAutomationShown, &mLane, &mEditMode, &mPlay, &mAutomationMode})
        value->addListener(this);

    // Set after the listeners are registered: the change message arrives later from the message
    // loop, and valueChanged then gives the lanes this mode.
    mEditMode = AutomationView::scDraw;

    UpdateWaveform();
    UpdateAutomationsVisibility();
    startTimerHz(scPagingHz);
}

WaveformPanel::~WaveformPanel()
{
    stopTimer();
    // Passing false stops running fades and slides where they are instead of jumping to their end
    // positions.
    mAnimator.cancelAllAnimations(false);
    for (auto* value : {&mFile, &mSeek, &mAutomationShown, &mLane, &mEditMode, &mPlay, &mAutomationMode})
        value->removeListener(this);
}

// Builds for example "Song 44.1 kHz / 24-bit" from 44100 Hz and 24 bits. The bit depth appears
// only for an extension on the uncompressed list, which is matched with case; other extensions are
// printed themselves, and an empty one leaves just the rate. An empty name clears the caption.
void WaveformPanel::SetCaption(const juce::String& name, double sampleRate, int bitDepth, juce::String extension)
{
    if (name.isEmpty())
    {
        mCaption.setText({}, juce::dontSendNotification);
        return;
    }
    const int rate = TimeAxis::ToInt(sampleRate);
    const double k = rate / 1000.0;
    juce::String text;
    if (extension.isEmpty())
        text = name + juce::String::formatted(" %1.1f kHz", k);
    else if (juce::StringArray::fromTokens(gcUncompressedFormatsExtensions, ";", {}).contains(extension, false))
        text = name + juce::String::formatted(" %1.1f kHz / %ld-bit", k, static_cast<long>(bitDepth));
    else
        text = name + juce::String::formatted(" %1.1f kHz / ", k) + extension;
    mCaption.setText(text, juce::dontSendNotification);
}

void WaveformPanel::ForEachLane(const std::function<void(AutomationView&)>& action)
{
    action(mInputDriveLane);
    action(mPushLane);
}

void WaveformPanel::CollapseSelections()
{
    ForEachLane([](AutomationView& lane) {
        lane.CollapseSelection();
        lane.repaint();
    });
}

// mEditMode is left alone while editing is off, so the mode chosen in the tool bar comes back when
// editing is enabled again. The early return keeps selections intact when the permission has not
// changed.
void WaveformPanel::SetAutomationEditingEnabled(bool enabled)
{
    if (enabled == mEditingEnabled)
        return;
    mEditingEnabled = enabled;
    const int mode = static_cast<int>(mEditMode.getValue());
    if (!enabled)
        ForEachLane([](AutomationView& lane) { lane.SetEditMode(AutomationView::scNoEditing); });
    else if (mode == AutomationView::scDraw || mode == AutomationView::scSelect)
        ForEachLane([mode](AutomationView& lane) { lane.SetEditMode(mode); });
    CollapseSelections();
}

void WaveformPanel::UpdateEditingPermission()
{
    const int mode = static_cast<int>(mAutomationMode.getValue());
    const bool recording = mode == AutomationModeTouch || mode == AutomationModeWrite;
    SetAutomationEditingEnabled(!(static_cast<bool>(mPlay.getValue()) && recording));
}

// A child is repainted only if its setter returns true. The loop markers and the cursor arrow are
// recomputed after the new range is in place.
void WaveformPanel::ShowRange(double start, double end, bool includeWaveform)
{
    if (mTimeline.SetVisibleRange(start, end))
    {
        mTimeline.UpdateLoopPosition();
        mTimeline.repaint();
    }
    if (includeWaveform && mWaveform.SetVisibleRange(start, end))
        mWaveform.repaint();
    if (mCursor.SetVisibleRange(start, end))
    {
        mCursor.UpdateArrowShape();
        mCursor.repaint();
    }
    ForEachLane([start, end](AutomationView& lane) {
        if (lane.SetVisibleRange(start, end))
            lane.repaint();
    });
}

void WaveformPanel::UpdateWaveform()
{
    const auto path = mFile.toString();
    if (path.isEmpty())
    {
        // With no file only the waveform is cleared; the visible range and the scroll bar keep
        // their last values.
        mWaveform.GetThumbnail().clear();
        mWaveform.repaint();
        return;
    }
    mWaveform.OpenFile(path);
    mWaveform.repaint();
    // The freshly opened waveform supplies the song length through its visible end, which is why
    // ShowRange is told to leave the waveform out.
    const double length = mWaveform.GetVisibleEnd();
    ShowRange(0.0, length, false);
    auto& bar = mNavigation.GetScrollBar();
    // The limits go first, because the scroll bar clips its current range to them: going from a
    // length of 60 to 180, the reverse order would leave the bar at 0 to 60.
    bar.setRangeLimits(0.0, length, juce::sendNotificationAsync);
    bar.setCurrentRange(0.0, length, juce::sendNotificationAsync);
}

void WaveformPanel::NavigationRangeChanged()
{
    const auto range = mNavigation.GetScrollBar().getCurrentRange();
    ShowRange(range.getStart(), range.getEnd(), true);
}

// Pages the view by a whole range length. With 10 to 20 visible, position 20 is already outside,
// since the end is exclusive, and the view moves to 20 to 30. An unchanged position returns at
// once, so while playback stands still the user can scroll away from the cursor.
void WaveformPanel::timerCallback()
{
    const double p = static_cast<double>(mCursor.GetPositionValue().getValue());
    if (p == mLastPagedPosition)
        return;
    auto& bar = mNavigation.GetScrollBar();
    // This check comes before the position is stored, so a position skipped during an animation or
    // a mouse drag is examined again on a later tick.
    if (mNavigation.IsAnimating() || bar.isMouseButtonDown())
        return;
    mLastPagedPosition = p;
    const auto range = bar.getCurrentRange();
    if (range.getStart() <= p && p < range.getEnd())
        return;
    mNavigation.AnimateToRange({p, std::max(p + range.getLength(), p)});
}

// JUCE passes listeners a copy of the Value, so the branches compare the underlying source and not
// the object's address.
void WaveformPanel::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(mFile))
    {
        UpdateWaveform();
    }
    else if (value.refersToSameSourceAs(mSeek))
    {
        // When the owner binds mSeek to another source, the cursor and timeline still refer to the
        // old one and must be linked again. For a plain seek the source is the same and these
        // calls do nothing.
        mCursor.GetSeekValue().referTo(mSeek);
        mTimeline.GetSeekValue().referTo(mSeek);
    }
    else if (value.refersToSameSourceAs(mPlay) || value.refersToSameSourceAs(mAutomationMode))
    {
        UpdateEditingPermission();
    }
    else if (value.refersToSameSourceAs(mAutomationShown) || value.refersToSameSourceAs(mLane))
    {
        UpdateAutomationsVisibility();
    }
    else if (value.refersToSameSourceAs(mEditMode))
    {
        const int m = static_cast<int>(mEditMode.getValue());
        if (m == AutomationView::scDraw || m == AutomationView::scSelect)
        {
            // While editing is off the new mode is only kept in mEditMode;
            // SetAutomationEditingEnabled applies it later. Switching to no editing needs no such
            // check.
            if (mEditingEnabled)
                ForEachLane([m](AutomationView& lane) { lane.SetEditMode(m); });
        }
        else if (m == AutomationView::scNoEditing)
        {
            ForEachLane([](AutomationView& lane) { lane.SetEditMode(AutomationView::scNoEditing); });
        }
        CollapseSelections();
    }
}

void WaveformPanel::UpdateAutomationsVisibility()
{
    UpdateModifiersVisibility(true);
    if (!static_cast<bool>(mAutomationShown.getValue()))
    {
        mAnimator.fadeOut(&mInputDriveLane, scFadeMs);
        mAnimator.fadeOut(&mPushLane, scFadeMs);
        return;
    }
    const auto lane = mLane.getValue();
    // The lane that appears takes over the other's selection, so the same stretch of time stays
    // selected across a switch. Lane 0 is input drive and 1 is push; other values leave both lanes
    // as they are.
    const auto swap = [this](AutomationView& shown, AutomationView& hidden) {
        mAnimator.fadeOut(&hidden, scFadeMs);
        mAnimator.fadeIn(&shown, scFadeMs);
        shown.SetSelection(hidden.GetSelectionStart(), hidden.GetSelectionEnd());
        shown.repaint();
    };
    if (lane == juce::var(0))
        swap(mInputDriveLane, mPushLane);
    else if (lane == juce::var(1))
        swap(mPushLane, mInputDriveLane);
}

int WaveformPanel::ModifiersWidth() const
{
    switch (GUIResolution::GetInstance().GetResolution())
    {
    case GUIResolution::scStandard: return scToolbarWidthStandard;
    case GUIResolution::scSmall: return scToolbarWidthSmall;
    default: return 0;
    }
}

// The right edge stays fixed while the width changes, so the bar grows leftwards out of the
// toggle. At panel width 800, e is 794: the standard bar spans 268 to 748, the closed one has zero
// width at 748, and the toggle begins at 760.
void WaveformPanel::UpdateModifiersVisibility(bool animate)
{
    const auto b = getLocalBounds();
    const int e = std::max(b.getWidth() - scMargin, 0);
    const int y = b.getY() + b.getHeight() - 47;
    const int w = ModifiersWidth();
    const bool shown = static_cast<bool>(mAutomationShown.getValue());
    const auto target = shown ? juce::Rectangle<int>(b.getX() + e - 46 - w, y, w, scToolbarHeight)
                              : juce::Rectangle<int>(b.getX() + e - 46, y, 0, scToolbarHeight);
    const float alpha = shown ? 1.0f : 0.0f;
    if (!animate)
    {
        // Layout takes effect at once, not at the animator's next tick; the
        // bar is made visible as the animator would (it hides by its size
        // and alpha).
        mAnimator.cancelAnimation(&mModifiers, false);
        mModifiers.setBounds(target);
        mModifiers.setAlpha(alpha);
        mModifiers.setVisible(true);
        return;
    }
    mAnimator.animateComponent(&mModifiers, target, alpha, scSlideMs, false, 1.0, 1.0);
}

void WaveformPanel::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

// At width 800 the time-based children span 6 to 794. Waveform and navigation bar both end 3
// pixels above the panel's bottom edge.
void WaveformPanel::resized()
{
    const auto b = getLocalBounds();
    const int bx = b.getX(), by = b.getY(), W = b.getWidth(), H = b.getHeight();
    const int e = std::max(W - scMargin, 0);
    const int f = e - scMargin;
    const int tb = by + scTimelineHeight;

    const auto off = SkinImages::Load("OpenOff");
    const auto on = SkinImages::Load("OpenOn");
    // ImageButton draws its down image while toggled on, so the "on" picture also marks the open
    // state.
    mAutomationToggle.setImages(false, false, true, off, 1.0f, {}, off, 1.0f, {}, on, 1.0f, {}, 0.0f);

    mTimeline.setBounds(bx + scMargin, by, f, scTimelineHeight);
    mWaveform.setBounds(bx + scMargin, tb, f, H - 3 - scTimelineHeight);
    mInputDriveLane.setBounds(mWaveform.getBounds());
    mPushLane.setBounds(mWaveform.getBounds());
    // The cursor covers the full width, and its margins of scMargin on each side keep its time
    // axis aligned with the waveform.
    mCursor.setBounds(bx, tb, W, std::max(by + H - tb, 0));
    if (mCursor.SetMargins(scMargin, scMargin))
    {
        mCursor.UpdateArrowShape();
        mCursor.repaint();
    }
    mNavigation.setBounds(bx + scMargin, by + H - 14, f, 11);
    mAutomationToggle.setBounds(bx + e - 34, by + H - 47, 31, 31);
    mCaption.setBounds(bx + scMargin, tb, f, 24);
    // Comes without animation, which also cancels a slide still heading for the old layout.
    UpdateModifiersVisibility(false);
}

// Only the Value is written; valueChanged passes the mode to the lanes. Releasing either mode
// button means no editing, not a return to the other mode.
void WaveformPanel::DrawModifierPressed(bool on) { mEditMode = on ? AutomationView::scDraw : AutomationView::scNoEditing; }

void WaveformPanel::SelectModifierPressed(bool on)
{
    mEditMode = on ? AutomationView::scSelect : AutomationView::scNoEditing;
}

// The animator's fadeOut hides the real lane at once and fades a picture of it, so visibility
// names the new lane even during the cross-fade.
AutomationView* WaveformPanel::ActiveLane()
{
    if (mInputDriveLane.isVisible())
        return &mInputDriveLane;
    if (mPushLane.isVisible())
        return &mPushLane;
    return nullptr;
}

void WaveformPanel::EditActiveLane(const std::function<void(AutomationModel&, float, float)>& inSelection,
                                   const std::function<void(AutomationModel&, size_t)>& atActivePoint)
{
    auto* lane = ActiveLane();
    if (lane == nullptr)
        return;
    if (auto* curve = lane->GetModel())
    {
        // A range edit can shift point indices, so the active point is dropped along with it.
        if (lane->GetEditMode() == AutomationView::scSelect)
        {
            inSelection(*curve, static_cast<float>(lane->GetSelectionStart()), static_cast<float>(lane->GetSelectionEnd()));
            lane->ClearActivePoint();
        }
        else if (lane->HasActivePoint() && lane->GetActivePoint() < static_cast<std::uint64_t>(curve->GetPoints().size()))
        {
            // The index was checked against the current point count, so a stale one left from a
            // longer curve is ignored.
            atActivePoint(*curve, static_cast<size_t>(lane->GetActivePoint()));
            lane->ClearActivePoint();
        }
    }
    lane->CollapseSelection();
    lane->repaint();
}

void WaveformPanel::DeleteModifierPressed()
{
    EditActiveLane([](AutomationModel& curve, float from, float to) { curve.ErasePointsInRange(from, to); },
                   [](AutomationModel& curve, size_t index) { curve.RemovePoint(index); });
}

void WaveformPanel::ResetModifierPressed()
{
    EditActiveLane([](AutomationModel& curve, float from, float to) { curve.ResetPointsInRange(from, to); },
                   [](AutomationModel& curve, size_t index) {
                       // The point keeps its time; only its value goes to 0.5.
                       curve.UpdatePoint(index, {curve.GetPoints().getReference(static_cast<int>(index)).time, 0.5f});
                   });
}
} // namespace QuellanMasteringDesktop

/*
 * Shows a strip with a scroll bar and two zoom buttons while the mouse is over the component, and
 * hides it below the bottom edge otherwise. The scroll bar holds the visible range: dragging it
 * and zooming both end in scrollBarMoved, which tells the listeners. Zooming runs through a timer
 * that moves the range in steps towards its target. A second timer delays the slide-out, and the
 * desktop's shared animator moves the strip and reports back to advance the slide state.
 */
#include "WaveformNavigation.h"

#include "TimeAxis.h"

namespace QuellanMasteringDesktop
{
namespace
{
// Translucent white, by the mouse state of what is drawn.
float TopAlpha(bool over, bool down) { return down ? 0.375f : over ? 0.625f : 0.5f; }
// A quarter of the top alpha in each state, for example 0.125 under 0.5, so the fade keeps its
// proportions. A pressed state wins over hovering.
float BottomAlpha(bool over, bool down) { return down ? 0.09375f : over ? 0.15625f : 0.125f; }

juce::ColourGradient WhiteFade(float top, float bottom, bool over, bool down)
{
    return juce::ColourGradient::vertical(juce::Colours::white.withAlpha(TopAlpha(over, down)), top,
                                          juce::Colours::white.withAlpha(BottomAlpha(over, down)), bottom);
}
} // namespace

// One instance is made on the first call and shared by all navigation views. It outlives them, as
// the controls hold just a pointer to it.
juce::LookAndFeel& WaveformNavigation::GetLookAndFeel()
{
    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        bool areScrollbarButtonsVisible() override { return true; }

        void drawScrollbarButton(juce::Graphics& g, juce::ScrollBar&, int width, int height, int direction, bool,
                                 bool over, bool down) override
        {
            const float w = static_cast<float>(width), h = static_cast<float>(height);
            juce::Path triangle;
            // Direction 1 points right and 3 points left. The vertical directions draw nothing, as
            // the bar is used horizontally.
            if (direction == 1)
                triangle.addTriangle(w, h / 2.0f, 0.3f * w, 0.0f, 0.3f * w, h);
            else if (direction == 3)
                triangle.addTriangle(0.0f, h / 2.0f, 0.7f * w, 0.0f, 0.7f * w, h);
            else
                return;
            g.setGradientFill(WhiteFade(0.0f, h, over, down));
            g.fillPath(triangle);
        }

        void drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int, int y, int, int height, bool, int thumbStart,
                           int thumbSize, bool over, bool down) override
        {
            // The fade spans the bar's height, while the shape covers just the thumb; no track is
            // drawn behind it.
            g.setGradientFill(WhiteFade(static_cast<float>(y), static_cast<float>(y + height), over, down));
            g.fillRoundedRectangle(static_cast<float>(thumbStart), static_cast<float>(y), static_cast<float>(thumbSize),
                                   static_cast<float>(height), 5.0f);
        }

        juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }

        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                  bool down) override
        {
            const auto bounds = button.getLocalBounds().toFloat();
            g.setGradientFill(WhiteFade(bounds.getY(), bounds.getBottom(), over, down));
            g.fillRoundedRectangle(bounds, 2.0f);
        }

        void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool) override
        {
            g.setFont(juce::Font(14.0f, juce::Font::bold));
            g.setColour(juce::Colours::black);
            g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
        }
    };
    static LookAndFeel sLookAndFeel;
    return sLookAndFeel;
}

WaveformNavigation::WaveformNavigation()
{
    addAndMakeVisible(mSlideStrip);
    // Bar and buttons are children of the strip, so sliding the strip moves all three together.
    mSlideStrip.addAndMakeVisible(mScrollBar);
    mSlideStrip.addAndMakeVisible(mZoomIn);
    mSlideStrip.addAndMakeVisible(mZoomOut);
    // Without this the bar would vanish when the whole range is shown.
    mScrollBar.setAutoHide(false);
    for (juce::Component* c : {static_cast<juce::Component*>(&mScrollBar), static_cast<juce::Component*>(&mZoomIn),
                               static_cast<juce::Component*>(&mZoomOut)})
    {
        c->setLookAndFeel(&GetLookAndFeel());
        // Like every control of the window: a focused button would take
        // Return (the Rewind key) as a click.
        c->setWantsKeyboardFocus(false);
    }
    mScrollBar.addListener(this);
    mZoomIn.addListener(this);
    mZoomOut.addListener(this);
    // The strip and other components in front would otherwise take the moves, and leaving the
    // component would go unnoticed.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    juce::Desktop::getInstance().getAnimator().addChangeListener(this);
}

WaveformNavigation::~WaveformNavigation()
{
    // The desktop and its animator outlive this object, so both registrations and a running slide
    // must end before the members go.
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&mSlideStrip, false);
    stopTimer(scAnimationTimer);
    stopTimer(scSlideOutTimer);
    for (juce::Component* c : {static_cast<juce::Component*>(&mScrollBar), static_cast<juce::Component*>(&mZoomIn),
                               static_cast<juce::Component*>(&mZoomOut)})
        c->setLookAndFeel(nullptr);
}

void WaveformNavigation::AddListener(Listener* listener)
{
    // A listener added twice would be told twice about each change.
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

// Starts from the range shown now, so a click during a running zoom continues from the point
// reached without a jump.
void WaveformNavigation::AnimateToRange(juce::Range<double> target)
{
    const auto current = mScrollBar.getCurrentRange();
    mAnimationStart = current.getStart();
    mAnimationEnd = current.getEnd();
    mTargetStart = target.getStart();
    mTargetEnd = target.getEnd();
    mAnimationStartMs = juce::Time::getMillisecondCounterHiRes();
    mAnimating = true;
    // Ticks only while a move runs: an idle view wakes nobody.
    startTimer(scAnimationTimer, scAnimationIntervalMs);
}

void WaveformNavigation::resized()
{
    const int w = getWidth(), h = getHeight();
    // Starts just below the visible area, where the parent clips it. At 400 by 20 the zoom-in
    // button lies at x 380, zoom-out at 350, and the bar is 340 wide, which leaves gaps of 10.
    mSlideStrip.setBounds(0, h, w, h);
    const int a = mSlideStrip.getHeight();
    mZoomIn.setBounds(mSlideStrip.getWidth() - a, 0, a, a);
    mZoomOut.setBounds(mZoomIn.getX() - (a / 2 + a), 0, a, a);
    mScrollBar.setBounds(0, 0, std::max(mZoomOut.getX() - a / 2, 0), a);
}

void WaveformNavigation::SlideStripTo(juce::Rectangle<int> target, int milliseconds)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Ends a slide in the other direction first, and false keeps the strip from jumping to that
    // slide's goal.
    animator.cancelAnimation(&mSlideStrip, false);
    // With true a still image moves in place of the live strip; the zero start and end speeds ease
    // the motion at both ends.
    animator.animateComponent(&mSlideStrip, target, 1.0f, milliseconds, true, 0.0, 0.0);
}

// Receives moves from the whole desktop, with coordinates relative to varying components, so the
// position is taken from the screen. Hover state 1 is inside and 2 outside, and just a crossing
// between them has an effect.
void WaveformNavigation::mouseMove(const juce::MouseEvent& e)
{
    const auto local = getLocalPoint(nullptr, e.getScreenPosition());
    const int hover = getLocalBounds().contains(local) ? 1 : 2;
    if (hover == mHoverState)
        return;
    mHoverState = hover;
    if (hover == 1)
    {
        if (mSlideState == 1 || mSlideState == 2)
            return;
        mSlideState = 1;
        SlideStripTo(getLocalBounds(), scSlideInMs);
        // A mouse that returns before the delay is over cancels the pending slide-out.
        stopTimer(scSlideOutTimer);
    }
    else
    {
        if (mSlideState == 3 || mSlideState == 4)
            return;
        startTimer(scSlideOutTimer, scSlideOutDelayMs);
    }
}

void WaveformNavigation::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &juce::Desktop::getInstance().getAnimator())
        return;
    // The animator reports both the start and the finish of a movement. A slide-in goes from 1
    // (requested) to 2 (moving) to 0 (at rest), a slide-out from 3 to 4 to 0.
    switch (mSlideState)
    {
    case 1: mSlideState = 2; break;
    case 3: mSlideState = 4; break;
    case 2:
    case 4: mSlideState = 0; break;
    default: break;
    }
}

void WaveformNavigation::scrollBarMoved(juce::ScrollBar* bar, double)
{
    if (bar != &mScrollBar)
        return;
    // Listeners get no values and have to read the new range themselves.
    for (int i = mListeners.size(); --i >= 0;)
        mListeners.getUnchecked(i)->NavigationRangeChanged();
}

void WaveformNavigation::buttonClicked(juce::Button* button)
{
    if (button != &mZoomIn && button != &mZoomOut)
        return;
    const auto current = mScrollBar.getCurrentRange();
    // Zooming in from 0 to 8 s gives 2 to 6. Zooming out gives -4 to 12, which is moved to 0 to 16
    // if the total range starts at 0 and is long enough. A refused step leaves the view as it is.
    const auto target = TimeAxis::ZoomTarget(button == &mZoomIn, {current.getStart(), current.getEnd()},
                                             {mScrollBar.getMinimumRangeLimit(), mScrollBar.getMaximumRangeLimit()});
    if (target)
        AnimateToRange({target->first, target->second});
}

void WaveformNavigation::timerCallback(int timerID)
{
    if (timerID == scSlideOutTimer)
    {
        // JUCE timers repeat, so this one is stopped to act once per leave.
        stopTimer(scSlideOutTimer);
        mSlideState = 3;
        SlideStripTo(getLocalBounds().withY(getHeight()), scSlideOutMs);
        return;
    }
    if (timerID != scAnimationTimer)
        return;
    if (!mAnimating)
    {
        stopTimer(scAnimationTimer);
        return;
    }
    // Progress follows the clock and not the number of ticks, so late ticks do not lengthen the
    // zoom.
    const double t = (juce::Time::getMillisecondCounterHiRes() - mAnimationStartMs) / 1000.0;
    if (t >= scAnimationSeconds)
    {
        // Sets the exact target, as the last tick rarely falls on the end time. The second
        // argument is a length, not an end.
        mScrollBar.setCurrentRange(mTargetStart, mTargetEnd - mTargetStart, juce::sendNotificationAsync);
        mAnimating = false;
        stopTimer(scAnimationTimer);
        return;
    }
    const double k = t / scAnimationSeconds;
    // Both ends move linearly: halfway from 0 to 8 s towards 2 to 6 s the range is 1 to 7 s.
    const double start = mAnimationStart + (mTargetStart - mAnimationStart) * k;
    const double end = mAnimationEnd + (mTargetEnd - mAnimationEnd) * k;
    mScrollBar.setCurrentRange(start, end - start, juce::sendNotificationAsync);
}
} // namespace QuellanMasteringDesktop

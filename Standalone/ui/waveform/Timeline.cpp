/*
 * Draws the time ruler with its loop markers and the play cursor, and turns mouse gestures on them
 * into changes of shared Values. A press notes a time, a real drag rewrites the loop bounds and a
 * plain click writes the seek time; playback itself is not touched here. The Values report back
 * through valueChanged, which repositions the loop children or redraws the cursor, so a change
 * from elsewhere takes the same path as one from the mouse. Ruler and cursor each map time to
 * pixels over their own visible range, which has to be set before positions mean anything.
 */
#include "Timeline.h"

#include "TimeAxis.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
// 75.256 seconds gives 1 minute, 75 % 60 = 15 seconds and 7525 % 100 = 25 hundredths, so
// "1:15.25". Minutes are not wrapped into hours.
juce::String GetTimeStr(double seconds)
{
    // Positions are never negative; a negative or non-finite time reads as 0.
    const double s = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const int minutes = TimeAxis::ToInt(s / 60.0);
    const int wholeSeconds = TimeAxis::ToInt(s) % 60;
    const int hundredths = TimeAxis::ToInt(s * 100.0) % 100;
    return juce::String(minutes) + ":" + juce::String(wholeSeconds).paddedLeft('0', 2) + "."
           + juce::String(hundredths).paddedLeft('0', 2);
}

//==============================================================================
void Timeline::LoopHandleComponent::mouseMove(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}

void Timeline::LoopHandleComponent::paint(juce::Graphics& g)
{
    // Fixed by the first handle drawn; every handle has the ruler's height.
    static const float scHandleWidth = static_cast<float>(getHeight());
    static const float scHandleHeight = static_cast<float>(getHeight());
    const float w = scHandleWidth, h = scHandleHeight;
    // The upright edge marks the loop bound: on the left for the start handle, on the right for
    // the end handle. This matches UpdateLoopPosition, which puts both handles inside the loop.
    juce::Path triangle;
    if (mStart)
        triangle.addTriangle(0.0f, 0.0f, w, h, 0.0f, h);
    else
        triangle.addTriangle(0.0f, h, w, h, w, 0.0f);
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.fillPath(triangle);
}

void Timeline::LoopComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colours::white.withAlpha(0.25f)); }

//==============================================================================
Timeline::Timeline()
{
    mLoopStart.addListener(this);
    mLoopEnd.addListener(this);
    mLoopOn.addListener(this);
    mSeek.addListener(this);

    mLoopRegion.setSize(0, 19);
    mLoopRegion.setBounds(0, 0, 0, getHeight());
    addChildComponent(mLoopRegion);
    mLoopRegion.setVisible(static_cast<bool>(mLoopOn.getValue()));
    for (auto* handle : {&mStartHandle, &mEndHandle})
    {
        handle->setInterceptsMouseClicks(true, true);
        // Presses on a handle also reach this component's mouse methods, with eventComponent
        // naming the handle. The methods tell ruler and handles apart by that.
        handle->addMouseListener(this, false);
        addAndMakeVisible(handle);
    }
}

Timeline::~Timeline()
{
    mStartHandle.removeMouseListener(this);
    mEndHandle.removeMouseListener(this);
    mSeek.removeListener(this);
    mLoopOn.removeListener(this);
    mLoopEnd.removeListener(this);
    mLoopStart.removeListener(this);
}

double Timeline::TimeOfX(double x) const
{
    return TimeAxis::TimeOfX(x, mVisible.start, mVisible.end, 0.0, getWidth());
}

double Timeline::XOfTime(double t) const
{
    return TimeAxis::XOfTime(t, mVisible.start, mVisible.end, 0.0, getWidth());
}

// With 0 to 10 s shown over 1000 pixels, a height of 20 and a loop from 2 to 5 s, the region
// covers x 200 to 500, the start handle sits at 200 and the end handle at 480.
void Timeline::UpdateLoopPosition()
{
    // An empty range would map both ends to the left edge, so the last placement is kept.
    if (mVisible.start == mVisible.end)
        return;
    const int xs = TimeAxis::ToPixel(XOfTime(static_cast<double>(mLoopStart.getValue())));
    const int xe = TimeAxis::ToPixel(XOfTime(static_cast<double>(mLoopEnd.getValue())));
    const int h = getHeight();
    mLoopRegion.setBounds(xs, 0, std::max(xe - xs, 0), h);
    mStartHandle.setBounds(xs, 0, h, h);
    mEndHandle.setBounds(xe - h, 0, h, h);
}

void Timeline::DrawRuler(juce::Graphics& g)
{
    // The loop children follow a new visible range or size at the next paint, even when no loop
    // Value changed.
    UpdateLoopPosition();
    const double width = getWidth();
    const double step = TimeAxis::TickStep(mVisible.start, mVisible.end, width);
    if (!(step > 0.0))
        return;
    const double secondsPerPixel = (mVisible.end - mVisible.start) / width;
    // Starts at the tick at or before the left edge, so that a label reaching into view is still
    // drawn. With 3.5 to 13.5 s over 1000 pixels the step is 1 s, the first tick is 3 s and its x
    // is -50.
    double t = std::floor(mVisible.start / step) * step;
    double x = (t - mVisible.start) / secondsPerPixel;
    // A step lost in the precision of t would never advance.
    for (int ticks = 0; x <= width && ticks <= getWidth() / 50 + 2; ++ticks)
    {
        const int xi = TimeAxis::ToPixel(x);
        g.setColour(juce::Colours::grey);
        g.drawVerticalLine(xi, 0.0f, static_cast<float>(getHeight()));
        g.drawSingleLineText(GetTimeStr(t), xi + 2, 13, juce::Justification::left);
        t += step;
        x = (t - mVisible.start) / secondsPerPixel;
    }
}

void Timeline::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    DrawRuler(g);
}

void Timeline::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        mDragAnchor = TimeOfX(e.position.x);
}

void Timeline::mouseDrag(const juce::MouseEvent& e)
{
    // Stays true until the mouse has moved a few pixels, so a slightly shaky click still counts as
    // a click and seeks on release.
    if (e.mouseWasClicked())
        return;
    // On a handle the event's x is relative to that handle, so it is converted to the ruler's
    // coordinates first.
    const double t = TimeOfX(e.getEventRelativeTo(this).position.x);
    if (e.eventComponent == &mEndHandle)
    {
        // The dragged end stops at the other end, so a handle drag cannot turn the loop around.
        mLoopEnd = std::max(static_cast<double>(mLoopStart.getValue()), t);
    }
    else if (e.eventComponent == &mStartHandle)
    {
        mLoopStart = std::min(static_cast<double>(mLoopEnd.getValue()), t);
    }
    else if (e.eventComponent == this)
    {
        // Either direction works: a press at 6 s dragged back to 4 s gives a loop from 4 to 6 s.
        // The anchor is clamped again because the visible range may have changed since the press.
        const double lo = std::max(std::min(t, mDragAnchor), mVisible.start);
        const double hi = std::min(std::max(t, mDragAnchor), mVisible.end);
        mLoopStart = lo;
        mLoopEnd = std::max(hi, lo);
    }
    mDragged = true;
}

void Timeline::mouseUp(const juce::MouseEvent& e)
{
    // The drag has already written the loop, so its release must not seek as well.
    if (mDragged)
    {
        mDragged = false;
        return;
    }
    if (e.eventComponent == this)
    {
        const double seconds = TimeOfX(e.position.x);
        // A second click at the same time must seek again: the transport has
        // moved on since, but an equal Value would tell nobody.
        if (static_cast<double>(mSeek.getValue()) == seconds)
            mSeek.getValueSource().sendChangeMessage(false);
        else
            mSeek = seconds;
    }
}

void Timeline::valueChanged(juce::Value& value)
{
    // JUCE may pass a different Value object than the registered member, so the source is compared
    // and not the address.
    if (value.refersToSameSourceAs(mLoopStart) || value.refersToSameSourceAs(mLoopEnd))
    {
        UpdateLoopPosition();
    }
    else if (value.refersToSameSourceAs(mLoopOn))
    {
        mLoopRegion.setVisible(static_cast<bool>(mLoopOn.getValue()));
    }
    else if (value.refersToSameSourceAs(mSeek))
    {
        // Seeking past the loop's end leaves the loop: with a loop from 2 to 5 s, a seek to 7
        // switches it off, while a seek to 1 keeps it on.
        if (static_cast<bool>(mLoopOn.getValue())
            && static_cast<double>(mSeek.getValue()) > static_cast<double>(mLoopEnd.getValue()))
            mLoopOn = 0;
    }
}

//==============================================================================
Cursor::Cursor(int arrowSize) : mArrowSize(arrowSize)
{
    UpdateArrowShape();
    mSeek.addListener(this);
    mPosition.addListener(this);
}

Cursor::~Cursor()
{
    mPosition.removeListener(this);
    mSeek.removeListener(this);
}

bool Cursor::SetMargins(int left, int right)
{
    if (left == mLeftMargin && right == mRightMargin)
        return false;
    mLeftMargin = left;
    mRightMargin = right;
    return true;
}

double Cursor::AxisWidth() const
{
    // Margins wider than the component give 0, and TimeOfX then answers with the visible start.
    return std::max(std::max(getWidth() - mLeftMargin, 0) - mRightMargin, 0);
}

int Cursor::XOfPosition(double seconds) const
{
    return TimeAxis::ToPixel(TimeAxis::XOfTime(seconds, mVisible.start, mVisible.end, mLeftMargin, AxisWidth()));
}

// Size 10 at x 100 gives the corners (95, 0), (105, 0) and (100, 5). Painting, hit testing and the
// repaint area all use this stored path, so it must be rebuilt whenever position, range, margins
// or width change.
void Cursor::UpdateArrowShape()
{
    const float a = static_cast<float>(mArrowSize);
    const float x = static_cast<float>(XOfPosition(static_cast<double>(mPosition.getValue())));
    mArrow.clear();
    mArrow.startNewSubPath(x - a / 2.0f, 0.0f);
    mArrow.lineTo(x + a / 2.0f, 0.0f);
    mArrow.lineTo(x, a / 2.0f);
    mArrow.lineTo(x - a / 2.0f, 0.0f);
    mArrow.closeSubPath();
}

void Cursor::resized() { UpdateArrowShape(); }

bool Cursor::hitTest(int x, int y) { return mArrow.contains(static_cast<float>(x), static_cast<float>(y)); }

void Cursor::paint(juce::Graphics& g)
{
    const float x = static_cast<float>(XOfPosition(static_cast<double>(mPosition.getValue())));
    g.setColour(juce::Colours::whitesmoke);
    g.drawLine(x, 0.0f, x, static_cast<float>(getHeight()), 1.0f);
    g.fillPath(mArrow);
}

void Cursor::mouseDrag(const juce::MouseEvent& e)
{
    // Writes the seek time alone; the arrow moves once the position Value reports a change.
    mSeek = TimeAxis::TimeOfX(e.position.x, mVisible.start, mVisible.end, mLeftMargin, AxisWidth());
}

// Covers the arrow's width down to the bottom edge, which also takes in the line below its tip.
// Rounding outward keeps partly covered pixels in.
void Cursor::RepaintUnderArrow()
{
    const auto box = mArrow.getBounds();
    const int left = TimeAxis::ToPixel(std::floor(box.getX()));
    const int right = TimeAxis::ToPixel(std::ceil(box.getRight()));
    const int top = std::min(TimeAxis::ToPixel(std::floor(box.getY())), getHeight());
    repaint(left, top, right - left, getHeight() - top);
}

void Cursor::valueChanged(juce::Value& value)
{
    if (!value.refersToSameSourceAs(mPosition))
        return;
    // Called before and after the rebuild: the first call clears the old place, the second draws
    // the new one. Without the first, the old line would stay on screen.
    RepaintUnderArrow();
    UpdateArrowShape();
    RepaintUnderArrow();
}
} // namespace QuellanMasteringDesktop

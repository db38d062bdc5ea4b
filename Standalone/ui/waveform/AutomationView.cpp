/*
 * Draws an automation curve with the record in progress on top, and lets the mouse edit the curve
 * or select a time range. Mouse positions become times and values through the visible range,
 * PickItem decides what was hit, and the change goes to the model, whose callbacks trigger
 * repaints. A draw press holds a model update open from mouseDown to mouseUp, so every way out of
 * a press has to close it. The button row at the end knows nothing of the view: it writes the lane
 * to a shared value and reports the other clicks to its listeners.
 */
#include "AutomationView.h"

#include "TimeAxis.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr double scValueMargin = 24.0;   // pixels between value 1 (or 0) and the edge
constexpr float scPointPickRadius = 20.0f;
constexpr float scSegmentPickDistance = 8.0f;
constexpr float scDotDiameter = 6.0f;
constexpr float scLineWidth = 1.5f;
constexpr int scPaintMargin = 40; // a segment entering the clip region is drawn

// Index of the first point whose time is not below t.
int LowerBound(const juce::Array<AutomationModel::Point>& points, double t)
{
    // Binary search, so the points must be sorted by time. With times 1, 2, 2, 3 and t = 2 the
    // result is 1; past the last point it is the array size, which is not a valid index.
    const auto* it = std::lower_bound(points.begin(), points.end(), t,
                                      [](const AutomationModel::Point& p, double time) { return p.time < time; });
    return static_cast<int>(it - points.begin());
}

// The nearest position to p on the segment from a to b.
juce::Point<float> NearestOnSegment(juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
{
    const auto d = b - a;
    const float lengthSquared = d.x * d.x + d.y * d.y;
    // Equal end points would divide by zero, so they fall through to the nearer end. For a = (0,0)
    // and b = (10,0), p = (4,3) gives u = 0.4 and the position (4,0), while p = (12,3) gives u =
    // 1.2 and so b.
    if (lengthSquared > 0.0f)
    {
        const float u = ((p - a).x * d.x + (p - a).y * d.y) / lengthSquared;
        if (u >= 0.0f && u <= 1.0f)
            return a + d * u;
    }
    return p.getDistanceFrom(a) <= p.getDistanceFrom(b) ? a : b;
}
} // namespace

// Larger than any array index, so it matches no point in DrawPoints and fails the range check in
// mouseDrag.
const std::uint64_t AutomationView::scInvalidIndex = std::numeric_limits<std::uint64_t>::max();

AutomationView::AutomationView(AutomationModel* model) : mModel(model)
{
    if (mModel != nullptr)
        mModel->AddListener(this);
}

AutomationView::~AutomationView()
{
    if (mModel != nullptr)
    {
        // A view destroyed during a press would otherwise leave the model with a BeginUpdate that
        // is never matched.
        if (mPressBracketOpen)
            mModel->EndUpdate();
        mModel->RemoveListener(this);
    }
}

void AutomationView::ClosePressBracket()
{
    if (!mPressBracketOpen)
        return;
    // Cleared before EndUpdate, so a call that comes back in meanwhile cannot end the update
    // twice.
    mPressBracketOpen = false;
    if (mModel != nullptr)
        mModel->EndUpdate();
}

void AutomationView::SetEditMode(int mode)
{
    if (mode == mEditMode)
        return;
    // mouseUp closes the bracket only in draw mode, so a mode change during a press has to close
    // it here.
    if (mEditMode == scDraw)
        ClosePressBracket();
    mEditMode = mode;
    mActivePoint = scInvalidIndex;
    repaint();
}

void AutomationView::SetCurveColour(juce::Colour colour)
{
    if (colour == mCurveColour)
        return;
    mCurveColour = colour;
    repaint();
}

void AutomationView::SetSelection(double start, double end)
{
    mSelectionStart = start;
    mSelectionEnd = end;
}

double AutomationView::XOfTime(double t) const
{
    return TimeAxis::XOfTime(t, mVisible.start, mVisible.end, 0.0, getWidth());
}

double AutomationView::TimeOfX(double x) const
{
    return TimeAxis::TimeOfX(x, mVisible.start, mVisible.end, 0.0, getWidth());
}

double AutomationView::YOfValue(double v) const
{
    // Built from the current height on each call, so a resize leaves nothing stale.
    return TimeAxis::ValueAxis::For(0.0, getHeight(), scValueMargin).YOfValue(v);
}

double AutomationView::ValueOfY(double y) const
{
    return TimeAxis::ValueAxis::For(0.0, getHeight(), scValueMargin).ValueOfY(y);
}

juce::Point<float> AutomationView::PositionOf(const AutomationModel::Point& p) const
{
    return {static_cast<float>(XOfTime(p.time)), static_cast<float>(YOfValue(p.value))};
}

AutomationModel::Point AutomationView::PointAt(juce::Point<float> position) const
{
    // Keeps an edited point between 0 and the model's duration even when the mouse is dragged
    // outside the view. The upper limit is applied last and so wins.
    double t = std::max(TimeOfX(position.x), 0.0);
    if (mModel != nullptr)
        t = std::min(t, static_cast<double>(mModel->GetDuration()));
    return {static_cast<float>(t), static_cast<float>(ValueOfY(position.y))};
}

juce::String AutomationView::ValueText(float value) const
{
    // The stored value 0.5 is the centre and reads as zero; 0 and 1 read as minus and plus
    // mValueRange. With a range of 12, 0.75 gives 6.
    const double d = (static_cast<double>(value) - 0.5) * 2.0 * static_cast<double>(mValueRange);
    if (mDecimals > 0)
    {
        const double scale = std::pow(10.0, mDecimals);
        const double shown = std::round(d * scale) / scale;
        // A small negative value rounds to minus zero: -0.04 with one decimal would carry a minus
        // sign. Minus zero compares equal to 0.0, so it is replaced by plain zero.
        return juce::String(shown == 0.0 ? 0.0 : shown, mDecimals) + mUnit;
    }
    // Truncated toward zero, but not below a whole number that the value
    // misses only by single-precision rounding (0.3 is -40%, not -39%).
    const double tolerant = std::round(d * 1.0e4) / 1.0e4;
    return juce::String(TimeAxis::ToInt(tolerant)) + mUnit;
}

// Tests points before segments, so a press near both grabs the point. For a segment, index is that
// of its left point and snapped the nearest position on the line. Both outputs may be null, and
// both are left untouched when nothing is hit.
int AutomationView::PickItem(const juce::Point<int>& p, size_t* index, juce::Point<float>* snapped) const
{
    if (mModel == nullptr || mModel->GetPoints().isEmpty())
        return scPickNothing;
    const auto& points = mModel->GetPoints();
    const auto press = p.toFloat();
    // The last point before the press, or the first point if there is none before it. With times
    // 1, 2, 3 a press at 2.5 gives q = 1. A press exactly at 2 gives q = 0, and the point at 2 is
    // then found as q + 1.
    const int q = std::max(LowerBound(points, TimeOfX(press.x)) - 1, 0);
    const auto qPosition = PositionOf(points.getReference(q));
    const float b = press.getDistanceFrom(qPosition);
    const auto result = [&](int kind, int i, juce::Point<float> position) {
        if (index != nullptr)
            *index = static_cast<size_t>(i);
        if (snapped != nullptr)
            *snapped = position;
        return kind;
    };

    juce::Point<float> segmentEnd;
    if (q + 1 < points.size())
    {
        const auto nPosition = PositionOf(points.getReference(q + 1));
        const float j = press.getDistanceFrom(nPosition);
        // The right neighbour wins only when it is strictly nearer; on a tie the left point is
        // taken below.
        if (j <= scPointPickRadius && b > j)
            return result(scPickPoint, q + 1, nPosition);
        segmentEnd = nPosition;
    }
    else
    {
        // The flat tail drawn to the right edge.
        segmentEnd = {static_cast<float>(getWidth()), qPosition.y};
    }
    if (b <= scPointPickRadius)
        return result(scPickPoint, q, qPosition);
    const auto nearest = NearestOnSegment(press, qPosition, segmentEnd);
    // Between two points, both ends are more than 20 pixels away by now, so only a position inside
    // the segment can be this close.
    if (press.getDistanceFrom(nearest) < scSegmentPickDistance)
        return result(scPickSegment, q, nearest);
    return scPickNothing;
}

bool AutomationView::HasTimeAxis() const { return mVisible.start != mVisible.end && getWidth() > 0; }

void AutomationView::mouseDown(const juce::MouseEvent& e)
{
    // Without a time axis nothing is drawn, so nothing can be edited.
    if (mModel == nullptr || !HasTimeAxis())
        return;
    if (mEditMode == scSelect)
    {
        const double t = TimeOfX(e.position.x);
        // The range starts empty, which paint does not draw, and the anchor stays put while the
        // drag moves the other end.
        mSelectionAnchor = mSelectionStart = mSelectionEnd = t;
        repaint();
    }
    else if (mEditMode == scDraw)
    {
        ClosePressBracket(); // a second button pressed while one is held
        // Opened before the insertion, so that the new point and the drag that follows belong to
        // one update.
        mModel->BeginUpdate();
        mPressBracketOpen = true;
        size_t index = 0;
        juce::Point<float> snapped;
        const int kind = PickItem(e.getPosition(), &index, &snapped);
        if (kind == scPickSegment)
        {
            // Uses the snapped position, not the mouse position, so the new point lies on the line
            // and the press alone does not bend the curve.
            mActivePoint = mModel->InsertPoint(PointAt(snapped));
            repaint();
        }
        else if (kind == scPickPoint)
        {
            // Picking a point does not move it; only a drag does.
            mActivePoint = index;
            repaint();
        }
        else
        {
            mActivePoint = scInvalidIndex;
        }
    }
}

void AutomationView::mouseDrag(const juce::MouseEvent& e)
{
    if (mModel == nullptr || !HasTimeAxis())
        return;
    if (mEditMode == scSelect)
    {
        const double t = TimeOfX(e.position.x);
        // Sorting against the anchor lets the drag go either way: anchor 5 and mouse at 3 select 3
        // to 5.
        mSelectionStart = std::min(t, mSelectionAnchor);
        mSelectionEnd = std::max(t, mSelectionAnchor);
        repaint();
    }
    else if (mEditMode == scDraw && HasActivePoint())
    {
        // The curve may have changed under the press (a merge of a record).
        if (mActivePoint >= static_cast<std::uint64_t>(mModel->GetPoints().size()))
        {
            mActivePoint = scInvalidIndex;
            return;
        }
        mModel->UpdatePoint(static_cast<size_t>(mActivePoint), PointAt(e.position));
        repaint();
    }
}

void AutomationView::mouseUp(const juce::MouseEvent&)
{
    if (mModel == nullptr)
        return;
    // Does not ask for a time axis as the other handlers do, so the update is closed even if the
    // visible range became empty during the press.
    if (mEditMode == scDraw)
        ClosePressBracket();
    repaint();
}

void AutomationView::DrawPoints(juce::Graphics& g, const juce::Array<AutomationModel::Point>& points, bool isRecord)
{
    if (points.isEmpty())
        return;
    const auto clip = g.getClipBounds();
    const double left = clip.getX() - scPaintMargin;
    const double right = clip.getRight() + scPaintMargin;
    // Starts one point early, because the line from that point may cross into the clip region.
    const int first = std::max(LowerBound(points, TimeOfX(left)) - 1, 0);
    const auto colour = isRecord ? juce::Colours::red : mCurveColour;
    const bool held = isMouseButtonDown();
    const float height = static_cast<float>(getHeight());

    for (int i = first; i < points.size(); ++i)
    {
        const auto position = PositionOf(points.getReference(i));
        // The line leading to this point was already drawn in the previous round, so nothing
        // visible is lost by stopping.
        if (position.x > right)
            break;
        g.setColour(colour);
        g.fillEllipse(juce::Rectangle<float>(scDotDiameter, scDotDiameter).withCentre(position));

        // Only the curve has an active point; the same index in the record means nothing.
        if (!isRecord && static_cast<std::uint64_t>(i) == mActivePoint)
        {
            float ring = 40.0f, alpha = 0.5f;
            if (held)
            {
                g.setColour(colour.withAlpha(0.25f));
                g.drawLine(position.x, 0.0f, position.x, height, 2.0f);
                // Placed 5 pixels right of the point, then pushed back inside the view. In a view
                // 300 wide, a point at x = 280 would need 285 to 355, so the box moves to 227 to
                // 297.
                const auto box = juce::Rectangle<int>(TimeAxis::ToPixel(position.x) + 5, 0, 70, 19)
                                     .constrainedWithin(getLocalBounds().reduced(3))
                                     .toFloat();
                g.setColour(juce::Colours::black.withAlpha(0.5f));
                g.fillRoundedRectangle(box, 3.0f);
                g.setColour(juce::Colours::white);
                g.drawRoundedRectangle(box, 3.0f, 0.75f);
                g.setFont(DialogLookAndFeel::getGlobalFont(false).withHeight(15.0f));
                g.drawText(ValueText(points.getReference(i).value), box, juce::Justification::centred, false);
                ring = 80.0f;
                alpha = 0.75f;
            }
            g.setColour(colour.withAlpha(alpha));
            g.drawEllipse(juce::Rectangle<float>(ring, ring).withCentre(position), 2.0f);
        }

        // The ring and the value box have changed the colour, so it is set again for the line.
        g.setColour(colour);
        // The curve keeps its last value up to the right edge, which PickItem treats as a segment
        // too. A record ends at its newest point.
        if (i + 1 < points.size())
            g.drawLine({position, PositionOf(points.getReference(i + 1))}, scLineWidth);
        else if (!isRecord)
            g.drawLine(position.x, position.y, static_cast<float>(getWidth()), position.y, scLineWidth);
    }
}

void AutomationView::paint(juce::Graphics& g)
{
    if (mModel == nullptr || mVisible.start == mVisible.end)
        return;
    DrawPoints(g, mModel->GetPoints(), false);

    if (mEditMode == scSelect && mSelectionStart != mSelectionEnd)
    {
        static const juce::Colour scSelectionColor = juce::Colour(201, 90, 36).withAlpha(0.3f);
        const int from = TimeAxis::ToPixel(XOfTime(mSelectionStart));
        const int to = TimeAxis::ToPixel(XOfTime(mSelectionEnd));
        g.setColour(scSelectionColor);
        // A range whose end lies before its start gets width 0 and is not shown.
        g.fillRect(from, 0, std::max(to - from, 0), getHeight());
    }
    // Drawn last, so the record stays visible above the curve and the selection.
    DrawPoints(g, mModel->GetRecord(), true);
}

void AutomationView::AutomationModelDelete(AutomationModel*)
{
    // The destructor tests this pointer, so it will not call into a model that is gone.
    mModel = nullptr;
    mPressBracketOpen = false; // the curve took its bracket with it
    repaint();
}

void AutomationView::AutomationModelEndUpdate(AutomationModel*) { repaint(); }

void AutomationView::AutomationModelRecordUpdate(AutomationModel*)
{
    if (mModel == nullptr)
        return;
    const auto& record = mModel->GetRecord();
    const int n = record.size();
    if (n == 0)
        return;
    // Repaints only the strip between the two newest points, which is enough when points are
    // appended one at a time. The 3 pixels on each side are the dot's radius: points at x = 100
    // and 104 repaint 97 to 107.
    const double last = XOfTime(record.getReference(n - 1).time);
    const double first = n >= 2 ? XOfTime(record.getReference(n - 2).time) : last;
    const int from = TimeAxis::ToPixel(first - 3.0);
    const int to = TimeAxis::ToPixel(last + 3.0);
    repaint(from, 0, std::max(to - from, 0), getHeight());
}

//==============================================================================
namespace
{
// Both arrays are indexed by the button constants, so their order must follow those constants and
// each needs NumButtons entries.
const char* const scButtonNames[] = {"INPUT", "PUSH", "DRAW", "SEL", "DEL", "---"};
const char* const scButtonImages[] = {"Input", "Push", "Pencil", "Selection", "Erase", "Path"};
} // namespace

AutomationModifiers::AutomationModifiers()
{
    for (int k = 0; k < NumButtons; ++k)
    {
        auto& button = mButtons[k];
        button.setName(scButtonNames[k]);
        button.setWantsKeyboardFocus(false);
        button.setMouseClickGrabsKeyboardFocus(false);
        addAndMakeVisible(button);
    }
    // Only these two flip by themselves when clicked. INPUT and PUSH get their state from the lane
    // value instead.
    mButtons[DrawButton].setClickingTogglesState(true);
    mButtons[SelectButton].setClickingTogglesState(true);
    mButtons[DrawButton].setToggleState(true, juce::dontSendNotification);
    for (auto& button : mButtons)
        button.addListener(this);
    mLane.addListener(this);
    UpdateButtons();
}

AutomationModifiers::~AutomationModifiers()
{
    mLane.removeListener(this);
    for (auto& button : mButtons)
        button.removeListener(this);
}

void AutomationModifiers::UpdateButtons()
{
    // The buttons mirror the value, so a lane set elsewhere lights the right one: 0 lights INPUT,
    // 1 lights PUSH, and another number lights neither.
    mButtons[InputButton].setToggleState(mLane.getValue() == juce::var(0), juce::dontSendNotification);
    mButtons[PushButton].setToggleState(mLane.getValue() == juce::var(1), juce::dontSendNotification);
}

void AutomationModifiers::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void AutomationModifiers::paint(juce::Graphics&) {}

void AutomationModifiers::resized()
{
    // Integer division leaves spare pixels at the right. A width of 303 gives s = 50: six buttons
    // 46 wide at x = 2, 52 and so on to 252.
    const int s = getWidth() / NumButtons;
    const int resolution = GUIResolution::GetInstance().GetResolution();
    for (int k = 0; k < NumButtons; ++k)
    {
        auto& button = mButtons[k];
        button.setBounds(2 + k * s, 0, std::max(s - 4, 0), std::max(getHeight(), 0));
        const auto off = SkinImages::Load(juce::String(scButtonImages[k]) + "Off", resolution);
        const auto on = SkinImages::Load(juce::String(scButtonImages[k]) + "On", resolution);
        // The "on" image is passed as the down image, which an ImageButton shows while pressed and
        // also while toggled on. Hovering changes nothing, and the alpha threshold of 0 makes the
        // whole rectangle clickable, transparent parts included.
        button.setImages(false, false, true, off, 1.0f, {}, off, 1.0f, {}, on, 1.0f, {}, 0.0f);
    }
}

void AutomationModifiers::buttonClicked(juce::Button* button)
{
    const auto notify = [this](auto&& call) {
        for (int i = mListeners.size(); --i >= 0;)
            call(*mListeners.getUnchecked(i));
    };
    if (button == &mButtons[InputButton])
    {
        // The button is not lit here: the value reports its change asynchronously and valueChanged
        // then updates both lane buttons.
        mLane = 0;
    }
    else if (button == &mButtons[PushButton])
    {
        mLane = 1;
    }
    else if (button == &mButtons[DrawButton])
    {
        // Switched off silently, so one click makes one callback. Clicking DRAW while it is on
        // turns it off and leaves neither mode on; listeners then receive false.
        mButtons[SelectButton].setToggleState(false, juce::dontSendNotification);
        const bool on = mButtons[DrawButton].getToggleState();
        notify([on](Listener& l) { l.DrawModifierPressed(on); });
    }
    else if (button == &mButtons[SelectButton])
    {
        mButtons[DrawButton].setToggleState(false, juce::dontSendNotification);
        const bool on = mButtons[SelectButton].getToggleState();
        notify([on](Listener& l) { l.SelectModifierPressed(on); });
    }
    else if (button == &mButtons[DeleteButton])
    {
        notify([](Listener& l) { l.DeleteModifierPressed(); });
    }
    else if (button == &mButtons[ResetButton])
    {
        notify([](Listener& l) { l.ResetModifierPressed(); });
    }
}

void AutomationModifiers::valueChanged(juce::Value& value)
{
    // JUCE passes a copy of the Value, so comparing addresses would not match; the underlying
    // source is compared instead.
    if (value.refersToSameSourceAs(mLane))
        UpdateButtons();
}
} // namespace QuellanMasteringDesktop

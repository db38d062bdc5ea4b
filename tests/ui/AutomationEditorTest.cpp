// The automation lanes and their tool bar, driven with the mouse on a real
// song: drawing, grabbing, selecting, deleting and resetting points change
// the song's curves as the curve's own operations do, each gesture is one
// undo step, and editing stops while playback writes automation.
#include "WaveformTestSupport.h"

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;

namespace
{
using Points = std::vector<std::pair<float, float>>;

Points PointsOf(const AutomationModel& curve)
{
    Points points;
    for (const auto& p : curve.GetPoints())
        points.emplace_back(p.time, p.value);
    return points;
}

void ExpectPoints(const AutomationModel& curve, const Points& expected, const char* label)
{
    const auto actual = PointsOf(curve);
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-5f) << label << " point " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << label << " point " << i;
    }
}

// A 4 s song shown whole across a lane 1012 pixels wide (253 pixels per
// second) and 279 high: value 1 at y 24, 0.5 at y 139.5, 0 at y 255.
class AutomationEditor : public QuellanTest::PanelOnASong
{
protected:
    void SetUp() override
    {
        PanelOnASong::SetUp();
        if (HasFatalFailure())
            return;
        mouse->Click(mouse->At(Panel().GetAutomationToggle(), {15.0f, 15.0f}));
        Pump(400);
        ASSERT_TRUE(Panel().GetLane(1).isVisible());
    }

    AutomationModel& InputDrive() { return song.GetAutomations().GetInputDriveModel(); }
    AutomationModel& Push() { return song.GetAutomations().GetPushModel(); }
    juce::UndoManager& Undo() { return *song.GetSong().undoManager; }

    // A point of a lane at a time and a value.
    juce::Point<float> OnLane(int lane, double seconds, double value)
    {
        return mouse->At(Panel().GetLane(lane), {static_cast<float>(seconds * scPixelsPerSecond), static_cast<float>((1.0 - value) * 231.0 + 24.0)});
    }
    void ClickTool(int button) { mouse->Click(mouse->At(Panel().GetModifiers().GetButton(button), {38.0f, 15.0f})); }

    // Points put in place for a test, one undo step.
    void Seed(AutomationModel& curve, const Points& points)
    {
        curve.BeginUpdate();
        for (const auto& [t, v] : points)
            curve.InsertPoint({t, v});
        curve.EndUpdate();
        Undo().beginNewTransaction();
    }
};
} // namespace

TEST_F(AutomationEditor, DrawingInBothLanesInsertsAndMovesPointsOneUndoStepPerGesture)
{
    // Push lane: press on the flat curve at 1.05 s, drag to the top.
    mouse->Press(OnLane(1, 1.05, 0.5));
    EXPECT_TRUE(Panel().GetLane(1).HasActivePoint());
    mouse->DragTo(OnLane(1, 1.05, 1.0));
    QuellanTest::SaveScreenshot(window->window, "automation-drag.png");
    mouse->Release();
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 1.0f}}, "push after the first gesture");
    ExpectPoints(InputDrive(), {{0.0f, 0.5f}}, "input drive untouched");

    // Grab the new point again and pull it past the bottom: the value stops
    // at 0, the time at the next grid cell it is dragged to.
    mouse->Drag(OnLane(1, 1.02, 1.0), OnLane(1, 2.55, -0.3));
    ExpectPoints(Push(), {{0.0f, 0.5f}, {2.5f, 0.0f}}, "push after the second gesture");

    // Input-drive lane, from the tool bar: a point at 3.05 s, -7.5 dB.
    ClickTool(AutomationModifiers::InputButton);
    Pump(300);
    ASSERT_TRUE(Panel().GetLane(0).isVisible());
    mouse->Drag(OnLane(0, 3.05, 0.5), OnLane(0, 3.05, 0.25));
    ExpectPoints(InputDrive(), {{0.0f, 0.5f}, {3.0f, 0.25f}}, "input drive");
    EXPECT_EQ(Panel().GetLane(0).ValueText(InputDrive().GetPoints()[1].value), "-7.50dB");
    QuellanTest::SaveScreenshot(window->window, "automation-points.png");

    // Each gesture is one undo step, the last first.
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(InputDrive(), {{0.0f, 0.5f}}, "input drive undone");
    ExpectPoints(Push(), {{0.0f, 0.5f}, {2.5f, 0.0f}}, "push kept");
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 1.0f}}, "the second gesture undone");
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}}, "the first gesture undone");
}

TEST_F(AutomationEditor, PressesGrabTheNearerPointInsertOnTheCurveOrDoNothing)
{
    Seed(Push(), {{1.0f, 0.5f}, {1.1f, 0.5f}, {3.0f, 1.0f}});
    auto& lane = Panel().GetLane(1);
    size_t index = 99;
    juce::Point<float> snapped;
    struct Case
    {
        const char* label;
        juce::Point<int> press;
        int kind;
        size_t index;
    };
    // 1.0 s and 1.1 s lie 25.3 pixels apart at x 253 and 278.3.
    const Case cases[] = {
        {"nearer the left", {258, 140}, AutomationView::scPickPoint, 1},
        {"nearer the right", {273, 140}, AutomationView::scPickPoint, 2},
        {"5 pixels above the first segment, far from its ends", {126, 134}, AutomationView::scPickSegment, 0},
        {"the flat tail", {1000, 24 + 5}, AutomationView::scPickSegment, 3},
        {"10 pixels off the tail", {1000, 24 + 10}, AutomationView::scPickNothing, 99},
        {"the first point", {3, 140}, AutomationView::scPickPoint, 0},
    };
    for (const auto& c : cases)
    {
        index = 99;
        EXPECT_EQ(lane.PickItem(c.press, &index, &snapped), c.kind) << c.label;
        EXPECT_EQ(index, c.index) << c.label;
    }

    // On the rising segment from (1.1 s, 0.5) to (3 s, 1): 5 pixels off it,
    // more than 20 from both ends, a press inserts a point on it.
    const auto a = juce::Point<float>(278.3f, 139.5f), b = juce::Point<float>(759.0f, 24.0f);
    const auto middle = (a + b) / 2.0f;
    const auto normal = juce::Point<float>(b.y - a.y, a.x - b.x) / a.getDistanceFrom(b);
    EXPECT_EQ(lane.PickItem((middle + normal * 5.0f).toInt(), &index, &snapped), AutomationView::scPickSegment);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(lane.PickItem((middle + normal * 10.0f).toInt(), nullptr, nullptr), AutomationView::scPickNothing);

    // A press that hits nothing still makes its (empty) update and changes
    // nothing; a press on the segment inserts there.
    const auto before = PointsOf(Push());
    mouse->Click(mouse->At(lane, middle + normal * 12.0f));
    EXPECT_EQ(PointsOf(Push()), before);
    EXPECT_FALSE(lane.HasActivePoint());
    mouse->Click(mouse->At(lane, middle + normal * 4.0f));
    const float t = static_cast<float>(middle.x / 253.0);
    ASSERT_EQ(Push().GetPoints().size(), 5);
    EXPECT_NEAR(Push().GetPoints()[3].time, std::floor(t * 10.0f) / 10.0f, 1e-5f);
    EXPECT_NEAR(Push().GetPoints()[3].value, 0.75f, 0.02f) << "the value on the segment where it was pressed";
}

TEST_F(AutomationEditor, SelectingARangeAndDeletingOrResettingItIsOneUndoStepEach)
{
    Seed(Push(), {{1.0f, 0.8f}, {1.5f, 0.2f}, {2.0f, 0.9f}, {3.0f, 0.1f}});
    ClickTool(AutomationModifiers::SelectButton);
    Pump(50);
    auto& lane = Panel().GetLane(1);
    EXPECT_EQ(lane.GetEditMode(), AutomationView::scSelect);
    EXPECT_FALSE(Panel().GetModifiers().GetButton(AutomationModifiers::DrawButton).getToggleState());

    // Right to left: stored with start below end.
    mouse->Drag(OnLane(1, 2.2, 0.5), OnLane(1, 0.9, 0.5));
    EXPECT_NEAR(lane.GetSelectionStart(), 0.9, 0.004);
    EXPECT_NEAR(lane.GetSelectionEnd(), 2.2, 0.004);
    QuellanTest::SaveScreenshot(window->window, "automation-selection.png");

    ClickTool(AutomationModifiers::ResetButton);
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.5f}, {1.5f, 0.5f}, {2.0f, 0.5f}, {3.0f, 0.1f}}, "reset");
    EXPECT_EQ(lane.GetSelectionStart(), lane.GetSelectionEnd()) << "the selection collapses";
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}, {1.5f, 0.2f}, {2.0f, 0.9f}, {3.0f, 0.1f}}, "reset undone");

    mouse->Drag(OnLane(1, 1.2, 0.5), OnLane(1, 3.5, 0.5));
    ClickTool(AutomationModifiers::DeleteButton);
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}}, "deleted");
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}, {1.5f, 0.2f}, {2.0f, 0.9f}, {3.0f, 0.1f}}, "delete undone");

    // An empty selection deletes only a point exactly at its time.
    mouse->Click(OnLane(1, 1.6, 0.5));
    ClickTool(AutomationModifiers::DeleteButton);
    EXPECT_EQ(Push().GetPoints().size(), 5);
    lane.SetSelection(1.5, 1.5);
    ClickTool(AutomationModifiers::DeleteButton);
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}, {2.0f, 0.9f}, {3.0f, 0.1f}}, "the point at the selection time");
}

TEST_F(AutomationEditor, DeleteAndResetInDrawModeActOnTheActivePoint)
{
    Seed(Push(), {{1.0f, 0.8f}, {2.0f, 0.9f}});
    ClickTool(AutomationModifiers::DeleteButton);
    EXPECT_EQ(Push().GetPoints().size(), 3) << "no active point: nothing";

    mouse->Click(OnLane(1, 2.0, 0.9));
    EXPECT_EQ(Panel().GetLane(1).GetActivePoint(), 2u);
    ClickTool(AutomationModifiers::ResetButton);
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}, {2.0f, 0.5f}}, "reset keeps the time");
    EXPECT_FALSE(Panel().GetLane(1).HasActivePoint());

    mouse->Click(OnLane(1, 1.0, 0.8));
    ClickTool(AutomationModifiers::DeleteButton);
    ExpectPoints(Push(), {{0.0f, 0.5f}, {2.0f, 0.5f}}, "deleted");
    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.8f}, {2.0f, 0.5f}}, "delete undone");
}

TEST_F(AutomationEditor, DrawAndSelectButtonsSwitchTheModeAndAtMostOneIsOn)
{
    auto& tools = Panel().GetModifiers();
    EXPECT_TRUE(tools.GetButton(AutomationModifiers::DrawButton).getToggleState());
    EXPECT_EQ(Panel().GetLane(0).GetEditMode(), AutomationView::scDraw);
    ClickTool(AutomationModifiers::DrawButton);
    Pump(50);
    EXPECT_FALSE(tools.GetButton(AutomationModifiers::DrawButton).getToggleState());
    EXPECT_EQ(Panel().GetLane(1).GetEditMode(), AutomationView::scNoEditing);
    mouse->Drag(OnLane(1, 1.05, 0.5), OnLane(1, 1.05, 1.0));
    EXPECT_EQ(Push().GetPoints().size(), 1) << "no mode: the mouse edits nothing";

    ClickTool(AutomationModifiers::SelectButton);
    ClickTool(AutomationModifiers::DrawButton);
    Pump(50);
    EXPECT_TRUE(tools.GetButton(AutomationModifiers::DrawButton).getToggleState());
    EXPECT_FALSE(tools.GetButton(AutomationModifiers::SelectButton).getToggleState());
    EXPECT_EQ(Panel().GetLane(0).GetEditMode(), AutomationView::scDraw);
    EXPECT_EQ(Panel().GetLane(1).GetEditMode(), AutomationView::scDraw);
}

TEST_F(AutomationEditor, EditingIsOffExactlyWhilePlayingInTouchOrWrite)
{
    struct Case
    {
        int play, mode;
        bool editing;
    };
    const Case cases[] = {
        {1, AutomationModeTouch, false}, {1, AutomationModeRead, true}, {1, AutomationModeWrite, false},
        {0, AutomationModeWrite, true},  {1, AutomationModeOff, true},  {1, 0, true},
    };
    for (const auto& c : cases)
    {
        window->play = c.play;
        window->automationMode = c.mode;
        Pump(30);
        EXPECT_EQ(Panel().IsAutomationEditingEnabled(), c.editing) << c.play << " " << c.mode;
        EXPECT_EQ(Panel().GetLane(1).GetEditMode(), c.editing ? AutomationView::scDraw : AutomationView::scNoEditing)
            << c.play << " " << c.mode;
    }
}

// Playback in Touch or Write turns editing off, also in the middle of a
// drag: the gesture so far is one closed update, the rest changes nothing.
TEST_F(AutomationEditor, EditingSwitchedOffMidDragClosesTheUpdateAndIgnoresTheRest)
{
    mouse->Press(OnLane(1, 1.05, 0.5));
    mouse->DragTo(OnLane(1, 1.05, 0.75));
    window->play = 1;
    window->automationMode = AutomationModeTouch;
    Pump(30);
    EXPECT_EQ(Panel().GetLane(1).GetEditMode(), AutomationView::scNoEditing);
    EXPECT_FALSE(Panel().GetLane(1).HasActivePoint());
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.75f}}, "as far as the drag went");
    mouse->DragTo(OnLane(1, 1.05, 1.0));
    mouse->Release();
    ExpectPoints(Push(), {{0.0f, 0.5f}, {1.0f, 0.75f}}, "the rest changed nothing");

    // Turning the mode off in the tool bar while disabled holds; enabling
    // again restores the tool bar's mode.
    Panel().GetEditModeValue() = AutomationView::scSelect;
    Pump(50);
    EXPECT_EQ(Panel().GetLane(1).GetEditMode(), AutomationView::scNoEditing);
    window->play = 0;
    Pump(30);
    EXPECT_EQ(Panel().GetLane(1).GetEditMode(), AutomationView::scSelect);

    ASSERT_TRUE(Undo().undo());
    ExpectPoints(Push(), {{0.0f, 0.5f}}, "the cut-off gesture is one undo step");
}

// Points written during playback show in red over the curve until merged.
TEST_F(AutomationEditor, RecordedPointsShowInRed)
{
    for (float t : {1.0f, 1.5f, 2.0f})
        Push().AddToRecord({t, 0.9f});
    Pump(50);
    const auto picture = QuellanTest::Snapshot(Panel().GetLane(1));
    const int y = static_cast<int>((1.0 - 0.9) * 231.0 + 24.0);
    // Red, allowing for the line's anti-aliased edge.
    const auto isRed = [&](double t) {
        const auto c = picture.getPixelAt(static_cast<int>(t * scPixelsPerSecond), y);
        return c.getAlpha() > 128 && c.getRed() == 255 && c.getGreen() == 0 && c.getBlue() == 0;
    };
    for (double t : {1.0, 1.25, 2.0})
        EXPECT_TRUE(isRed(t)) << t;
    EXPECT_FALSE(isRed(2.5)) << "no tail after the last recorded point";
    QuellanTest::SaveScreenshot(window->window, "automation-record.png");
}

TEST(AutomationView, ValuesShowInTheLanesUnits)
{
    struct Case
    {
        float range;
        const char* unit;
        int decimals;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {15.0f, "dB", 2, 0.75f, "7.50dB"}, {15.0f, "dB", 2, 0.5f, "0.00dB"}, {15.0f, "dB", 2, 0.0f, "-15.00dB"},
        {100.0f, "%", 0, 0.3f, "-40%"},    {100.0f, "%", 0, 0.5f, "0%"},      {100.0f, "%", 0, 0.004f, "-99%"},
        {100.0f, "%", 0, 1.0f, "100%"},
    };
    for (const auto& c : cases)
    {
        AutomationView lane(nullptr);
        lane.SetValueRange(c.range);
        lane.SetUnit(c.unit);
        lane.SetDecimals(c.decimals);
        EXPECT_EQ(lane.ValueText(c.value), juce::String(c.text)) << c.text;
    }
}

// A lane whose curve goes first draws and edits nothing from then on.
TEST(AutomationView, OutlivesItsCurve)
{
    auto curve = std::make_unique<AutomationModel>();
    AutomationView lane(curve.get());
    lane.setBounds(0, 0, 400, 100);
    lane.SetVisibleRange(0.0, 4.0);
    lane.SetEditMode(AutomationView::scDraw);
    curve.reset();
    EXPECT_EQ(lane.GetModel(), nullptr);
    EXPECT_EQ(lane.PickItem({10, 50}, nullptr, nullptr), AutomationView::scPickNothing);
    juce::Image picture(juce::Image::ARGB, 400, 100, true);
    juce::Graphics g(picture);
    lane.paintEntireComponent(g, true);
    lane.SetEditMode(AutomationView::scSelect);
}

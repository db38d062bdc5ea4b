// One automation curve: grid snapping, the point editing rules, recording and
// merging, and the update bracket as its listeners see it.
#include <model/AutomationModel.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace QuellanMasteringDesktop;
using Point = AutomationModel::Point;
using Points = std::vector<std::pair<float, float>>;

namespace
{
// Plain pairs, which the test framework can print when a point count is wrong.
Points PointsOf(const juce::Array<Point>& points)
{
    Points out;
    for (const auto& p : points)
        out.emplace_back(p.time, p.value);
    return out;
}

// Curve times are single-precision sums of grid steps: compare as floats.
void ExpectPoints(const juce::Array<Point>& actual, const Points& expected)
{
    // A fatal check leaves only this helper, not the calling test. It has to come before the loop,
    // which indexes the actual points by the expected count.
    ASSERT_EQ(actual.size(), static_cast<int>(expected.size()))
        << ::testing::PrintToString(PointsOf(actual));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ(actual[static_cast<int>(i)].time, expected[i].first) << "point " << i;
        EXPECT_FLOAT_EQ(actual[static_cast<int>(i)].value, expected[i].second) << "point " << i;
    }
}

// Writes down each broadcast in the order it arrives, with the name in front so that two logs can
// be told apart. The curve keeps a plain pointer to its listener and broadcasts a delete when it
// is destroyed. A log declared after its curve dies first, so the tests remove it before they end.
struct EventLog : AutomationModel::Listener
{
    explicit EventLog(std::string n = "") : name(std::move(n)) {}
    void AutomationModelDelete(AutomationModel*) override { events.push_back(name + "delete"); }
    void AutomationModelBeginUpdate(AutomationModel*) override { events.push_back(name + "begin"); }
    void AutomationModelEndUpdate(AutomationModel*) override { events.push_back(name + "end"); }
    void AutomationModelRecordUpdate(AutomationModel*) override { events.push_back(name + "record"); }

    std::string name;
    std::vector<std::string> events;
};

// Builds a curve from points meant to lie on the grid. A new curve already has its point at time
// 0, so that one is updated and the others are inserted. Without a pair for time 0 the value there
// stays 0.5.
AutomationModel CurveWith(const Points& points)
{
    AutomationModel curve;
    for (const auto& [t, v] : points)
    {
        // Inserting truncates to the grid, so other times are aimed at the middle of their cell:
        // 0.5 goes in as 0.55 and lands on 0.5. Passed as it is, a time could round to just under
        // its grid step and land one cell early.
        if (t == 0.0f)
            curve.UpdatePoint(0, {0.0f, v});
        else
            curve.InsertPoint({t + 0.05f, v});
    }
    return curve;
}
} // namespace

TEST(AutomationModel, NewCurveIsNeutral)
{
    AutomationModel curve;
    ExpectPoints(curve.GetPoints(), {{0, 0.5f}});
    EXPECT_TRUE(curve.GetRecord().isEmpty());
    EXPECT_FLOAT_EQ(curve.GetStep(), 0.1f);
    // The largest float stands for no limit until a duration is set.
    EXPECT_EQ(curve.GetDuration(), std::numeric_limits<float>::max());
    for (float t : {-3.0f, 0.0f, 0.05f, 12.0f, 1.0e6f})
        EXPECT_EQ(curve.GetValueAt(t), 0.5f) << t;
}

TEST(AutomationModel, InsertSnapsToTheGridAndKeepsOnePointPerCell)
{
    AutomationModel curve;
    struct Step
    {
        Point point;
        // Where the point stands in the list after the call, whether it was inserted or only
        // replaced a value.
        size_t index;
        Points after;
    };
    // The steps build on each other: all of them run on one curve, so their order matters. Times
    // are cut toward zero in steps of 0.1, so 0.27 becomes 0.2 and -0.05 becomes 0. That makes the
    // cell of time 0 twice as wide, and only -0.15 gets a cell of its own at -0.1, in front of the
    // point at 0.
    const Step steps[] = {
        {{0.27f, 0.8f}, 1, {{0, 0.5f}, {0.2f, 0.8f}}},
        {{0.25f, 0.3f}, 1, {{0, 0.5f}, {0.2f, 0.3f}}},              // same cell: value replaced
        {{0.05f, 0.9f}, 0, {{0, 0.9f}, {0.2f, 0.3f}}},              // cell of time 0
        {{-0.05f, 0.7f}, 0, {{0, 0.7f}, {0.2f, 0.3f}}},             // truncation toward zero
        {{1.29f, 0.1f}, 2, {{0, 0.7f}, {0.2f, 0.3f}, {1.2f, 0.1f}}}, // at the end
        {{0.61f, 0.6f}, 2, {{0, 0.7f}, {0.2f, 0.3f}, {0.6f, 0.6f}, {1.2f, 0.1f}}}, // in the middle
        {{-0.15f, 0.2f}, 0, {{-0.1f, 0.2f}, {0, 0.7f}, {0.2f, 0.3f}, {0.6f, 0.6f}, {1.2f, 0.1f}}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.point.time);
        EXPECT_EQ(curve.InsertPoint(step.point), step.index);
        ExpectPoints(curve.GetPoints(), step.after);
    }
}

// A move has two parts: the value is taken in every case here, but the time only if it falls
// strictly between the neighbours. This keeps the points sorted and their indices steady while one
// is dragged.
TEST(AutomationModel, UpdatePointNeverLeavesItsNeighbours)
{
    // {0: .5, 1: .6, 2: .7}
    struct Case
    {
        const char* what;
        size_t index;
        Point point;
        Points after;
    };
    // With neighbours at 0 and 2, the middle point may go to 1.57, which snaps to 1.5, but 3.0,
    // -1.0 and exactly 2.0 leave it at 1. The last point has no later neighbour, so 7.33 becomes
    // 7.3.
    const Case cases[] = {
        {"first point stays at time 0", 0, {5.0f, 0.9f}, {{0, 0.9f}, {1, 0.6f}, {2, 0.7f}}},
        {"moves and snaps between neighbours", 1, {1.57f, 0.1f}, {{0, 0.5f}, {1.5f, 0.1f}, {2, 0.7f}}},
        {"past the next point keeps its time", 1, {3.0f, 0.1f}, {{0, 0.5f}, {1, 0.1f}, {2, 0.7f}}},
        {"before the previous point keeps its time", 1, {-1.0f, 0.2f}, {{0, 0.5f}, {1, 0.2f}, {2, 0.7f}}},
        {"onto the next point keeps its time", 1, {2.0f, 0.3f}, {{0, 0.5f}, {1, 0.3f}, {2, 0.7f}}},
        {"last point moves freely later", 2, {7.33f, 0.4f}, {{0, 0.5f}, {1, 0.6f}, {7.3f, 0.4f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh curve for each case, so no case depends on the one before it.
        AutomationModel curve = CurveWith({{0, 0.5f}, {1, 0.6f}, {2, 0.7f}});
        curve.UpdatePoint(c.index, c.point);
        ExpectPoints(curve.GetPoints(), c.after);
    }
}

TEST(AutomationModel, RemovingAndErasingKeepThePointAtZero)
{
    AutomationModel curve = CurveWith({{0, 0.2f}, {0.5f, 0.6f}, {1.5f, 0.7f}, {3, 0.8f}});
    EventLog log;
    curve.AddListener(&log);

    curve.RemovePoint(0);
    ExpectPoints(curve.GetPoints(), {{0, 0.2f}, {0.5f, 0.6f}, {1.5f, 0.7f}, {3, 0.8f}});
    EXPECT_TRUE(log.events.empty()) << "removing point 0 is not even a bracket";

    // Index 2 is the point at 1.5. Once it is gone, the range 1.0 to 2.5 used below holds no
    // point.
    curve.RemovePoint(2);
    ExpectPoints(curve.GetPoints(), {{0, 0.2f}, {0.5f, 0.6f}, {3, 0.8f}});
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end"}));

    log.events.clear();
    curve.ErasePointsInRange(1.0f, 2.5f);
    EXPECT_TRUE(log.events.empty()) << "nothing in range, nothing broadcast";

    // Resetting keeps the times and sets the values to the neutral 0.5. The upper end of the range
    // is included: the point at 3 changes too.
    curve.ResetPointsInRange(0.4f, 3.0f);
    ExpectPoints(curve.GetPoints(), {{0, 0.2f}, {0.5f, 0.5f}, {3, 0.5f}});

    // The point at 0 comes back with the neutral value, not with the 0.2 it had.
    curve.ErasePointsInRange(0.0f, 1000.0f);
    ExpectPoints(curve.GetPoints(), {{0, 0.5f}});
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end", "begin", "end"}))
        << "the re-inserted point at 0 is inside the erase's bracket";

    // An erase that takes point 0 but leaves later points still restores it.
    AutomationModel other = CurveWith({{0, 0.2f}, {1, 0.6f}});
    other.ErasePointsInRange(-1.0f, 0.5f);
    ExpectPoints(other.GetPoints(), {{0, 0.5f}, {1, 0.6f}});

    other.Clear();
    ExpectPoints(other.GetPoints(), {{0, 0.5f}});
    curve.RemoveListener(&log);
}

TEST(AutomationModel, ValueIsInterpolatedBetweenPoints)
{
    // Halfway from (1, 1.0) to (2, 0.5) the value is 0.75. Before the first point and after the
    // last, the nearest point's value holds.
    const AutomationModel curve = CurveWith({{0, 0.0f}, {1, 1.0f}, {2, 0.5f}});
    struct Case
    {
        float time, value;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
                          {1.5f, 0.75f}, {2.0f, 0.5f}, {50.0f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(curve.GetValueAt(c.time), c.value) << c.time;
}

TEST(AutomationModel, BracketBroadcastsOnlyTheOutermostPairToListenersLastFirst)
{
    AutomationModel curve;
    EventLog first("a:"), second("b:");
    curve.AddListener(&first);
    curve.AddListener(&second);
    // A second entry would show as a doubled "b:begin" below.
    curve.AddListener(&second); // already present
    curve.AddListener(nullptr);

    std::vector<std::string> order;
    // All recorders append to one shared list, which shows the order between listeners; separate
    // logs could not. Only the end of an update is noted, so each listener leaves one entry per
    // broadcast.
    struct Recorder : AutomationModel::Listener
    {
        std::vector<std::string>& out;
        std::string name;
        Recorder(std::vector<std::string>& o, std::string n) : out(o), name(std::move(n)) {}
        void AutomationModelEndUpdate(AutomationModel*) override { out.push_back(name); }
    } r1(order, "r1"), r2(order, "r2");
    curve.AddListener(&r1);
    curve.AddListener(&r2);

    // Inserting and clearing each open a bracket of their own when called alone. Inside this one
    // they stay silent, so listeners hear one begin and one end for the whole group.
    curve.BeginUpdate();
    curve.InsertPoint({1.0f, 0.1f});
    curve.Clear(); // nests InsertPoint in its own bracket
    curve.EndUpdate();

    EXPECT_EQ(first.events, (std::vector<std::string>{"a:begin", "a:end"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"b:begin", "b:end"}));
    EXPECT_EQ(order, (std::vector<std::string>{"r2", "r1"}));
    curve.RemoveListener(&r1);
    curve.RemoveListener(&r2);
    curve.RemoveListener(&first);
    curve.RemoveListener(&second);
}

TEST(AutomationModel, ListenerMayRemoveItselfAndOthersDuringABroadcast)
{
    // Held by pointer so that the test can destroy the curve while the log still lives and hears
    // the delete.
    auto curve = std::make_unique<AutomationModel>();
    struct Remover : AutomationModel::Listener
    {
        AutomationModel* curve = nullptr;
        std::vector<Listener*> toRemove;
        int calls = 0;
        void AutomationModelEndUpdate(AutomationModel*) override
        {
            ++calls;
            // This shrinks the listener list while the curve is still walking through it.
            for (auto* l : toRemove)
                curve->RemoveListener(l);
        }
    };
    EventLog kept;
    Remover a, b;
    a.curve = b.curve = curve.get();
    curve->AddListener(&kept);
    curve->AddListener(&a);
    curve->AddListener(&b);
    b.toRemove = {&b, &a}; // last added runs first and removes itself and a

    // The end goes to b first, which takes out itself and a. A listener removed during a broadcast
    // must not be called later in that same broadcast, hence no call for a, while the untouched
    // log must still get its end exactly once.
    curve->InsertPoint({1.0f, 0.3f});
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(kept.events, (std::vector<std::string>{"begin", "end"}));

    // Only the log is still registered here, as both removers left during the broadcast.
    curve.reset();
    EXPECT_EQ(kept.events.back(), "delete");
}

TEST(AutomationModel, CopyCarriesPointsAndDurationOnly)
{
    AutomationModel curve = CurveWith({{0, 0.3f}, {2, 0.9f}});
    curve.SetDuration(12.5f);
    // Gives the source an unmerged record, so that the empty record of the copy below means
    // something.
    curve.AddToRecord({1.0f, 0.4f});
    EventLog log;
    curve.AddListener(&log);

    AutomationModel copy(curve);
    ExpectPoints(copy.GetPoints(), {{0, 0.3f}, {2, 0.9f}});
    EXPECT_EQ(copy.GetDuration(), 12.5f);
    EXPECT_TRUE(copy.GetRecord().isEmpty());

    AutomationModel assigned;
    // A record of its own, which the assignment replaces neither with nothing nor with the
    // source's.
    assigned.AddToRecord({3.0f, 0.1f});
    assigned = curve;
    ExpectPoints(assigned.GetPoints(), {{0, 0.3f}, {2, 0.9f}});
    EXPECT_EQ(assigned.GetRecord().size(), 1) << "assignment keeps the target's own record";
    copy.InsertPoint({5.0f, 0.2f});
    EXPECT_TRUE(log.events.empty()) << "listeners are not copied";
    curve.RemoveListener(&log);
}

TEST(AutomationModel, RecordingKeepsFlatRunsShortAndSkipsRepeatedCells)
{
    AutomationModel curve;
    EventLog log;
    curve.AddListener(&log);

    // The first two points are kept as the ends of a flat run. From the third equal value on, the
    // run's end moves along instead of a point being added, so four calls leave points at 0 and
    // 0.3.
    for (float t : {0.0f, 0.1f, 0.2f, 0.3f})
        curve.AddToRecord({t, 0.7f});
    ExpectPoints(curve.GetRecord(), {{0, 0.7f}, {0.3f, 0.7f}});

    // Unlike inserting, recording into an occupied cell drops the new value: 0.33 falls in the
    // cell of 0.3, which stays at 0.7.
    curve.AddToRecord({0.33f, 0.1f}); // same cell as the last point
    ExpectPoints(curve.GetRecord(), {{0, 0.7f}, {0.3f, 0.7f}});
    curve.AddToRecord({0.42f, 0.2f});
    curve.AddToRecord({0.5f, 0.2f}); // equal to the last only: appended
    ExpectPoints(curve.GetRecord(), {{0, 0.7f}, {0.3f, 0.7f}, {0.4f, 0.2f}, {0.5f, 0.2f}});

    // Four calls in the loop and three after it: every call is broadcast, even the one whose value
    // was dropped. The curve itself does not change until a merge.
    EXPECT_EQ(log.events, std::vector<std::string>(7, "record"));
    ExpectPoints(curve.GetPoints(), {{0, 0.5f}});
    curve.RemoveListener(&log);
}

TEST(AutomationModel, RecordingAJumpBackMergesFirst)
{
    AutomationModel curve;
    curve.AddToRecord({1.0f, 0.8f});
    curve.AddToRecord({1.5f, 0.8f});
    // 0.52 snaps to 0.5, which lies before the last recorded time of 1.5. A record only runs
    // forward, so the stretch from 1.0 to 1.5 is merged into the curve and a new record starts
    // with this point.
    curve.AddToRecord({0.52f, 0.3f});

    ExpectPoints(curve.GetRecord(), {{0.5f, 0.3f}});
    // The points at 0.9 and 1.6 are anchors, one grid step outside the stretch and holding the old
    // value. Without the first, the curve would climb from time 0 all the way to 1.0 and change a
    // part that was never recorded.
    ExpectPoints(curve.GetPoints(), {{0, 0.5f}, {0.9f, 0.5f}, {1.0f, 0.8f}, {1.5f, 0.8f}, {1.6f, 0.5f}});
}

TEST(AutomationModel, MergeReplacesTheRecordedStretchOnly)
{
    struct Case
    {
        const char* what;
        Points curve;
        // Limits where an anchor may go: with a duration of 2.0, a stretch ending at 2.0 gets none
        // at 2.1. Points already past the duration stay, like the one at 4.
        float duration;
        // Times must rise, since a step back would merge too early.
        Points record;
        Points after;
    };
    // Anchors take the old curve's value from before its points are removed. In the second case
    // 0.9 lies on the line from (0, 0.5) to (1.2, 0.1), which gives 0.5 - 0.3 = 0.2, and 1.6 lies
    // on the line from (1.2, 0.1) to (3, 0.9). Points on a flat run are then dropped, but only
    // close to the stretch: with recording from 1.0, an old point at 0.9 goes and one at 0.5
    // stays.
    const Case cases[] = {
        {"into a neutral curve", {{0, 0.5f}}, 100.0f, {{1.0f, 0.8f}, {1.5f, 0.8f}},
         {{0, 0.5f}, {0.9f, 0.5f}, {1.0f, 0.8f}, {1.5f, 0.8f}, {1.6f, 0.5f}}},
        {"old points inside the stretch go", {{0, 0.5f}, {1.2f, 0.1f}, {3, 0.9f}}, 100.0f,
         {{1.0f, 0.8f}, {1.5f, 0.6f}},
         // anchors sampled on the old line from (0, 0.5) over (1.2, 0.1) to (3, 0.9)
         {{0, 0.5f}, {0.9f, 0.2f}, {1.0f, 0.8f}, {1.5f, 0.6f}, {1.6f, 0.1f + 0.4f * 0.8f / 1.8f}, {3, 0.9f}}},
        {"no anchor where the old curve already agrees", {{0, 0.8f}}, 100.0f, {{1.0f, 0.8f}, {2.0f, 0.8f}},
         {{0, 0.8f}, {2.0f, 0.8f}}},
        {"no anchor before time 0 or past the song", {{0, 0.5f}, {4, 0.5f}}, 2.0f, {{0.0f, 0.2f}, {2.0f, 0.3f}},
         {{0, 0.2f}, {2.0f, 0.3f}, {4, 0.5f}}},
        {"redundant points go only near the stretch", {{0, 0.5f}, {0.5f, 0.5f}, {3, 0.5f}}, 100.0f,
         {{1.0f, 0.5f}, {1.5f, 0.5f}}, {{0, 0.5f}, {0.5f, 0.5f}, {3, 0.5f}}},
        {"a flat recording inside a flat run leaves no point", {{0, 0.5f}, {0.9f, 0.5f}, {3, 0.5f}}, 100.0f,
         {{1.0f, 0.5f}, {1.5f, 0.5f}}, {{0, 0.5f}, {3, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AutomationModel curve = CurveWith(c.curve);
        curve.SetDuration(c.duration);
        for (const auto& [t, v] : c.record)
            curve.AddToRecord({t, v});
        // Merging also empties the record, so the same stretch cannot be merged twice.
        curve.MergeRecord();
        ExpectPoints(curve.GetPoints(), c.after);
        EXPECT_TRUE(curve.GetRecord().isEmpty());
    }
}

// An erase that finds no points sends nothing, but these two send a begin and an end even with no
// record to work on, so a listener may hear an update that changed no point.
TEST(AutomationModel, EmptyMergeAndClearRecordStillBracket)
{
    AutomationModel curve;
    EventLog log;
    curve.AddListener(&log);
    curve.MergeRecord();
    curve.ClearRecord();
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    ExpectPoints(curve.GetPoints(), {{0, 0.5f}});
    curve.RemoveListener(&log);
}

// A song's pair of curves: one undo transaction and one published copy per
// outermost edit, and the song file's "automations" value with its exact
// number text, read back with damaged input refused.
#include <model/Automations.h>

#include <gtest/gtest.h>

#include <vector>

using namespace QuellanMasteringDesktop;

namespace
{
// Gives each test a fresh manager, so transaction counts start at zero and don't depend on the
// order of the tests.
UndoManager::Ptr MakeUndoManager()
{
    return UndoManager::Ptr(new UndoManager(30000, 30));
}

// Counts the transactions that can still be undone, since the list holds one description for each.
// Undone transactions drop out of it, so the counts below are taken before any undo.
int Transactions(UndoManager& undo)
{
    return undo.getUndoDescriptions().size();
}

// Returns the saved pair as one line of JSON, the form the expected strings are written in. It
// uses EXPECT because gtest's ASSERT macros need a function returning void, so a failed save still
// goes on to the comparison.
juce::String Saved(const Automations& automations, float songLength)
{
    juce::var data;
    EXPECT_TRUE(automations.Save(data, songLength).wasOk());
    return juce::JSON::toString(data, true);
}

struct BracketCounter : AutomationModel::Listener
{
    // Counted separately, so an unbalanced bracket shows as well as a repeated one.
    int begins = 0, ends = 0;
    void AutomationModelBeginUpdate(AutomationModel*) override { ++begins; }
    void AutomationModelEndUpdate(AutomationModel*) override { ++ends; }
};

// The text of two neutral curves, input drive first. Numbers are stored as strings, a time
// fraction and then a physical value, so the neutral 0.5 appears as 0. The single point of a fresh
// curve is followed by a closing point at 1 that repeats its value.
const char* const scFresh = R"([[["0", "0"], ["1", "0"]], [["0", "0"], ["1", "0"]]])";
} // namespace

TEST(Automations, ConvertersMapPhysicalRangesOntoTheCurve)
{
    const Automations::InputDriveConverter drive;
    const Automations::PushConverter push;
    struct Case
    {
        // A reference to the base type keeps the call polymorphic without copying. The converters
        // are declared before the table and so outlive it.
        const Automations::Converter& converter;
        float physical, normalised;
    };
    // Both ranges are symmetric around zero, so physical 0 lands on 0.5. For example, drive 7.5
    // gives (7.5 + 15) / 30 = 0.75, and push 5 gives (5 + 10) / 20 = 0.75.
    const Case cases[] = {{drive, -15, 0}, {drive, 0, 0.5f}, {drive, 7.5f, 0.75f}, {drive, 15, 1},
                          {push, -10, 0}, {push, 0, 0.5f}, {push, 5, 0.75f}, {push, 10, 1}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(c.converter.Normalize(c.physical), c.normalised) << c.physical;
        // The same row is checked in the other direction, so the two functions have to be inverses
        // at these points.
        EXPECT_FLOAT_EQ(c.converter.Denormalize(c.normalised), c.physical) << c.normalised;
    }
}

TEST(Automations, EachOutermostEditIsOneUndoTransactionAndOnePublishedCopy)
{
    auto undo = MakeUndoManager();
    Automations automations(undo);
    auto& drive = automations.GetInputDriveModel();

    // The constructor publishes the initial curves.
    EXPECT_EQ(automations.GetInputDriveExchange().Read().GetPoints().size(), 1);
    EXPECT_EQ(automations.GetPushExchange().Read().GetPoints().size(), 1);

    // An insert outside any bracket counts as an outermost edit by itself: one transaction and one
    // published copy.
    drive.InsertPoint({1.0f, 0.8f});
    EXPECT_EQ(Transactions(*undo), 1);
    EXPECT_EQ(automations.GetInputDriveExchange().Read().GetPoints().size(), 2);
    // The two curves publish through separate exchanges, so a drive edit leaves the push copy
    // alone.
    EXPECT_EQ(automations.GetPushExchange().Read().GetPoints().size(), 1);

    // A whole drag: several edits, one transaction, published once at the end.
    drive.BeginUpdate();
    drive.InsertPoint({2.0f, 0.1f});
    // Index 2 is the point just inserted, after the starting point at index 0 and the earlier
    // point at 1 s.
    drive.UpdatePoint(2, {2.5f, 0.2f});
    EXPECT_EQ(automations.GetInputDriveExchange().Read().GetPoints().size(), 2) << "not yet published";
    // Clear goes back to the single starting point rather than to an empty list, which is why one
    // more insert gives two points in the published copy below.
    drive.Clear();
    drive.InsertPoint({3.0f, 0.9f});
    // Closing the outer bracket records the four edits as one transaction, taking the count from 1
    // to 2, and hands over the final state.
    drive.EndUpdate();
    EXPECT_EQ(Transactions(*undo), 2);
    // Read again after the edit, because publishing can hand over a different object. A reference
    // taken before the drag would not be a reliable view of the new curve.
    const auto& published = automations.GetInputDriveExchange().Read();
    ASSERT_EQ(published.GetPoints().size(), 2);
    EXPECT_FLOAT_EQ(published.GetPoints()[1].time, 3.0f);

    // Both curves record into the same undo manager, so undo steps back through their edits in one
    // common order, latest first.
    automations.GetPushModel().InsertPoint({4.0f, 0.3f});
    EXPECT_EQ(Transactions(*undo), 3);
    EXPECT_EQ(automations.GetPushExchange().Read().GetPoints().size(), 2);

    // Undo and redo restore whole states, without publishing.
    ASSERT_TRUE(undo->undo()); // push edit
    // One undo takes back the whole drag, including the Clear, and brings back the point at 1 s.
    ASSERT_TRUE(undo->undo()); // the drag
    ASSERT_EQ(drive.GetPoints().size(), 2);
    EXPECT_FLOAT_EQ(drive.GetPoints()[1].time, 1.0f);
    EXPECT_FLOAT_EQ(drive.GetPoints()[1].value, 0.8f);
    // The model is back at 1 s while the exchange still shows the 3 s point from the drag. Code
    // that needs the reader to follow an undo can't rely on undo alone.
    EXPECT_FLOAT_EQ(automations.GetInputDriveExchange().Read().GetPoints()[1].time, 3.0f);
    // Redoes the drag only; the push edit was undone first and stays undone.
    ASSERT_TRUE(undo->redo());
    ASSERT_EQ(drive.GetPoints().size(), 2);
    EXPECT_FLOAT_EQ(drive.GetPoints()[1].time, 3.0f);
}

TEST(Automations, EmptyMergeAndClearRecordStillMakeATransactionAndACopy)
{
    auto undo = MakeUndoManager();
    Automations automations(undo);
    auto& push = automations.GetPushModel();
    // The curve's contents don't change in this test, so a new copy can only be told by its
    // address. These pointers are compared and not dereferenced, as an earlier copy may no longer
    // be valid.
    const AutomationModel* before = &automations.GetPushExchange().Read();

    // Nothing has been recorded, yet the call still counts as an edit. Skipping the empty case as
    // an optimisation would break this test.
    push.MergeRecord();
    EXPECT_EQ(Transactions(*undo), 1);
    const AutomationModel* afterMerge = &automations.GetPushExchange().Read();
    EXPECT_NE(afterMerge, before) << "a new copy was handed over";

    push.ClearRecord();
    EXPECT_EQ(Transactions(*undo), 2);
    EXPECT_NE(&automations.GetPushExchange().Read(), afterMerge);
    // Clearing the record leaves the curve's own starting point in place.
    EXPECT_EQ(push.GetPoints().size(), 1);
}

TEST(Automations, WithoutUndoManagerEditsStillPublish)
{
    // A null undo manager is a supported setup: edits go unrecorded, but publishing doesn't depend
    // on it.
    Automations automations(nullptr);
    automations.GetInputDriveModel().InsertPoint({1.0f, 0.25f});
    const auto& published = automations.GetInputDriveExchange().Read();
    ASSERT_EQ(published.GetPoints().size(), 2);
    EXPECT_FLOAT_EQ(published.GetPoints()[1].value, 0.25f);
}

TEST(Automations, FreshPairSavesTwoPointsPerCurveAndLoadsBack)
{
    // The only point is at time 0, so the text has to be the same for every length, including zero
    // and negative ones where a fraction of the song has no meaning.
    for (float songLength : {200.0f, 1.0f, 0.0f, -3.0f})
    {
        Automations automations(nullptr);
        EXPECT_EQ(Saved(automations, songLength), scFresh) << songLength;

        // The extra point shows that Load replaces the curve rather than adding to it.
        automations.GetInputDriveModel().InsertPoint({0.5f, 0.9f});
        ASSERT_TRUE(automations.Load(juce::JSON::parse(scFresh), songLength).wasOk());
        // Two saved points come back as one: the closing point at 1 only repeats the value before
        // it and isn't kept, so saving and loading a fresh curve doesn't make it grow.
        EXPECT_EQ(automations.GetInputDriveModel().GetPoints().size(), 1);
        EXPECT_EQ(automations.GetInputDriveModel().GetPoints()[0].value, 0.5f);
        EXPECT_EQ(automations.GetPushModel().GetPoints().size(), 1);
    }
}

TEST(Automations, NumbersAreWrittenWithSixSignificantDigits)
{
    struct Case
    {
        const char* what;
        float songLength;
        // Time in seconds and the normalised value, whereas the expected text holds the time
        // fraction and the value in dB.
        AutomationModel::Point drive;
        const char* expected; // the input-drive list
    };
    // In the first case 50 s of 200 s gives 0.25, 0.75 becomes 0.75 * 30 - 15 = 7.5 dB, and a
    // closing point repeats 7.5 at 1. Small fractions use exponent form. A point past the end is
    // clamped to 1 and gets no second closing point. Without a song length, times are written
    // unscaled.
    const Case cases[] = {
        {"a quarter of the song", 200.0f, {50.0f, 0.75f}, R"([["0", "0"], ["0.25", "7.5"], ["1", "7.5"]])"},
        {"a third", 3.0f, {1.0f, 0.25f}, R"([["0", "0"], ["0.333333", "-7.5"], ["1", "-7.5"]])"},
        {"a tiny fraction", 10000.0f, {0.1f, 0.5f}, R"([["0", "0"], ["1e-05", "0"], ["1", "0"]])"},
        {"beyond the song's end", 200.0f, {250.0f, 1.0f}, R"([["0", "0"], ["1", "15"]])"},
        {"no song length: plain seconds", 0.0f, {0.5f, 0.0f}, R"([["0", "0"], ["0.5", "-15"], ["1", "-15"]])"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Automations automations(nullptr);
        automations.GetInputDriveModel().InsertPoint(c.drive);
        juce::var data;
        ASSERT_TRUE(automations.Save(data, c.songLength).wasOk());
        // Stops here if a list is missing, before the entries are indexed.
        ASSERT_EQ(data.size(), 2);
        EXPECT_EQ(juce::JSON::toString(data[0], true), c.expected);
        // The push curve was not edited, so its list has to stay neutral in every case.
        EXPECT_EQ(juce::JSON::toString(data[1], true), R"([["0", "0"], ["1", "0"]])");
    }
}

TEST(Automations, SaveAndLoadRoundTrip)
{
    const float songLength = 200.0f;
    Automations original(nullptr);
    original.GetInputDriveModel().InsertPoint({50.0f, 0.75f});
    original.GetInputDriveModel().InsertPoint({120.3f, 0.1f});
    // Moves the starting value off neutral, so the round trip also covers a first point that
    // differs from a fresh curve's.
    original.GetPushModel().UpdatePoint(0, {0.0f, 0.3f});
    original.GetPushModel().InsertPoint({199.9f, 0.65f});

    juce::var data;
    ASSERT_TRUE(original.Save(data, songLength).wasOk());
    auto undo = MakeUndoManager();
    Automations loaded(undo);
    // Through the text form, as the song file stores it.
    ASSERT_TRUE(loaded.Load(juce::JSON::parse(juce::JSON::toString(data)), songLength).wasOk());

    for (auto [a, b] : {std::pair(&original.GetInputDriveModel(), &loaded.GetInputDriveModel()),
                        std::pair(&original.GetPushModel(), &loaded.GetPushModel())})
    {
        // Equal sizes also show that the closing points written by Save did not turn into extra
        // points on load.
        ASSERT_EQ(a->GetPoints().size(), b->GetPoints().size());
        for (int i = 0; i < a->GetPoints().size(); ++i)
        {
            EXPECT_FLOAT_EQ(b->GetPoints()[i].time, a->GetPoints()[i].time) << i;
            // Six digits of the physical value.
            EXPECT_NEAR(b->GetPoints()[i].value, a->GetPoints()[i].value, 1.0e-5) << i;
        }
    }
    // Each curve is loaded in its own bracket, so undoing a whole load takes two steps.
    EXPECT_EQ(Transactions(*undo), 2) << "one transaction per curve loaded";
    EXPECT_EQ(loaded.GetPushExchange().Read().GetPoints().size(), 2) << "the loaded curve is published";
}

TEST(Automations, LoadRefusesWrongShapes)
{
    Automations automations(nullptr);
    // Each curve gets a second point, so a size of 2 means untouched and a size of 1 means reset
    // to neutral.
    automations.GetInputDriveModel().InsertPoint({1.0f, 0.9f});
    automations.GetPushModel().InsertPoint({2.0f, 0.1f});

    // Not an array: both curves keep their points.
    for (const char* json : {R"({"a": 1})", "null"})
    {
        const auto result = automations.Load(juce::JSON::parse(json), 100.0f);
        EXPECT_TRUE(result.failed());
        // The outer shape is checked before either curve is changed, which is why both keep their
        // points.
        EXPECT_EQ(result.getErrorMessage(), "Data is not an Array");
        EXPECT_EQ(automations.GetInputDriveModel().GetPoints().size(), 2);
        EXPECT_EQ(automations.GetPushModel().GetPoints().size(), 2);
    }

    // A point that is not an array: that curve is neutral, the push curve
    // untouched, and the load fails.
    const auto result = automations.Load(juce::JSON::parse(R"([[["0", "3"], "oops"], [["0", "5"]]])"), 100.0f);
    // The valid first point, 3 dB, is dropped along with the bad one: the drive curve ends at 0.5,
    // not at 0.6. Loading stops there, so the push list is never applied.
    EXPECT_EQ(result.getErrorMessage(), "Data is not an Array");
    ASSERT_EQ(automations.GetInputDriveModel().GetPoints().size(), 1);
    EXPECT_EQ(automations.GetInputDriveModel().GetPoints()[0].value, 0.5f);
    EXPECT_EQ(automations.GetPushModel().GetPoints().size(), 2);

    // A missing second list leaves a neutral push curve and fails.
    EXPECT_TRUE(automations.Load(juce::JSON::parse(R"([[["0", "3"]]])"), 100.0f).failed());
    // The drive list was applied although the load as a whole failed: (3 + 15) / 30 = 0.6. A
    // failed load may therefore leave the pair partly changed.
    EXPECT_FLOAT_EQ(automations.GetInputDriveModel().GetPoints()[0].value, 0.6f);
    EXPECT_EQ(automations.GetPushModel().GetPoints().size(), 1);
}

TEST(Automations, LoadSkipsNonFiniteNumbersAndClampsToTheRanges)
{
    Automations automations(nullptr);
    // Three of the six drive points are dropped: one with a time that is not a number, one whose
    // value 1e999 overflows to infinity, and one with an infinite value. The points at 0, 0.75 and
    // 4 remain.
    const char* json = R"([[["0", "-99"], ["nan", "3"], ["0.5", "1e999"], ["0.25", "inf"],
                            ["0.75", "7.5"], ["4", "20"]], []])";
    ASSERT_TRUE(automations.Load(juce::JSON::parse(json), 10.0f).wasOk());
    const auto& points = automations.GetInputDriveModel().GetPoints();
    for (const auto& p : points)
    {
        EXPECT_TRUE(std::isfinite(p.time) && std::isfinite(p.value));
        EXPECT_GE(p.value, 0.0f);
        EXPECT_LE(p.value, 1.0f);
    }
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].value, 0.0f);      // -99 dB clamped to -15
    EXPECT_FLOAT_EQ(points[1].time, 7.5f); // 0.75 of 10 s
    EXPECT_FLOAT_EQ(points[1].value, 0.75f);
    EXPECT_FLOAT_EQ(points[2].time, 10.0f); // time fraction 4 clamped to the end
    EXPECT_EQ(points[2].value, 1.0f);
    // An empty list is a neutral curve.
    EXPECT_EQ(automations.GetPushModel().GetPoints().size(), 1);
}

TEST(Automations, LongCurveLoadsInOneBracket)
{
    auto undo = MakeUndoManager();
    Automations automations(undo);
    BracketCounter counter;
    // Added after construction, so only the brackets opened by Load are counted.
    automations.GetInputDriveModel().AddListener(&counter);

    // One point per grid cell of a one-hour song.
    const float songLength = 3600.0f;
    juce::Array<juce::var> points;
    // Gives 36001 points, 0.1 s apart. Neighbouring fractions differ by about 0.000028, so nine
    // decimals keep them distinct, and the values cycle from -3 to 3 so that no point repeats the
    // one before it.
    for (int i = 0; i <= 36000; ++i)
        points.add(juce::Array<juce::var>{juce::String(i / 36000.0, 9), juce::String((i % 7) - 3)});
    juce::var data(juce::Array<juce::var>{points, juce::Array<juce::var>()});

    ASSERT_TRUE(automations.Load(data, songLength).wasOk());
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
    EXPECT_EQ(automations.GetInputDriveModel().GetPoints().size(), 36001);
    EXPECT_EQ(automations.GetInputDriveExchange().Read().GetPoints().size(), 36001);
    // The counter is declared after the pair and is destroyed first, so it has to be removed while
    // it still exists.
    automations.GetInputDriveModel().RemoveListener(&counter);
}

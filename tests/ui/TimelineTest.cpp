// The ruler and the play cursor on a 4 s song shown across 1012 pixels
// (253 pixels per second), driven with the mouse: clicks seek the
// transport, drags span the loop, handles move its ends, the cursor's arrow
// seeks; and the time text of the ruler.
#include "WaveformTestSupport.h"

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;

namespace
{
class TimelineOnASong : public QuellanTest::PanelOnASong
{
protected:
    Timeline& Ruler() { return Panel().GetTimeline(); }
    juce::Point<float> OnRuler(double seconds)
    {
        return mouse->At(Ruler(), {static_cast<float>(seconds * scPixelsPerSecond), 10.0f});
    }
    double Get(juce::Value& v) { return static_cast<double>(v.getValue()); }
};
} // namespace

TEST_F(TimelineOnASong, ClickSeeksAndDragsSpanTheLoopWithinTheVisibleRange)
{
    auto& w = *window;
    mouse->Click(OnRuler(2.0));
    Pump(20);
    EXPECT_DOUBLE_EQ(Get(w.seek), 2.0);

    // Clicking the same place again seeks again (playback has moved on).
    struct Count : juce::Value::Listener
    {
        int calls = 0;
        void valueChanged(juce::Value&) override { ++calls; }
    } seeks;
    w.seek.addListener(&seeks);
    mouse->Click(OnRuler(2.0));
    Pump(20);
    w.seek.removeListener(&seeks);
    EXPECT_EQ(seeks.calls, 1);

    // A small wobble below the drag threshold is still a click.
    mouse->Press(OnRuler(1.0));
    mouse->DragTo(OnRuler(1.0) + juce::Point<float>(2.0f, 0.0f), 2);
    mouse->Release();
    EXPECT_NEAR(Get(w.seek), 1.0 + 2.0 / 253.0, 1e-9);
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 0.0) << "a click leaves the loop";

    mouse->Drag(OnRuler(3.0), OnRuler(1.0));
    EXPECT_DOUBLE_EQ(Get(w.loopStart), 1.0);
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 3.0);
    EXPECT_NEAR(Get(w.seek), 1.0 + 2.0 / 253.0, 1e-9) << "a drag does not seek";
    EXPECT_DOUBLE_EQ(Get(w.loop), 0.0) << "nor does it switch looping on";

    mouse->Drag(OnRuler(2.0), mouse->At(Ruler(), {-50.0f, 10.0f}));
    EXPECT_DOUBLE_EQ(Get(w.loopStart), 0.0);
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 2.0);
    mouse->Drag(OnRuler(2.0), mouse->At(Ruler(), {2000.0f, 10.0f}));
    EXPECT_DOUBLE_EQ(Get(w.loopStart), 2.0);
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 4.0);
}

TEST_F(TimelineOnASong, HandlesMoveOneEndAndASeekPastTheLoopEndStopsLooping)
{
    auto& w = *window;
    w.loopStart = 1.0;
    w.loopEnd = 3.0;
    w.loop = 1;
    Pump(30);
    auto& region = Ruler().GetLoopRegion();
    EXPECT_TRUE(region.isVisible());
    EXPECT_EQ(region.getBounds(), juce::Rectangle<int>(253, 0, 506, 19));
    EXPECT_EQ(Ruler().GetStartHandle().getBounds(), juce::Rectangle<int>(253, 0, 19, 19));
    EXPECT_EQ(Ruler().GetEndHandle().getBounds(), juce::Rectangle<int>(759 - 19, 0, 19, 19));
    QuellanTest::SaveScreenshot(w.window, "timeline-loop.png");

    mouse->Drag(mouse->At(Ruler().GetEndHandle(), {10.0f, 10.0f}), OnRuler(3.5));
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 3.5);
    EXPECT_DOUBLE_EQ(Get(w.loopStart), 1.0);
    EXPECT_EQ(Ruler().GetEndHandle().getRight(), 885);
    // The start handle dragged past the end stops at it.
    mouse->Drag(mouse->At(Ruler().GetStartHandle(), {5.0f, 10.0f}), OnRuler(3.9));
    EXPECT_DOUBLE_EQ(Get(w.loopStart), 3.5);
    mouse->Drag(mouse->At(Ruler().GetEndHandle(), {10.0f, 10.0f}), OnRuler(0.5));
    EXPECT_DOUBLE_EQ(Get(w.loopEnd), 3.5) << "the end handle stops at the start";
    // A click on a handle does not seek.
    const double seek = Get(w.seek);
    mouse->Click(mouse->At(Ruler().GetStartHandle(), {5.0f, 10.0f}));
    EXPECT_DOUBLE_EQ(Get(w.seek), seek);

    w.loopStart = 1.0;
    w.seek = 3.5;
    Pump(30);
    EXPECT_DOUBLE_EQ(Get(w.loop), 1.0) << "a seek to the loop end keeps looping";
    w.seek = 3.6;
    Pump(30);
    EXPECT_DOUBLE_EQ(Get(w.loop), 0.0);
    Pump(30);
    EXPECT_FALSE(region.isVisible());
}

TEST_F(TimelineOnASong, RulerTicksLieOnTheStepAndTheCursorFollowsThePosition)
{
    // 4 s over 1012 pixels: a tick every 0.5 s, 126.5 pixels apart (the
    // one at 0 lies under the loop's start handle).
    const auto picture = QuellanTest::Snapshot(Ruler());
    for (int x : {126, 253, 379, 506, 885, 1012 - 1})
    {
        const bool tick = x != 1011;
        EXPECT_EQ(picture.getPixelAt(x, 16) == juce::Colours::grey, tick) << x;
    }
    EXPECT_EQ(picture.getPixelAt(190, 16), juce::Colours::black);

    auto& w = *window;
    auto& cursor = w.panel.GetCursor();
    w.position = 2.0;
    Pump(30);
    EXPECT_EQ(cursor.XOfPosition(2.0), 512);
    EXPECT_EQ(cursor.GetArrow().getBounds(), juce::Rectangle<float>(504.0f, 0.0f, 16.0f, 8.0f));
    EXPECT_TRUE(cursor.hitTest(512, 3));
    EXPECT_FALSE(cursor.hitTest(512, 100)) << "the line lets the mouse through";

    // Dragging the arrow head seeks, held within the song.
    mouse->Drag(mouse->At(cursor, {512.0f, 2.0f}), mouse->At(cursor, {6.0f + 3.0f * 253.0f, 2.0f}));
    EXPECT_DOUBLE_EQ(Get(w.seek), 3.0);
    mouse->Drag(mouse->At(cursor, {512.0f, 2.0f}), mouse->At(cursor, {1500.0f, 2.0f}));
    EXPECT_DOUBLE_EQ(Get(w.seek), 4.0);
}

TEST(GetTimeStr, MinutesSecondsAndHundredthsAreTruncated)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00.00"}, {75.5, "1:15.50"}, {600.0, "10:00.00"}, {59.999, "0:59.99"}, {3599.99, "59:59.99"},
        {-1.0, "0:00.00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(GetTimeStr(seconds), juce::String(text)) << seconds;
}

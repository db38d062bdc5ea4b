// The waveform panel as a whole: its layout in both GUI sizes, the caption,
// the song's waveform drawn from the thumbnail cache, the automation editor
// shown and hidden, and a panel with no song, an empty song or no size.
#include "WaveformTestSupport.h"

#include <ui/skin/GUIResolution.h>

using namespace QuellanMasteringDesktop;
using QuellanTest::PanelWindow;
using QuellanTest::Pump;
using QuellanTest::PumpUntil;
using QuellanTest::SongFixture;
using QuellanTest::UserMouse;

namespace
{
using Rect = juce::Rectangle<int>;

// Restores the standard size whatever a test does.
struct ScopedResolution
{
    // The resolution is one process-wide setting, so a size left behind would change the layout of
    // panels built by later tests.
    explicit ScopedResolution(bool small) { GUIResolution::GetInstance().SetResolution(small); }
    // Goes back to standard, not to the size found on entry, so nested scopes would not restore
    // the outer one.
    ~ScopedResolution() { GUIResolution::GetInstance().SetResolution(false); }
};

// The click flips the toggle, so this shows the editor only when it is hidden; on a panel that
// already shows it, the same click would hide it.
void ShowAutomationEditor(PanelWindow& w)
{
    UserMouse mouse(w.window);
    mouse.Click(mouse.At(w.panel.GetAutomationToggle(), {15.0f, 15.0f}));
    Pump(400); // the tool bar's slide and the lanes' fades take 200 ms
}
} // namespace

TEST(WaveformPanel, ChildrenAndToolBarTakeTheBoundsOfTheirSizeTable)
{
    struct Case
    {
        bool small;
        int width, height;
        Rect timeline, waveform, cursor, navigation, toggle, caption, toolbarShown, toolbarHidden;
        int buttonStep, buttonWidth;
        juce::Point<int> toggleImage, toolImage;
    };
    // The time-based children leave 6 pixels at each side: 1024 - 12 = 1012 and 880 - 12 = 868.
    // The tool bar's right edge is the same shown and hidden: 492 + 480 = 972 in the standard size
    // and 416 + 412 = 828 in the small one, so it opens to the left from a width of 0.
    const Case cases[] = {
        {false, 1024, 301, {6, 0, 1012, 19}, {6, 19, 1012, 279}, {0, 19, 1024, 282}, {6, 287, 1012, 11},
         {984, 254, 31, 31}, {6, 19, 1012, 24}, {492, 254, 480, 30}, {972, 254, 0, 30}, 80, 76, {31, 31}, {76, 30}},
        {true, 880, 258, {6, 0, 868, 19}, {6, 19, 868, 236}, {0, 19, 880, 239}, {6, 244, 868, 11},
         {840, 211, 31, 31}, {6, 19, 868, 24}, {416, 211, 412, 30}, {828, 211, 0, 30}, 68, 64, {27, 27}, {64, 30}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.small ? "small" : "standard");
        // Declared before the panel window, so the size is chosen before the panel is built and
        // reset only after it is gone.
        ScopedResolution resolution(c.small);
        // Declared before the window because the panel is given pointers to both models;
        // destruction runs in reverse, so they outlive it.
        AutomationModel inputDrive, push;
        PanelWindow w(&inputDrive, &push, c.width, c.height);
        auto& p = w.panel;
        EXPECT_EQ(p.GetTimeline().getBounds(), c.timeline);
        EXPECT_EQ(p.GetWaveform().getBounds(), c.waveform);
        EXPECT_EQ(p.GetLane(0).getBounds(), c.waveform);
        EXPECT_EQ(p.GetLane(1).getBounds(), c.waveform);
        EXPECT_EQ(p.GetCursor().getBounds(), c.cursor);
        // The cursor component starts at the panel's x 0, 6 pixels left of the waveform. Time 0
        // must therefore lie at its own x 6 to meet the waveform's left edge.
        EXPECT_EQ(p.GetCursor().XOfPosition(0.0), 6) << "the cursor shares the waveform's time axis";
        EXPECT_EQ(p.GetNavigation().getBounds(), c.navigation);
        EXPECT_EQ(p.GetAutomationToggle().getBounds(), c.toggle);
        EXPECT_EQ(p.GetCaption().getBounds(), c.caption);
        EXPECT_EQ(p.GetModifiers().getBounds(), c.toolbarHidden);
        // An image's bounds start at (0, 0), so the bottom right corner is its width and height.
        // In the small size a 27 pixel image sits in a 31 pixel button.
        EXPECT_EQ(p.GetAutomationToggle().getNormalImage().getBounds().getBottomRight(), c.toggleImage);

        ShowAutomationEditor(w);
        EXPECT_EQ(p.GetModifiers().getBounds(), c.toolbarShown);
        EXPECT_FLOAT_EQ(p.GetModifiers().getAlpha(), 1.0f);
        for (int k = 0; k < AutomationModifiers::NumButtons; ++k)
        {
            auto& button = p.GetModifiers().GetButton(k);
            // Buttons start 2 pixels in and leave a 4 pixel gap in both sizes (80 - 76 and 68 -
            // 64). In the standard size button 2 starts at 2 + 2 * 80 = 162.
            EXPECT_EQ(button.getBounds(), Rect(2 + k * c.buttonStep, 0, c.buttonWidth, 30)) << k;
            EXPECT_EQ(button.getNormalImage().getBounds().getBottomRight(), c.toolImage) << k;
            EXPECT_FALSE(button.getWantsKeyboardFocus()) << k;
        }
        // A resize lays out at once, with the editor still shown.
        p.setSize(c.width, c.height + 10);
        // No message loop runs between the resize and this check, so the layout must happen inside
        // setSize. The bar hangs from the bottom edge: 10 pixels more height move it down by 10.
        EXPECT_EQ(p.GetModifiers().getBounds(), c.toolbarShown.translated(0, 10));
    }
}

TEST(WaveformPanel, CaptionNamesTheSongRateAndFormat)
{
    struct Case
    {
        const char* name;
        double rate;
        int bits;
        const char* extension;
        const char* caption;
    };
    // The rate is shown in kHz with one decimal, so 22050 becomes 22.1. The format is the bit
    // depth, or the extension when the depth is 0; an empty extension drops the format even at 24
    // bits. An empty name empties the whole caption, whatever the rate.
    const Case cases[] = {
        {"Mix", 44100.0, 24, "wav", "Mix 44.1 kHz / 24-bit"},
        {"Mix", 48000.0, 0, "mp3", "Mix 48.0 kHz / mp3"},
        {"Mix", 22050.0, 16, "wav", "Mix 22.1 kHz / 16-bit"},
        {"Take 2", 96000.0, 16, "flac", "Take 2 96.0 kHz / 16-bit"},
        {"Mix", 44100.0, 16, "aif", "Mix 44.1 kHz / 16-bit"},
        {"Mix", 44100.0, 0, "ogg", "Mix 44.1 kHz / ogg"},
        {"Mix", 44100.9, 24, "", "Mix 44.1 kHz"},
        {"", 44100.0, 24, "wav", ""},
        {"", 0.0, 0, "", ""},
    };
    AutomationModel inputDrive, push;
    WaveformPanel panel(&inputDrive, &push);
    for (const auto& c : cases)
    {
        panel.SetCaption(c.name, c.rate, c.bits, c.extension);
        EXPECT_EQ(panel.GetCaption().getText(), juce::String(c.caption)) << c.caption;
    }
    EXPECT_EQ(panel.GetCaption().findColour(juce::Label::textColourId), juce::Colour(255, 241, 200));
}

// Columns of the upper lane that hold the wave colour, counted in one
// column of the loud and one of the silent part.
TEST(WaveformPanel, DrawsTheSongsWaveWhereItIsLoudAndNotWhereItIsSilent)
{
    SongFixture song; // 2 s loud, then 2 s silent
    ASSERT_TRUE(song.imported);
    PanelWindow w(&song.GetAutomations().GetInputDriveModel(), &song.GetAutomations().GetPushModel());
    w.panel.SetCaption("Mix", 44100.0, 16, "wav");
    w.file = song.GetWavPath();
    auto& waveform = w.panel.GetWaveform();
    // The thumbnail fills while the message loop runs; a picture taken earlier could lack part of
    // the wave.
    ASSERT_TRUE(PumpUntil([&] { return waveform.GetThumbnail().isFullyLoaded(); }));
    Pump(100);

    EXPECT_DOUBLE_EQ(waveform.GetVisibleStart(), 0.0);
    EXPECT_DOUBLE_EQ(waveform.GetVisibleEnd(), 4.0);
    EXPECT_DOUBLE_EQ(w.panel.GetTimeline().GetVisibleEnd(), 4.0);
    EXPECT_DOUBLE_EQ(w.panel.GetLane(1).GetVisibleEnd(), 4.0);
    EXPECT_EQ(w.panel.GetNavigation().GetScrollBar().getCurrentRange(), juce::Range<double>(0.0, 4.0));

    const auto picture = QuellanTest::Snapshot(waveform);
    const juce::Colour wave(251, 176, 59);
    // Counts exact matches of the wave colour in column x, from top up to but not including
    // bottom.
    const auto wavePixels = [&](int x, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            n += picture.getPixelAt(x, y) == wave ? 1 : 0;
        return n;
    };
    // With an odd height the upper lane gets the extra row: 279 gives 140 rows. The lower count
    // starts at h / 2 + 2 = 141, just past the boundary between the lanes.
    const int h = waveform.getHeight(), upper = h - h / 2, width = waveform.getWidth();
    // With 4 s across the width, these columns lie at about 0.5, 1 and 1.5 s, and the silent ones
    // below at 2.5, 3 and 3.5 s. Each keeps at least half a second from the change at 2 s.
    for (int x : {width / 8, width / 4, 3 * width / 8})
    {
        EXPECT_GT(wavePixels(x, 0, upper), upper / 2) << "loud, upper, x " << x;
        EXPECT_GT(wavePixels(x, h / 2 + 2, h), (h - h / 2) / 2) << "loud, lower, x " << x;
    }
    for (int x : {5 * width / 8, 3 * width / 4, 7 * width / 8})
    {
        // Two pixels are allowed, so a thin line for silence still passes.
        EXPECT_LE(wavePixels(x, 0, upper), 2) << "silent, upper, x " << x;
        EXPECT_LE(wavePixels(x, h / 2 + 2, h), 2) << "silent, lower, x " << x;
    }
    // A failed hit test lets the mouse through to whatever lies behind the waveform.
    EXPECT_FALSE(waveform.hitTest(10, 10));
    QuellanTest::SaveScreenshot(w.window, "waveform-panel.png");

    ShowAutomationEditor(w);
    QuellanTest::SaveScreenshot(w.window, "waveform-panel-toolbar.png");

    // An empty path shows no wave and keeps the range.
    w.file = juce::String();
    // A juce::Value tells its listeners asynchronously, so the panel learns of the new path only
    // once messages are pumped.
    Pump(50);
    EXPECT_EQ(waveform.GetThumbnail().getNumChannels(), 0);
    EXPECT_DOUBLE_EQ(waveform.GetVisibleEnd(), 4.0);
    EXPECT_DOUBLE_EQ(w.panel.GetTimeline().GetVisibleEnd(), 4.0);
    EXPECT_NE(QuellanTest::Snapshot(waveform).getPixelAt(width / 4, upper / 2), wave);
}

TEST(WaveformPanel, ToggleShowsTheChosenLaneAndTheLaneSwitchCarriesTheSelection)
{
    AutomationModel inputDrive, push;
    PanelWindow w(&inputDrive, &push);
    auto& p = w.panel;
    EXPECT_FALSE(p.GetLane(0).isVisible());
    EXPECT_FALSE(p.GetLane(1).isVisible());
    EXPECT_EQ(p.GetModifiers().getWidth(), 0);
    EXPECT_FLOAT_EQ(p.GetModifiers().getAlpha(), 0.0f);

    ShowAutomationEditor(w);
    EXPECT_TRUE(static_cast<bool>(p.GetAutomationShownValue().getValue()));
    EXPECT_FALSE(p.GetLane(0).isVisible());
    EXPECT_TRUE(p.GetLane(1).isVisible()) << "a new panel starts on the push lane";
    EXPECT_TRUE(p.GetModifiers().GetButton(AutomationModifiers::PushButton).getToggleState());
    EXPECT_FALSE(p.GetModifiers().GetButton(AutomationModifiers::InputButton).getToggleState());

    // Set on the push lane alone; the input lane must receive it through the lane switch below.
    p.GetLane(1).SetSelection(1.5, 2.5);
    UserMouse mouse(w.window);
    mouse.Click(mouse.At(p.GetModifiers().GetButton(AutomationModifiers::InputButton), {30.0f, 15.0f}));
    Pump(300);
    EXPECT_TRUE(p.GetLane(0).isVisible());
    EXPECT_FALSE(p.GetLane(1).isVisible());
    EXPECT_EQ(p.GetLaneValue().getValue(), juce::var(0));
    EXPECT_TRUE(p.GetModifiers().GetButton(AutomationModifiers::InputButton).getToggleState());
    EXPECT_DOUBLE_EQ(p.GetLane(0).GetSelectionStart(), 1.5);
    EXPECT_DOUBLE_EQ(p.GetLane(0).GetSelectionEnd(), 2.5);

    mouse.Click(mouse.At(p.GetAutomationToggle(), {15.0f, 15.0f}));
    Pump(400);
    EXPECT_FALSE(p.GetLane(0).isVisible());
    EXPECT_FALSE(p.GetLane(1).isVisible());
    EXPECT_EQ(p.GetModifiers().getWidth(), 0);
    // The closed bar rests at its fixed right edge, 1024 - 6 - 46 = 972.
    EXPECT_EQ(p.GetModifiers().getX(), 1024 - 6 - 46);
}

// No song, a song of no length and a panel of no size: nothing divides by
// zero, every child paints, the mouse changes nothing it should not.
TEST(WaveformPanel, NoSongEmptySongAndNoSizeDrawAndIgnoreTheMouse)
{
    SongFixture empty(0, 0);
    // Only the written file matters here: its path goes straight to the panel, so the result of
    // the import is not asked for.
    ASSERT_TRUE(empty.written);
    AutomationModel inputDrive, push;
    PanelWindow w(&inputDrive, &push);
    auto& p = w.panel;
    EXPECT_EQ(p.GetCaption().getText(), "");
    EXPECT_DOUBLE_EQ(p.GetTimeline().GetVisibleEnd(), 0.0);
    ShowAutomationEditor(w);
    UserMouse mouse(w.window);
    // A failed ASSERT leaves only this lambda, and the test goes on after the call. The size check
    // also guards the index into the points.
    const auto drawAndPoke = [&](const char* label) {
        SCOPED_TRACE(label);
        const auto picture = QuellanTest::Snapshot(w.window);
        const auto lane = picture.getPixelAt(p.GetWaveform().getX() + 200, p.GetWaveform().getY() + 20);
        EXPECT_NE(lane, juce::Colour(3, 3, 3)) << "the lane's gradient still shows";
        EXPECT_NE(lane, juce::Colour(251, 176, 59)) << "and no wave";
        mouse.Click(mouse.At(p.GetTimeline(), {300.0f, 10.0f}));
        mouse.Drag(mouse.At(p.GetTimeline(), {100.0f, 10.0f}), mouse.At(p.GetTimeline(), {400.0f, 10.0f}));
        // The drag starts at mid-height, where a value of 0.5 lies in a lane 279 pixels high, and
        // pulls upwards. On a lane with a time axis this could move the point.
        mouse.Drag(mouse.At(p.GetLane(1), {300.0f, 139.0f}), mouse.At(p.GetLane(1), {320.0f, 40.0f}));
        ASSERT_EQ(push.GetPoints().size(), 1);
        EXPECT_FLOAT_EQ(push.GetPoints()[0].time, 0.0f);
        EXPECT_FLOAT_EQ(push.GetPoints()[0].value, 0.5f) << "a lane without a time axis edits nothing";
        EXPECT_EQ(static_cast<double>(w.loopEnd.getValue()), 0.0);
    };
    drawAndPoke("no song");

    // Loading an empty path keeps the range; an empty file shows no time.
    w.file = empty.source.getFullPathName();
    Pump(50);
    EXPECT_DOUBLE_EQ(p.GetWaveform().GetVisibleEnd(), 0.0);
    drawAndPoke("song of no length");

    p.setSize(0, 0);
    // The editor is still shown from before, hence the full standard width of 480.
    EXPECT_EQ(p.GetModifiers().getWidth(), 480) << "the bar keeps its width and grows left of the corner";
    EXPECT_EQ(p.GetTimeline().getWidth(), 0);
    juce::Image picture(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(picture);
    // Painted straight into an image, so that each child's drawing code is run at zero size
    // without relying on the window to repaint it.
    for (juce::Component* c : {static_cast<juce::Component*>(&p.GetTimeline()), static_cast<juce::Component*>(&p.GetWaveform()),
                               static_cast<juce::Component*>(&p.GetCursor()), static_cast<juce::Component*>(&p.GetLane(1))})
        c->paintEntireComponent(g, true);
    EXPECT_EQ(p.GetCursor().XOfPosition(3.0), 6);
}

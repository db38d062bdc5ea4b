/*
 * Tests the knob from its pure arithmetic up to real gestures: which film cell belongs to a
 * position, what is painted and takes clicks, and how drags and ctrl-clicks move the value. The
 * painting tests give the knob a small synthetic film by writing its fields directly, then read
 * the shown cell back from the grey level of a snapshot pixel. Each test builds its own knob, so
 * they can run in any order. The gesture test also needs a display and is skipped without one.
 */
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/controls/Knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QuellanMasteringDesktop::Knob;
using namespace QuellanTest;

namespace
{
// A film of 4 columns x 2 rows of 10 x 10 cells, 7 positions. Cell i is
// filled with the grey level 10 i except for a transparent left half, so a
// snapshot tells which cell is shown and the hit test where it is drawn.
juce::Image SmallFilm()
{
    // The image starts fully transparent, which is what leaves the undrawn left halves at alpha 0.
    juce::Image film(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(film);
    // All eight cells are drawn although position 7 is not in use, so cell 7 shown by mistake
    // would read as 7.
    for (int i = 0; i < 8; ++i)
    {
        g.setColour(juce::Colour::greyLevel(static_cast<float>(10 * i) / 255.0f));
        // Cell 6, for example, is in column 2 of row 1, so its opaque half starts at x 25, y 10.
        g.fillRect((i % 4) * 10 + 5, (i / 4) * 10, 5, 10);
    }
    return film;
}

void GiveSmallFilm(Knob& knob)
{
    knob.mFilm = SmallFilm();
    knob.mColumns = 4;
    knob.mFrameWidth = 10;
    knob.mFrameHeight = 10;
    knob.mFrameCount = 7;
    // The knob is exactly one cell in size, so knob coordinates and cell coordinates agree in the
    // tests below.
    knob.setSize(10, 10);
}

int ShownCell(Knob& knob)
{
    // The pixel read must lie in the opaque half, x from 5 to 9. A red value of 60 there means
    // cell 6.
    const auto shot = knob.createComponentSnapshot(knob.getLocalBounds());
    return juce::roundToInt(shot.getPixelAt(7, 5).getRed() / 10.0);
}
} // namespace

TEST(Knob, CellRuleRoundsToNearestWithTiesToEvenAndClampsTheEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected cell is position * (frames - 1), rounded. With 3 frames, 0.25 gives 0.5 and
    // goes to the even 0, while 0.75 gives 1.5 and goes to the even 2; 0.3 of 127 gives 37.8 and
    // so 38. NaN counts as the start and infinity as the end.
    struct Case
    {
        double position;
        int frames, cell;
    } const cases[] = {
        {0.0, 127, 0},    {0.5, 127, 63},  {1.0, 127, 126}, {0.5, 69, 34},   {1.0, 69, 68},
        {0.25, 3, 0},     {0.75, 3, 2},    {0.3, 127, 38},  {1.7, 127, 126}, {-0.2, 127, 0},
        {nan, 127, 0},    {std::numeric_limits<double>::infinity(), 69, 68},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Knob::CellIndexFor(c.position, c.frames), c.cell) << c.position << " of " << c.frames;
}

TEST(Knob, GridCellsAreNumberedRowByRow)
{
    // No film image is set here, as the cell follows from these four fields alone. Position 0.5 is
    // cell 63, the last column of row 0; position 1.0 is cell 126, column 126 - 64 = 62 of row 1.
    Knob knob;
    knob.mColumns = 64;
    knob.mFrameCount = 127;
    knob.mFrameWidth = 162;
    knob.mFrameHeight = 162;
    EXPECT_EQ(knob.GetCellFor(0.5), juce::Rectangle<int>(63 * 162, 0, 162, 162));
    EXPECT_EQ(knob.GetCellFor(1.0), juce::Rectangle<int>(62 * 162, 162, 162, 162)); // cell 126; cell 127 never shows
    EXPECT_EQ(knob.GetCellFor(0.0), juce::Rectangle<int>(0, 0, 162, 162));
}

TEST(Knob, ConstructionMakesANormalisedVerticalDragSlider)
{
    Knob knob;
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(knob.getMinimum(), 0.0);
    EXPECT_EQ(knob.getMaximum(), 1.0);
    EXPECT_EQ(knob.getInterval(), 0.0);
    // With velocity mode off, and no modifier key able to switch it on, a drag moves the value in
    // proportion to its distance. The pixel sums in the drag test rely on that.
    EXPECT_FALSE(knob.getVelocityBasedMode());
    EXPECT_FALSE(knob.getVelocityModeIsSwappable());
}

TEST(Knob, WithoutAFilmItPaintsNothingAndTakesNoClicks)
{
    Knob knob;
    knob.setSize(20, 20);
    for (const auto& p : {juce::Point<int>(0, 0), {10, 10}, {19, 19}})
        EXPECT_FALSE(knob.hitTest(p.x, p.y));
    const auto shot = knob.createComponentSnapshot(knob.getLocalBounds());
    for (int y = 0; y < 20; y += 5)
        for (int x = 0; x < 20; x += 5)
            EXPECT_EQ(shot.getPixelAt(x, y).getAlpha(), 0);
    // Callers have to check isValid, since without a film there is no frame to return.
    EXPECT_FALSE(knob.GetFrameForValue(0.5, 15).isValid());
}

TEST(Knob, PaintsAndHitTestsTheCellOfItsValue)
{
    Knob knob;
    GiveSmallFilm(knob);
    // With 7 positions the value is multiplied by 6: 0.58 gives 3.48 and cell 3, 0.59 gives 3.54
    // and cell 4.
    for (const auto& [value, cell] : std::vector<std::pair<double, int>>{{0.0, 0}, {0.5, 3}, {1.0, 6}, {0.58, 3}, {0.59, 4}})
    {
        knob.setValue(value, juce::dontSendNotification);
        EXPECT_EQ(ShownCell(knob), cell) << value;
    }
    // Only the drawn right half takes clicks; outside the cell nothing does.
    EXPECT_FALSE(knob.hitTest(2, 5));
    EXPECT_TRUE(knob.hitTest(7, 5));
    EXPECT_FALSE(knob.hitTest(12, 5));
    EXPECT_FALSE(knob.hitTest(-1, 5));
}

TEST(Knob, FrameForValueIsASnapshotWithTheNewCellInsideATransparentMargin)
{
    Knob knob;
    GiveSmallFilm(knob);
    knob.setValue(0.0, juce::dontSendNotification);
    const auto frame = knob.GetFrameForValue(1.0, 15);
    ASSERT_TRUE(frame.isValid());
    // The margin lies on both sides: 10 + 2 * 15 = 40.
    EXPECT_EQ(frame.getWidth(), 40);
    EXPECT_EQ(frame.getHeight(), 40);
    EXPECT_EQ(frame.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_EQ(juce::roundToInt(frame.getPixelAt(15 + 7, 15 + 5).getRed() / 10.0), 6);
    EXPECT_EQ(knob.getValue(), 0.0) << "the knob itself keeps its value";
}

TEST(Knob, DragCtrlClickAndCtrlDragInAWindow)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    struct Host : juce::Component, juce::Slider::Listener
    {
        void sliderValueChanged(juce::Slider*) override {}
        void sliderDragStarted(juce::Slider*) override { ++started; }
        void sliderDragEnded(juce::Slider*) override { ++ended; }
        int started = 0, ended = 0;
    } host;
    host.setSize(100, 100);
    Knob knob;
    GiveSmallFilm(knob);
    knob.setBounds(40, 40, 10, 10);
    // 250 pixels of travel cover the whole range from 0 to 1.
    knob.setMouseDragSensitivity(250);
    knob.mResetValue = 0.25;
    knob.addListener(&host);
    host.addAndMakeVisible(knob);
    DesktopWindow window(host);
    Mouse mouse(host);
    // In host coordinates; inside the knob this is (7, 5), in the opaque half that takes clicks.
    const juce::Point<float> onKnob(47.0f, 45.0f);

    knob.setValue(0.5, juce::dontSendNotification);
    mouse.DragVertically(onKnob, -25.0f); // 25 of 250 pixels up
    EXPECT_NEAR(knob.getValue(), 0.6, 1e-9);
    // Down lowers the value: 0.6 - 100 / 250 = 0.2.
    mouse.DragVertically(onKnob, 100.0f);
    EXPECT_NEAR(knob.getValue(), 0.2, 1e-9);
    EXPECT_EQ(host.started, 2);
    EXPECT_EQ(host.ended, 2);

    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    mouse.Click(onKnob, ctrl);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
    EXPECT_EQ(host.started, 3) << "a ctrl-click still tells of a gesture";
    EXPECT_EQ(host.ended, 3);

    knob.setValue(0.5, juce::dontSendNotification);
    // A plain drag of this length would have ended at 0.7.
    mouse.DragVertically(onKnob, -50.0f, ctrl);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25) << "dragging with ctrl held does not move it";

    // The transparent half passes the click to what lies behind.
    knob.setValue(0.5, juce::dontSendNotification);
    // This is x 2 inside the knob. Had the knob taken the drag, the value would now be 0.7.
    mouse.DragVertically({42.0f, 45.0f}, -50.0f);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5);
    knob.removeListener(&host);
}

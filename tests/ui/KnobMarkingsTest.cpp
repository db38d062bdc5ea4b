/*
 * Exercises a round control whose angle lives in a bound juce::Value, so the tests read results
 * from the value they bound and not from the control. The range, the hit area and the drawing are
 * checked on a bare component, while dragging needs a real desktop window and simulated mouse
 * input. Drags add to the stored angle, and the range limits the outcome.
 */
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/controls/KnobMarkings.h"

#include <gtest/gtest.h>

using QuellanMasteringDesktop::KnobMarkings;
using namespace QuellanTest;

namespace
{
struct RingWindow : juce::Component
{
    RingWindow()
    {
        setSize(300, 300);
        ring.setBounds(50, 50, 200, 200);
        addAndMakeVisible(ring);
    }
    KnobMarkings ring;
};
} // namespace

TEST(KnobMarkings, RangeClampsTheBoundAngleOnlyWhenItHasAWidth)
{
    KnobMarkings ring;
    juce::Value stored(juce::var(100.0));
    ring.GetAngleValue().referTo(stored);
    // A range of zero width means no limit. Taken literally it would force the angle to 0.
    ring.SetRotationRange({0.0f, 0.0f});
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), 100.0) << "no limit: the angle stays";
    // Setting a range corrects the stored angle at once, without waiting for a drag.
    ring.SetRotationRange({-138.5f, 40.5f});
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), 40.5);
    EXPECT_EQ(ring.GetRotationRange(), juce::Range<float>(-138.5f, 40.5f));
}

TEST(KnobMarkings, HitTestIsTheEllipseOfItsBounds)
{
    KnobMarkings ring;
    ring.setSize(200, 100);
    EXPECT_TRUE(ring.hitTest(100, 50));
    // Half the width is 100, and 95 / 100 squared is about 0.9, below 1 and so inside. At (180,
    // 90) both axes give 0.8, and 0.64 + 0.64 = 1.28 is outside.
    EXPECT_TRUE(ring.hitTest(195, 50));
    EXPECT_FALSE(ring.hitTest(5, 5)) << "corner outside the ellipse";
    EXPECT_FALSE(ring.hitTest(180, 90));
}

TEST(KnobMarkings, DraggingTurnsOneDegreePerPixelWithinTheRange)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    RingWindow content;
    juce::Value stored(juce::var(0.0));
    content.ring.GetAngleValue().referTo(stored);
    DesktopWindow window(content);
    Mouse mouse(content);
    // In window coordinates: 10 pixels below the top of the ring, on its vertical centre line.
    const juce::Point<float> onRing(150.0f, 60.0f);

    mouse.DragVertically(onRing, -10.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), 10.0) << "up turns clockwise";
    // Continues from the 10 degrees left by the first drag: 10 - 25 = -15.
    mouse.DragVertically(onRing, 25.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), -15.0);

    stored = 0.0;
    content.ring.SetRotationRange({-140.0f, 133.0f});
    mouse.DragVertically(onRing, -200.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), 133.0);
    // Starts from the limit of 133, not from the 200 asked for before: 133 - 400 = -267, held at
    // -140.
    mouse.DragVertically(onRing, 400.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), -140.0);

    // Outside the ellipse the ring takes no click.
    stored = 0.0;
    // This is (5, 5) within the ring, inside its bounds but in the corner the ellipse leaves out.
    mouse.DragVertically({55.0f, 55.0f}, -30.0f);
    EXPECT_DOUBLE_EQ(static_cast<double>(stored.getValue()), 0.0);
}

TEST(KnobMarkings, DrawsItsImageRotatedAboutItsCentre)
{
    KnobMarkings ring;
    ring.setSize(100, 100);
    juce::Image marker(juce::Image::ARGB, 100, 100, true);
    juce::Graphics(marker).fillAll(juce::Colours::transparentBlack);
    {
        juce::Graphics g(marker);
        g.setColour(juce::Colours::white);
        g.fillRect(45, 0, 10, 10); // a mark at 12 o'clock
    }
    ring.SetImage(marker);
    ring.GetAngleValue() = 90.0;
    // The quarter turn moves the mark from the top middle to x 90 to 100, y 45 to 55. The second
    // sample lies where the mark was, so it fails if an unrotated copy is drawn too.
    const auto shot = ring.createComponentSnapshot(ring.getLocalBounds());
    EXPECT_GT(shot.getPixelAt(95, 50).getAlpha(), 200) << "90 degrees clockwise puts the mark at 3 o'clock";
    EXPECT_EQ(shot.getPixelAt(50, 5).getAlpha(), 0);
}

/*
 * Runs a ComponentSwitcher through its changes of view and samples the pixel in its middle to see
 * what is really painted. Views of one solid colour are created with new and handed to
 * SetComponent(), which deletes the one they replace before it returns, so a replaced pointer is
 * dead from then on. Pump() runs the message loop so that a fade can advance, and 700 ms outlasts
 * the 500 ms fade. The fade tests look at the state right after a switch, before pumping, and
 * again once the fade is over.
 */
#include "ui/widgets/ComponentSwitcher.h"
#include "support/ui/MessageLoop.h"

#include <gtest/gtest.h>

using QuellanMasteringDesktop::ComponentSwitcher;
using QuellanTest::Pump;

namespace
{
// A solid view that tells when it is deleted.
struct View : juce::Component
{
    View(juce::Colour c, bool* deletedFlag) : colour(c), deleted(deletedFlag) {}
    ~View() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    void paint(juce::Graphics& g) override { g.fillAll(colour); }

    juce::Colour colour;
    // Null when a test does not watch the deletion; otherwise the flag has to outlive the view.
    bool* deleted;
};

juce::Colour CentrePixel(ComponentSwitcher& s)
{
    return s.createComponentSnapshot(s.getLocalBounds(), true, 1.0f).getPixelAt(s.getWidth() / 2, s.getHeight() / 2);
}
} // namespace

TEST(ComponentSwitcher, NewViewFadesInOverTheOldPictureAndTheOldViewGoesAtOnce)
{
    ComponentSwitcher switcher;
    switcher.setSize(40, 30);
    bool firstDeleted = false;
    auto* first = new View(juce::Colours::red, &firstDeleted);
    switcher.SetComponent(first);
    EXPECT_EQ(first->getBounds(), switcher.getLocalBounds());
    EXPECT_FLOAT_EQ(first->getAlpha(), 0.0f);
    EXPECT_TRUE(first->isVisible());
    Pump(700);
    EXPECT_FALSE(switcher.IsFading());
    EXPECT_FLOAT_EQ(first->getAlpha(), 1.0f);

    auto* second = new View(juce::Colours::blue, nullptr);
    switcher.SetComponent(second);
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(switcher.GetComponent(), second);
    // Right after the switch: the old picture, fully opaque, under a new view
    // that is still transparent.
    EXPECT_EQ(CentrePixel(switcher), juce::Colours::red);
    Pump(700);
    EXPECT_FALSE(switcher.IsFading());
    EXPECT_FLOAT_EQ(second->getAlpha(), 1.0f);
    EXPECT_EQ(CentrePixel(switcher), juce::Colours::blue);
}

TEST(ComponentSwitcher, SwitchingToNothingFadesThePictureOut)
{
    ComponentSwitcher switcher;
    switcher.setSize(40, 30);
    bool deleted = false;
    switcher.SetComponent(new View(juce::Colours::green, &deleted));
    Pump(700);

    const double before = juce::Time::getMillisecondCounterHiRes();
    switcher.SetComponent(nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(switcher.getNumChildComponents(), 0);

    // The picture's opacity falls linearly over 500 ms; bracket it by the
    // times around the snapshot so that a slow machine cannot fail this.
    Pump(200);
    // t0 is read before the snapshot and t1 after it, so t0 gives the upper limit and t1 the
    // lower. At t0 = 200 the upper limit is 1 - 199/500 = 0.602 plus the rounding allowance.
    const double t0 = juce::Time::getMillisecondCounterHiRes() - before;
    const auto alpha = CentrePixel(switcher).getFloatAlpha();
    const double t1 = juce::Time::getMillisecondCounterHiRes() - before;
    constexpr float kRounding = 2.0f / 255.0f;
    EXPECT_LE(alpha, juce::jlimit(0.0, 1.0, 1.0 - (t0 - 1.0) / 500.0) + kRounding);
    EXPECT_GE(alpha, juce::jlimit(0.0, 1.0, 1.0 - (t1 + 1.0) / 500.0) - kRounding);
    // Close to 500 ms the alpha may rightly be almost zero, so a slow run skips this check.
    if (t1 < 450.0)
    {
        EXPECT_GT(alpha, 0.0f);
    }
    Pump(600);
    EXPECT_FALSE(switcher.IsFading());
    EXPECT_EQ(CentrePixel(switcher).getAlpha(), 0); // nothing painted when idle
}

TEST(ComponentSwitcher, SettingTheShownComponentAgainChangesNothing)
{
    ComponentSwitcher switcher;
    switcher.setSize(40, 30);
    auto* view = new View(juce::Colours::red, nullptr);
    switcher.SetComponent(view);
    Pump(700);
    switcher.SetComponent(view);
    // No Pump() before this check: a fade started by the call above would still be running.
    EXPECT_FALSE(switcher.IsFading());
    EXPECT_FLOAT_EQ(view->getAlpha(), 1.0f);
    switcher.SetComponent(nullptr);
    Pump(700);
    switcher.SetComponent(nullptr); // nothing to nothing: no fade either
    EXPECT_FALSE(switcher.IsFading());
}

TEST(ComponentSwitcher, TheShownViewFollowsTheSwitchersBounds)
{
    ComponentSwitcher switcher;
    auto* view = new View(juce::Colours::red, nullptr);
    switcher.SetComponent(view);
    switcher.setSize(300, 120);
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 300, 120));
}

/*
 * Drives the flashing overlay with hand-fed time instead of a real timer, so each alpha and count
 * can be worked out from the milliseconds passed in. A flasher is queued first, attached to a
 * parent by Start, faded by Animate and dropped by a later Animate call. One fade takes 500 ms
 * from full alpha to nothing, and Start asks for two. The tests read this through the flasher's
 * parent, bounds, alpha and image, and through the effect's counts. They also cover repeated
 * sources, a restart in mid-flash and a parent deleted while flashers are attached to it.
 */
#include "ui/widgets/FlashingEffect.h"

#include <gtest/gtest.h>

#include <memory>

using QuellanMasteringDesktop::FlashingEffect;

namespace
{
struct Solid : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }
};

struct Panel
{
    Panel()
    {
        parent.setSize(200, 100);
        knob.setBounds(50, 30, 40, 40);
        parent.addAndMakeVisible(knob);
    }
    // Declared before the knob, so it is destroyed after it: the knob leaves a parent that still
    // exists.
    juce::Component parent;
    Solid knob;
};
} // namespace

TEST(FlashingEffect, StartWithoutFlashersStopsAtTheFirstTick)
{
    FlashingEffect effect;
    // Start sets the effect running even with nothing to flash, but with no fades to do. A tick of
    // 0 ms is then enough to stop it, so the stop doesn't depend on elapsed time.
    effect.Start();
    EXPECT_TRUE(effect.IsRunning());
    EXPECT_EQ(effect.GetFadesLeft(), 0);
    effect.Animate(0);
    EXPECT_FALSE(effect.IsRunning());
}

TEST(FlashingEffect, OverlayFadesTwiceThenIsRemoved)
{
    Panel panel;
    FlashingEffect effect;
    effect.AddComponent(&panel.knob, 15, {});
    ASSERT_EQ(effect.GetNumFlashers(), 1);
    // The test stops using this pointer before the tick that removes the flasher.
    auto* flasher = effect.GetFlasher(0);
    EXPECT_EQ(flasher->getParentComponent(), nullptr); // nothing shown before Start

    effect.Start();
    EXPECT_EQ(flasher->getParentComponent(), &panel.parent);
    // The knob's bounds grown by the margin of 15 on each side: x 50 - 15 = 35, y 30 - 15 = 15,
    // and 40 + 2 * 15 = 70 for both sizes.
    EXPECT_EQ(flasher->getBounds(), juce::Rectangle<int>(35, 15, 70, 70));
    // The last child is drawn on top, so the overlay must be last to cover the knob.
    EXPECT_EQ(panel.parent.getIndexOfChildComponent(flasher), panel.parent.getNumChildComponents() - 1);
    bool clicks = true, childClicks = true;
    flasher->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "the overlay must leave the mouse to the control below";
    EXPECT_EQ(effect.GetFadesLeft(), 2);

    effect.Animate(0); // the first tick counts nothing
    EXPECT_FLOAT_EQ(flasher->getAlpha(), 1.0f);
    effect.Animate(250);
    EXPECT_NEAR(flasher->getAlpha(), 0.5f, 0.01f);
    effect.Animate(250); // reaches 0 (within the alpha's 8-bit steps)
    effect.Animate(40);  // below 0 in the first fade: back to full strength
    EXPECT_EQ(effect.GetFadesLeft(), 1);
    EXPECT_FLOAT_EQ(flasher->getAlpha(), 1.0f);

    // From full alpha each 40 ms tick takes off 0.08. Twelve ticks leave about 0.04 and the
    // thirteenth goes below 0.
    for (int i = 0; i < 13; ++i) // 520 ms of 40 ms ticks: the second fade ends
        effect.Animate(40);
    EXPECT_EQ(effect.GetFadesLeft(), 0);
    // The flasher outlives its last fade by one tick. Removal, and with it the end of the run,
    // comes with the next Animate call.
    EXPECT_EQ(effect.GetNumFlashers(), 1);
    effect.Animate(40);
    EXPECT_EQ(effect.GetNumFlashers(), 0);
    EXPECT_EQ(panel.parent.getNumChildComponents(), 1); // only the knob again
    EXPECT_FALSE(effect.IsRunning());
}

TEST(FlashingEffect, AddingASourceThatIsStillFlashingDoesNothing)
{
    Panel panel;
    FlashingEffect effect;
    effect.AddComponent(nullptr, 15, {});
    EXPECT_EQ(effect.GetNumFlashers(), 0);

    effect.AddComponent(&panel.knob, 15, {});
    const auto firstImage = effect.GetFlasher(0)->GetImage();
    // Measures 70 by 70, the knob plus its margins, so a wrong size can't be why it is turned
    // down.
    juce::Image other(juce::Image::ARGB, 70, 70, true);
    effect.AddComponent(&panel.knob, 15, other);
    ASSERT_EQ(effect.GetNumFlashers(), 1);
    // Compares the pixel storage itself, not the colours, so even an identical new image would
    // fail here.
    EXPECT_EQ(effect.GetFlasher(0)->GetImage().getPixelData(), firstImage.getPixelData());

    // Images are not sources of their own: every call adds one.
    juce::Image picture(juce::Image::ARGB, 20, 10, true);
    effect.AddImage(picture, &panel.parent, {10, 10, 20, 10}, 15);
    effect.AddImage(picture, &panel.parent, {10, 10, 20, 10}, 15);
    EXPECT_EQ(effect.GetNumFlashers(), 3);
}

TEST(FlashingEffect, StartDuringAFlashKeepsTheCurrentAlphas)
{
    Panel panel;
    FlashingEffect effect;
    effect.AddComponent(&panel.knob, 15, {});
    effect.Start();
    effect.Animate(0);
    effect.Animate(40);
    // Alpha is about 0.92 after the 40 ms tick. Another 500 ms takes it below 0, which uses up the
    // first fade and starts the second at full strength.
    effect.Animate(500); // into the second fade
    EXPECT_EQ(effect.GetFadesLeft(), 1);
    effect.Animate(200);
    const float alpha = effect.GetFlasher(0)->getAlpha();
    // The restart refills the fade count to 2 but leaves alpha at about 0.6, so the overlay
    // doesn't jump back to full brightness.
    effect.Start();
    EXPECT_EQ(effect.GetFadesLeft(), 2);
    EXPECT_FLOAT_EQ(effect.GetFlasher(0)->getAlpha(), alpha);
}

TEST(FlashingEffect, ImageFlasherGlowsInItsMarginAroundThePicture)
{
    Panel panel;
    FlashingEffect effect;
    juce::Image picture(juce::Image::ARGB, 30, 20, true);
    picture.clear(picture.getBounds(), juce::Colours::white);
    effect.AddImage(picture, &panel.parent, {60, 40, 30, 20}, 15);
    effect.Start();

    auto* flasher = effect.GetFlasher(0);
    EXPECT_EQ(flasher->getParentComponent(), &panel.parent);
    EXPECT_EQ(flasher->getBounds(), juce::Rectangle<int>(45, 25, 60, 50));
    const auto& glow = flasher->GetImage();
    ASSERT_EQ(glow.getWidth(), 60);
    ASSERT_EQ(glow.getHeight(), 50);
    // The picture itself in the middle, the amber glow in the margin beside
    // it, nothing at the far corners.
    EXPECT_EQ(glow.getPixelAt(30, 25), juce::Colours::white);
    // With a margin of 15 the picture covers x 15 to 44 of the flasher, so x 13 lies just outside
    // its left edge. More red than blue shows the glow has a colour of its own, since the white of
    // the picture has equal amounts.
    const auto beside = glow.getPixelAt(13, 25);
    EXPECT_GT(beside.getAlpha(), 0);
    EXPECT_GT(beside.getRed(), beside.getBlue());
    EXPECT_EQ(glow.getPixelAt(0, 0).getAlpha(), 0);
}

TEST(FlashingEffect, FlashersOfADeletedComponentAreNeverShownAgain)
{
    FlashingEffect effect;
    auto panel = std::make_unique<Panel>();
    effect.AddComponent(&panel->knob, 15, {});
    effect.AddImage(juce::Image(juce::Image::ARGB, 10, 10, true), &panel->parent, {0, 0, 10, 10}, 15);
    effect.Start();
    panel.reset(); // the view goes away during the flash

    ASSERT_EQ(effect.GetNumFlashers(), 2);
    effect.Start(); // must not touch the deleted components
    for (int i = 0; i < effect.GetNumFlashers(); ++i)
        EXPECT_EQ(effect.GetFlasher(i)->getParentComponent(), nullptr);
    // Orphaned flashers still have to run out. 40 ticks of 40 ms give 1600 ms, more than the two
    // 500 ms fades need, and the bound keeps a failure from looping for ever.
    for (int i = 0; i < 40 && effect.GetNumFlashers() > 0; ++i)
        effect.Animate(40);
    EXPECT_EQ(effect.GetNumFlashers(), 0);
}

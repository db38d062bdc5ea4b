// The navigation bar under a 4 s song, driven with the mouse: the strip
// slides up under the mouse and away after it left, "+" and "-" zoom in
// 0.125 s steps that keep every child on one range, the thumb scrolls, and
// playback pages the view unless the user holds the thumb.
#include "WaveformTestSupport.h"

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;
using QuellanTest::PumpUntil;

namespace
{
using Range = juce::Range<double>;

class NavigationOnASong : public QuellanTest::PanelOnASong
{
protected:
    WaveformNavigation& Bar() { return window->panel.GetNavigation(); }
    Range Visible() { return Bar().GetScrollBar().getCurrentRange(); }

    void SlideIn()
    {
        mouse->MoveTo(mouse->At(Bar(), {300.0f, 5.0f}));
        ASSERT_TRUE(PumpUntil([&] { return Bar().GetSlideStrip().getY() == 0 && Bar().GetSlideState() == 0; }));
    }
    // Clicks a zoom button and waits out the animation.
    void Zoom(bool in)
    {
        auto& button = in ? Bar().GetZoomInButton() : Bar().GetZoomOutButton();
        mouse->Click(mouse->At(button, {5.0f, 5.0f}));
        Pump(250);
    }
    void ExpectEveryChildShows(Range r)
    {
        auto& p = window->panel;
        EXPECT_DOUBLE_EQ(p.GetTimeline().GetVisibleStart(), r.getStart());
        EXPECT_DOUBLE_EQ(p.GetTimeline().GetVisibleEnd(), r.getEnd());
        EXPECT_DOUBLE_EQ(p.GetWaveform().GetVisibleStart(), r.getStart());
        EXPECT_DOUBLE_EQ(p.GetWaveform().GetVisibleEnd(), r.getEnd());
        EXPECT_DOUBLE_EQ(p.GetCursor().GetVisibleStart(), r.getStart());
        EXPECT_DOUBLE_EQ(p.GetCursor().GetVisibleEnd(), r.getEnd());
        for (int lane : {0, 1})
        {
            EXPECT_DOUBLE_EQ(p.GetLane(lane).GetVisibleStart(), r.getStart());
            EXPECT_DOUBLE_EQ(p.GetLane(lane).GetVisibleEnd(), r.getEnd());
        }
    }
};
} // namespace

TEST_F(NavigationOnASong, StripSlidesUpUnderTheMouseAndAwayASecondAfterItLeft)
{
    auto& strip = Bar().GetSlideStrip();
    EXPECT_EQ(strip.getBounds(), juce::Rectangle<int>(0, 11, 1012, 11)) << "hidden below the bar";
    EXPECT_EQ(Bar().GetZoomInButton().getBounds(), juce::Rectangle<int>(1001, 0, 11, 11));
    EXPECT_EQ(Bar().GetZoomOutButton().getBounds(), juce::Rectangle<int>(985, 0, 11, 11));
    EXPECT_EQ(Bar().GetScrollBar().getBounds(), juce::Rectangle<int>(0, 0, 980, 11));

    const double start = juce::Time::getMillisecondCounterHiRes();
    SlideIn();
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 100.0) << "a slide, not a jump";

    mouse->MoveTo(mouse->At(window->panel, {300.0f, 100.0f}));
    Pump(700);
    EXPECT_EQ(strip.getY(), 0) << "still up within the second";
    ASSERT_TRUE(PumpUntil([&] { return strip.getY() == 11 && Bar().GetSlideState() == 0; }, 2000));

    // Back in the bar during the delay: it stays.
    SlideIn();
    mouse->MoveTo(mouse->At(window->panel, {300.0f, 100.0f}));
    Pump(500);
    SlideIn();
    Pump(1200);
    EXPECT_EQ(strip.getY(), 0);

    // A resize of the bar hides it again.
    window->panel.setSize(1000, 301);
    EXPECT_EQ(strip.getY(), 11);
}

TEST_F(NavigationOnASong, ZoomStepsHalveAndDoubleAboutTheCentreWithinTheSong)
{
    SlideIn();
    Zoom(true);
    EXPECT_EQ(Visible(), Range(1.0, 3.0));
    ExpectEveryChildShows({1.0, 3.0});
    Zoom(true);
    EXPECT_EQ(Visible(), Range(1.5, 2.5));
    ExpectEveryChildShows({1.5, 2.5});
    Zoom(true);
    EXPECT_EQ(Visible(), Range(1.5, 2.5)) << "0.5 s would be less than a second";
    QuellanTest::SaveScreenshot(window->window, "waveform-zoomed.png");

    // The thumb dragged to the right end keeps the length.
    auto& bar = Bar().GetScrollBar();
    const float thumbX = static_cast<float>(bar.getWidth()) / 2.0f;
    mouse->Drag(mouse->At(bar, {thumbX, 5.0f}), mouse->At(bar, {thumbX + 2000.0f, 5.0f}));
    Pump(50);
    EXPECT_EQ(Visible(), Range(3.0, 4.0));
    ExpectEveryChildShows({3.0, 4.0});

    // Doubling near the end shifts back into the song; past its length the
    // whole song shows.
    Zoom(false);
    EXPECT_EQ(Visible(), Range(2.0, 4.0));
    Zoom(false);
    EXPECT_EQ(Visible(), Range(0.0, 4.0));
    ExpectEveryChildShows({0.0, 4.0});
}

TEST_F(NavigationOnASong, PlaybackPagesTheViewUnlessTheThumbIsHeld)
{
    SlideIn();
    Zoom(true); // (1, 3)
    auto& w = *window;
    w.position = 2.5;
    Pump(100);
    EXPECT_EQ(Visible(), Range(1.0, 3.0)) << "in view: no paging";

    w.position = 3.2;
    Pump(280);
    EXPECT_EQ(Visible(), Range(2.0, 4.0)) << "paged to the position, shifted back to end at the song's end";

    w.position = 0.25;
    Pump(250);
    EXPECT_EQ(Visible(), Range(0.25, 2.25)) << "the position becomes the left edge";

    // Holding the thumb: no paging until it is let go.
    auto& bar = Bar().GetScrollBar();
    const auto thumb = mouse->At(bar, {static_cast<float>(bar.getWidth()) * 0.15f, 5.0f});
    mouse->Press(thumb);
    w.position = 3.0;
    Pump(250);
    EXPECT_EQ(Visible(), Range(0.25, 2.25));
    mouse->Release();
    Pump(250);
    EXPECT_EQ(Visible(), Range(2.0, 4.0));
}

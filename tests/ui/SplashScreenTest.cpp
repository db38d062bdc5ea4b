#include "ui/app/SplashScreen.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"
#include "support/ui/Screenshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace QuellanMasteringDesktop;

namespace
{
struct Owner : SplashScreenWindow::Listener
{
    std::unique_ptr<SplashScreenWindow> window;
    std::vector<int>* calls = nullptr;
    int id = 0;
    bool deletesWindow = false;

    void SplashScreenWindowClosed() override
    {
        calls->push_back(id);
        if (deletesWindow)
            window.reset();
    }
};

juce::MouseEvent ClickOn(juce::Component& c, juce::Point<float> at)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST(SplashScreen, WindowIsTheFixedInfoDialog)
{
    SplashScreenWindow window;
    EXPECT_EQ(window.getName(), "Info");
    EXPECT_FALSE(window.isOnDesktop());
    EXPECT_EQ(window.getTitleBarHeight(), 26);
    ASSERT_NE(window.GetPanel(), nullptr);
    EXPECT_EQ(window.GetPanel()->getWidth(), 522);
    EXPECT_EQ(window.GetPanel()->getHeight(), 395);
    EXPECT_EQ(window.getWidth(), 522 + window.getBorderThickness().getLeftAndRight());
    EXPECT_EQ(window.GetPanel()->GetLink().getBounds(), juce::Rectangle<int>(60, 181, 522, 20));
    EXPECT_EQ(window.getDesktopWindowStyleFlags(), 258);
    EXPECT_EQ(SplashScreenPanel::GetVersionText(), "Version 1.1 (7F06)");
}

TEST(SplashScreen, ClosingTellsListenersLastAddedFirstAndSurvivesTheOwnerDeletingIt)
{
    std::vector<int> calls;
    Owner owner; // added first: deletes the window, as the main window content does
    owner.window = std::make_unique<SplashScreenWindow>();
    owner.calls = &calls;
    owner.id = 1;
    owner.deletesWindow = true;
    Owner other;
    other.calls = &calls;
    other.id = 2;

    auto* window = owner.window.get();
    window->AddListener(&owner);
    window->AddListener(&owner); // kept once
    window->AddListener(nullptr);
    window->AddListener(&other);

    // A click on the panel (outside the link) closes the dialog.
    auto* panel = window->GetPanel();
    panel->mouseDown(ClickOn(*panel, {300.0f, 300.0f}));
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    EXPECT_EQ(owner.window, nullptr);
}

// The link sits at y 181 on the empty line right below the two-line paragraph
// that ends with a colon: every line above it must fit the 462-pixel box
// unbroken, or the text runs into the link.
TEST(SplashScreen, AboutTextLeavesTheLinkRightBelowItsInvitation)
{
    const auto font = DialogLookAndFeel::getGlobalFont(false).withHeight(14.0f);
    juce::StringArray lines;
    lines.addLines(SplashScreenPanel::GetAboutText());
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[0].contains("2024") && lines[0].contains("Orvane"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(lines[i].isEmpty()) << i;
    EXPECT_TRUE(lines[5].endsWithChar(':'));
    for (int i = 0; i < 6; ++i)
        EXPECT_LE(font.getStringWidthFloat(lines[i]), 462.0f) << i;
    const float linkLine = 100.0f + 6.0f * font.getHeight();
    EXPECT_NEAR(linkLine, 181.0f, 4.0f);
    // The first line shares its row with the right-aligned version text.
    EXPECT_LE(font.getStringWidthFloat(lines[0]) + font.getStringWidthFloat(SplashScreenPanel::GetVersionText()),
              462.0f - 20.0f);
    EXPECT_TRUE(lines[6].isEmpty());

    // Rendered for a person to look at.
    SplashScreenWindow window;
    QuellanTest::SaveScreenshot(window, "info-dialog.png");
}

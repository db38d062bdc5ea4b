// The control panel in its place in the main window.
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/app/Application.h"
#include "ui/app/MainWindowContent.h"
#include "support/ui/ScopedConfigHome.h"
#include "ui/controls/AudioControlsEditor.h"

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;
using namespace QuellanTest;

TEST(ControlPanelInMainWindow, SitsBelowTheViewAreaAtBothSizes)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    ScopedConfigHome home;
    Application app; // the content takes the command manager and the settings from it
    auto& gui = GUIResolution::GetInstance();
    struct Case
    {
        bool small;
        juce::Rectangle<int> bounds;
        const char* shot;
    } const cases[] = {
        {false, {0, 379, 1024, 334}, "main-window-standard.png"},
        {true, {0, 326, 880, 287}, "main-window-small.png"},
    };
    for (const auto& c : cases)
    {
        // The size is chosen before the window is built, so each pass checks a window that starts
        // out at that size; changing it in an open window is checked after the loop.
        gui.SetResolution(c.small);
        Application::MainWindow window("Control panel under test");
        auto* content = window.GetContent();
        ASSERT_NE(content, nullptr);
        // Found by type among the direct children. The pointer stays null if the content holds no
        // panel, and the ASSERT then stops the test before it is used.
        AudioControlsEditor* panel = nullptr;
        for (auto* child : content->getChildren())
            if (auto* p = dynamic_cast<AudioControlsEditor*>(child))
                panel = p;
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getBounds(), c.bounds);
        EXPECT_TRUE(panel->isVisible());
        Pump(150);
        EXPECT_TRUE(SavePng(content->createComponentSnapshot(content->getLocalBounds()), c.shot));
    }
    // Switching the size in place moves and re-skins the panel.
    gui.SetResolution(false);
    Application::MainWindow window("Control panel under test");
    gui.SetResolution(true);
    for (auto* child : window.GetContent()->getChildren())
        if (auto* p = dynamic_cast<AudioControlsEditor*>(child))
        {
            EXPECT_EQ(p->getBounds(), juce::Rectangle<int>(0, 326, 880, 287));
            // 137 is the cell width of the small push film; the standard one is 163, so a panel
            // that only moved would fail here.
            EXPECT_EQ(p->GetPushKnob().mFrameWidth, 137);
        }
    // GUIResolution is shared by the whole process, so it goes back to standard for the tests that
    // follow.
    gui.SetResolution(false);
}

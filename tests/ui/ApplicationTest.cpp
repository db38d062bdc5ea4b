// The application object and its main window in this process.
#include "support/TempFolder.h"
#include "support/ui/ScopedConfigHome.h"
#include "ui/app/Application.h"
#include "ui/app/MainWindowContent.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QuellanMasteringDesktop;
using QuellanTest::ScopedConfigHome;

namespace
{
juce::ApplicationCommandTarget::InvocationInfo Invocation(juce::CommandID id)
{
    return juce::ApplicationCommandTarget::InvocationInfo(id);
}
} // namespace

TEST(Application, CommandsBeforeTheWindowExist)
{
    ScopedConfigHome home;
    {
        Application app;
        // First start: the settings folder exists and the small size is chosen.
        EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "Orvane" / "Quellan"));
        EXPECT_EQ(GUIResolution::GetInstance().GetResolution(), 1);
        EXPECT_EQ(app.getApplicationVersion(), "1.1");

        EXPECT_EQ(app.getNextCommandTarget(), nullptr);

        juce::Array<juce::CommandID> ids;
        app.getAllCommands(ids);
        EXPECT_EQ(ids, (juce::Array<juce::CommandID>{0x1001, 0x1008, 0x1009}));

        // Undo and Redo are taken (so the keys do nothing else) and change nothing.
        EXPECT_TRUE(app.perform(Invocation(juce::StandardApplicationCommandIDs::undo)));
        EXPECT_TRUE(app.perform(Invocation(juce::StandardApplicationCommandIDs::redo)));
        EXPECT_FALSE(app.perform(Invocation(0x2000)));

        juce::ApplicationCommandInfo info(0x2000);
        info.shortName = "untouched";
        app.getCommandInfo(0x2000, info);
        EXPECT_EQ(info.shortName, "untouched");
        juce::ApplicationCommandInfo quit(0x1001);
        app.getCommandInfo(0x1001, quit);
        EXPECT_EQ(quit.shortName, "Quit");
        EXPECT_EQ(quit.categoryName, "Application");

        app.RegisterCommands();
        const auto keys = app.GetCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand(0x1001);
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys[0], juce::KeyPress('q', juce::ModifierKeys::ctrlModifier, 0));
    }
    GUIResolution::GetInstance().SetResolution(false);
}

TEST(Application, MainWindowFollowsTheGuiSizeAtOnce)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    ScopedConfigHome home;
    Application app; // the content takes the command manager and the settings from it
    auto& gui = GUIResolution::GetInstance();
    gui.SetResolution(true);
    {
        // Not named like the application: the start-up test may be looking for it.
        Application::MainWindow window("Main window under test");
        EXPECT_EQ(window.getWidth(), 880);
        EXPECT_EQ(window.getHeight(), 660);
        EXPECT_FALSE(window.isResizable());
        ASSERT_NE(window.GetContent(), nullptr);

        gui.SetResolution(false);
        EXPECT_EQ(window.getWidth(), 1024);
        EXPECT_EQ(window.getHeight(), 768);
        EXPECT_EQ(window.GetContent()->getBounds().getWidth(), 1024);
        EXPECT_EQ(window.GetContent()->getBounds().getHeight(), 768);

        gui.SetResolution(true);
        EXPECT_EQ(window.getWidth(), 880);
        EXPECT_EQ(window.GetContent()->getHeight(), 660);
    }
    // The window left the listeners when it went: no call into a dead window.
    gui.SetResolution(false);
}

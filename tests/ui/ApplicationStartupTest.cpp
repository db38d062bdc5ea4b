// Starts the real application under the test's X server and checks it from
// outside, as a user or a window manager would see it.
#include "support/TempFolder.h"
#include "support/ui/TestDisplay.h"
#include "support/ui/ApplicationProcess.h"
#include "support/ui/Screenshots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace QuellanTest;

TEST(ApplicationStartup, OpensOneWindowOfTheSavedSizeAndQuitsCleanlyOnControlQ)
{
    // It counts the windows titled like the application: a display of its own.
    PrivateDisplay display;
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    ASSERT_TRUE(fs::exists(kApplication)) << kApplication;
    ASSERT_FALSE(RunCommand("command -v xdotool").empty()) << "xdotool is missing";

    struct Case
    {
        const char* what;
        bool useXdgConfigHome;
        const char* settings; // nullptr: no settings file (first start)
        int width, height;
        const char* screenshot;
    };
    const Case cases[] = {
        {"first start, config home from XDG_CONFIG_HOME", true, nullptr, 880, 660, "startup-small.png"},
        {"standard size saved, config home under HOME", false, "  <VALUE name=\"lowResolution\" val=\"0\"/>\n", 1024,
         768, "startup-standard.png"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuellanTest::TempFolder temp;
        const auto home = temp.path / "home";
        const auto xdg = temp.path / "config";
        fs::create_directories(home);
        const auto configHome = c.useXdgConfigHome ? xdg : home / ".config";
        const auto settingsFolder = configHome / "Orvane" / "Quellan";
        if (c.settings != nullptr)
            WriteSettings(settingsFolder, c.settings);

        ApplicationProcess app(home, c.useXdgConfigHome ? std::optional<fs::path>(xdg) : std::nullopt);
        ASSERT_TRUE(app.Started());

        // JUCE maps a first window and replaces it when the native title bar
        // is switched on, so look again until one window has settled.
        const auto expected = std::make_pair(c.width, c.height);
        std::vector<std::string> windows;
        std::pair<int, int> size{-1, -1};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            windows = WaitForVisibleWindows("Quellan", std::chrono::seconds(1));
            size = windows.size() == 1 ? WindowSize(windows[0]) : std::make_pair(-1, -1);
            if (size == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(windows.size(), 1u) << "expected one top-level window titled Quellan";
        EXPECT_EQ(size, expected);
        EXPECT_TRUE(fs::is_directory(settingsFolder)) << settingsFolder;
        EXPECT_FALSE(fs::exists(home / "Orvane")) << "settings must not land in the home folder itself";

        // Let the first frame paint, then keep a picture for a person to look at.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SaveScreen(c.screenshot);

        RunCommand("xdotool windowfocus --sync " + windows[0] + " key ctrl+q");
        const auto exitCode = app.WaitForExit(std::chrono::seconds(10));
        ASSERT_TRUE(exitCode.has_value()) << "Control+Q did not end the application";
        EXPECT_EQ(*exitCode, 0);
    }
}

// Starts the real application under the test's X server and checks it from
// outside, as a user or a window manager would see it.
#include "support/TempFolder.h"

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

namespace
{
const fs::path kApplication = fs::path(QUELLAN_BINARY_DIR) / "bin" / "Quellan";
const fs::path kArtefacts = fs::path(QUELLAN_BINARY_DIR) / "artefacts";

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The application as a child process with its own HOME and config home.
class ApplicationProcess
{
public:
    ApplicationProcess(const fs::path& home, const std::optional<fs::path>& xdgConfigHome)
    {
        mPid = ::fork();
        if (mPid == 0)
        {
            ::setenv("HOME", home.c_str(), 1);
            if (xdgConfigHome)
                ::setenv("XDG_CONFIG_HOME", xdgConfigHome->c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            if (::chdir(home.c_str()) != 0)
                ::_exit(126);
            ::execl(kApplication.c_str(), kApplication.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ApplicationProcess()
    {
        if (mPid > 0 && !mExitCode)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    bool Started() const { return mPid > 0; }

    // The exit code, or nothing when the process is still running (or died
    // of a signal) after the timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid)
            {
                mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return mExitCode;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    pid_t mPid = -1;
    std::optional<int> mExitCode;
};

std::vector<std::string> WaitForVisibleWindows(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        auto ids = Lines(RunCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
        if (!ids.empty() || std::chrono::steady_clock::now() >= end)
            return ids;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::pair<int, int> WindowSize(const std::string& id)
{
    int w = -1, h = -1;
    for (const auto& line : Lines(RunCommand("xdotool getwindowgeometry --shell " + id)))
    {
        if (line.rfind("WIDTH=", 0) == 0)
            w = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            h = std::stoi(line.substr(7));
    }
    return {w, h};
}

void WriteSettings(const fs::path& folder, const std::string& values)
{
    fs::create_directories(folder);
    std::ofstream(folder / "settings.properties") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                  << values << "</PROPERTIES>\n";
}
} // namespace

TEST(ApplicationStartup, OpensOneWindowOfTheSavedSizeAndQuitsCleanlyOnControlQ)
{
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
        fs::create_directories(kArtefacts);
        RunCommand("import -window root '" + (kArtefacts / c.screenshot).string() + "' 2>/dev/null");

        RunCommand("xdotool windowfocus --sync " + windows[0] + " key ctrl+q");
        const auto exitCode = app.WaitForExit(std::chrono::seconds(10));
        ASSERT_TRUE(exitCode.has_value()) << "Control+Q did not end the application";
        EXPECT_EQ(*exitCode, 0);
    }
}

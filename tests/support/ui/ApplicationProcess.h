/*
 * Starts the built program in a home folder chosen by the test, finds its windows by polling
 * xdotool and sends input to them. ApplicationProcess owns the child from fork to reaping.
 * ApplicationWindow must have found its window before Click, Drag or Keys, since these use the id
 * and origin that Find stores. Fixed pauses after each action give the program time to react.
 */
#pragma once

// The real application as a child process of a test, and what a test sees of
// its windows from outside and does there (through xdotool, as a window
// manager and a user would).
#include "support/ui/WindowDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace QuellanTest
{
namespace fs = std::filesystem;

inline const fs::path kApplication = fs::path(QUELLAN_BINARY_DIR) / "bin" / "Quellan";

inline std::string RunCommand(const std::string& command)
{
    // Only standard output is returned and the exit status is dropped, so a command that fails
    // without printing looks like one with nothing to say. The shell parses the string, so callers
    // do the quoting.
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

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Skipping blank lines makes empty output an empty list, which WaitForVisibleWindows reads as
    // no window found.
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
            // Without the unset, a value inherited from the test's own environment would reach the
            // child.
            if (xdgConfigHome)
                ::setenv("XDG_CONFIG_HOME", xdgConfigHome->c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            // A failure in the child shows up as exit code 126 (no home folder) or 127 (program
            // not run), while Started() still returns true. _exit leaves without running the exit
            // handlers and stdio flushes copied from the test process.
            if (::chdir(home.c_str()) != 0)
                ::_exit(126);
            ::execl(kApplication.c_str(), kApplication.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~ApplicationProcess()
    {
        // A child already reaped must not be signalled, as its pid may belong to another process
        // by now. Otherwise the kill is followed by a wait, so that no zombie stays behind.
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
            // WNOHANG returns 0 while the child runs. A child can be reaped only once, so callers
            // should keep the code: a later call would wait out its whole timeout and return
            // nothing.
            if (::waitpid(mPid, &status, WNOHANG) == mPid)
            {
                // Death by a signal is reported as the shell does it: SIGKILL (9) gives 137.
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

inline std::vector<std::string> WaitForVisibleWindows(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // The title is a regular expression anchored at both ends, so a longer title that contains
        // it does not match. It stands inside single quotes and must not hold one itself.
        auto ids = Lines(RunCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
        // The deadline is checked after the search, so even a zero timeout looks once.
        if (!ids.empty() || std::chrono::steady_clock::now() >= end)
            return ids;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A window's place and size on the screen.
inline juce::Rectangle<int> WindowGeometry(const std::string& id)
{
    juce::Rectangle<int> r;
    for (const auto& line : Lines(RunCommand("xdotool getwindowgeometry --shell " + id)))
    {
        // Reads the number after the key, as 1024 from "WIDTH=1024". The rfind calls with position
        // 0 test whether the line starts with the key. Fields that xdotool does not print stay 0.
        const auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
        if (line.rfind("X=", 0) == 0)
            r.setX(value("X="));
        if (line.rfind("Y=", 0) == 0)
            r.setY(value("Y="));
        if (line.rfind("WIDTH=", 0) == 0)
            r.setWidth(value("WIDTH="));
        if (line.rfind("HEIGHT=", 0) == 0)
            r.setHeight(value("HEIGHT="));
    }
    return r;
}

inline std::pair<int, int> WindowSize(const std::string& id)
{
    const auto r = WindowGeometry(id);
    return {r.getWidth(), r.getHeight()};
}

// A dialog window of the application, found by its title.
inline std::string WaitForDialog(const std::string& title, std::chrono::seconds timeout = std::chrono::seconds(10))
{
    const auto ids = WaitForVisibleWindows(title, timeout);
    // The pause lets a dialog that has just appeared settle before the test acts on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return ids.empty() ? std::string() : ids[0];
}

// The application's main window, found by its title and size, and what a
// user does there: clicks, drags and keys through the X server.
class ApplicationWindow
{
public:
    explicit ApplicationWindow(std::string title) : mTitle(std::move(title)) {}

    bool Find(std::chrono::seconds timeout = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            const auto ids = WaitForVisibleWindows(mTitle, std::chrono::seconds(1));
            // Several windows with this title, or a single one of another size, keep the search
            // going until exactly one of 1024 x 768 is left.
            if (ids.size() == 1 && WindowSize(ids[0]) == std::make_pair(1024, 768))
            {
                mId = ids[0];
                // The origin is read once, so a window that moves later needs another Find before
                // Click or Drag hits the right points.
                mOrigin = WindowGeometry(mId).getPosition();
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A click at a point of the window's content.
    void Click(int x, int y, int settleMs = 600) const
    {
        ClickAt(mOrigin + juce::Point<int>(x, y));
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    }

    void Drag(int x, int y, int dx, int dy) const
    {
        const int ax = mOrigin.x + x, ay = mOrigin.y + y;
        std::string steps;
        // Multiplying before dividing makes the last step land on the full distance: dx = 25 gives
        // 2, 5, 7 and so on up to 25.
        for (int i = 1; i <= 10; ++i)
            steps += " mousemove --sync " + std::to_string(ax + dx * i / 10) + " " + std::to_string(ay + dy * i / 10)
                     + " sleep 0.03";
        // Starting 3 pixels off makes the pointer really move onto the start point before the
        // press, even if it was resting there. One command holds the whole gesture, from press to
        // release.
        RunCommand("xdotool mousemove --sync " + std::to_string(ax + 3) + " " + std::to_string(ay + 3)
                   + " mousemove --sync " + std::to_string(ax) + " " + std::to_string(ay) + " mousedown 1" + steps
                   + " mouseup 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }

    void Keys(const std::string& keys, int settleMs = 600) const
    {
        // Key events go to the focused window, so focus is taken first and waited for. Several
        // keys may be given, separated by spaces.
        RunCommand("xdotool windowfocus --sync " + mId + " key " + keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    }

    const std::string& Id() const { return mId; }

private:
    std::string mTitle;
    // Empty until Find succeeds.
    std::string mId;
    juce::Point<int> mOrigin;
};

inline void WriteSettings(const fs::path& folder, const std::string& values)
{
    // Replaces any earlier settings file. The values go in as they are, so they must already be
    // well-formed XML elements; the temporary stream closes at the end of the statement, so the
    // file is complete on return.
    fs::create_directories(folder);
    std::ofstream(folder / "settings.properties") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                  << values << "</PROPERTIES>\n";
}
} // namespace QuellanTest

#pragma once

// The real application as a child process of a test, and what a test sees of
// its windows from outside (through xdotool, as a window manager would).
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

inline std::vector<std::string> WaitForVisibleWindows(const std::string& title, std::chrono::milliseconds timeout)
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

inline std::pair<int, int> WindowSize(const std::string& id)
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

inline void WriteSettings(const fs::path& folder, const std::string& values)
{
    fs::create_directories(folder);
    std::ofstream(folder / "settings.properties") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                  << values << "</PROPERTIES>\n";
}
} // namespace QuellanTest

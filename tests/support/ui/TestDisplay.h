#pragma once

// Which X display a window test runs on. CTest runs the window tests in
// parallel on one display where nothing moves the pointer; the ones that
// send input (tests/CMakeLists.txt lists them) run one at a time on a
// display of their own, and the tests that start the real application bring
// up a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QuellanTest
{
// Every helper that moves the pointer, presses keys or needs the keyboard
// focus calls this: on the shared display (QUELLAN_SHARED_DISPLAY, set by
// CTest) such a test would disturb the tests beside it and be disturbed.
inline void ExpectInputAllowed()
{
    static bool reported = false;
    if (!reported && std::getenv("QUELLAN_SHARED_DISPLAY") != nullptr)
    {
        reported = true;
        ADD_FAILURE() << "this test sends input to the display other tests share: "
                         "add it to QUELLAN_UI_INPUT_TESTS in tests/CMakeLists.txt";
    }
}

// The input display CTest gave this test: the test script names its input
// displays in QUELLAN_INPUT_DISPLAYS (comma-separated) and lists as many
// "xinput" slots in its resource spec, and CTest hands each input test one
// slot at a time (CTEST_RESOURCE_GROUP_0_XINPUT is "id:N,slots:1"). Empty
// without such a slot: the test then needs a display of its own.
inline std::string AllocatedInputDisplay()
{
    const char* displays = std::getenv("QUELLAN_INPUT_DISPLAYS");
    const char* slot = std::getenv("CTEST_RESOURCE_GROUP_0_XINPUT");
    if (displays == nullptr || slot == nullptr)
        return {};
    const std::string allocation(slot);
    if (allocation.rfind("id:", 0) != 0)
        return {};
    const std::size_t id = std::strtoul(allocation.c_str() + 3, nullptr, 10);
    std::string list(displays);
    for (std::size_t i = 0, at = 0;; ++i)
    {
        const std::size_t end = list.find(',', at);
        if (i == id)
            return list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            return {};
        at = end + 1;
    }
}

// Xvfb of this process's own on the first free display number at or above
// QUELLAN_DISPLAY_BASE (by default one drawn from the process id), this
// process's DISPLAY while it lives.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        const char* base = std::getenv("QUELLAN_DISPLAY_BASE");
        const int first = base != nullptr ? std::atoi(base) : 100 + static_cast<int>(::getpid() % 400);
        for (int n = first; n < first + 50 && mPid <= 0; ++n)
            Start(n);
        if (mPid <= 0)
            return;
        if (const char* previous = std::getenv("DISPLAY"))
            mPrevious = previous;
        ::setenv("DISPLAY", (":" + std::to_string(mNumber)).c_str(), 1);
        mWasShared = std::getenv("QUELLAN_SHARED_DISPLAY") != nullptr;
        ::unsetenv("QUELLAN_SHARED_DISPLAY"); // nothing else draws or points here
    }
    ~PrivateDisplay()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
        if (mPrevious.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", mPrevious.c_str(), 1);
        if (mWasShared)
            ::setenv("QUELLAN_SHARED_DISPLAY", "1", 1);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool IsRunning() const { return mPid > 0; }

private:
    void Start(int number)
    {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (::access(lock.c_str(), F_OK) == 0)
            return;
        const std::string display = ":" + std::to_string(number);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0)
            return;
        // Up once its lock names it and it accepts connections; gone at once
        // when another server took the number first.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            long holder = -1;
            std::ifstream(lock) >> holder;
            if (holder == pid && Accepts(number))
            {
                mPid = pid;
                mNumber = number;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    static bool Accepts(int number)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }

    pid_t mPid = -1;
    int mNumber = -1;
    std::string mPrevious;
    bool mWasShared = false;
};
} // namespace QuellanTest

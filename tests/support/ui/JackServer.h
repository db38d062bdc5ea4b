#pragma once

// A private JACK server on its dummy backend for the tests that play: four
// playback ports, real-time pacing, no sound card. It points this process
// (and the processes it starts) at itself through JACK_DEFAULT_SERVER.
#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace QuellanTest
{
class JackServer
{
public:
    JackServer()
    {
        mName = "quellan-test-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        std::remove(("/dev/shm/jack_" + mName + "_0_0").c_str());
        // Real-time threads where the user may have them (root, as CI runs):
        // a server starved by the machine's other work fails the clients it
        // is opening. The arguments are built before the fork, so that the
        // child only replaces itself.
        std::vector<const char*> args = {"jackd", "-n", mName.c_str()};
        if (::geteuid() == 0)
            args.insert(args.end(), {"-R", "-P", "70"});
        else
            args.push_back("--no-realtime");
        args.insert(args.end(), {"-d", "dummy", "-r", "44100", "-p", "512", "-P", "4", "-C", "0", nullptr});
        mPid = ::fork();
        if (mPid == 0)
        {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execvp("jackd", const_cast<char* const*>(args.data()));
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !mRunning; ++i)
        {
            juce::ChildProcess wait;
            if (wait.start("jack_wait -c"))
                mRunning = wait.readAllProcessOutput().trim() == "running"; // also says "not running"
            if (!mRunning)
                juce::Thread::sleep(50);
        }
    }
    ~JackServer()
    {
        if (mPid > 0)
        {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        std::remove(("/dev/shm/jack_" + mName + "_0_0").c_str());
    }
    bool IsRunning() const { return mRunning; }

private:
    std::string mName;
    pid_t mPid = -1;
    bool mRunning = false;
};
} // namespace QuellanTest

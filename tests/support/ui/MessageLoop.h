#pragma once

// The message loop of a window test: run for a while, or until something
// holds.
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace QuellanTest
{
inline void Pump(int milliseconds = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// Runs the message loop until the condition holds or the time is up; long
// enough by default that a loaded machine cannot fail a test that waits for
// timers.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        Pump(5);
    }
    return true;
}

inline bool HasDisplay() { return std::getenv("DISPLAY") != nullptr; }
} // namespace QuellanTest

#pragma once

// Drives real windows of this process as a user would. Two ways in:
// - through the X server (xdotool): the pointer really moves, keys go to
//   the focused window, and the message loop runs while they arrive;
// - through the window's peer: the events the X server would deliver, so
//   hit tests, drag thresholds, clicks and double-clicks run as for a user
//   without another window being able to take them.
// Every helper that moves the pointer, presses keys or needs the keyboard
// focus calls ExpectInputAllowed (support/ui/TestDisplay.h).
#include "support/ui/MessageLoop.h"
#include "support/ui/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace QuellanTest
{
//==============================================================================
// Windows on the desktop.

// A window of this process on the desktop at a fixed place, so that clicks
// land where the test expects them.
inline void ShowAt(juce::Component& component, int x = 40, int y = 40)
{
    component.setTopLeftPosition(x, y);
    component.addToDesktop(0);
    component.setVisible(true);
    component.toFront(true);
    Pump(300);
}

// Puts a component on the desktop as its own window at (40, 40) while it lives.
class DesktopWindow
{
public:
    explicit DesktopWindow(juce::Component& content) : mContent(content)
    {
        mContent.setTopLeftPosition(40, 40);
        mContent.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        mContent.setVisible(true);
        mContent.toFront(true);
        Pump(150);
    }
    ~DesktopWindow()
    {
        if (mContent.isOnDesktop())
            mContent.removeFromDesktop();
    }
    juce::ComponentPeer& Peer() const { return *mContent.getPeer(); }

private:
    juce::Component& mContent;
};

// Other tests centre their windows; the dialogs under the pointer go to the
// bottom-left corner of the screen, in front.
inline void ShowAtBottomLeft(juce::Component& window)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    window.setTopLeftPosition(area.getX(), area.getBottom() - window.getHeight());
    window.setVisible(true);
    window.toFront(true);
}

inline juce::Point<int> ScreenCentreOf(juce::Component& c)
{
    return c.localPointToGlobal(c.getLocalBounds().getCentre());
}

//==============================================================================
// Input through the X server.

inline bool HasXdotool()
{
    return HasDisplay() && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

inline void Xdotool(const std::string& arguments)
{
    ExpectInputAllowed();
    const auto command = "xdotool " + arguments + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// A window mapped under a resting pointer hears of it only when it moves:
// the pointer comes in from beside the target first. That first step has no
// --sync, which waits for a move: on a pointer already there it would wait
// forever.
inline void ClickAt(juce::Point<int> at)
{
    const auto x = std::to_string(at.x), y = std::to_string(at.y);
    Xdotool("mousemove " + std::to_string(at.x + 6) + " " + std::to_string(at.y + 4) + " sleep 0.05 mousemove --sync "
            + x + " " + y + " sleep 0.05 click 1");
}

// A left click at the centre of a showing component (or at an offset from
// its top left), then time for the events to be handled.
inline void Click(juce::Component& component, juce::Point<int> offset = {-1, -1}, int settleMs = 250)
{
    const auto bounds = component.getScreenBounds();
    ClickAt(offset.x < 0 ? bounds.getCentre() : bounds.getPosition() + offset);
    Pump(settleMs);
}

// Key presses into the focused window, such as "ctrl+n" or "space".
inline void Keys(const std::string& keys, int settleMs = 250)
{
    Xdotool("key " + keys);
    Pump(settleMs);
}

// Moves the real pointer to a point on the screen.
inline void MovePointerTo(juce::Point<int> screen)
{
    ExpectInputAllowed();
    const auto command = "xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y);
    EXPECT_EQ(std::system(command.c_str()), 0);
}

inline void FocusWindow(juce::Component& window)
{
    if (auto* peer = window.getPeer())
        Xdotool("windowfocus --sync " + std::to_string(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())));
}

// The X pointer is one for the whole display: a test that moves it holds
// this lock (across processes).
class ScopedPointerLock
{
public:
    ScopedPointerLock()
    {
        const char* display = std::getenv("DISPLAY");
        const std::string path = "/tmp/quellan-pointer" + std::string(display != nullptr ? display : "") + ".lock";
        mFd = ::open(path.c_str(), O_CREAT | O_RDWR, 0666);
        if (mFd >= 0)
            ::flock(mFd, LOCK_EX);
    }
    ~ScopedPointerLock()
    {
        if (mFd >= 0)
        {
            ::flock(mFd, LOCK_UN);
            ::close(mFd);
        }
    }
    ScopedPointerLock(const ScopedPointerLock&) = delete;
    ScopedPointerLock& operator=(const ScopedPointerLock&) = delete;

private:
    int mFd = -1;
};

//==============================================================================
// Input through the window's peer. Positions are in the window's coordinates.

inline void SendMouseEvent(juce::Component& window, juce::Point<float> p, juce::ModifierKeys mods, juce::int64 time)
{
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

// A mouse whose pointer really moves along (hover tests read its position)
// and whose buttons the framework's modifier state reports while they are
// handled: this one sends input.
class Mouse
{
public:
    explicit Mouse(juce::Component& window) : mWindow(window) {}

    void Move(juce::Point<float> p, juce::ModifierKeys mods = {}) { Send(p, mods); }
    void Down(juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        Send(p, mods);
        Send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
    }
    void Drag(juce::Point<float> p, juce::ModifierKeys mods = {}) { Send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier)); }
    void Up(juce::Point<float> p, juce::ModifierKeys mods = {}) { Send(p, mods); }
    void Click(juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        Down(p, mods);
        Up(p, mods);
    }
    void DoubleClick(juce::Point<float> p)
    {
        Click(p);
        Click(p);
    }
    // Press at p, drag by dy in steps, release.
    void DragVertically(juce::Point<float> p, float dy, juce::ModifierKeys mods = {})
    {
        Down(p, mods);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            Drag(p.translated(0.0f, dy * static_cast<float>(i) / steps), mods);
        Up(p.translated(0.0f, dy), mods);
    }

private:
    void Send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        ExpectInputAllowed();
        mTime += 20;
        juce::Desktop::setMousePosition(mWindow.localPointToGlobal(p).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        SendMouseEvent(mWindow, p, mods, mTime);
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Component& mWindow;
    juce::int64 mTime = juce::Time::currentTimeMillis();
};

// A user's mouse that leaves the pointer alone: its events go to the
// window's peer only, so hit tests, drag thresholds, mouse listeners and
// global listeners all take part and nothing else on the display notices.
class UserMouse
{
public:
    explicit UserMouse(juce::Component& window) : mWindow(window) {}

    // A point of a component in the window's coordinates.
    juce::Point<float> At(juce::Component& c, juce::Point<float> local) const
    {
        return mWindow.getLocalPoint(&c, local);
    }

    void MoveTo(juce::Point<float> p) { Send(p, {}); }
    void Press(juce::Point<float> p)
    {
        Send(p, {});
        Send(p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        mLast = p;
    }
    // In small steps, as a hand moves.
    void DragTo(juce::Point<float> p, int steps = 8)
    {
        const auto from = mLast;
        for (int i = 1; i <= steps; ++i)
            Send(from + (p - from) * (static_cast<float>(i) / static_cast<float>(steps)),
                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        mLast = p;
    }
    void Release()
    {
        Send(mLast, {});
        Pump(20);
    }
    void Click(juce::Point<float> p)
    {
        Press(p);
        Release();
        // Apart from the next click, so that two are never a double click.
        mTime += 1000;
    }
    void Drag(juce::Point<float> from, juce::Point<float> to)
    {
        Press(from);
        DragTo(to);
        Release();
        mTime += 1000;
    }

private:
    void Send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        mTime += 20;
        SendMouseEvent(mWindow, p, mods, mTime);
    }

    juce::Component& mWindow;
    juce::Point<float> mLast;
    juce::int64 mTime = juce::Time::currentTimeMillis();
};

// Keys to the focused component, through the window's peer.
inline void Type(juce::Component& window, const juce::String& text)
{
    ExpectInputAllowed();
    for (auto c : text)
        window.getPeer()->handleKeyPress(juce::KeyPress(static_cast<int>(c), {}, c));
}

inline void Press(juce::Component& window, int keyCode)
{
    ExpectInputAllowed();
    window.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
}
} // namespace QuellanTest

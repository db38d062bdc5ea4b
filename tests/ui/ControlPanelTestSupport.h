#pragma once

// Real windows and framework-level input for the control panel's tests:
// mouse events go through the window's peer, so hit tests, drags, clicks
// and double-clicks run exactly as for a user; keys go to the focused
// component through the peer as well.
#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>

namespace QuellanTest
{
inline bool HasDisplay() { return std::getenv("DISPLAY") != nullptr; }

inline void Pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Puts a component on the desktop as its own window at (40, 40).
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

class Mouse
{
public:
    explicit Mouse(juce::Component& window) : mWindow(window) {}

    // Positions are in the window's coordinates.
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
        // The pointer itself moves too: hover tests read its real position.
        juce::Desktop::setMousePosition(mWindow.localPointToGlobal(p).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = mWindow.getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   mTime);
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Component& mWindow;
    juce::int64 mTime = juce::Time::currentTimeMillis();
};

inline void Type(juce::Component& window, const juce::String& text)
{
    ExpectInputAllowed(); // keys go to the focused component
    for (auto c : text)
        window.getPeer()->handleKeyPress(juce::KeyPress(static_cast<int>(c), {}, c));
}

inline void Press(juce::Component& window, int keyCode)
{
    ExpectInputAllowed();
    window.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
}

inline std::filesystem::path Artefacts()
{
    const auto folder = std::filesystem::path(QUELLAN_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(folder);
    return folder;
}

inline bool SavePng(const juce::Image& image, const std::string& name)
{
    juce::File file((Artefacts() / name).string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace QuellanTest

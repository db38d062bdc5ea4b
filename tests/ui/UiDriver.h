#pragma once

// Drives real windows of this process from outside, as a user would: mouse
// clicks and key presses go through the X server (xdotool), and the message
// loop runs while they arrive.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace QuellanTest
{
inline std::filesystem::path ArtefactsFolder()
{
    const auto folder = std::filesystem::path(QUELLAN_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(folder);
    return folder;
}

inline bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

inline void Pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

inline void Xdotool(const std::string& arguments)
{
    const auto command = "xdotool " + arguments + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

// A left click at the centre of a showing component (or at an offset from
// its top left), then time for the events to be handled.
inline void Click(juce::Component& component, juce::Point<int> offset = {-1, -1}, int settleMs = 250)
{
    const auto bounds = component.getScreenBounds();
    const auto at = offset.x < 0 ? bounds.getCentre() : bounds.getPosition() + offset;
    Xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    Pump(settleMs);
}

// Key presses into the focused window, such as "ctrl+n" or "space".
inline void Keys(const std::string& keys, int settleMs = 250)
{
    Xdotool("key " + keys);
    Pump(settleMs);
}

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

inline void SaveSnapshot(juce::Component& component, const std::string& fileName)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    juce::File file((ArtefactsFolder() / fileName).string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace QuellanTest

#pragma once

// What the setup and export dialog tests share: user settings in a folder
// of their own, the message loop, screenshots, the real mouse, and devices.
#include "support/TempFolder.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace QuellanTest
{
inline juce::File ToJuceFile(const std::filesystem::path& path)
{
    return juce::File(juce::String(path.string()));
}

// A settings file in a temporary folder, as the application keeps it.
struct TestSettings
{
    TestSettings()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "settings";
        options.filenameSuffix = ".properties";
        options.folderName = folder.path.string();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        properties.setStorageParameters(options);
    }
    juce::PropertiesFile& User() { return *properties.getUserSettings(); }
    // A key's text as the file on disk holds it, "<absent>" without it.
    juce::String OnDisk(const char* key)
    {
        if (const auto xml = juce::parseXML(User().getFile()))
            for (auto* e : xml->getChildIterator())
                if (e->getStringAttribute("name") == key)
                    return e->getStringAttribute("val");
        return "<absent>";
    }

    TempFolder folder;
    juce::ApplicationProperties properties;
};

// Runs the message loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

inline void Pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

inline bool HasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

// Saved under <build>/artefacts for a person to look at.
inline void SaveScreenshot(juce::Component& component, const char* name)
{
    const auto picture = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    const auto folder = std::filesystem::path(QUELLAN_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(folder);
    juce::File file((folder / name).string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
}

// The whole screen as X shows it (windows that float above the dialog,
// tooltips and popups included).
inline void SaveScreen(const juce::Rectangle<int>& area, const char* name)
{
    const auto folder = std::filesystem::path(QUELLAN_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(folder);
    const auto file = folder / name;
    const auto command = "import -window root -crop " + std::to_string(area.getWidth()) + "x"
                         + std::to_string(area.getHeight()) + "+" + std::to_string(area.getX()) + "+"
                         + std::to_string(area.getY()) + " '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Moves the real pointer (the X server's) to a point on the screen.
inline void MovePointerTo(juce::Point<int> screen)
{
    ExpectInputAllowed();
    const auto command = "xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y);
    EXPECT_EQ(std::system(command.c_str()), 0);
}

inline juce::Point<int> ScreenCentreOf(juce::Component& c)
{
    return c.localPointToGlobal(c.getLocalBounds().getCentre());
}

// The X pointer is one for the whole display, and CTest runs tests in
// parallel: a test that moves it holds this lock (across processes).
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

// Other tests centre their windows; the dialogs under the pointer go to the
// bottom-left corner of the screen, in front.
inline void ShowAtBottomLeft(juce::Component& window)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    window.setTopLeftPosition(area.getX(), area.getBottom() - window.getHeight());
    window.setVisible(true);
    window.toFront(true);
}

// A key press for the popup menu that is open (the modal component on top).
inline bool PressKeyInPopup(int keyCode)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->keyPressed(juce::KeyPress(keyCode));
}
} // namespace QuellanTest

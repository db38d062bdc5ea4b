#pragma once

// Pictures for a person to look at, saved under <build>/artefacts: of a
// component as it paints itself, or of the screen as the X server shows it
// (windows of their own, tooltips and popups included).
#include <gtest/gtest.h>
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

inline juce::Image Snapshot(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f); }

inline bool SavePng(const juce::Image& image, const std::string& name)
{
    juce::File file((ArtefactsFolder() / name).string());
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

inline void SaveScreenshot(juce::Component& c, const std::string& name)
{
    EXPECT_TRUE(SavePng(Snapshot(c), name)) << name;
}

// The whole screen, or a part of it; true when the picture was taken.
inline bool SaveScreen(const std::string& name, const juce::Rectangle<int>& area = {})
{
    std::string crop;
    if (!area.isEmpty())
        crop = " -crop " + std::to_string(area.getWidth()) + "x" + std::to_string(area.getHeight()) + "+"
               + std::to_string(area.getX()) + "+" + std::to_string(area.getY());
    const auto command = "import -window root" + crop + " '" + (ArtefactsFolder() / name).string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}
} // namespace QuellanTest

#pragma once

// What the setup and export dialog tests share: user settings in a folder
// of their own, and the window tests' support.
#include "support/TempFolder.h"
#include "support/ui/MessageLoop.h"
#include "support/ui/ModalWindows.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>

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

} // namespace QuellanTest

#pragma once

#include "engine/EngineSettingKeys.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
namespace UserSettings
{
// Keys of the user settings file; those the engine reads are in
// engine/EngineSettingKeys.h.
inline constexpr const char* gcLowResolution = "lowResolution";
inline constexpr const char* gcRecentProjects = "RecentProjects";
inline constexpr const char* gcLastExportPath = "lastExportPath";
inline constexpr const char* gcLastExportFormat = "lastExportFormat";
inline constexpr const char* gcLastBitRes = "lastBitRes";
inline constexpr const char* gcLastSamplerate = "lastSamplerate";
inline constexpr const char* gcLastDithering = "lastDithering";

// The per-user configuration folder of the platform. On Linux this is the XDG
// config home: $XDG_CONFIG_HOME when it is set to an absolute path (the XDG
// rule: a relative one is invalid and ignored), else ~/.config. JUCE's own
// Linux default would put the folder straight into the home folder.
juce::File GetLinuxConfigHome(const juce::String& xdgConfigHome, const juce::File& home);

// Storage parameters of the settings file "settings.properties" in the folder
// "<company>/<application>" of the user's application-support folder (XML,
// saved 3 s after the last change).
juce::PropertiesFile::Options MakeOptions(const juce::String& applicationName);
} // namespace UserSettings
} // namespace QuellanMasteringDesktop

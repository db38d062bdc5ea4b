#pragma once

namespace QuellanMasteringDesktop
{
namespace UserSettings
{
// The keys of the user settings file that the engine reads. They are part of
// the file's format; the shell's UserSettings.h holds the others.
inline constexpr const char* gcAudioDeviceState = "audioDeviceState";
inline constexpr const char* gcLeftOutputChannel = "leftOutputChannel";
inline constexpr const char* gcRightOutputChannel = "rightOutputChannel";
inline constexpr const char* gcHighQuality = "highQuality";
inline constexpr const char* gcMasteredForiTunes = "masteredForiTunes";
} // namespace UserSettings
} // namespace QuellanMasteringDesktop

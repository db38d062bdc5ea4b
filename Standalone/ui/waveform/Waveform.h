#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace QuellanMasteringDesktop
{
// The waveform view of the current song. Its reduced data lives in one
// process-wide cache, shared by every view and cleared by the project model
// whenever a project is reset or saved to another folder.
class Waveform
{
public:
    static constexpr int scThumbnailCacheEntries = 20;
    static juce::AudioThumbnailCache sThumbnailCache;
};
} // namespace QuellanMasteringDesktop

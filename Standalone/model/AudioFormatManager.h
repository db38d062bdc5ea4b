#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace QuellanMasteringDesktop
{
// The one audio format manager of the process (WAV, AIFF, FLAC, Ogg Vorbis,
// MP3), used to import songs, open their WAV copies and draw waveforms. Built
// on first use from any thread; afterwards only read.
juce::AudioFormatManager& GetAudioFormatManager();
} // namespace QuellanMasteringDesktop

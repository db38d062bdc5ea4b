#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace QuellanMasteringDesktop
{
// The one audio format manager of the process (WAV, AIFF, FLAC, Ogg Vorbis,
// MP3), used to import songs, open their WAV copies and draw waveforms. Its
// readers decode through libsndfile and libmpg123 (CheckedAudioFormats.h), so
// that a crafted file, a song's or a project folder's, is refused and never
// parsed by hand. Built on first use from any thread; afterwards only read.
juce::AudioFormatManager& GetAudioFormatManager();
} // namespace QuellanMasteringDesktop

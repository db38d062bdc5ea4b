#pragma once

#include <juce_core/juce_core.h>

namespace QuellanMasteringDesktop
{
// File handling shared by projects, songs and the presets file: no save may
// leave a half-written file in place of a good one, and no name read from a
// file may reach outside the folder it belongs to.
namespace ProjectFiles
{
inline constexpr int scSongHashLength = 24;

// 24 upper-case hexadecimal digits: the only form a song's key (and so the
// base name of its files) may take.
bool IsSongHash(const juce::String& text);

// Writes the value in the scrambled storage form to a temporary file beside
// the target, flushes it to the disk, checks its size and only then moves it
// over the target. On failure the target is untouched and no temporary file
// is left.
bool WriteScrambled(const juce::File& target, const juce::var& value);

// Copies a file the same way.
bool CopyAtomically(const juce::File& source, const juce::File& target);

// Renames the file to a sibling that does not exist yet, named after it with
// the tag and the current time; returns the new file, or an empty one when
// the rename failed.
juce::File MoveAside(const juce::File& file, const juce::String& tag);
} // namespace ProjectFiles
} // namespace QuellanMasteringDesktop

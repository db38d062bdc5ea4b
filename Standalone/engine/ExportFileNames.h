#pragma once

#include <juce_core/juce_core.h>

namespace QuellanMasteringDesktop
{
// The one rule for the names of exported files, shared by the export dialog
// (its path label and overwrite question), the export engine and the render
// tool. Pure: no file is looked at.

// The files of an export, one per title in the titles' order. The current
// song's file is folder / baseName + extension as it stands. With all songs
// each is title + "_" + baseName + extension made one legal file name inside
// the folder, with " (2)", " (3)"... before the extension when a name repeats.
juce::Array<juce::File> GetExportTargetFiles(bool allSongs, const juce::File& folder, const juce::String& baseName,
                                             const juce::String& extension, const juce::StringArray& titles);

// The export engine's output path for those files: folder / baseName +
// extension, the current song's file.
juce::File GetExportOutputPath(const juce::File& folder, const juce::String& baseName, const juce::String& extension);

// The files of an export named by such an output path. With all songs its
// parent is the folder and its name without an audio extension the base name
// (any other dot stays: "Live v1.2"); the current song's file is the path.
juce::Array<juce::File> GetExportTargetFiles(const juce::File& outputPath, bool allSongs,
                                             const juce::String& extension, const juce::StringArray& titles);
} // namespace QuellanMasteringDesktop

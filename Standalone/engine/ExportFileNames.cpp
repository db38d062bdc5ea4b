/*
 * Works out export file names from the folder, base name, extension and song titles. The overload
 * taking an output path splits it into those parts and hands them to the other one, which builds
 * the names and keeps them distinct.
 */
#include "engine/ExportFileNames.h"

namespace QuellanMasteringDesktop
{
juce::Array<juce::File> GetExportTargetFiles(bool allSongs, const juce::File& folder, const juce::String& baseName,
                                             const juce::String& extension, const juce::StringArray& titles)
{
    juce::Array<juce::File> files;
    if (!allSongs)
    {
        // The same path once per title, so that indices match the titles in this mode too.
        for (int i = 0; i < titles.size(); ++i)
            files.add(GetExportOutputPath(folder, baseName, extension));
        return files;
    }
    juce::StringArray used;
    for (const auto& title : titles)
    {
        // A title may hold path separators or be empty: the name stays one
        // legal file name inside the chosen folder.
        const juce::String stem = juce::File::createLegalFileName(title + "_" + baseName);
        juce::String name = stem + extension;
        // Compared ignoring case, since some file systems treat "Intro" and "intro" as one. Three
        // songs "Intro" with base "Mix" give "Intro_Mix.wav", "Intro_Mix (2).wav" and "Intro_Mix
        // (3).wav".
        for (int n = 2; used.contains(name, true); ++n)
            name = stem + " (" + juce::String(n) + ")" + extension;
        used.add(name);
        juce::File file = folder.getChildFile(name);
        // JUCE takes a name starting with "~" as an absolute path, which would leave the folder;
        // the leading underscore makes it a plain child name.
        if (file.getParentDirectory() != folder)
            file = folder.getChildFile(juce::File::createLegalFileName("_" + name));
        files.add(file);
    }
    return files;
}

juce::File GetExportOutputPath(const juce::File& folder, const juce::String& baseName, const juce::String& extension)
{
    return folder.getChildFile(baseName + extension);
}

juce::Array<juce::File> GetExportTargetFiles(const juce::File& outputPath, bool allSongs,
                                             const juce::String& extension, const juce::StringArray& titles)
{
    if (!allSongs)
    {
        juce::Array<juce::File> files;
        for (int i = 0; i < titles.size(); ++i)
            files.add(outputPath);
        return files;
    }
    const bool audioExtension = outputPath.hasFileExtension("wav;aiff;aif");
    // "/out/Album.wav" gives the base "Album", so the title "Intro" becomes
    // "/out/Intro_Album.wav".
    const juce::String base = audioExtension ? outputPath.getFileNameWithoutExtension() : outputPath.getFileName();
    return GetExportTargetFiles(true, outputPath.getParentDirectory(), base, extension, titles);
}
} // namespace QuellanMasteringDesktop

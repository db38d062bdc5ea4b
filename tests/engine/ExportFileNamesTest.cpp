// The names of an export's files, from the choices alone: no file is made.
#include <engine/ExportFileNames.h>

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;

namespace
{
// The folder need not exist, since nothing here touches the disk. It is absolute, so a name built
// from it has a parent that Names can compare with it.
const juce::File scFolder("/music/mix");

// Joins the files in the order given, so a wrong order fails as well as a wrong name. A file
// directly in scFolder shows as its bare name, and one that ended up elsewhere shows its full
// path, so a title such as "../Up/and away" cannot leave the folder unnoticed. No files give an
// empty string.
juce::String Names(const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add(file.getParentDirectory() == scFolder ? file.getFileName() : file.getFullPathName());
    return names.joinIntoString(" | ");
}

TEST(ExportFileNames, FromFolderBaseNameAndTitles)
{
    struct Case
    {
        const char* what;
        // False asks for the current song alone: its file is base plus extension, without the
        // title. True gives one file per title, as title, underscore, base.
        bool allSongs;
        const char* base;
        const char* extension;
        // Order matters, because repeats are numbered as they come: "Same", "Same", "Other",
        // "Same" gives the second "Same" the number 2 and the last one 3, with "Other" not counted
        // in between.
        juce::StringArray titles;
        const char* expected; // names inside the folder, " | " between them
    };
    const Case cases[] = {
        {"the current song's file as it stands", false, "Intro_Master", ".wav", {"Intro"}, "Intro_Master.wav"},
        {"a chosen name keeps its dots and commas", false, "Take 1.2, final", ".aiff", {"Intro"},
         "Take 1.2, final.aiff"},
        {"no current song, no file", false, "Master", ".wav", {}, ""},
        {"every song after its title", true, "Live", ".wav", {"Intro", "Theme"}, "Intro_Live.wav | Theme_Live.wav"},
        {"a base name's dots kept", true, "Live v1.2", ".aiff", {"Intro"}, "Intro_Live v1.2.aiff"},
        {"a repeated title counts up", true, "Master", ".wav", {"Same", "Same", "Other", "Same"},
         "Same_Master.wav | Same_Master (2).wav | Other_Master.wav | Same_Master (3).wav"},
        {"repeats ignore case", true, "Master", ".wav", {"Same", "same"}, "Same_Master.wav | same_Master (2).wav"},
        {"a title with separators stays one legal name in the folder", true, "Master", ".wav", {"../Up/and away"},
         "..Upand away_Master.wav"},
        {"characters no file name may hold go", true, "Live", ".wav", {"AC/DC: Live?"}, "ACDC Live_Live.wav"},
        {"an empty title", true, "NewProject", ".wav", {""}, "_NewProject.wav"},
        {"a project without songs", true, "Live", ".wav", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(GetExportTargetFiles(c.allSongs, scFolder, c.base, c.extension, c.titles)), c.expected)
            << c.what;
}

// The engine is handed one path for the same files.
TEST(ExportFileNames, FromTheEnginesOutputPath)
{
    struct Case
    {
        const char* what;
        // Joined to scFolder before the call. For the current song it is used unchanged, so
        // "out.flac" stays although the extension asked for is ".wav".
        const char* path; // inside the folder
        bool allSongs;
        // The extension the new files get. It need not match the one taken off the path:
        // "Master.aif" with ".aiff" becomes "Intro_Master.aiff".
        const char* extension;
        juce::StringArray titles;
        const char* expected;
    };
    const Case cases[] = {
        {"the current song's file is the path", "out.flac", false, ".wav", {"Intro"}, "out.flac"},
        {"all songs: the audio extension is no part of the base", "Master.wav", true, ".wav", {"Same", "Same"},
         "Same_Master.wav | Same_Master (2).wav"},
        {"any audio extension", "Master.aif", true, ".aiff", {"Intro"}, "Intro_Master.aiff"},
        {"a base without extension keeps its dots", "Live v1.2", true, ".wav", {"Intro"}, "Intro_Live v1.2.wav"},
        {"only an audio extension goes", "Live v1.2.wav", true, ".wav", {"Intro"}, "Intro_Live v1.2.wav"},
        {"another extension stays in the base", "take.mp3", true, ".wav", {"Intro"}, "Intro_take.mp3.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(GetExportTargetFiles(scFolder.getChildFile(c.path), c.allSongs, c.extension, c.titles)),
                  c.expected)
            << c.what;

    // The path made from a folder and base name gives back the same files,
    // also for a base that itself ends in an audio extension.
    const juce::StringArray titles{"Intro", "Intro", "../x"};
    // Both sides are computed, so this loop proves only that they agree; the tables above pin down
    // the names themselves. "Live.aif" ends in an audio extension other than the exported one.
    for (const char* base : {"Live", "Live v1.2", "Live.wav", "Live.aif"})
        for (const bool allSongs : {false, true})
            EXPECT_EQ(Names(GetExportTargetFiles(GetExportOutputPath(scFolder, base, ".wav"), allSongs, ".wav", titles)),
                      Names(GetExportTargetFiles(allSongs, scFolder, base, ".wav", titles)))
                << base << (allSongs ? " all songs" : " current song");
}
} // namespace

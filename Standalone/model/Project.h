#pragma once

#include "model/ModelEnvironment.h"
#include "model/Song.h"
#include "model/TempProjectFolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
class Style;

// The open collection of songs and the folder that stores it: a project
// folder ("*.qdrp") with the contents file, one song file and one WAV copy
// per song. Unsaved projects live in this instance's temporary folder. Every
// failure leaves the project and its files as they were. Message thread only.
class Project
{
public:
    // Called from the last added listener to the first.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ProjectReset() = 0;
        virtual void ProjectLoaded() = 0;
        virtual void ProjectSaved() = 0;
        virtual void ProjectSongAdded() = 0;
        virtual void ProjectSongRemoved() = 0;
    };

    static constexpr const char* scContentsFileName = "contents.qdrc";
    static constexpr const char* scProjectType = "quellanproject";
    static constexpr int scFileVersion = 1;

    explicit Project(ModelEnvironment& environment = ModelEnvironment::GetDefault());
    ~Project();

    // "TempProject" in the settings folder; each instance has its own folder
    // inside it.
    static juce::File GetTempProjectRoot(const ModelEnvironment& environment);
    juce::File GetTempProjectPath() const { return mTempFolder.GetFolder(); }

    // Null and duplicates are ignored.
    void AddListener(Listener* listener);

    // The audio copy of a song; empty for an index outside the songs.
    juce::File GetWavFile(int index) const;

    void Reset();
    // Checks the folder and its contents file before the open project is
    // given up: a failed load leaves it untouched.
    juce::Result Load(const juce::File& folder);
    juce::Result Save(const juce::File& folder);
    juce::Result AddSong(const juce::File& source, const Style& style);
    // index must be valid.
    void RemoveSong(int index);

    // 24 upper-case hexadecimal digits, different on every call.
    juce::String CreateNewSongHash(const juce::String& path) const;
    // The two-channel 24-bit WAV copy of a source, at its own rate; a mono
    // source goes to both channels. Nothing is left behind on failure.
    // Touches no member: runs on any thread. progress gets 0 to 1.
    juce::Result CopySongAudioFileToProjectFolder(const juce::File& source, const juce::File& copy,
                                                  const std::function<void(double)>& progress = {});
    // Title, source facts and the loop over the whole song; false when either
    // file cannot be read.
    bool FillSongInfo(Song* song, const juce::File& source, const juce::File& copy);

    bool IsTemporary() const { return mTemporary; }
    const juce::File& GetFolder() const { return mFolder; }
    int GetNumSongs() const { return mSongs.size(); }
    Song* GetSong(int index) const { return mSongs[index]; }
    int GetCurrentSongIndex() const { return static_cast<int>(mCurrentSong.getValue()); }

    juce::Value& GetTitleValue() { return mTitle; }
    juce::Value& GetSongTitlesValue() { return mSongTitles; }
    juce::Value& GetCurrentSongValue() { return mCurrentSong; }
    juce::Value& GetModifiedValue() { return mModified; }

private:
    void CallListeners(void (Listener::*callback)());
    bool IsInTempRoot(const juce::File& folder) const;
    bool HashIsTaken(const juce::String& hash) const;

    ModelEnvironment& mEnvironment;
    TempProjectFolder mTempFolder;
    bool mTemporary = true;
    juce::File mFolder;
    juce::Value mTitle;
    juce::Value mSongTitles;
    juce::Value mCurrentSong;
    juce::OwnedArray<Song> mSongs;
    juce::Value mModified;
    juce::Array<Listener*> mListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Project)
};
} // namespace QuellanMasteringDesktop

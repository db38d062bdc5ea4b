/*
 * Holds the open project's songs, titles and selection and moves them between memory and a folder.
 * Load reads and checks the contents file first and calls Reset only when no failure can follow;
 * Save switches to a new folder only after everything has been written there. mSongs and
 * mSongTitles run in parallel by index, so code that adds or removes a song must change both.
 * Listeners are called once the songs, titles and selection are up to date, and a load sends them
 * ProjectReset before ProjectLoaded.
 */
#include "model/Project.h"

#include "model/Crypt.h"
#include "model/ProjectFiles.h"
#include "model/SyncValueSource.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr juce::uint32 scCreateFolderRetryMs = 100;

struct SongEntry
{
    juce::String hash;
    juce::String title;
};

juce::File SongFile(const juce::File& folder, const juce::String& hash)
{
    return folder.getChildFile(hash + ".song");
}
} // namespace

Project::Project(ModelEnvironment& environment)
    : mEnvironment(environment),
      mTempFolder(GetTempProjectRoot(environment)),
      mCurrentSong(new SyncValueSource(-1))
{
    Reset();
}

Project::~Project()
{
    // Both conditions are needed: a saved project's folder belongs to the user and must stay on
    // the disk.
    if (mTemporary && mFolder == mTempFolder.GetFolder())
        mFolder.deleteRecursively();
    mSongs.clear(true);
}

juce::File Project::GetTempProjectRoot(const ModelEnvironment& environment)
{
    return environment.GetSettingsFolder().getChildFile(TempProjectFolder::scRootName);
}

void Project::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void Project::CallListeners(void (Listener::*callback)())
{
    // A listener added during a callback lands at the end of the array, behind the running index,
    // so it is not called in this round.
    for (int i = mListeners.size(); --i >= 0;)
        (mListeners.getUnchecked(i)->*callback)();
}

juce::File Project::GetWavFile(int index) const
{
    const auto* song = mSongs[index];
    // Load checks the hash from the contents file, but file is a separate field, so it is checked
    // here before it becomes part of a path.
    if (song == nullptr || !ProjectFiles::IsSongHash(song->file))
        return {};
    return mFolder.getChildFile(song->file + ".wav");
}

bool Project::IsInTempRoot(const juce::File& folder) const
{
    const auto& root = mTempFolder.GetRoot();
    // isAChildOf is false for the root itself, hence the separate comparison.
    return folder == root || folder.isAChildOf(root);
}

void Project::Reset()
{
    // The selection goes before the songs, so that the index does not point at a deleted song.
    mCurrentSong = -1;
    mEnvironment.ClearThumbnailCache();
    mTitle = juce::var();
    mSongTitles = juce::var();
    mSongs.clear(true);
    mModified = false;
    // On the call from the constructor mFolder is still empty, so nothing is deleted.
    if (mTemporary && mFolder == mTempFolder.GetFolder())
        mFolder.deleteRecursively();
    mTemporary = true;
    mFolder = GetTempProjectPath();

    // A folder that was just deleted can refuse to be created for a moment.
    const auto start = juce::Time::getMillisecondCounter();
    // Retries without sleeping for up to 100 ms, then goes on without an error. The unsigned
    // difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 it is 32.
    while (!mFolder.createDirectory().wasOk() && juce::Time::getMillisecondCounter() - start < scCreateFolderRetryMs)
    {
    }
    CallListeners(&Listener::ProjectReset);
}

juce::Result Project::Load(const juce::File& folder)
{
    if (!folder.isDirectory())
        return juce::Result::fail("Invalid project path");

    juce::var contents;
    {
        juce::FileInputStream stream(folder.getChildFile(scContentsFileName));
        if (!stream.openedOk())
            return juce::Result::fail("Can't read project file");
        contents = Crypt::Decode(&stream);
    }
    if (contents.getProperty("type", {}).toString() != scProjectType)
        return juce::Result::fail("Invalid file format");
    // Read as an integer would be, without the undefined cast of a huge number.
    const auto version = static_cast<double>(contents.getProperty("version", -1));
    // The fraction is cut off, so 1.9 passes as 1, while 2, NaN and a missing version, read as -1,
    // are refused.
    if (!std::isfinite(version) || std::trunc(version) != scFileVersion)
        return juce::Result::fail("Unsupported file format version");

    // A hash names files in the folder: anything but the plain form would
    // read or later write outside it, so such an entry is dropped as damaged.
    juce::Array<SongEntry> entries;
    if (const auto* songs = contents.getProperty("songs", {}).getArray())
        for (const auto& song : *songs)
        {
            SongEntry entry{song.getProperty("hash", {}).toString(), song.getProperty("title", {}).toString()};
            if (ProjectFiles::IsSongHash(entry.hash))
                entries.add(entry);
        }

    // No failure is returned from here on, so the old project can go. Reset makes the project
    // temporary again, and the lines after it point it at the loaded folder, so they must not come
    // first.
    Reset();
    mTemporary = false;
    mFolder = folder;
    mModified = false;
    // Save stores the title URL-escaped, so it is unescaped here; without a stored title the
    // folder's name is used.
    mTitle = juce::URL::removeEscapeChars(
        contents.getProperty("title", folder.getFileNameWithoutExtension()).toString());

    juce::Array<juce::var> titles;
    for (const auto& entry : entries)
    {
        titles.add(entry.title);
        auto* song = new Song();
        song->hash = entry.hash;
        juce::FileInputStream stream(SongFile(folder, entry.hash));
        // A missing or damaged song file leaves the song in its reset state.
        song->Load(Crypt::Decode(stream.openedOk() ? &stream : nullptr));
        mSongs.add(song);
    }
    mSongTitles = titles;

    // The selection is stored as a title, not as an index. When two songs share the title the
    // first one is selected, and when none has it the -1 from Reset stays.
    const auto lastSong = contents.getProperty("lastsong", {}).toString();
    for (int i = 0; i < mSongs.size(); ++i)
        if (mSongs.getUnchecked(i)->title.toString() == lastSong)
        {
            mCurrentSong = i;
            break;
        }

    CallListeners(&Listener::ProjectLoaded);
    return juce::Result::ok();
}

juce::Result Project::Save(const juce::File& folder)
{
    // Saving into the temporary area would be deleted with it.
    if (folder == juce::File() || IsInTempRoot(folder))
        return juce::Result::fail("Invalid project path");

    // A move sets the selection to -1 while files are copied. fail puts this index back after an
    // error, and the end of Save does so after success.
    const int remembered = GetCurrentSongIndex();
    const bool moving = folder != mFolder;
    // Until everything is written the project stays where it was, so a
    // failure gives it back as it stood.
    const auto fail = [this, moving, remembered](const juce::String& message) {
        if (moving)
            mCurrentSong = remembered;
        return juce::Result::fail(message);
    };

    if (moving)
    {
        mCurrentSong = -1;
        mEnvironment.ClearThumbnailCache();
        // The result is not looked at: if the folder cannot be created, the first write into it
        // fails and ends the save.
        folder.createDirectory();
        // GetWavFile goes by the song's file field, so two songs may lead to the same WAV; the
        // list has it copied only once.
        juce::StringArray copied;
        for (int i = 0; i < mSongs.size(); ++i)
        {
            const auto source = GetWavFile(i);
            if (source == juce::File() || copied.contains(source.getFullPathName()))
                continue;
            copied.add(source.getFullPathName());
            // A copy that is already missing cannot be saved; the rest can.
            if (source.existsAsFile() && !ProjectFiles::CopyAtomically(source, folder.getChildFile(source.getFileName())))
                return fail("Can't write song file");
        }
    }

    const auto title = folder.getFileNameWithoutExtension();
    const auto titlesVar = mSongTitles.getValue();
    // Points into the array held by titlesVar, which must therefore live until the loop is done.
    const auto* titles = titlesVar.getArray();
    // Null when nothing was selected, since mSongs returns null for an index outside the list.
    const auto* current = mSongs[remembered];

    auto* contents = new juce::DynamicObject();
    // Takes ownership at once, so that the early returns below free the object.
    const juce::var contentsVar(contents);
    contents->setProperty("version", scFileVersion);
    contents->setProperty("type", scProjectType);
    contents->setProperty("title", juce::URL::addEscapeChars(title, false));
    contents->setProperty("lastsong", current != nullptr ? current->title.toString() : juce::String());
    juce::var songEntries;
    for (int i = 0; i < mSongs.size(); ++i)
    {
        const auto* song = mSongs.getUnchecked(i);
        auto* entry = new juce::DynamicObject();
        entry->setProperty("hash", song->hash);
        // The title from the titles value wins; the song's own title fills in when that list is
        // shorter than the songs.
        entry->setProperty("title", titles != nullptr && i < titles->size() ? titles->getReference(i)
                                                                            : song->title.getValue());
        songEntries.append(juce::var(entry));

        juce::var songData;
        const auto result = song->Save(songData);
        if (result.failed())
            return fail(result.getErrorMessage());
        if (!ProjectFiles::WriteScrambled(SongFile(folder, song->hash), songData))
            return fail("Can't write song file");
    }
    contents->setProperty("songs", songEntries);
    // Written last, so that a new contents file does not name a song file that has not been
    // written yet.
    if (!ProjectFiles::WriteScrambled(folder.getChildFile(scContentsFileName), contentsVar))
        return fail("Can't write project file");

    // Everything is safely in the new folder: only now may the temporary one go.
    if (moving)
    {
        // When the project moves from one saved folder to another, mTemporary is false and the old
        // folder keeps its files.
        if (mTemporary && mFolder == mTempFolder.GetFolder())
            mFolder.deleteRecursively();
        mTemporary = false;
        mFolder = folder;
    }
    mTitle = title;
    if (GetCurrentSongIndex() != remembered)
        mCurrentSong = remembered;
    mModified = false;
    CallListeners(&Listener::ProjectSaved);
    return juce::Result::ok();
}

// Changes only the lists and the selection. No file is deleted here, so the song's WAV and song
// file stay in the folder.
void Project::RemoveSong(int index)
{
    if (!juce::isPositiveAndBelow(index, mSongs.size()))
    {
        jassertfalse;
        return;
    }
    mSongs.remove(index, true);
    juce::Array<juce::var> titles;
    const auto titlesVar = mSongTitles.getValue();
    if (const auto* current = titlesVar.getArray())
        titles = *current;
    titles.remove(index);
    mSongTitles = titles;

    // Keeps the same song selected. With song 3 selected, removing song 1 moves the index to 2,
    // removing song 3 clears it and removing song 5 leaves it alone.
    const int current = GetCurrentSongIndex();
    if (index < current)
        mCurrentSong = current - 1;
    else if (index == current)
        mCurrentSong = -1;
    CallListeners(&Listener::ProjectSongRemoved);
    mModified = true;
}
} // namespace QuellanMasteringDesktop

// Projects on disk: the folder a save leaves, the contents file, every load
// error and what it leaves untouched, the current-song rules, failed writes,
// damaged entries, and the temporary folder of each running instance.
#include "ModelTestSupport.h"

#include <model/Model.h>
#include <model/Project.h>
#include <model/Styles.h>

using namespace QuellanMasteringDesktop;
using QuellanTest::FilesIn;
using QuellanTest::ReadStored;
using QuellanTest::TestEnvironment;
using QuellanTest::WriteStored;

namespace
{
// Records the project's notifications and every change of the current song,
// in the order they arrive.
class Recorder : public Project::Listener, public juce::Value::Listener
{
public:
    explicit Recorder(Project& project)
    {
        project.AddListener(this);
        // The recorder's own Value is pointed at the project's before the listener is added,
        // because referTo notifies existing listeners when the source changes. The other way
        // round, the log would begin with a change that never happened.
        mCurrent.referTo(project.GetCurrentSongValue());
        mCurrent.addListener(this);
    }

    void ProjectReset() override { events.add("reset"); }
    void ProjectLoaded() override { events.add("loaded"); }
    void ProjectSaved() override { events.add("saved"); }
    void ProjectSongAdded() override { events.add("added"); }
    void ProjectSongRemoved() override { events.add("removed"); }
    // The new index is logged as text, for example "current -1" when no song is current. A plain
    // juce::Value reports changes later, through the message loop, but the tests expect this event
    // at its place among the project's own, so the project's value has to report at once.
    void valueChanged(juce::Value& value) override { events.add("current " + value.toString()); }

    juce::StringArray events;

private:
    juce::Value mCurrent;
};

// Sources and saved projects live in separate temporary folders, so the folder listings compared
// below never contain the test's own input files.
class ProjectTest : public ::testing::Test
{
protected:
    // A WAV source named after the title the song will take.
    juce::File Source(const juce::String& title, int channels = 2)
    {
        // A numbered folder for each source lets two songs share a title, like the two "Theme"
        // songs below, without the second file replacing the first.
        auto folder = QuellanTest::ToFile(mSources.path).getChildFile(juce::String(mNextSource++));
        folder.createDirectory();
        const auto file = folder.getChildFile(title + ".wav");
        // 4410 frames at 44100 Hz make a tenth of a second; the load test expects this frame count
        // again as the song's length.
        EXPECT_TRUE(QuellanTest::WriteTestAudio(file, "wav", channels, 16, 44100.0, 4410));
        return file;
    }

    // A failed ASSERT here leaves only this helper, not the calling test. After a successful run
    // the song added last is the current one.
    void AddSongs(Project& project, const juce::StringArray& titles)
    {
        for (const auto& title : titles)
            ASSERT_TRUE(project.AddSong(Source(title), mStyles.GetStyle(0)).wasOk()) << title;
    }

    // Gives a path only and creates nothing, so a test can also use it for a project that does not
    // exist.
    juce::File Target(const juce::String& name) { return QuellanTest::ToFile(mTargets.path).getChildFile(name); }

    TestEnvironment mEnvironment;
    Styles mStyles;
    QuellanTest::TempFolder mSources;
    QuellanTest::TempFolder mTargets;
    int mNextSource = 0;
};

// Reads the titles the project publishes for the view, so these checks also cover the refresh
// after a load or a removal.
juce::StringArray SongTitles(Project& project)
{
    juce::StringArray titles;
    const auto value = project.GetSongTitlesValue().getValue();
    if (const auto* array = value.getArray())
        for (const auto& title : *array)
            titles.add(title.toString());
    return titles;
}

// The defaults describe a valid project, so each error case can spoil a single property. There is
// no title, which a load has to cope with.
juce::var Contents(const juce::var& songs, const juce::var& type = "quellanproject", const juce::var& version = 1)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("version", version);
    object->setProperty("type", type);
    object->setProperty("lastsong", "");
    object->setProperty("songs", songs);
    // The var shares ownership of the reference-counted object, so the plain new above needs no
    // delete.
    return juce::var(object);
}

juce::var Entry(const juce::String& hash, const juce::String& title)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("hash", hash);
    object->setProperty("title", title);
    return juce::var(object);
}
} // namespace

TEST_F(ProjectTest, SaveWritesTheProjectFolderAndLoadReadsItBack)
{
    Project project(mEnvironment);
    EXPECT_TRUE(project.IsTemporary());
    // Kept from before the save to check that the folder goes when the project moves, and that the
    // same path is back after a reset.
    const auto temp = project.GetTempProjectPath();
    EXPECT_TRUE(temp.isDirectory());
    EXPECT_TRUE(temp.isAChildOf(mEnvironment.settings.getChildFile("TempProject")));

    AddSongs(project, {"First", "Second"});
    // The first song is chosen because the last one added would be current anyway. Both the stored
    // "First" and the index 0 after loading then depend on this choice.
    project.GetCurrentSongValue() = 0;
    const auto hash0 = project.GetSong(0)->hash;
    const auto hash1 = project.GetSong(1)->hash;
    const int clears = mEnvironment.cacheClears;

    const auto folder = Target("My Mix+1.qdrp");
    ASSERT_TRUE(project.Save(folder).wasOk());
    // Saving to a new folder changes where the audio files are, and the thumbnail cache is cleared
    // exactly once for it.
    EXPECT_EQ(mEnvironment.cacheClears, clears + 1);
    EXPECT_FALSE(project.IsTemporary());
    EXPECT_EQ(project.GetFolder(), folder);
    EXPECT_EQ(project.GetTitleValue().toString(), "My Mix+1");
    EXPECT_FALSE(static_cast<bool>(project.GetModifiedValue().getValue()));
    EXPECT_FALSE(temp.exists()) << "the temporary project goes once everything is saved";
    EXPECT_EQ(project.GetWavFile(1), folder.getChildFile(hash1 + ".wav"));

    // The hashes are not known in advance, so the expected names are sorted the same way FilesIn
    // sorts what it finds.
    juce::StringArray expected{"contents.qdrc", hash0 + ".song", hash0 + ".wav", hash1 + ".song", hash1 + ".wav"};
    expected.sort(false);
    EXPECT_EQ(FilesIn(folder), expected);

    const auto contents = ReadStored(folder.getChildFile("contents.qdrc"));
    EXPECT_EQ(QuellanTest::KeysOf(contents), juce::StringArray({"version", "type", "title", "lastsong", "songs"}));
    EXPECT_EQ(contents["version"], juce::var(1));
    EXPECT_EQ(contents["type"], juce::var("quellanproject"));
    // The title is stored percent-encoded: the space becomes %20 and the plus sign %2B. Loading
    // decodes it again, as the title "My Mix+1" further down shows.
    EXPECT_EQ(contents["title"], juce::var("My%20Mix%2B1"));
    EXPECT_EQ(contents["lastsong"], juce::var("First"));
    ASSERT_EQ(contents["songs"].size(), 2);
    EXPECT_EQ(QuellanTest::KeysOf(contents["songs"][1]), juce::StringArray({"hash", "title"}));
    EXPECT_EQ(contents["songs"][1]["hash"], juce::var(hash1));
    EXPECT_EQ(contents["songs"][1]["title"], juce::var("Second"));
    EXPECT_EQ(ReadStored(folder.getChildFile(hash1 + ".song"))["title"], juce::var("Second"));

    // The next reset brings the temporary folder back.
    project.Reset();
    EXPECT_TRUE(project.IsTemporary());
    EXPECT_TRUE(temp.isDirectory());

    Project loaded(mEnvironment);
    Recorder recorder(loaded);
    // A separate project object does the reading, so nothing can come from the memory of the one
    // that saved.
    ASSERT_TRUE(loaded.Load(folder).wasOk());
    EXPECT_EQ(recorder.events, juce::StringArray({"reset", "current 0", "loaded"}))
        << "the current song is set before the load is reported";
    EXPECT_FALSE(loaded.IsTemporary());
    EXPECT_EQ(loaded.GetTitleValue().toString(), "My Mix+1");
    EXPECT_EQ(SongTitles(loaded), juce::StringArray({"First", "Second"}));
    ASSERT_EQ(loaded.GetNumSongs(), 2);
    EXPECT_EQ(loaded.GetSong(1)->hash, hash1);
    EXPECT_EQ(loaded.GetSong(1)->title.toString(), "Second");
    EXPECT_EQ(loaded.GetSong(1)->length, 4410);
    EXPECT_TRUE(loaded.GetWavFile(0).existsAsFile());
}

TEST_F(ProjectTest, EveryLoadErrorLeavesTheOpenProjectUntouched)
{
    const auto noContents = Target("Empty.qdrp");
    noContents.createDirectory();
    const auto plainFile = Target("file.qdrp");
    plainFile.replaceWithText("x");
    // Makes a folder whose contents file decodes properly, so the load gets as far as checking the
    // type and the version.
    const auto writeProject = [this](const char* name, const juce::var& contents) {
        const auto folder = Target(name);
        folder.createDirectory();
        WriteStored(folder.getChildFile("contents.qdrc"), contents);
        return folder;
    };
    struct Case
    {
        juce::File folder;
        const char* error;
    };
    // The rows follow the path of a load: the folder must exist, then the contents file must be
    // readable, then the type must match, case included, and then the version. A missing type or
    // version is refused like a wrong one.
    const Case cases[] = {
        {Target("Missing.qdrp"), "Invalid project path"},
        {plainFile, "Invalid project path"},
        {noContents, "Can't read project file"},
        {writeProject("Case.qdrp", Contents({}, "QuellanProject")), "Invalid file format"},
        {writeProject("Type.qdrp", Contents({}, juce::var())), "Invalid file format"},
        {writeProject("Junk.qdrp", juce::var("not an object")), "Invalid file format"},
        {writeProject("V2.qdrp", Contents({}, "quellanproject", 2)), "Unsupported file format version"},
        {writeProject("V.qdrp", Contents({}, "quellanproject", juce::var())), "Unsupported file format version"},
    };

    // The open project has one unsaved song in the temporary folder. If a load cleared it before
    // finding the new project valid, its only audio copy would be lost.
    Project project(mEnvironment);
    AddSongs(project, {"Unsaved"});
    const auto copy = project.GetWavFile(0);
    Recorder recorder(project);
    const int clears = mEnvironment.cacheClears;
    for (const auto& c : cases)
    {
        EXPECT_EQ(project.Load(c.folder).getErrorMessage(), c.error) << c.folder.getFileName();
        EXPECT_EQ(project.GetNumSongs(), 1);
        EXPECT_EQ(project.GetCurrentSongIndex(), 0);
        EXPECT_TRUE(project.IsTemporary());
        EXPECT_TRUE(static_cast<bool>(project.GetModifiedValue().getValue()));
        EXPECT_TRUE(copy.existsAsFile()) << "unsaved work survives " << c.folder.getFileName();
    }
    // A successful load begins with "reset", so an empty log proves that the checks come before
    // the open project is touched.
    EXPECT_TRUE(recorder.events.isEmpty()) << recorder.events.joinIntoString(", ");
    EXPECT_EQ(mEnvironment.cacheClears, clears);
}

TEST_F(ProjectTest, LoadTakesTitleFromFolderAndLastSongFromTheFirstMatchingSong)
{
    Project source(mEnvironment);
    AddSongs(source, {"Intro", "Theme", "Theme"});
    const auto folder = Target("Album.qdrp");
    ASSERT_TRUE(source.Save(folder).wasOk());
    const auto contentsFile = folder.getChildFile("contents.qdrc");
    const auto stored = ReadStored(contentsFile);

    struct Case
    {
        juce::var lastSong;
        int current;
    };
    // "Theme" fits songs 1 and 2, and the lower index wins. The comparison is case-sensitive, and
    // a title that is unknown or absent leaves no song current.
    const Case cases[] = {{"Theme", 1}, {"Intro", 0}, {"theme", -1}, {"Nothing", -1}, {juce::var(), -1}};
    for (const auto& c : cases)
    {
        // Copying a var that holds an object copies only a reference, so editing it would change
        // the stored data for the following cases too. Going through text makes an independent
        // copy.
        auto contents = juce::JSON::parse(juce::JSON::toString(stored));
        contents.getDynamicObject()->removeProperty("title");
        if (c.lastSong.isVoid())
            contents.getDynamicObject()->removeProperty("lastsong");
        else
            contents.getDynamicObject()->setProperty("lastsong", c.lastSong);
        WriteStored(contentsFile, contents);

        Project project(mEnvironment);
        ASSERT_TRUE(project.Load(folder).wasOk());
        EXPECT_EQ(project.GetCurrentSongIndex(), c.current) << c.lastSong.toString();
        // With the title removed from the contents, the folder name without its extension takes
        // its place.
        EXPECT_EQ(project.GetTitleValue().toString(), "Album");
    }
}

TEST_F(ProjectTest, ProjectWithoutSongsStoresNullSongsAndLoadsEmpty)
{
    Project project(mEnvironment);
    const auto folder = Target("Nothing.qdrp");
    ASSERT_TRUE(project.Save(folder).wasOk());
    const auto contents = ReadStored(folder.getChildFile("contents.qdrc"));
    // Reading a missing key also gives a void value, so the key's presence is checked separately
    // from its null value.
    EXPECT_TRUE(contents.getDynamicObject()->hasProperty("songs"));
    EXPECT_TRUE(contents["songs"].isVoid());
    EXPECT_EQ(contents["lastsong"], juce::var(""));

    Project loaded(mEnvironment);
    ASSERT_TRUE(loaded.Load(folder).wasOk());
    EXPECT_EQ(loaded.GetNumSongs(), 0);
    EXPECT_EQ(loaded.GetCurrentSongIndex(), -1);
}

TEST_F(ProjectTest, SavingInPlaceKeepsTheCurrentSongAndTheCache)
{
    Project project(mEnvironment);
    AddSongs(project, {"One"});
    const auto folder = Target("Here.qdrp");
    ASSERT_TRUE(project.Save(folder).wasOk());
    const auto copy = project.GetWavFile(0);
    // The time stamp tells an untouched audio copy from one rewritten with the same bytes.
    const auto copyTime = copy.getLastModificationTime();

    Recorder recorder(project);
    const int clears = mEnvironment.cacheClears;
    project.GetSong(0)->title = "Renamed";
    ASSERT_TRUE(project.Save(folder).wasOk());
    // Saving in place leaves the audio where it is, so the current song is not released and
    // "saved" is the only event.
    EXPECT_EQ(recorder.events, juce::StringArray({"saved"}));
    EXPECT_EQ(mEnvironment.cacheClears, clears);
    EXPECT_EQ(copy.getLastModificationTime(), copyTime) << "no audio is copied in place";
    EXPECT_EQ(ReadStored(folder.getChildFile(project.GetSong(0)->hash + ".song"))["title"], juce::var("Renamed"));

    // Saving a saved project elsewhere leaves the first folder in place.
    const auto other = Target("There.qdrp");
    ASSERT_TRUE(project.Save(other).wasOk());
    EXPECT_TRUE(folder.getChildFile("contents.qdrc").existsAsFile());
    EXPECT_EQ(project.GetWavFile(0), other.getChildFile(copy.getFileName()));
    // The log continues from the first save. For a new folder the current song is dropped to -1
    // while the audio changes place, then selected again, and only then is the save reported.
    EXPECT_EQ(recorder.events, juce::StringArray({"saved", "current -1", "current 0", "saved"}));
}

TEST_F(ProjectTest, RemovingSongsMovesTheCurrentSong)
{
    Project project(mEnvironment);
    AddSongs(project, {"A", "B", "C"});
    ASSERT_EQ(project.GetCurrentSongIndex(), 2);
    // This path lies in the temporary folder, which the save below gives up, so later only its
    // file name is used to find the copy in the saved project.
    const auto removedCopy = project.GetWavFile(0);
    ASSERT_TRUE(project.Save(Target("R.qdrp")).wasOk());
    Recorder recorder(project);

    project.RemoveSong(0);
    // Song C was current at index 2 and is now at index 1. The index follows the song, and
    // listeners hear of it before the removal is reported.
    EXPECT_EQ(recorder.events, juce::StringArray({"current 1", "removed"}));
    EXPECT_EQ(SongTitles(project), juce::StringArray({"B", "C"}));
    EXPECT_TRUE(static_cast<bool>(project.GetModifiedValue().getValue()));
    EXPECT_TRUE(project.GetFolder().getChildFile(removedCopy.getFileName()).existsAsFile()) << "files stay";

    // Index 1 is C, the current song. Removing it selects no neighbour but leaves the project
    // without a current song.
    project.RemoveSong(1);
    EXPECT_EQ(project.GetCurrentSongIndex(), -1);
    // The same rule is checked for the last remaining song, where no neighbour exists.
    project.GetCurrentSongValue() = 0;
    project.RemoveSong(0);
    EXPECT_EQ(project.GetCurrentSongIndex(), -1);
    EXPECT_EQ(project.GetNumSongs(), 0);
}

TEST_F(ProjectTest, FailedWritesReportTheErrorAndKeepThePreviousProject)
{
    Project project(mEnvironment);
    AddSongs(project, {"Kept"});
    const auto folder = Target("Safe.qdrp");
    ASSERT_TRUE(project.Save(folder).wasOk());
    // A saved project takes a new song's copy into its folder at once.
    AddSongs(project, {"New"});
    // The listing is taken after the second song was added, so it already contains that song's
    // audio but no song file for it.
    const auto before = FilesIn(folder);
    const auto contentsBefore = folder.getChildFile("contents.qdrc").loadFileAsString();
    Recorder recorder(project);
    {
        QuellanTest::ScopedReadOnlyFolder readOnly(folder);
        ASSERT_TRUE(readOnly.IsEffective());
        // Song files are written before the contents file, so in a read-only folder the first
        // failure is about a song.
        EXPECT_EQ(project.Save(folder).getErrorMessage(), "Can't write song file");
    }
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(static_cast<bool>(project.GetModifiedValue().getValue()));
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_EQ(folder.getChildFile("contents.qdrc").loadFileAsString(), contentsBefore);
    Project reopened(mEnvironment);
    ASSERT_TRUE(reopened.Load(folder).wasOk());
    // "New" is absent although its audio is in the folder, because the contents file still lists
    // only what the last complete save wrote.
    EXPECT_EQ(SongTitles(reopened), juce::StringArray({"Kept"}));

    // The contents file is written last; when it cannot be, the error says so.
    const auto blocked = Target("Blocked.qdrp");
    // A directory takes the place of the contents file. The project folder itself stays writable,
    // so the song files succeed and only the last step fails.
    blocked.getChildFile("contents.qdrc").createDirectory();
    EXPECT_EQ(project.Save(blocked).getErrorMessage(), "Can't write project file");
    // The project moves to a new folder only when the whole save has succeeded; after a failure it
    // still belongs to the old one.
    EXPECT_EQ(project.GetFolder(), folder);
}

TEST_F(ProjectTest, FailedSaveAsKeepsTheTemporaryProject)
{
    Project project(mEnvironment);
    AddSongs(project, {"Only"});
    const auto copy = project.GetWavFile(0);
    // The target's parent is locked, so the new project folder cannot be created at all. This is
    // reported as a song file error, not as an invalid path.
    const auto parent = Target("locked");
    parent.createDirectory();
    Recorder recorder(project);
    {
        QuellanTest::ScopedReadOnlyFolder readOnly(parent);
        ASSERT_TRUE(readOnly.IsEffective());
        EXPECT_EQ(project.Save(parent.getChildFile("New.qdrp")).getErrorMessage(), "Can't write song file");
    }
    EXPECT_TRUE(project.IsTemporary());
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_EQ(project.GetWavFile(0), copy);
    // The current song is released before the copying starts, so a failed save has to select it
    // again. There is no "saved" event.
    EXPECT_EQ(recorder.events, juce::StringArray({"current -1", "current 0"}))
        << "the song is current again, from where it still is";
}

TEST_F(ProjectTest, SaveRefusesTheTemporaryArea)
{
    Project project(mEnvironment);
    AddSongs(project, {"Song"});
    // The targets are the project's own temporary folder, the root that holds the folders of the
    // running instances, and a new folder below that root. A project saved there could be removed
    // by a later reset or cleanup.
    const auto root = Project::GetTempProjectRoot(mEnvironment);
    for (const auto& target : {project.GetTempProjectPath(), root, root.getChildFile("Inside.qdrp")})
    {
        EXPECT_EQ(project.Save(target).getErrorMessage(), "Invalid project path") << target.getFullPathName();
        EXPECT_TRUE(project.IsTemporary());
        EXPECT_TRUE(project.GetWavFile(0).existsAsFile());
    }
    // The refusal comes before any folder is created.
    EXPECT_FALSE(root.getChildFile("Inside.qdrp").exists());
}

TEST_F(ProjectTest, CraftedNamesNeverReachOutsideTheProjectFolder)
{
    const auto outside = Target("outside");
    // The project lies one level below a folder that the test controls, so a path that climbs out
    // with "../" would end up where the listing below can see it.
    const auto folder = outside.getChildFile("Crafted.qdrp");
    folder.createDirectory();

    // A valid song whose file names an audio copy outside the folder.
    Song escaping;
    escaping.title = "Escaping";
    juce::var escapingData;
    ASSERT_TRUE(escaping.Save(escapingData).wasOk());
    // The rest of the data comes from a real save, so the altered file name is the only thing
    // wrong with this song.
    escapingData.getDynamicObject()->setProperty("file", "../victim");
    WriteStored(folder.getChildFile("AAAAAAAAAAAAAAAAAAAAAAAA.song"), escapingData);
    // The file a "../" hash would read.
    Song bait;
    bait.title = "Bait";
    juce::var baitData;
    ASSERT_TRUE(bait.Save(baitData).wasOk());
    WriteStored(outside.getChildFile("bait.song"), baitData);
    outside.getChildFile("victim.wav").replaceWithText("not yours");

    // The first two entries point to the bait by a relative and an absolute path, the third has a
    // hash in lower case. Only the last, 24 capital letters, is accepted as a hash, which is why
    // one song remains.
    juce::Array<juce::var> songs{Entry("../bait", "Bait"), Entry(folder.getChildFile("../bait").getFullPathName(), "Abs"),
                                 Entry("aaaaaaaaaaaaaaaaaaaaaaaa", "Lower"), Entry("AAAAAAAAAAAAAAAAAAAAAAAA", "Escaping")};
    WriteStored(folder.getChildFile("contents.qdrc"), Contents(songs));
    const auto outsideBefore = FilesIn(outside);

    Project project(mEnvironment);
    ASSERT_TRUE(project.Load(folder).wasOk());
    ASSERT_EQ(project.GetNumSongs(), 1) << "damaged entries are dropped";
    EXPECT_EQ(project.GetSong(0)->hash, "AAAAAAAAAAAAAAAAAAAAAAAA");
    // The title stays empty although the contents file says "Escaping", so the project does not
    // fill it in for a song whose own file was refused.
    EXPECT_EQ(project.GetSong(0)->title.toString(), "") << "a song file naming outside files is damaged";
    EXPECT_EQ(project.GetWavFile(0), juce::File());

    // Both kinds of save are tried, since either could write to or copy from a path taken from the
    // song file. The damaged song keeps its song file in the new folder but gets no audio file.
    ASSERT_TRUE(project.Save(folder).wasOk());
    ASSERT_TRUE(project.Save(Target("Elsewhere.qdrp")).wasOk());
    EXPECT_EQ(FilesIn(outside), outsideBefore);
    EXPECT_EQ(outside.getChildFile("victim.wav").loadFileAsString(), "not yours");
    EXPECT_EQ(FilesIn(Target("Elsewhere.qdrp")),
              juce::StringArray({"AAAAAAAAAAAAAAAAAAAAAAAA.song", "contents.qdrc"}));
}

TEST_F(ProjectTest, EachInstanceKeepsItsOwnTemporaryFolder)
{
    const auto root = Project::GetTempProjectRoot(mEnvironment);
    // Held by a pointer so that this instance can be destroyed in the middle of the test while the
    // other keeps running.
    auto first = std::make_unique<Project>(mEnvironment);
    Project second(mEnvironment);
    EXPECT_NE(first->GetTempProjectPath(), second.GetTempProjectPath());
    AddSongs(*first, {"Mine"});
    AddSongs(second, {"Yours"});
    const auto firstCopy = first->GetWavFile(0);
    const auto secondCopy = second.GetWavFile(0);

    second.Reset();
    EXPECT_TRUE(firstCopy.existsAsFile()) << "a reset touches only its own folder";
    // The same title gets a new audio file under a different name, so the earlier copy can be told
    // apart from this one at the end of the test.
    AddSongs(second, {"Yours"});
    const auto secondAgain = second.GetWavFile(0);

    // A new instance removes only what a dead instance left.
    const auto dead = root.getChildFile("Instance-1-dead");
    dead.createDirectory();
    dead.getChildFile("left.wav").replaceWithText("x");
    // This instance left a folder and a lock file that no process holds; the next one left a
    // folder without a lock file. Both count as dead, so the mere presence of a lock file does not
    // protect a folder.
    root.getChildFile("Instance-1-dead.lock").replaceWithText("");
    const auto orphan = root.getChildFile("Instance-2-orphan");
    orphan.createDirectory();
    const auto unrelated = root.getChildFile("notes.txt");
    unrelated.replaceWithText("mine");
    {
        // Constructing a project does the clean-up. The folders of the two live instances must
        // survive it, and so must a file that belongs to no instance.
        Project third(mEnvironment);
        EXPECT_FALSE(dead.exists());
        EXPECT_FALSE(root.getChildFile("Instance-1-dead.lock").exists());
        EXPECT_FALSE(orphan.exists());
        EXPECT_TRUE(unrelated.existsAsFile());
        EXPECT_TRUE(firstCopy.existsAsFile());
        EXPECT_TRUE(secondAgain.existsAsFile());
    }

    // The path has to be read now, because the object that knows it is gone after the next line.
    const auto firstFolder = first->GetTempProjectPath();
    first.reset();
    EXPECT_FALSE(firstFolder.exists()) << "an instance takes its temporary folder with it";
    EXPECT_TRUE(secondAgain.existsAsFile());
    EXPECT_FALSE(secondCopy.existsAsFile()) << "removed by the second instance's own reset";
}

TEST_F(ProjectTest, ModelBuildsTheProjectAndItsTemporaryFolder)
{
    // Declared outside the block so that the folder can be checked after the model has been
    // destroyed.
    juce::File temp;
    {
        Model model(mEnvironment);
        temp = model.GetProject().GetTempProjectPath();
        EXPECT_TRUE(temp.isDirectory());
        EXPECT_EQ(model.GetStyles().GetNumStyles(), 40);
        EXPECT_EQ(model.GetPresets().GetCurrentPreset(), -1);
        EXPECT_EQ(model.GetPresetsFile(), mEnvironment.settings.getChildFile("presets.qdrd"));

        // The presets file of the settings folder is read once and kept up to date.
        ASSERT_TRUE(model.GetPresetsFile().replaceWithText(R"({"presets": [{"name": "Stored"}]})"));
        // The file has no version, which does not stop the list from being read.
        model.LoadPresets();
        ASSERT_EQ(Presets::mPresets.size(), 1);
        Preset preset;
        preset.name = "Added";
        ASSERT_TRUE(model.GetPresets().AddPreset(preset).wasOk());
        // One stored and one added preset make two, so the model's list writes its changes back to
        // the file it was loaded from.
        EXPECT_EQ(ReadStored(model.GetPresetsFile())["presets"].size(), 2);
        // The list belongs to the process, not to the model, and would otherwise still hold these
        // entries in the next test.
        Presets::mPresets.clear();
    }
    EXPECT_FALSE(temp.exists());

    // A saved project's folder is the user's: it outlives the model.
    const auto folder = Target("Kept.qdrp");
    {
        Model model(mEnvironment);
        AddSongs(model.GetProject(), {"Song"});
        ASSERT_TRUE(model.GetProject().Save(folder).wasOk());
    }
    // The three files are the contents file, one song file and its audio copy. Destroying the
    // model removes only a temporary folder.
    EXPECT_EQ(FilesIn(folder).size(), 3);
}

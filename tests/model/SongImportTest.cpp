// Adding songs: every source format becomes a 24-bit stereo WAV copy at its
// own rate (mono on both channels), with the song's facts and the style's
// settings; failures add nothing and leave no file; hashes never collide.
#include "ModelTestSupport.h"

#include <model/AudioFormatManager.h>
#include <model/Project.h>
#include <model/Styles.h>

#include <cstdlib>
#include <ctime>

using namespace QuellanMasteringDesktop;
using QuellanTest::FilesIn;
using QuellanTest::TestEnvironment;

namespace
{
// The caller owns the reader. createReaderFor gives null when no registered format can open the
// file, so the copy's reader is checked before use.
std::unique_ptr<juce::AudioFormatReader> Open(const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader>(GetAudioFormatManager().createReaderFor(file));
}

// Reads the whole file from sample 0 into a fresh buffer. The length is cut to int, which is ample
// for these short files, and the right channel is asked for only when the buffer has a second one.
juce::AudioBuffer<float> ReadAll(juce::AudioFormatReader& reader, int channels)
{
    juce::AudioBuffer<float> buffer(channels, static_cast<int>(reader.lengthInSamples));
    reader.read(&buffer, 0, buffer.getNumSamples(), 0, true, channels > 1);
    return buffer;
}

class SongImportTest : public QuellanTest::ImportTest
{
};
} // namespace

// Each source is written, imported and then read back beside its copy through the same format
// manager. All ten songs go into one project, so the index grows from 0 to 9 and each addition
// must also move the current song.
TEST_F(SongImportTest, EverySourceBecomesATwentyFourBitStereoCopyAtItsOwnRate)
{
    struct Case
    {
        const char* extension;
        int channels;
        int bits;
        double rate;
    };
    const Case cases[] = {
        {"wav", 1, 16, 44100.0}, {"wav", 2, 24, 96000.0}, {"wav", 3, 16, 48000.0}, {"wav", 2, 32, 44100.0},
        {"aiff", 1, 24, 96000.0}, {"aiff", 2, 16, 44100.0},
        {"flac", 1, 16, 96000.0}, {"flac", 2, 24, 44100.0},
        {"ogg", 1, 16, 44100.0}, {"ogg", 2, 16, 96000.0},
    };
    const auto& style = mStyles.GetStyle(mStyles.IndexOfIdentifier(Styles::scDefaultIdentifier));
    Project project(mEnvironment);
    for (const auto& c : cases)
    {
        const auto label = juce::String(c.extension) + " " + juce::String(c.channels) + " ch " + juce::String(c.bits)
                           + " bit " + juce::String(c.rate);
        // A quarter of a second: 11025 frames at 44.1 kHz, 24000 at 96 kHz.
        const int frames = static_cast<int>(c.rate / 4);
        // Channels, bits and rate keep the names apart, as in "Take 11644100.WAV" for the first
        // case. The upper-case extension is deliberate: the song must report it in lower case,
        // while its title keeps the rest of the name unchanged.
        const auto source = SourceFile("Take " + juce::String(c.channels) + juce::String(c.bits)
                                       + juce::String(static_cast<int>(c.rate)) + "." + juce::String(c.extension).toUpperCase());
        ASSERT_TRUE(QuellanTest::WriteTestAudio(source, c.extension, c.channels, c.bits, c.rate, frames)) << label;

        ASSERT_TRUE(project.AddSong(source, style).wasOk()) << label;
        const int index = project.GetNumSongs() - 1;
        EXPECT_EQ(project.GetCurrentSongIndex(), index) << label;
        const auto* song = project.GetSong(index);

        auto sourceReader = Open(source);
        auto copyReader = Open(project.GetWavFile(index));
        ASSERT_NE(copyReader, nullptr) << label;
        EXPECT_EQ(copyReader->getFormatName(), "WAV file") << label;
        EXPECT_EQ(copyReader->numChannels, 2u) << label;
        EXPECT_EQ(copyReader->bitsPerSample, 24u) << label;
        EXPECT_FALSE(copyReader->usesFloatingPointData) << label;
        EXPECT_EQ(copyReader->sampleRate, c.rate) << label;
        ASSERT_EQ(copyReader->lengthInSamples, sourceReader->lengthInSamples) << label;

        // Sample for sample the source as the decoder gives it, to 24 bits;
        // one channel goes to both sides, a third is dropped.
        const auto expected = ReadAll(*sourceReader, static_cast<int>(sourceReader->numChannels));
        const auto copied = ReadAll(*copyReader, 2);
        // One step of a 24-bit sample on the scale from -1 to 1, as 2^23 is 8388608.
        const double lsb24 = 1.0 / 8388608.0;
        double worst = 0.0;
        for (int channel = 0; channel < 2; ++channel)
        {
            // For a mono source jmin(1, 0) gives 0, so both sides of the copy are compared with
            // its single channel. For three channels the indices are 0 and 1, and the third is not
            // looked at.
            const int from = juce::jmin(channel, expected.getNumChannels() - 1);
            for (int i = 0; i < copied.getNumSamples(); ++i)
                worst = juce::jmax(worst, std::abs(static_cast<double>(copied.getSample(channel, i) - expected.getSample(from, i))));
        }
        // Allows one step of rounding to 24 bits, and one percent of a step for float arithmetic.
        EXPECT_LE(worst, 1.01 * lsb24) << label;
        // The comparison above would also pass if source and copy were both silent, so the right
        // side must carry a real signal.
        EXPECT_GT(copied.getRMSLevel(1, 0, copied.getNumSamples()), 0.1f) << label << ": right channel silent";

        EXPECT_EQ(song->title.toString(), source.getFileNameWithoutExtension()) << label;
        EXPECT_EQ(song->sourceExtension, juce::String(c.extension)) << label;
        EXPECT_EQ(song->sourceSampleRate, c.rate) << label;
        EXPECT_EQ(song->sampleRate, c.rate) << label;
        // Compared with the depth the decoder reports rather than with the case's bits, since a
        // lossy format has no fixed depth of its own.
        EXPECT_EQ(song->sourceBitDepth, static_cast<int>(sourceReader->bitsPerSample)) << label;
        EXPECT_EQ(song->sourceBitRate, 0) << label;
        EXPECT_EQ(song->length, sourceReader->lengthInSamples) << label;
        // A new song's copy is named after its hash, so a hash that is already in use would mean a
        // file that is already in use.
        EXPECT_EQ(song->file, song->hash) << label;
    }
}

TEST_F(SongImportTest, NewSongStartsFromTheStyleWithALoopOverTheWholeSong)
{
    const auto source = SourceFile("Ballad.wav");
    ASSERT_TRUE(QuellanTest::WriteTestAudio(source, "wav", 2, 16, 48000.0, 48000 * 3));
    // Taken by position, so the list needs at least six styles.
    const auto& style = mStyles.GetStyle(5);
    Project project(mEnvironment);
    juce::Value current;
    current.referTo(project.GetCurrentSongValue());
    // Records which song is current at the moment the addition is reported. It starts at -2
    // because -1 already means no current song, so a callback that never comes is told apart from
    // one that comes too early.
    struct : Project::Listener
    {
        void ProjectReset() override {}
        void ProjectLoaded() override {}
        void ProjectSaved() override {}
        void ProjectSongAdded() override { currentWhenAdded = static_cast<int>(current->getValue()); }
        void ProjectSongRemoved() override {}
        juce::Value* current = nullptr;
        int currentWhenAdded = -2;
    } listener;
    listener.current = &current;
    project.AddListener(&listener);

    ASSERT_TRUE(project.AddSong(source, style).wasOk());
    EXPECT_EQ(listener.currentWhenAdded, 0) << "current before the addition is reported";
    const auto* song = project.GetSong(0);
    EXPECT_EQ(static_cast<double>(song->loopBegin.getValue()), 0.0);
    // Loop points are in seconds, whereas the song's length counts samples: 144000 frames at 48
    // kHz end at 3.0.
    EXPECT_DOUBLE_EQ(static_cast<double>(song->loopEnd.getValue()), 3.0);
    EXPECT_FALSE(static_cast<bool>(song->looped.getValue()));
    EXPECT_EQ(static_cast<int>(song->automationMode.getValue()), AutomationModeOff);
    EXPECT_FLOAT_EQ(song->automations->GetPushModel().GetDuration(), 3.0f);
    EXPECT_EQ(song->lastPresetTitle, "");
    EXPECT_EQ(song->lastSettings.styleid, style.identifier);
    EXPECT_EQ(song->lastSettings.Flow, style.Flow);
    EXPECT_EQ(song->lastSettings.InputGang, 1.0f);
    EXPECT_TRUE(static_cast<bool>(project.GetModifiedValue().getValue()));
    ASSERT_TRUE(project.GetSongTitlesValue().getValue().isArray());
    EXPECT_EQ(project.GetSongTitlesValue().getValue()[0], juce::var("Ballad"));
}

TEST_F(SongImportTest, FailuresAddNothingAndLeaveNoFile)
{
    // Named like a WAV file but holding text, so the extension alone can't let it through.
    const auto text = SourceFile("notes.wav");
    text.replaceWithText("this is not audio");
    // The folder exists and has the right extension, yet it must be refused with the same message
    // as a missing file.
    const auto folder = SourceFile("folder.wav");
    folder.createDirectory();
    struct Case
    {
        juce::File source;
        const char* error;
    };
    const Case cases[] = {
        {SourceFile("missing.wav"), "Invalid file path"},
        {folder, "Invalid file path"},
        {text, "Can't read song audio file"},
    };
    Project project(mEnvironment);
    for (const auto& c : cases)
    {
        // The whole message is compared, so for the text file nothing may follow "Can't read song
        // audio file".
        EXPECT_EQ(project.AddSong(c.source, mStyles.GetStyle(0)).getErrorMessage(), c.error)
            << c.source.getFileName();
        EXPECT_EQ(project.GetNumSongs(), 0);
        EXPECT_EQ(project.GetCurrentSongIndex(), -1);
        EXPECT_TRUE(FilesIn(project.GetFolder()).isEmpty()) << FilesIn(project.GetFolder()).joinIntoString(" ");
    }

    // A folder that cannot be written: the copy fails and leaves nothing.
    const auto source = SourceFile("fine.wav");
    ASSERT_TRUE(QuellanTest::WriteTestAudio(source, "wav", 2, 16, 44100.0, 441));
    {
        QuellanTest::ScopedReadOnlyFolder readOnly(project.GetFolder());
        // If the guard had no effect, the import could simply succeed and the check below would
        // say nothing about failed writes.
        ASSERT_TRUE(readOnly.IsEffective());
        EXPECT_EQ(project.AddSong(source, mStyles.GetStyle(0)).getErrorMessage(),
                  "Can't write song audio file to project folder");
    }
    EXPECT_EQ(project.GetNumSongs(), 0);
    EXPECT_TRUE(FilesIn(project.GetFolder()).isEmpty());
}

TEST_F(SongImportTest, HashesHaveTheirFormAndNeverTakeAnExistingName)
{
    Project project(mEnvironment);
    // An empty path, a short one, one with two-byte UTF-8 letters and one far longer than the
    // hash. Each must still give twelve bytes written as 24 upper-case hex digits.
    for (const auto* path : {"", "/x", "/music/\xc3\xa9t\xc3\xa9.wav", "a very long path that wraps the twelve bytes many times over"})
    {
        const auto hash = project.CreateNewSongHash(juce::String::fromUTF8(path));
        EXPECT_EQ(hash.length(), 24) << path;
        EXPECT_TRUE(hash.containsOnly("0123456789ABCDEF")) << hash;
    }

    const auto source = SourceFile("Same.wav");
    ASSERT_TRUE(QuellanTest::WriteTestAudio(source, "wav", 1, 16, 44100.0, 441));
    // Replay the generator so that the first hash drawn for the song is one
    // whose file already exists; retried if the second changes meanwhile.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto second = std::time(nullptr);
        // The same seed is set before both draws, so the import's first hash repeats the one taken
        // here, provided the clock still shows the same second.
        std::srand(1234);
        const auto taken = project.CreateNewSongHash(source.getFullPathName());
        const auto existing = project.GetFolder().getChildFile(taken + ".wav");
        existing.replaceWithText("someone else's");
        std::srand(1234);
        ASSERT_TRUE(project.AddSong(source, mStyles.GetStyle(0)).wasOk());
        // The import may then have drawn a different first hash and the replay proves nothing. Its
        // song stays in the project, which is why the check below looks at the last song and not
        // at index 0.
        if (std::time(nullptr) != second)
            continue;
        EXPECT_NE(project.GetSong(project.GetNumSongs() - 1)->hash, taken);
        // The planted text must survive, which shows that the import chose another name instead of
        // overwriting the file.
        EXPECT_EQ(existing.loadFileAsString(), "someone else's");
        break;
    }

    // A repeated hash is not added twice, so the list would come out shorter than the number of
    // songs.
    juce::StringArray hashes;
    for (int i = 0; i < project.GetNumSongs(); ++i)
        hashes.addIfNotAlreadyThere(project.GetSong(i)->hash);
    EXPECT_EQ(hashes.size(), project.GetNumSongs());
}

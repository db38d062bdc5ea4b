// The song and its song file: key order, loop positions stored as fractions,
// the automation mode offset, refused versions, defaults for missing keys and
// the numbers a damaged file may hold.
#include "ModelTestSupport.h"

#include <model/Song.h>

#include <cmath>
#include <limits>

using namespace QuellanMasteringDesktop;

namespace
{
// A 40 s song at 48 kHz with something in every member.
void Fill(Song& song)
{
    song.title = "Lullaby";
    song.file = "00112233445566778899AABB";
    song.looped = true;
    song.sourceSampleRate = 48000.0;
    song.sourceBitDepth = 16;
    song.length = 40 * 48000;
    song.sampleRate = 48000.0;
    song.sourceExtension = "flac";
    // Held in seconds and stored as fractions of the length. The 1,920,000 frames last 40 s at 48
    // kHz, so these become 10 / 40 = 0.25 and 20 / 40 = 0.5.
    song.loopBegin = 10.0;
    song.loopEnd = 20.0;
    song.lastSettings.name = "Mine";
    song.lastSettings.Gain60Hz = 3.0f;
    song.lastPresetTitle = "Mine";
    song.automationMode = static_cast<int>(AutomationModeTouch);
    // Adds to the one point the model already has, so the reloaded song shows two and this one is
    // at index 1.
    song.automations->GetInputDriveModel().InsertPoint({20.05f, 0.75f});
}

juce::var Saved(const Song& song)
{
    juce::var data;
    // EXPECT rather than ASSERT: on failure ASSERT_TRUE returns without a value, which does not
    // compile in a function that returns a var.
    EXPECT_TRUE(song.Save(data).wasOk());
    return data;
}

// Writes into the object itself. Passing a var by value copies only a reference to its
// DynamicObject, so the caller's data changes too; pass Copy(data) to keep the original. The var
// must hold an object, as getDynamicObject gives null otherwise.
juce::var With(juce::var data, const char* key, const juce::var& value)
{
    data.getDynamicObject()->setProperty(key, value);
    return data;
}

juce::var Without(juce::var data, const char* key)
{
    data.getDynamicObject()->removeProperty(key);
    return data;
}

// A copy that does not share its object with the original.
juce::var Copy(const juce::var& data)
{
    // The trip through text builds a new object tree. Infinity and NaN have no JSON form, so they
    // are put in with With after the copy, not before.
    return juce::JSON::parse(juce::JSON::toString(data));
}
} // namespace

TEST(Song, SongFileHasItsSixteenKeysInOrder)
{
    Song song;
    Fill(song);
    const auto data = Saved(song);
    EXPECT_EQ(QuellanTest::KeysOf(data),
              juce::StringArray({"version", "title", "file", "looped", "originalsamplerate", "originalbitdepth",
                                 "originalbitrate", "originaldurationframes", "samplerate", "originalextension",
                                 "loopbegin", "loopend", "lastsettings", "lastpresettitle", "automationmode",
                                 "automations"}));
    EXPECT_EQ(data["version"], juce::var(1));
    EXPECT_EQ(data["loopbegin"], juce::var(0.25));
    EXPECT_EQ(data["loopend"], juce::var(0.5));
    // The file holds the mode less one: Touch is 3 in memory and 2 here.
    EXPECT_EQ(data["automationmode"], juce::var(juce::int64(2)));
    EXPECT_EQ(data["originaldurationframes"], juce::var(juce::int64(40 * 48000)));
    EXPECT_EQ(data["lastsettings"]["name"], juce::var("Mine"));
    // The == of var converts between types, so a stored 1 would equal true; the type needs its own
    // check.
    EXPECT_TRUE(data["looped"].isBool());
}

TEST(Song, SongFileRoundTripsThroughAScrambledFile)
{
    QuellanTest::TempFolder folder;
    const auto file = QuellanTest::ToFile(folder.path).getChildFile("song.song");
    Song written;
    Fill(written);
    QuellanTest::WriteStored(file, Saved(written));

    Song read;
    // The id is not among the stored keys. A load that succeeds leaves it as it was, while a
    // refused one gives the song a new id.
    const auto idBefore = read.songId;
    ASSERT_TRUE(read.Load(QuellanTest::ReadStored(file)).wasOk());
    EXPECT_EQ(read.title.toString(), "Lullaby");
    EXPECT_EQ(read.file, written.file);
    EXPECT_TRUE(static_cast<bool>(read.looped.getValue()));
    EXPECT_DOUBLE_EQ(static_cast<double>(read.loopBegin.getValue()), 10.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(read.loopEnd.getValue()), 20.0);
    EXPECT_EQ(static_cast<int>(read.automationMode.getValue()), AutomationModeTouch);
    EXPECT_EQ(read.length, written.length);
    EXPECT_EQ(read.sourceBitDepth, 16);
    EXPECT_EQ(read.sourceExtension, "flac");
    EXPECT_EQ(read.lastSettings.Gain60Hz, 3.0f);
    EXPECT_EQ(read.lastPresetTitle, "Mine");
    EXPECT_EQ(read.songId, idBefore) << "loading keeps the song's identity";

    const auto& points = read.automations->GetInputDriveModel().GetPoints();
    ASSERT_EQ(points.size(), 2);
    // Inserted at 20.05 s and read back at 20.0 s: the exact time does not survive, and the test
    // holds the result to within 1e-4.
    EXPECT_NEAR(points[1].time, 20.0f, 1e-4f);
    EXPECT_NEAR(points[1].value, 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(read.automations->GetInputDriveModel().GetDuration(), 40.0f);
}

TEST(Song, WithoutSourceFactsTheLoopIsStoredAndReadAsZero)
{
    // Neither length nor sample rate is set, so the song lasts 0 s and there is nothing to express
    // 3 s and 7 s as a fraction of.
    Song song;
    song.loopBegin = 3.0;
    song.loopEnd = 7.0;
    const auto data = Saved(song);
    EXPECT_EQ(data["loopbegin"], juce::var(0.0));
    EXPECT_EQ(data["loopend"], juce::var(0.0));

    Song read;
    // The saved loopend is 0 already and would prove nothing about reading. A fraction of 0.5
    // shows that Load scales by the song's length: 0.5 * 0 s = 0.
    ASSERT_TRUE(read.Load(With(Copy(data), "loopend", 0.5)).wasOk());
    EXPECT_EQ(static_cast<double>(read.loopEnd.getValue()), 0.0);
}

TEST(Song, OtherVersionsOrNoObjectGiveUnknownFileFormatAndAResetSong)
{
    Song reference;
    Fill(reference);
    const auto good = Saved(reference);
    // A file name that is a path is refused, and so is the good name with its letters in lower
    // case. Each changed case works on its own copy, so no change carries over to the next.
    const juce::var cases[] = {
        juce::var(),                                    // nothing decoded
        With(Copy(good), "version", 2),                 //
        Without(Copy(good), "version"),                 //
        With(Copy(good), "file", "../../etc/passwd"),   // names outside the folder
        With(Copy(good), "file", "/tmp/AABBCCDDEEFF00112233"),
        With(Copy(good), "file", "00112233445566778899aabb"), // not the stored form
    };
    for (const auto& data : cases)
    {
        Song song;
        // Filled first, so that a member found at its default afterwards was reset by Load and not
        // just never set.
        Fill(song);
        song.hash = "FFEEDDCCBBAA998877665544";
        const auto id = song.songId;
        const auto result = song.Load(data);
        EXPECT_EQ(result.getErrorMessage(), "Unknown file format") << juce::JSON::toString(data, true);
        EXPECT_EQ(song.title.toString(), "");
        EXPECT_EQ(song.length, 0);
        EXPECT_EQ(static_cast<int>(song.automationMode.getValue()), AutomationModeOff);
        EXPECT_EQ(song.automations->GetInputDriveModel().GetPoints().size(), 1);
        EXPECT_NE(song.songId, id);
        // Reset keeps what names the song's files.
        EXPECT_EQ(song.hash, "FFEEDDCCBBAA998877665544");
        // This is the name from Fill, even in the cases whose data carries another: a refused name
        // does not end up in the member.
        EXPECT_EQ(song.file, "00112233445566778899AABB");
    }
}

TEST(Song, MissingKeysTakeTheirDefaults)
{
    Song song;
    // Only the version is required. A missing file name gives an empty one, although a malformed
    // name refuses the whole song.
    ASSERT_TRUE(song.Load(juce::JSON::parse(R"({"version": 1})")).wasOk());
    EXPECT_EQ(song.title.toString(), "");
    EXPECT_FALSE(static_cast<bool>(song.looped.getValue()));
    EXPECT_EQ(static_cast<int>(song.automationMode.getValue()), AutomationModeOff);
    EXPECT_EQ(song.file, "");
    EXPECT_EQ(song.sourceSampleRate, 0.0);
}

TEST(Song, DamagedNumbersAreRefusedOrClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* key;
        juce::var value;
        std::function<bool(const Song&)> holds;
    };
    const auto mode = [](const Song& s) { return static_cast<int>(s.automationMode.getValue()); };
    const auto begin = [](const Song& s) { return static_cast<double>(s.loopBegin.getValue()); };
    const auto end = [](const Song& s) { return static_cast<double>(s.loopEnd.getValue()); };
    // Non-finite numbers become 0 before any clamping, so an infinite loopend gives 0 s, while 3.0
    // is cut to 1.0 and gives 40 s. Counts too large for their type stop at its maximum, since
    // converting such a double is undefined in C++. A mode gains one on loading, 7 to 8, and the
    // largest int stays put because adding one would overflow.
    const Case cases[] = {
        {"originalsamplerate", -44100.0, [](const Song& s) { return s.sourceSampleRate == 0.0; }},
        {"originalsamplerate", inf, [](const Song& s) { return s.sourceSampleRate == 0.0; }},
        {"originalsamplerate", nan, [](const Song& s) { return s.sourceSampleRate == 0.0; }},
        {"originalsamplerate", 1e-300, [](const Song& s) { return s.sourceSampleRate == 0.0; }},
        {"originalsamplerate", "48000", [](const Song& s) { return s.sourceSampleRate == 48000.0; }},
        {"samplerate", -1.0, [](const Song& s) { return s.sampleRate == 0.0; }},
        {"originaldurationframes", -5, [](const Song& s) { return s.length == 0; }},
        {"originaldurationframes", 1e300, [](const Song& s) { return s.length == std::numeric_limits<juce::int64>::max(); }},
        {"originaldurationframes", nan, [](const Song& s) { return s.length == 0; }},
        {"originalbitdepth", 1e12, [](const Song& s) { return s.sourceBitDepth == std::numeric_limits<int>::max(); }},
        {"originalbitdepth", -24, [](const Song& s) { return s.sourceBitDepth == 0; }},
        {"loopbegin", -0.5, [begin](const Song& s) { return begin(s) == 0.0; }},
        {"loopbegin", nan, [begin](const Song& s) { return begin(s) == 0.0; }},
        {"loopend", 3.0, [end](const Song& s) { return end(s) == 40.0; }},
        {"loopend", inf, [end](const Song& s) { return end(s) == 0.0; }},
        // Any mode outside 1 to 4 plays like Off; only its overflow is refused.
        {"automationmode", 7, [mode](const Song& s) { return mode(s) == 8; }},
        {"automationmode", 1e30, [mode](const Song& s) { return mode(s) == std::numeric_limits<int>::max(); }},
        {"automationmode", std::numeric_limits<int>::max(), [mode](const Song& s) { return mode(s) == std::numeric_limits<int>::max(); }},
    };
    Song reference;
    Fill(reference);
    const auto good = Saved(reference);
    for (const auto& c : cases)
    {
        Song song;
        // With writes into the object it is given, so without Copy the damage of one case would
        // still be there in the next.
        ASSERT_TRUE(song.Load(With(Copy(good), c.key, c.value)).wasOk());
        EXPECT_TRUE(c.holds(song)) << c.key << " = " << c.value.toString();
        // A rate refused to 0 must not surface as an endless song: 1,920,000 / 0.0 would be
        // infinity.
        const double seconds = song.GetLengthInSeconds();
        EXPECT_TRUE(std::isfinite(seconds) && seconds >= 0.0) << c.key;
        EXPECT_TRUE(std::isfinite(begin(song)) && std::isfinite(end(song))) << c.key;
    }
}

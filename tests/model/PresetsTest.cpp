// The user presets list: its naming rules and exact messages, the view's
// selection and names, and the presets file, which is written after every
// change and never lost when it cannot be read.
#include "ModelTestSupport.h"

#include <model/Presets.h>

using namespace QuellanMasteringDesktop;
using QuellanTest::ReadStored;
using QuellanTest::TestEnvironment;

namespace
{
// The gain gives entries a value to check apart from their name, as the replace tests need.
Preset Named(const juce::String& name, float gain = 0.0f)
{
    Preset preset;
    preset.name = name;
    preset.Gain3kHz = gain;
    return preset;
}

// Reads the names the view publishes, not the shared list behind it, so a change that forgets to
// refresh the view is caught. A value that is not an array gives an empty list.
juce::StringArray Names(Presets& presets)
{
    juce::StringArray names;
    const auto value = presets.GetNamesValue().getValue();
    if (const auto* array = value.getArray())
        for (const auto& name : *array)
            names.add(name.toString());
    return names;
}

// Reads the file itself, so the result shows what reached the disk. A missing file or one without
// a presets array gives an empty list.
juce::StringArray StoredNames(const juce::File& file)
{
    juce::StringArray names;
    const auto stored = ReadStored(file);
    if (const auto* array = stored.getProperty("presets", {}).getArray())
        for (const auto& preset : *array)
            names.add(preset.getProperty("name", {}).toString());
    return names;
}

// The list is one for the process: every test starts it empty.
class PresetsTest : public ::testing::Test
{
protected:
    void SetUp() override { Presets::mPresets.clear(); }
    // Clearing again afterwards keeps entries from leaking into other suites of the same process
    // that use the list.
    void TearDown() override { Presets::mPresets.clear(); }
};
} // namespace

TEST_F(PresetsTest, AddRenameAndRemoveFollowTheNamingRules)
{
    Presets presets;
    ASSERT_TRUE(presets.AddPreset(Named("Warm")).wasOk());
    ASSERT_TRUE(presets.AddPreset(Named("Bright")).wasOk());

    struct Case
    {
        const char* what;
        std::function<juce::Result()> call;
        const char* error; // nullptr: succeeds
    };
    // The calls are stored as lambdas and run in the loop, in this order, on one shared list.
    // "warm" is therefore appended at index 2 before the last row empties the name at index 1.
    // Renaming accepts the empty name that adding refuses.
    const Case cases[] = {
        {"exact duplicate", [&] { return presets.AddPreset(Named("Warm")); }, "A preset with the same name already exists"},
        {"empty name", [&] { return presets.AddPreset(Named("")); }, "Invalid preset name"},
        {"differs in case", [&] { return presets.AddPreset(Named("warm")); }, nullptr},
        {"rename to own name", [&] { return presets.RenamePreset(0, "Warm"); }, "A preset with the same name already exists"},
        {"rename to another's name", [&] { return presets.RenamePreset(0, "Bright"); }, "A preset with the same name already exists"},
        {"rename to empty", [&] { return presets.RenamePreset(1, ""); }, nullptr},
    };
    for (const auto& c : cases)
    {
        const auto result = c.call();
        if (c.error == nullptr)
            EXPECT_TRUE(result.wasOk()) << c.what << ": " << result.getErrorMessage();
        else
            EXPECT_EQ(result.getErrorMessage(), juce::String(c.error)) << c.what;
    }
    // The refused calls left no trace: "Warm" kept its place, "Bright" became the empty name and
    // "warm" was appended.
    EXPECT_EQ(Names(presets), juce::StringArray({"Warm", "", "warm"}));
    EXPECT_EQ(presets.GetCurrentPreset(), -1) << "adding selects nothing";

    // Selecting the entry that is about to go shows that its removal resets the selection to -1
    // instead of leaving an index past the end.
    presets.GetCurrentPresetValue() = 2;
    presets.RemovePreset(2);
    EXPECT_EQ(presets.GetCurrentPreset(), -1);
    EXPECT_EQ(Names(presets), juce::StringArray({"Warm", ""}));

    presets.RemovePreset(7); // outside the list
    EXPECT_EQ(Presets::mPresets.size(), 2);
}

TEST_F(PresetsTest, ReplaceKeepsTheEntrysName)
{
    Presets presets;
    ASSERT_TRUE(presets.AddPreset(Named("Mine", 1.0f)).wasOk());
    // Only the settings are taken over: the gain becomes 5, and the name "Other" is dropped.
    presets.ReplacePreset(0, Named("Other", 5.0f));
    EXPECT_EQ(Presets::mPresets[0].name, "Mine");
    EXPECT_EQ(Presets::mPresets[0].Gain3kHz, 5.0f);
}

TEST_F(PresetsTest, LoadTakesEveryEntryWhateverItsNameOrVersion)
{
    Presets presets;
    // A selection is made first so that the -1 expected below proves that Load clears it.
    presets.GetCurrentPresetValue() = 0;
    auto data = juce::JSON::parse(R"({"version": 7, "presets": [
        {"name": "Same", "styleid": 1003, "parameters": []},
        {"name": "Same", "styleid": 1004, "parameters": [{"param": "PushKnob", "value": 2.5}]}]})");
    // AddPreset would refuse the second "Same", but loading does not apply the naming rules. The
    // stored PushKnob of 2.5 becomes 25, by the same factor of ten as in a single preset.
    presets.Load(data);
    ASSERT_EQ(Presets::mPresets.size(), 2);
    EXPECT_EQ(Presets::mPresets[1].styleid, 1004);
    EXPECT_EQ(Presets::mPresets[1].PushKnob, 25.0f);
    EXPECT_EQ(Names(presets), juce::StringArray({"Same", "Same"}));
    EXPECT_EQ(presets.GetCurrentPreset(), -1);

    juce::var saved;
    presets.Save(saved);
    EXPECT_EQ(QuellanTest::KeysOf(saved), juce::StringArray({"version", "presets"}));
    // Saving writes the list's own version number, 2, not the 7 that was just read.
    EXPECT_EQ(static_cast<int>(saved["version"]), 2);
}

TEST_F(PresetsTest, EveryChangeIsWrittenToThePresetsFileAtOnce)
{
    TestEnvironment environment;
    const auto file = Presets::GetPresetsFile(environment);
    EXPECT_EQ(file, environment.settings.getChildFile("presets.qdrd"));

    Presets presets;
    // Loading also fixes the file that later changes are written to: the calls below pass no path,
    // yet their results appear there.
    presets.LoadFile(file); // missing: an empty list, nothing written yet
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(Presets::mPresets.isEmpty());

    ASSERT_TRUE(presets.AddPreset(Named("A")).wasOk());
    EXPECT_EQ(StoredNames(file), juce::StringArray({"A"}));
    ASSERT_TRUE(presets.AddPreset(Named("B")).wasOk());
    ASSERT_TRUE(presets.RenamePreset(0, "C").wasOk());
    EXPECT_EQ(StoredNames(file), juce::StringArray({"C", "B"}));
    presets.ReplacePreset(1, Named("x", 4.0f));
    // Entry 11, counted from zero, is Gain3kHz in the stored key order, the field that Named fills
    // with its second argument.
    EXPECT_EQ(ReadStored(file)["presets"][1]["parameters"][11]["value"], juce::var(4.0));
    presets.RemovePreset(0);
    EXPECT_EQ(StoredNames(file), juce::StringArray({"B"}));

    // A refused change writes nothing.
    juce::MemoryBlock before, after;
    file.loadFileAsData(before);
    EXPECT_TRUE(presets.AddPreset(Named("B")).failed());
    file.loadFileAsData(after);
    EXPECT_EQ(after, before);

    // Written scrambled, atomically: no temporary file stays beside it.
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    EXPECT_TRUE(bytes.toString().startsWith(juce::String(Crypt::scHeader)));
    EXPECT_EQ(QuellanTest::FilesIn(environment.settings), juce::StringArray({"presets.qdrd"}));

    // The next run reads what this one wrote.
    Presets::mPresets.clear();
    // The list is shared by the whole process, so without the clear above "B" would show up here
    // even if LoadFile had read nothing.
    Presets again;
    again.LoadFile(file);
    EXPECT_EQ(Names(again), juce::StringArray({"B"}));
}

TEST_F(PresetsTest, PlainJsonPresetsFileLoads)
{
    TestEnvironment environment;
    const auto file = Presets::GetPresetsFile(environment);
    ASSERT_TRUE(file.replaceWithText(R"({"version": 2, "presets": [{"name": "Plain"}]})"));
    Presets presets;
    presets.LoadFile(file);
    EXPECT_EQ(Names(presets), juce::StringArray({"Plain"}));
    // Plain JSON is accepted only as input; the first save turns the file into the scrambled form.
    EXPECT_TRUE(presets.SaveFile());
    EXPECT_TRUE(file.loadFileAsString().startsWith(juce::String(Crypt::scHeader)));
}

TEST_F(PresetsTest, UnreadablePresetsFileIsMovedAsideBeforeANewOneIsWritten)
{
    // Three ways to be unreadable: no JSON, an object without a presets array, and JSON whose top
    // level is not an object.
    const char* const damaged[] = {"not json at all", R"({"version": 2})", R"([1, 2])"};
    for (const auto* text : damaged)
    {
        // A fresh settings folder for each text keeps the count of files moved aside at one.
        TestEnvironment environment;
        const auto file = Presets::GetPresetsFile(environment);
        ASSERT_TRUE(file.replaceWithText(text));

        Presets::mPresets.clear();
        Presets presets;
        // This marker would be overwritten if a failed load published a new list of names.
        presets.GetNamesValue() = "untouched";
        presets.LoadFile(file);
        EXPECT_TRUE(Presets::mPresets.isEmpty()) << text;
        EXPECT_EQ(presets.GetNamesValue().toString(), "untouched") << text;
        EXPECT_EQ(presets.GetCurrentPreset(), -1);

        ASSERT_TRUE(presets.AddPreset(Named("New")).wasOk());
        EXPECT_EQ(StoredNames(file), juce::StringArray({"New"})) << text;
        // The old file survives under a new name with its text unchanged, so the user's data can
        // still be recovered.
        const auto kept = environment.settings.findChildFiles(juce::File::findFiles, false, "presets-unreadable-*.qdrd");
        ASSERT_EQ(kept.size(), 1) << text;
        EXPECT_EQ(kept[0].loadFileAsString(), juce::String(text));
    }
}

TEST_F(PresetsTest, FailedWriteKeepsThePreviousFile)
{
    TestEnvironment environment;
    const auto file = Presets::GetPresetsFile(environment);
    Presets presets;
    presets.LoadFile(file);
    ASSERT_TRUE(presets.AddPreset(Named("Kept")).wasOk());
    const auto before = file.loadFileAsString();
    {
        QuellanTest::ScopedReadOnlyFolder readOnly(environment.settings);
        ASSERT_TRUE(readOnly.IsEffective());
        // The result of AddPreset covers the naming rules, not the disk: the entry joins the list
        // although its file could not be written. Only SaveFile reports the failed write.
        ASSERT_TRUE(presets.AddPreset(Named("Lost")).wasOk()) << "the list itself changes";
        EXPECT_FALSE(presets.SaveFile());
    }
    // Checked after the block, when the folder's permissions and the process identity are
    // restored.
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(StoredNames(file), juce::StringArray({"Kept"}));
}

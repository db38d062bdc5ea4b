// The project and preset commands on a real project, processor and presets
// list; their questions are answered in the alert windows' place, and the
// alert windows themselves are answered once by key presses and clicks.
#include "engine/AudioControlsProcessor.h"
#include "model/ModelTestSupport.h"
#include "model/Presets.h"
#include "model/Project.h"
#include "model/Styles.h"
#include "ui/app/UserSettings.h"
#include "ui/commands/PresetsCommandTarget.h"
#include "ui/commands/ProjectCommandTarget.h"
#include "ui/commands/Questions.h"
#include "support/ui/AnsweredQuestions.h"
#include "support/ui/ModalWindows.h"

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;
using QuellanTest::AlertSeen;
using QuellanTest::AnswerAlert;
using QuellanTest::ModalScript;
using Answered = QuellanTest::AnsweredQuestions;
using Kind = QuellanTest::AnsweredQuestions::Kind;

namespace
{
// folderName is the full path of the test's own folder, so the settings file lands there and not
// among the user's settings.
juce::PropertiesFile::Options SettingsIn(const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".properties";
    options.folderName = folder.getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// A whole set of model objects for one test. The preset list is static and shared by all Presets
// objects, so it is cleared on the way in and out; otherwise one test's presets would turn up in
// the next.
struct Fixture
{
    Fixture()
    {
        // The body runs after the members are built, so this also drops whatever building them put
        // into the list.
        Presets::mPresets.clear();
        settings.setStorageParameters(SettingsIn(environment.settings));
    }
    ~Fixture() { Presets::mPresets.clear(); }

    // Looks the style up by identifier, so the tests do not depend on its place in the list.
    const Style& DefaultStyle() const { return styles.GetStyle(styles.IndexOfIdentifier(Styles::scDefaultIdentifier)); }

    // Declared first because the project is built from it; members are constructed in this order
    // and destroyed in reverse.
    QuellanTest::TestEnvironment environment;
    juce::ApplicationProperties settings;
    juce::ApplicationCommandManager commands;
    Project project{environment};
    Styles styles;
    Presets presets;
    AudioControlsProcessor processor;
};

// Wraps a bare command number in the form that perform takes, so tests can call a target without
// going through the command manager.
juce::ApplicationCommandTarget::InvocationInfo Invoke(int id)
{
    return juce::ApplicationCommandTarget::InvocationInfo(id);
}

// The names of the list joined by "|".
juce::String PresetNames()
{
    // An empty name still counts: "Bright" and "" give "Bright|". A single empty name gives "",
    // the same as an empty list, so the list's size has to be checked where that matters.
    juce::StringArray names;
    for (const auto& preset : Presets::mPresets)
        names.add(preset.name);
    return names.joinIntoString("|");
}

// Every field but the name keeps its default.
Preset NamedPreset(const juce::String& name)
{
    Preset preset;
    preset.name = name;
    return preset;
}
} // namespace

TEST(ProjectCommandTarget, CommandsNamesAndKeys)
{
    Fixture f;
    ProjectCommandTarget target(f.commands, f.project, f.processor, f.DefaultStyle(), f.settings);

    juce::Array<juce::CommandID> ids;
    target.getAllCommands(ids);
    // The order counts as well as the content: 3 to 12 are ten slots for recent projects, one for
    // each entry the recent list can hold, and follow the other commands.
    EXPECT_EQ(ids, (juce::Array<juce::CommandID>{1, 2, 13, 14, 15, 16, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    struct Expected
    {
        int id;
        const char* name;
        const char* description;
        // The number of default key presses, not the keys; those are checked further down through
        // the command manager.
        int keys;
    };
    const Expected table[] = {
        {1, "New project", "Create a new project", 1},
        {2, "Open project", "Open an existing project file", 0},
        {3, "Open recent project", "Open a recently used project file", 0},
        {12, "Open recent project", "Open a recently used project file", 0},
        {13, "Save project", "Save the current project", 1},
        {14, "Save project as", "Save the current project to a different location", 0},
        {15, "Add song", "Add a song to the current project", 0},
        {16, "Remove song", "Remove a song from the current project", 0},
        {17, "Export Project", "Export current song or all project songs to audio files", 0},
    };
    for (const auto& e : table)
    {
        juce::ApplicationCommandInfo info(e.id);
        target.getCommandInfo(e.id, info);
        EXPECT_EQ(info.shortName, e.name) << e.id;
        EXPECT_EQ(info.description, e.description) << e.id;
        EXPECT_EQ(info.categoryName, "Project") << e.id;
        // No flag is set even though no song is loaded, so Remove song and Export are not greyed
        // out; performed without a song, they do nothing.
        EXPECT_EQ(info.flags, 0) << e.id;
        EXPECT_EQ(info.defaultKeypresses.size(), e.keys) << e.id;
    }
    // Control on Linux: the key mappings the command manager took from the target.
    const auto newKeys = f.commands.getKeyMappings()->getKeyPressesAssignedToCommand(1);
    // The test never registers the target itself, so the mapping can only be there because
    // constructing the target registered its commands.
    ASSERT_EQ(newKeys.size(), 1);
    EXPECT_EQ(newKeys[0], juce::KeyPress('n', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ(f.commands.getKeyMappings()->getKeyPressesAssignedToCommand(13)[0],
              juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0));

    // 18 is the first number past the project commands. The info must come back as it went in, and
    // perform must return false to say that the command was not handled.
    juce::ApplicationCommandInfo other(18);
    other.shortName = "untouched";
    target.getCommandInfo(18, other);
    EXPECT_EQ(other.shortName, "untouched");
    EXPECT_FALSE(target.perform(Invoke(18)));
}

TEST(ProjectCommandTarget, RecentListKeepsTenExistingFoldersNewestFirst)
{
    Fixture f;
    const auto root = f.environment.settings.getParentDirectory();
    juce::Array<juce::File> folders;
    // One folder more than the list can hold.
    for (int i = 0; i < 11; ++i)
    {
        folders.add(root.getChildFile("Project" + juce::String(i) + ".qdrp"));
        folders.getLast().createDirectory();
    }
    const auto plainFile = root.getChildFile("NotAFolder.qdrp");
    plainFile.replaceWithText("x");
    {
        // The scope ends the first target's life before the second one reads the settings.
        ProjectCommandTarget target(f.commands, f.project, f.processor, f.DefaultStyle(), f.settings);
        auto& recent = target.GetRecentProjects();
        for (const auto& folder : folders)
            recent.addFile(folder);
        // Adding does not check for a folder: the plain file and the missing path are both taken,
        // and only the next start drops them.
        recent.addFile(plainFile);
        recent.addFile(root.getChildFile("Gone.qdrp"));
        // Thirteen additions leave the last ten, newest first: Gone, the plain file, then folders
        // 10 down to 3.
        EXPECT_EQ(recent.getNumFiles(), 10) << "the eleventh pushes the oldest out";
        EXPECT_EQ(recent.getFile(0), root.getChildFile("Gone.qdrp"));
    } // written to the settings when the target goes

    folders[10].deleteRecursively();
    ProjectCommandTarget again(f.commands, f.project, f.processor, f.DefaultStyle(), f.settings);
    const auto& recent = again.GetRecentProjects();
    // Gone, the plain file and the deleted folder are dropped at the next start.
    ASSERT_EQ(recent.getNumFiles(), 7);
    // Of those ten, three are not existing folders, which leaves folders 9 down to 3: seven
    // entries, with folder 3 at index 6.
    EXPECT_EQ(recent.getFile(0), folders[9]);
    EXPECT_EQ(recent.getFile(6), folders[3]);
}

// The second argument is true for a name being saved and false for one being opened. A file inside
// a project leads to the folder around it, a name that has the extension does not get a second
// one, and an empty choice stays empty. The test creates none of these paths.
TEST(ProjectCommandTarget, ChosenPathsNameTheProjectFolder)
{
    const juce::File live("/data/Live.qdrp");
    EXPECT_EQ(ProjectCommandTarget::ProjectFolderFromChoice(live, false), live);
    EXPECT_EQ(ProjectCommandTarget::ProjectFolderFromChoice(live.getChildFile("contents.qdrc"), false), live);
    EXPECT_EQ(ProjectCommandTarget::ProjectFolderFromChoice(juce::File("/data/Live"), true), live)
        << "a new name gets the project extension";
    EXPECT_EQ(ProjectCommandTarget::ProjectFolderFromChoice(live, true), live);
    EXPECT_EQ(ProjectCommandTarget::ProjectFolderFromChoice(juce::File(), true), juce::File());
}

TEST(ProjectCommandTarget, FailuresAreNamedAndUnsavedChangesAskFirst)
{
    Fixture f;
    ProjectCommandTarget target(f.commands, f.project, f.processor, f.DefaultStyle(), f.settings);
    Answered questions;
    // From here the target's questions go to a recorder that takes answers from a queue and notes
    // each question, so no window opens.
    target.SetQuestions(questions);
    const auto notAProject = f.environment.settings.getParentDirectory().getChildFile("Empty.qdrp");
    notAProject.createDirectory();

    // The answer is queued before the call, because the target asks during OpenProject and waits
    // for the result.
    questions.Then({Answered::Ok()});
    target.OpenProject(notAProject);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].kind, Kind::message);
    EXPECT_EQ(questions.asked[0].title, "Error opening project");
    EXPECT_EQ(questions.asked[0].message, "Can't read project file");
    EXPECT_EQ(target.GetRecentProjects().getNumFiles(), 0) << "a failed open leaves the recent list";

    // A recent project asks about unsaved changes as Open does; Cancel keeps the project.
    target.GetRecentProjects().addFile(notAProject);
    // The modified mark is what brings up the warning; the failed open above ran without one and
    // showed only its error.
    f.project.GetModifiedValue() = true;
    questions.asked.clear();
    questions.Then({Answered::Cancel()});
    // Command 3 stands for the first recent entry. It returns true although the user cancels,
    // since true means handled and not that a project was opened.
    EXPECT_TRUE(target.perform(Invoke(3)));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].kind, Kind::okCancel);
    EXPECT_EQ(questions.asked[0].title, "Warning");
    EXPECT_EQ(questions.asked[0].message, "Changes to the project will be lost, are you sure you want to proceed?");
    EXPECT_TRUE(static_cast<bool>(f.project.GetModifiedValue().getValue()));
    // The folder is not a valid project, but Cancel comes before any attempt to open it, so its
    // entry stays.
    EXPECT_EQ(target.GetRecentProjects().getNumFiles(), 1);

    // New project, cancelled, changes nothing; confirmed, starts empty.
    questions.asked.clear();
    // One answer for each of the two calls: the first leaves the modified mark set, the second
    // clears it.
    questions.Then({Answered::Cancel(), Answered::Ok()});
    target.perform(Invoke(1));
    EXPECT_TRUE(static_cast<bool>(f.project.GetModifiedValue().getValue()));
    target.perform(Invoke(1));
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_FALSE(static_cast<bool>(f.project.GetModifiedValue().getValue()));

    // Nothing to remove or export without a current song: no dialog, no change.
    EXPECT_TRUE(target.perform(Invoke(16)));
    EXPECT_TRUE(target.perform(Invoke(17)));
    EXPECT_EQ(target.GetExportWindow(), nullptr);
    EXPECT_EQ(questions.asked.size(), 2u);
    // An answer left in the queue would mean that an expected question never came.
    EXPECT_EQ(questions.Unanswered(), 0u);
}

// These commands have no default keys and no next target, so a command the target does not know,
// such as 22, ends here with false.
TEST(PresetsCommandTarget, CommandsAndTheirTexts)
{
    Fixture f;
    PresetsCommandTarget target(f.commands, f.presets, f.processor);
    juce::Array<juce::CommandID> ids;
    target.getAllCommands(ids);
    EXPECT_EQ(ids, (juce::Array<juce::CommandID>{23, 24, 25, 26}));
    const std::pair<int, const char*> names[] = {
        {23, "Save preset"}, {24, "Save preset as"}, {25, "Delete preset"}, {26, "Rename preset"}};
    for (const auto& [id, name] : names)
    {
        juce::ApplicationCommandInfo info(id);
        target.getCommandInfo(id, info);
        EXPECT_EQ(info.shortName, name);
        EXPECT_EQ(info.description, name);
        EXPECT_EQ(info.categoryName, "Presets");
        EXPECT_TRUE(info.defaultKeypresses.isEmpty());
    }
    EXPECT_EQ(target.getNextCommandTarget(), nullptr);
    EXPECT_FALSE(target.perform(Invoke(22)));
}

TEST(PresetsCommandTarget, SaveAsAsksUntilTheNameIsAcceptableThenSaveOverwritesInPlace)
{
    Fixture f;
    PresetsCommandTarget target(f.commands, f.presets, f.processor);
    ASSERT_TRUE(f.presets.AddPreset(NamedPreset("Existing")).wasOk());
    // The selection is set by hand, so command 23 takes the path that asks for a name whatever
    // adding the preset did to it.
    f.presets.GetCurrentPresetValue() = -1;

    // Save with nothing selected is Save As. An empty name, then a taken
    // one, are refused with the list's message; each time the dialog comes
    // back with "New Preset". The name editor takes 40 characters: a name
    // of 45 keeps its first 40.
    const juce::String longName = "Warm Master For The Whole Album Version Two B";
    // Questions for a name alternate with refusals, so the answers do too: empty, dismiss, taken,
    // dismiss, long name. Ok without text just closes the message.
    Answered questions({Answered::Ok(""), Answered::Ok(), Answered::Ok("Existing"), Answered::Ok(),
                        Answered::Ok(longName)});
    target.SetQuestions(questions);
    target.perform(Invoke(23));
    ASSERT_EQ(questions.asked.size(), 5u);
    EXPECT_EQ(questions.Unanswered(), 0u);
    // Even entries are the name dialogs and odd ones the refusals between them. The dialog starts
    // from "New Preset" each time, not from the refused name.
    for (size_t i : {0u, 2u, 4u})
    {
        EXPECT_EQ(questions.asked[i].kind, Kind::text);
        EXPECT_EQ(questions.asked[i].title, "Save Preset");
        EXPECT_EQ(questions.asked[i].message, "Enter a name for this preset:");
        EXPECT_EQ(questions.asked[i].initialText, "New Preset");
        EXPECT_EQ(questions.asked[i].maxLength, 40);
    }
    EXPECT_EQ(questions.asked[1].kind, Kind::message);
    EXPECT_EQ(questions.asked[1].title, "");
    EXPECT_TRUE(questions.asked[1].message.endsWith("Invalid preset name"));
    EXPECT_TRUE(questions.asked[3].message.endsWith("A preset with the same name already exists"));

    // The cut falls just behind "Version", so the saved name ends in a space; the checks below
    // hold only if nothing trims it.
    const juce::String saved = longName.substring(0, 40);
    EXPECT_EQ(PresetNames(), "Existing|" + saved);
    // The new preset went in behind "Existing", at index 1, and is now the selected one, which the
    // overwrite below depends on.
    EXPECT_EQ(f.presets.GetCurrentPreset(), 1);
    EXPECT_EQ(f.processor.GetCurrentPresetName(), saved);

    // Save now overwrites the selected preset with the chain's setting, keeping its name.
    f.processor.GetParameter(Param60Hz).setValue(0.75f);
    target.perform(Invoke(23));
    EXPECT_EQ(questions.asked.size(), 5u) << "Save asks nothing";
    EXPECT_EQ(PresetNames(), "Existing|" + saved);
    // The parameter runs from 0 to 1 and the preset stores a gain from -34 to 34: 0.75 x 68 - 34 =
    // 17.
    EXPECT_FLOAT_EQ(Presets::mPresets[1].Gain60Hz, 0.75f * 68.0f - 34.0f);
}

// Both commands act on the selected preset and need a selection to do anything.
TEST(PresetsCommandTarget, RenameAndDeleteAskAndKeepTheSelection)
{
    Fixture f;
    PresetsCommandTarget target(f.commands, f.presets, f.processor);
    Answered questions;
    target.SetQuestions(questions);
    ASSERT_TRUE(f.presets.AddPreset(NamedPreset("Bright")).wasOk());
    ASSERT_TRUE(f.presets.AddPreset(NamedPreset("Dark")).wasOk());

    // Nothing selected: Rename and Delete do nothing and ask nothing.
    f.presets.GetCurrentPresetValue() = -1;
    target.perform(Invoke(25));
    target.perform(Invoke(26));
    EXPECT_TRUE(questions.asked.empty());

    // Renaming "Dark": unchanged closes; a taken name is refused and the
    // dialog returns with the refused name; then an empty name is accepted.
    f.presets.GetCurrentPresetValue() = 1;
    // Ok without text answers with the dialog's initial text, "Dark". Keeping the own name closes
    // the dialog and is not refused as already taken.
    questions.Then({Answered::Ok()});
    target.perform(Invoke(26));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].kind, Kind::text);
    EXPECT_EQ(questions.asked[0].title, "Rename Preset");
    EXPECT_EQ(questions.asked[0].message, "Enter a new name for this preset:");
    EXPECT_EQ(questions.asked[0].initialText, "Dark");
    EXPECT_EQ(questions.asked[0].maxLength, 40);
    EXPECT_EQ(PresetNames(), "Bright|Dark");

    questions.asked.clear();
    // The answers for one command: a taken name, the dismissal of the refusal, then an empty name.
    questions.Then({Answered::Ok("Bright"), Answered::Ok(), Answered::Ok("")});
    target.perform(Invoke(26));
    ASSERT_EQ(questions.asked.size(), 3u);
    EXPECT_EQ(questions.asked[1].kind, Kind::message);
    EXPECT_TRUE(questions.asked[1].message.endsWith("A preset with the same name already exists"));
    // Rename comes back with the refused text, where Save As starts afresh. It also accepts an
    // empty name, which Save As refuses.
    EXPECT_EQ(questions.asked[2].initialText, "Bright");
    EXPECT_EQ(PresetNames(), "Bright|");
    // The processor's copy of the current preset's name follows the rename.
    EXPECT_EQ(f.processor.GetCurrentPresetName(), "");

    // Delete: Cancel keeps it; OK removes it and leaves nothing selected.
    f.presets.GetCurrentPresetValue() = 0;
    questions.asked.clear();
    questions.Then({Answered::Cancel(), Answered::Ok()});
    target.perform(Invoke(25));
    // Cancel leaves the list as it was; the second call takes the other queued answer and deletes.
    EXPECT_EQ(Presets::mPresets.size(), 2);
    target.perform(Invoke(25));
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[0].kind, Kind::okCancel);
    EXPECT_EQ(questions.asked[0].title, "Delete preset");
    EXPECT_EQ(questions.asked[0].message, "The preset will be permanently deleted");
    // The preset that remains is the one with the empty name, so the joined names are empty too;
    // only the size tells this from an empty list.
    ASSERT_EQ(Presets::mPresets.size(), 1);
    EXPECT_EQ(PresetNames(), "");
    EXPECT_EQ(f.presets.GetCurrentPreset(), -1);
    EXPECT_EQ(questions.Unanswered(), 0u);
}

TEST(ProjectCommandTarget, AddSongThroughTheChooserAndNameWhatFailed)
{
    // The file chooser is a real window even though the questions are scripted, so the test cannot
    // run without a display.
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server";
    Fixture f;
    ProjectCommandTarget target(f.commands, f.project, f.processor, f.DefaultStyle(), f.settings);
    // A single answer, meant for the refusal of the broken file. Adding and removing the good file
    // must ask nothing.
    Answered questions({Answered::Ok()});
    target.SetQuestions(questions);
    const auto folder = f.environment.settings.getParentDirectory();

    // A file the platform cannot decode is refused with the model's reason.
    const auto broken = folder.getChildFile("Broken.m4a");
    broken.replaceWithText("not audio");
    std::vector<juce::String> choosers;
    {
        // The script has to exist before perform, which waits inside the chooser until a file is
        // picked. Its scope ends with the command it serves.
        ModalScript script({QuellanTest::ChooseFile(choosers, broken.getFullPathName().toStdString())});
        target.perform(Invoke(15));
    }
    // ChooseFile notes the title of each chooser it answers, which shows that one was opened.
    ASSERT_EQ(choosers.size(), 1u);
    EXPECT_EQ(choosers[0], "Please select the song file...");
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].kind, Kind::message);
    EXPECT_EQ(questions.asked[0].title, "Error adding song");
    // The wording depends on what failed to decode, so the test asks only for some text.
    EXPECT_FALSE(questions.asked[0].message.isEmpty()) << "the reason is given";
    EXPECT_EQ(f.project.GetNumSongs(), 0);

    // A WAV file is added with the default style.
    const auto song = folder.getChildFile("Tone.wav");
    {
        // The block destroys the writer before the file is used. The writer owns the stream, and
        // its destruction completes the WAV header and closes the file.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(song), 44100.0, 2, 16, {}, 0));
        // 4410 frames of silence in two channels, a tenth of a second at 44100 Hz.
        juce::AudioBuffer<float> buffer(2, 4410);
        buffer.clear();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    {
        ModalScript script({QuellanTest::ChooseFile(choosers, song.getFullPathName().toStdString())});
        target.perform(Invoke(15));
    }
    ASSERT_EQ(f.project.GetNumSongs(), 1);
    EXPECT_EQ(f.project.GetSong(0)->lastSettings.styleid, Styles::scDefaultIdentifier);
    // Still the one message from the broken file.
    EXPECT_EQ(questions.asked.size(), 1u) << "a song added says nothing";

    // Removing the current song asks nothing.
    EXPECT_TRUE(target.perform(Invoke(16)));
    EXPECT_EQ(f.project.GetNumSongs(), 0);
    EXPECT_EQ(questions.Unanswered(), 0u);
}

// What the command targets ask goes to the framework's modal alert windows
// in the application: their texts, buttons and keys, answered as a user does.
TEST(AlertQuestions, AskInTheFrameworksModalAlertWindows)
{
    // The real alert windows are answered with key presses sent by xdotool, so both the tool and a
    // display are needed.
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    auto& questions = AlertQuestions::Instance();
    std::vector<AlertSeen> seen;
    std::vector<juce::StringArray> buttons;
    // Makes a script step that notes the window's button texts and then lets AnswerAlert do the
    // answering. AnswerAlert is called at once and its result stored by value, so the inner
    // function must not use typed or key, which are gone by the time it runs.
    const auto answer = [&](std::optional<std::string> typed, std::string key) -> ModalScript::Step {
        return [&, step = AnswerAlert(seen, typed, key)](juce::Component& modal, bool retry) {
            // A step can be called again for the same window; noting the buttons on the first call
            // alone keeps one entry per window.
            if (!retry)
            {
                juce::StringArray texts;
                for (auto* child : modal.getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*>(child))
                        texts.add(button->getButtonText());
                buttons.push_back(texts);
            }
            step(modal, retry);
        };
    };

    // One window of each kind: every alert costs the display a second or two.
    const std::string longName = "Warm Master For The Whole Album Version Two B";
    // Holds what AskOkCancel returns, which is false after Escape. It starts as true, so the check
    // below fails if the call never sets it.
    bool cancelled = true;
    std::optional<juce::String> typed;
    {
        // One step per window, in the order of the three calls below; each call waits until its
        // window is closed.
        ModalScript script({answer(std::nullopt, "Escape"), answer(longName, "Return"), answer(std::nullopt, "Return")});
        cancelled = questions.AskOkCancel("Delete preset", "The preset will be permanently deleted");
        typed = questions.AskForText("Save Preset", "Enter a name for this preset:", "New Preset", 40);
        questions.Tell("Error adding song", "The file cannot be read");
        EXPECT_EQ(script.StepsDone(), 3u);
    }
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(typed, juce::String(longName.substr(0, 40))) << "the editor takes 40 characters";

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Delete preset");
    // The description joins title and message with a full stop and a space.
    EXPECT_EQ(seen[0].description, "Delete preset. The preset will be permanently deleted");
    EXPECT_EQ(seen[1].description, "Save Preset. Enter a name for this preset:");
    // The text found in the editor when the window opened, before the long name was typed.
    EXPECT_EQ(seen[1].editorText, "New Preset");
    EXPECT_EQ(seen[2].title, "Error adding song");
    EXPECT_EQ(seen[2].description, "Error adding song. The file cannot be read");
    const juce::StringArray okCancel{"OK", "Cancel"};
    EXPECT_EQ(buttons[0], okCancel);
    EXPECT_EQ(buttons[1], okCancel);
    // A plain message has nothing to refuse, so it offers OK alone.
    EXPECT_EQ(buttons[2], juce::StringArray{"OK"});
}

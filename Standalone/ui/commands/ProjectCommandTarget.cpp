/*
 * Runs the project commands on the project and the processor and keeps the list of recent folders
 * in the user settings. perform maps an id to a handler; New, Open and a recent entry must pass
 * AuthorizedToProceed before OpenProject or a reset replaces the project. Saving and exporting
 * first copy the processor's settings into the current song. The constructor registers the
 * commands and loads the recent list, the destructor saves that list and removes the commands.
 */
#include "ProjectCommandTarget.h"

#include "engine/AudioControlsProcessor.h"
#include "model/Preset.h"
#include "model/Project.h"
#include "ui/app/StaticData.h"
#include "ui/app/UserSettings.h"
#include "ui/commands/PresetsCommandTarget.h"
#include "ui/dialogs/ExportDialog.h"

namespace QuellanMasteringDesktop
{
namespace
{
struct CommandText
{
    int id;
    const char* name;
    const char* description;
};

// Feeds both getAllCommands and getCommandInfo. A new command also needs a case in perform and an
// id inside the range the destructor removes. The recent project ids are not listed, as they share
// one text.
const CommandText scCommands[] = {
    {ProjectCommandTarget::scNewProjectCommand, "New project", "Create a new project"},
    {ProjectCommandTarget::scOpenProjectCommand, "Open project", "Open an existing project file"},
    {ProjectCommandTarget::scSaveProjectCommand, "Save project", "Save the current project"},
    {ProjectCommandTarget::scSaveProjectAsCommand, "Save project as", "Save the current project to a different location"},
    {ProjectCommandTarget::scAddSongCommand, "Add song", "Add a song to the current project"},
    {ProjectCommandTarget::scRemoveSongCommand, "Remove song", "Remove a song from the current project"},
    {ProjectCommandTarget::scExportProjectCommand, "Export Project",
     "Export current song or all project songs to audio files"},
};

const char* const scChooseProjectTitle = "Please select the project folder...";
const char* const scChooseSongTitle = "Please select the song file...";
const char* const scUnsavedChangesText = "Changes to the project will be lost, are you sure you want to proceed?";

// Ids 3 to 12, both ends included: ten slots, as many as scMaxRecentProjects. The enum and that
// constant have to change together.
bool IsRecentCommand(int id)
{
    return id >= ProjectCommandTarget::scFirstRecentProjectCommand
           && id <= ProjectCommandTarget::scLastRecentProjectCommand;
}
} // namespace

ProjectCommandTarget::ProjectCommandTarget(juce::ApplicationCommandManager& commandManager, Project& project,
                                           AudioControlsProcessor& processor, const Style& defaultStyle,
                                           juce::ApplicationProperties& settings)
    : mCommandManager(commandManager), mProject(project), mProcessor(processor), mDefaultStyle(defaultStyle),
      mSettings(settings)
{
    // Calls back into getAllCommands and getCommandInfo while the object is still being built.
    // Both read constants alone, so they don't need the recent list loaded below.
    mCommandManager.registerAllCommandsForTarget(this);
    // Set before the list is restored, so no more entries are kept than there are ids to open
    // them.
    mRecentProjects.setMaxNumberOfItems(scMaxRecentProjects);
    LoadRecentProjectFiles(mSettings);
}

ProjectCommandTarget::~ProjectCommandTarget()
{
    SaveRecentProjectFiles(mSettings);
    // The range from 1 to 17 includes the recent project ids, so one loop removes them all.
    for (int id = scNewProjectCommand; id <= scExportProjectCommand; ++id)
        mCommandManager.removeCommand(id);
    mExportWindow.reset();
}

juce::ApplicationCommandTarget* ProjectCommandTarget::getNextCommandTarget()
{
    return mNextCommandTarget;
}

void ProjectCommandTarget::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    for (const auto& command : scCommands)
        commands.add(command.id);
    // Every slot is registered whether or not it holds a folder; perform does nothing for an empty
    // one.
    for (int id = scFirstRecentProjectCommand; id <= scLastRecentProjectCommand; ++id)
        commands.add(id);
}

void ProjectCommandTarget::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (IsRecentCommand(commandID))
    {
        result.setInfo("Open recent project", "Open a recently used project file", "Project", 0);
        return;
    }
    for (const auto& command : scCommands)
    {
        if (command.id != commandID)
            continue;
        result.setInfo(command.name, command.description, "Project", 0);
        if (commandID == scNewProjectCommand)
            result.addDefaultKeypress('n', juce::ModifierKeys::commandModifier);
        else if (commandID == scSaveProjectCommand)
            result.addDefaultKeypress('s', juce::ModifierKeys::commandModifier);
        return;
    }
}

bool ProjectCommandTarget::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    const int id = info.commandID;
    if (IsRecentCommand(id))
    {
        // Like Open, a recent project asks before unsaved changes go.
        const auto folder = mRecentProjects.getFile(id - scFirstRecentProjectCommand);
        // Id 3 opens entry 0 and id 12 entry 9. Past the end of the list getFile gives an empty
        // File, which is tested first so that an empty slot doesn't raise the question about
        // unsaved changes.
        if (folder != juce::File() && AuthorizedToProceed())
            OpenProject(folder);
        return true;
    }
    switch (id)
    {
    case scNewProjectCommand: HandleNewProject(); return true;
    case scOpenProjectCommand: HandleOpenProject(); return true;
    case scSaveProjectCommand:
        // A temporary project goes to the chooser instead of being written back to the folder it
        // has now.
        if (mProject.IsTemporary())
            HandleSaveProjectAs();
        else
            SaveProject(mProject.GetFolder());
        return true;
    case scSaveProjectAsCommand: HandleSaveProjectAs(); return true;
    case scAddSongCommand: HandleAddSongToProject(); return true;
    case scRemoveSongCommand: RemoveCurrentSong(); return true;
    case scExportProjectCommand: HandleExportProject(); return true;
    default: return false;
    }
}

// Callers have to ask this before they replace the project, because OpenProject itself loads
// without a question.
bool ProjectCommandTarget::AuthorizedToProceed() const
{
    if (!static_cast<bool>(mProject.GetModifiedValue().getValue()))
        return true;
    return mQuestions->AskOkCancel("Warning", scUnsavedChangesText);
}

void ProjectCommandTarget::HandleNewProject()
{
    if (!AuthorizedToProceed())
        return;
    mProject.Reset();
    mProcessor.LoadPreset(PresetFromStyle(mDefaultStyle));
    // A new project starts unchanged, although loading the preset moved the
    // controls (now, not at the processor's next refresh).
    mProcessor.handleAsyncUpdate();
    // Has to stay the last step, or a control moved after it could mark the new project as changed
    // again.
    mProject.GetModifiedValue() = false;
}

juce::File ProjectCommandTarget::StartFolder(const juce::File& last) const
{
    // An empty File is not a directory, so the first use starts in the home folder, as does a
    // remembered folder that has since gone.
    return last.isDirectory() ? last : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File ProjectCommandTarget::ProjectFolderFromChoice(const juce::File& chosen, bool forSaving)
{
    if (chosen == juce::File())
        return {};
    if (chosen.getFileName() == Project::scContentsFileName)
        return chosen.getParentDirectory();
    // A missing extension is added and a different one replaced: "Mix" and "Mix.wav" both become
    // "Mix.qdrp". When opening, the path is left alone, since it has to name what is already
    // there.
    if (forSaving && !chosen.hasFileExtension(scProjectExtension))
        return chosen.withFileExtension(scProjectExtension);
    return chosen;
}

std::optional<juce::File> ProjectCommandTarget::ChooseProjectFolder(bool forSaving)
{
    // On Linux a project folder is picked as a folder; its contents file is
    // taken as well when opening.
    const auto wildcard = forSaving ? juce::String(scProjectWildcard)
                                    : juce::String(scProjectWildcard) + ";" + Project::scContentsFileName;
    juce::FileChooser chooser(scChooseProjectTitle, StartFolder(mLastProjectLocation), wildcard);
    const int mode = forSaving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
    // showDialog blocks until the dialog closes, which lets the callers go straight on with the
    // result. Cancelling gives nullopt.
    if (!chooser.showDialog(mode | juce::FileBrowserComponent::canSelectDirectories
                                | juce::FileBrowserComponent::canSelectFiles,
                            nullptr))
        return std::nullopt;
    return ProjectFolderFromChoice(chooser.getResult(), forSaving);
}

void ProjectCommandTarget::HandleOpenProject()
{
    if (!AuthorizedToProceed())
        return;
    if (const auto folder = ChooseProjectFolder(false))
    {
        OpenProject(*folder);
        // The parent is remembered so that the next chooser opens beside this project. A path that
        // doesn't exist leaves the earlier location in place.
        if (folder->exists())
            mLastProjectLocation = folder->getParentDirectory();
    }
}

void ProjectCommandTarget::HandleSaveProjectAs()
{
    if (const auto folder = ChooseProjectFolder(true))
    {
        SaveProject(*folder);
        // Tested after saving, so a folder that the save has just created counts too.
        if (folder->exists())
            mLastProjectLocation = folder->getParentDirectory();
    }
}

void ProjectCommandTarget::HandleAddSongToProject()
{
    juce::FileChooser chooser(scChooseSongTitle, StartFolder(mLastSongLocation), gcImportAudioAllowedExtensions);
    if (!chooser.browseForFileToOpen())
        return;
    const auto file = chooser.getResult();
    const auto added = mProject.AddSong(file, mDefaultStyle);
    if (added.failed())
    {
        mQuestions->Tell("Error adding song", added.getErrorMessage());
        return;
    }
    // Reached only when the song was added; a refused file doesn't move the start folder.
    mLastSongLocation = file.getParentDirectory();
}

void ProjectCommandTarget::HandleExportProject()
{
    const int index = mProject.GetCurrentSongIndex();
    // Without a current song there is nothing to export, and no window opens.
    if (mProject.GetSong(index) == nullptr)
        return;
    UpdateCurrentSong();
    // Destroys the previous window before the next one is built; the assignment alone would let
    // both exist for a moment.
    mExportWindow.reset();
    mExportWindow = std::make_unique<ExportDialogWindow>(&mProject, mSettings);
    mExportWindow->centreWithSize(mExportWindow->getWidth(), mExportWindow->getHeight());
    mExportWindow->setOpaque(true);
    mExportWindow->setVisible(true);
    // Returns at once while the dialog stays open. The last argument must stay false:
    // mExportWindow owns the window, and letting JUCE delete it on dismissal would free it twice.
    mExportWindow->enterModalState(true, nullptr, false);
}

void ProjectCommandTarget::OpenProject(const juce::File& folder)
{
    // Puts the folder at the top of the list, moving it there if it is already listed. A failed
    // load takes it out again, even if it was listed before, so a recent entry that no longer
    // loads disappears.
    mRecentProjects.addFile(folder);
    const auto loaded = mProject.Load(folder);
    if (loaded.failed())
    {
        mRecentProjects.removeFile(folder);
        mQuestions->Tell("Error opening project", loaded.getErrorMessage());
    }
}

void ProjectCommandTarget::SaveProject(const juce::File& folder)
{
    UpdateCurrentSong();
    mRecentProjects.addFile(folder);
    const auto saved = mProject.Save(folder);
    if (saved.failed())
        mQuestions->Tell("Error saving project", saved.getErrorMessage());
}

// Brings the song up to date with the controls, which otherwise differ from its stored settings
// after a change. Without a current song it does nothing, and a save still goes ahead. The
// preset's name is also kept apart as the song's title for it.
void ProjectCommandTarget::UpdateCurrentSong()
{
    auto* song = mProject.GetSong(mProject.GetCurrentSongIndex());
    if (song == nullptr)
        return;
    Preset settings;
    mProcessor.SavePreset(settings);
    song->lastSettings = settings;
    song->lastPresetTitle = settings.name;
}

void ProjectCommandTarget::RemoveCurrentSong()
{
    const int index = mProject.GetCurrentSongIndex();
    if (mProject.GetSong(index) != nullptr)
        mProject.RemoveSong(index);
}

void ProjectCommandTarget::LoadRecentProjectFiles(juce::ApplicationProperties& settings)
{
    // getUserSettings can return null when no settings file is set up; the recent list then stays
    // empty.
    if (auto* file = settings.getUserSettings())
        mRecentProjects.restoreFromString(file->getValue(UserSettings::gcRecentProjects, {}));
    RemoveNonExistentRecents();
}

void ProjectCommandTarget::SaveRecentProjectFiles(juce::ApplicationProperties& settings) const
{
    if (auto* file = settings.getUserSettings())
    {
        file->setValue(UserSettings::gcRecentProjects, mRecentProjects.toString());
        // Writes the file now if the value changed, rather than leaving it to a later save.
        file->saveIfNeeded();
    }
}

void ProjectCommandTarget::RemoveNonExistentRecents()
{
    // Counts down because a removal shifts the entries behind it. With three entries, removing
    // entry 1 moves entry 2 into its place, and that one has already been checked; counting up
    // would skip it. An entry that names a plain file is dropped as well.
    for (int i = mRecentProjects.getNumFiles(); --i >= 0;)
        if (!mRecentProjects.getFile(i).isDirectory())
            mRecentProjects.removeFile(mRecentProjects.getFile(i));
}
} // namespace QuellanMasteringDesktop

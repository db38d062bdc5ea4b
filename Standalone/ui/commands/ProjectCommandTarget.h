#pragma once

#include "model/Style.h"
#include "ui/commands/Questions.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <optional>

namespace QuellanMasteringDesktop
{
class AudioControlsProcessor;
class ExportDialogWindow;
class PresetsCommandTarget;
class Project;

// The project commands: new, open, open recent, save, save as, add and
// remove a song, export. Asks before unsaved changes are thrown away, shows
// the model's failures and keeps the recently used project folders.
class ProjectCommandTarget : public juce::ApplicationCommandTarget
{
public:
    enum CommandIds
    {
        scNewProjectCommand = 1,
        scOpenProjectCommand = 2,
        scFirstRecentProjectCommand = 3,
        scLastRecentProjectCommand = 12,
        scSaveProjectCommand = 13,
        scSaveProjectAsCommand = 14,
        scAddSongCommand = 15,
        scRemoveSongCommand = 16,
        scExportProjectCommand = 17
    };
    static constexpr int scMaxRecentProjects = 10;
    static constexpr const char* scProjectWildcard = "*.qdrp";
    static constexpr const char* scProjectExtension = ".qdrp";

    ProjectCommandTarget(juce::ApplicationCommandManager& commandManager, Project& project,
                         AudioControlsProcessor& processor, const Style& defaultStyle,
                         juce::ApplicationProperties& settings);
    ~ProjectCommandTarget() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void SetNextCommandTarget(PresetsCommandTarget* next) noexcept { mNextCommandTarget = next; }
    // Who answers the unsaved-changes question and hears of failures (the
    // alert windows unless told).
    void SetQuestions(Questions& questions) noexcept { mQuestions = &questions; }

    // True when nothing unsaved would be lost, or the user said OK.
    bool AuthorizedToProceed() const;

    void HandleNewProject();
    void HandleOpenProject();
    void HandleSaveProjectAs();
    void HandleAddSongToProject();
    void HandleExportProject();
    void OpenProject(const juce::File& folder);
    void SaveProject(const juce::File& folder);
    void UpdateCurrentSong();

    void LoadRecentProjectFiles(juce::ApplicationProperties& settings);
    void SaveRecentProjectFiles(juce::ApplicationProperties& settings) const;
    void RemoveNonExistentRecents();
    juce::RecentlyOpenedFilesList& GetRecentProjects() noexcept { return mRecentProjects; }

    // A chosen path as the project folder it names: a picked contents file
    // stands for its folder, and a new name gets the project extension.
    static juce::File ProjectFolderFromChoice(const juce::File& chosen, bool forSaving);

    ExportDialogWindow* GetExportWindow() const noexcept { return mExportWindow.get(); }

private:
    void RemoveCurrentSong();
    // The project chooser; nothing when the user cancels.
    std::optional<juce::File> ChooseProjectFolder(bool forSaving);
    juce::File StartFolder(const juce::File& last) const;

    juce::ApplicationCommandManager& mCommandManager;
    Project& mProject;
    AudioControlsProcessor& mProcessor;
    Style mDefaultStyle;
    juce::ApplicationProperties& mSettings;
    juce::RecentlyOpenedFilesList mRecentProjects;
    std::unique_ptr<ExportDialogWindow> mExportWindow;
    PresetsCommandTarget* mNextCommandTarget = nullptr;
    Questions* mQuestions = &AlertQuestions::Instance();
    juce::File mLastProjectLocation;
    juce::File mLastSongLocation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProjectCommandTarget)
};
} // namespace QuellanMasteringDesktop

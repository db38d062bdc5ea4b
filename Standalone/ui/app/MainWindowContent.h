#pragma once

#include "engine/AudioAppComponent.h"
#include "model/Model.h"
#include "ui/widgets/ComponentSwitcher.h"
#include "ui/widgets/FlashingEffect.h"
#include "ui/app/SplashScreen.h"
#include "ui/bars/BottomBar.h"
#include "ui/bars/MenuBar.h"
#include "ui/bars/TopBar.h"
#include "ui/controls/AudioControlsEditor.h"
#include "ui/dialogs/SetupPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace QuellanMasteringDesktop
{
class PresetsCommandTarget;
class ProjectCommandTarget;
class Song;

// The whole inside of the main window and the hub of the application: the
// audio host (its first base), the model, the bars, the view area and the
// control panel, the project and preset command targets, the window title
// and the question before unsaved changes are lost. Message thread only.
class MainWindowContent : public AudioAppComponent,
                          public MenuBar::Listener,
                          public Project::Listener,
                          public SetupPanelWindow::Listener,
                          public SplashScreenWindow::Listener,
                          public Engine::Listener,
                          public juce::FileDragAndDropTarget
{
public:
    enum CommandIds
    {
        scShowInfoCommand = 19,
        scShowSettingsCommand = 20
    };

    MainWindowContent();
    ~MainWindowContent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void timerCallback() override;
    void valueChanged(juce::Value& value) override;

    void EnginePlayStateChanged() override;
    void EngineFileOpened() override;
    void EngineFileClosed() override;

    void MenuBarSongSelected(int index) override;
    void MenuBarStyleSelected(int index) override;
    void MenuBarPresetSelected(int index) override;

    void ProjectReset() override;
    void ProjectLoaded() override;
    void ProjectSaved() override;
    void ProjectSongAdded() override;
    void ProjectSongRemoved() override;

    void SetupPanelWindowClosed() override;
    void SplashScreenWindowClosed() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Whether the project may be left: asks when it has unsaved changes.
    bool AuthorizedToClose();

    void HandleShowInfo();
    void HandleShowSettings();
    void HandleWaveViewVisible();
    void HandlemChainViewVisible();
    void UpdateChainPanel(bool flash);
    void HandleAutomationMode();
    void HandlePositionChange();
    void UpdateTitleBar();

    void HandleSelectedSong();
    void HandleSelectedStyle();
    void HandleSelectedPreset();

    Model& GetModel() noexcept { return mModel; }
    Song* GetCurrentSong() const noexcept { return mCurrentSong; }
    TopBar& GetTopBar() noexcept { return mTopBar; }
    MenuBar& GetMenuBar() noexcept { return mMenuBar; }
    BottomBar& GetBottomBar() noexcept { return mBottomBar; }
    ComponentSwitcher& GetViewSwitcher() noexcept { return mViewSwitcher; }
    AudioControlsEditor& GetControlPanel() noexcept { return mControlPanel; }
    ProjectCommandTarget& GetProjectCommandTarget() noexcept { return *mProjectCommandTarget; }
    PresetsCommandTarget& GetPresetsCommandTarget() noexcept { return *mPresetsCommandTarget; }
    SplashScreenWindow* GetInformationWindow() const noexcept { return mInformationWindow.get(); }
    SetupPanelWindow* GetSetupWindow() const noexcept { return mSetupWindow.get(); }
    juce::Value& GetWaveViewVisibleValue() noexcept { return mWaveViewVisible; }
    juce::Value& GetChainViewVisibleValue() noexcept { return mChainViewVisible; }
    juce::Value& GetAutomationModeValue() noexcept { return mAutomationMode; }

    // The main window's title for a project title: "Live - Quellan", or the
    // application name alone.
    static juce::String TitleFor(const juce::String& projectTitle);

private:
    // Writes the eight parameter defaults that follow the style at index, then
    // lets the chain view and the control panel show them.
    void ApplyStyleDefaults(int styleIndex);
    bool IsWriting() const;
    // Automation is edited by hand unless playback records it (Touch, Write).
    bool AutomationEditingAllowed();
    void UpdateAutomationEditing();
    // The style and preset menus show what the processor holds.
    void ShowLoadedStyle();

    Model mModel;
    Song* mCurrentSong = nullptr;
    juce::Uuid mCurrentSongId = juce::Uuid::null();
    bool mProjectWasReset = false;
    std::unique_ptr<ProjectCommandTarget> mProjectCommandTarget;
    std::unique_ptr<PresetsCommandTarget> mPresetsCommandTarget;
    juce::Image mTopBackground;
    juce::Image mBottomBackground;
    TopBar mTopBar;
    MenuBar mMenuBar;
    ComponentSwitcher mViewSwitcher;
    AudioControlsEditor mControlPanel;
    BottomBar mBottomBar;
    FlashingEffect mFlashingEffect;
    std::unique_ptr<SetupPanelWindow> mSetupWindow;
    std::unique_ptr<SplashScreenWindow> mInformationWindow;
    juce::Value mWaveViewVisible{false};
    juce::Value mChainViewVisible{false};
    juce::Value mAutomationMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindowContent)
};
} // namespace QuellanMasteringDesktop

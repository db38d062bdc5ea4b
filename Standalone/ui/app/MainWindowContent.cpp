/*
 * Builds the main window's content and joins the audio host, the project model, the bars, the view
 * area and the control panel. Much of the state travels through juce::Value objects: referTo makes
 * two of them share one source, so a button, the engine side and a song field see the same value
 * without being copied to each other. A change comes back through valueChanged, a listener
 * callback or perform, and is passed to a Handle method. HandleSelectedSong is the centre: it puts
 * the settings back into the old song, detaches the shared values from it and attaches them to the
 * new one. The project callbacks for reset, load, add and remove run through it.
 */
#include "MainWindowContent.h"

#include "ProductInfo.h"
#include "model/SyncValueSource.h"
#include "ui/app/Application.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/app/StaticData.h"
#include "ui/chain/ChainPanel.h"
#include "ui/commands/PresetsCommandTarget.h"
#include "ui/commands/ProjectCommandTarget.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"
#include "ui/waveform/WaveformPanel.h"

namespace QuellanMasteringDesktop
{
namespace
{
// Pixel positions of the horizontal bands, stored rather than computed, so a change to one height
// has to be carried through the numbers after it.
struct Layout
{
    int width, height;
    int topBarHeight, menuBarHeight;
    int viewY, viewHeight;
    int controlPanelY, controlPanelHeight;
    int bottomBarY, bottomBarHeight;
};

Layout LayoutFor(int resolution)
{
    // In the small layout the bands meet exactly: 38 + 30 = 68, 68 + 258 = 326, 326 + 287 = 613
    // and 613 + 47 = 660. A resolution other than scSmall gets the large set.
    if (resolution == GUIResolution::scSmall)
        return {880, 660, 38, 30, 68, 258, 326, 287, 613, 47};
    // Here two bands overlap by one pixel: the bars end at 44 + 36 = 80 while the view starts at
    // 79, and the view ends at 380 while the control panel starts at 379. The last two end at 713
    // and 768.
    return {1024, 768, 44, 36, 79, 301, 379, 334, 713, 55};
}

Layout CurrentLayout()
{
    return LayoutFor(GUIResolution::GetInstance().GetResolution());
}

// The assertion is checked in debug builds only, so callers must run while the application object
// exists. This includes the constructor's initialiser list, which reaches it through Commands().
Application& App()
{
    auto* app = Application::GetInstance();
    jassert(app != nullptr); // the content lives inside the application's window
    return *app;
}

juce::ApplicationCommandManager& Commands()
{
    return App().GetCommandManager();
}

const char* const scUnsavedChangesText = "Changes to the project will be lost, are you sure you want to proceed?";
} // namespace

MainWindowContent::MainWindowContent()
    : mTopBar(Commands()), mMenuBar(Commands()), mControlPanel(GetProcessor()), mBottomBar(Commands()),
      mAutomationMode(juce::Value(new SyncValueSource()))
{
    const auto layout = CurrentLayout();
    // setSize calls resized() straight away, so the bars get their bounds and the background
    // images are loaded here, before the bars are added as children.
    setSize(layout.width, layout.height);
    // A click on a control that takes no focus leaves it here, where every
    // key reaches the window's shortcuts, rather than on some other control.
    setWantsKeyboardFocus(true);
    mAutomationMode = static_cast<int>(AutomationModeOff);

    auto& project = mModel.GetProject();
    auto& styles = mModel.GetStyles();
    auto& presets = mModel.GetPresets();
    project.AddListener(this);

    // A styles resource that did not load leaves new songs an empty style.
    const int defaultStyle = styles.IndexOfIdentifier(Styles::scDefaultIdentifier);
    const Style style = defaultStyle >= 0 ? styles.GetStyle(defaultStyle) : Style();
    mModel.LoadPresets();
    mProjectCommandTarget = std::make_unique<ProjectCommandTarget>(Commands(), project, GetProcessor(), style,
                                                                   App().GetApplicationProperties());
    mPresetsCommandTarget = std::make_unique<PresetsCommandTarget>(Commands(), presets, GetProcessor());
    Commands().registerAllCommandsForTarget(mPresetsCommandTarget.get());
    // Both command targets must exist from here on: getAllCommands, getCommandInfo and perform use
    // them without a null check.
    mProjectCommandTarget->SetNextCommandTarget(mPresetsCommandTarget.get());
    mProjectCommandTarget->LoadRecentProjectFiles(App().GetApplicationProperties());
    mTopBar.SetRecentFiles(&mProjectCommandTarget->GetRecentProjects());

    mTopBar.GetWaveformButton().getToggleStateValue().referTo(mWaveViewVisible);
    mTopBar.GetChainButton().getToggleStateValue().referTo(mChainViewVisible);
    addAndMakeVisible(mTopBar);

    // The menus share the model's own values instead of holding copies, so a list or selection
    // changed in the model shows without further code here.
    mMenuBar.GetSongTitlesValue().referTo(project.GetSongTitlesValue());
    mMenuBar.GetSelectedSongValue().referTo(project.GetCurrentSongValue());
    mMenuBar.GetStyleNamesValue().referTo(styles.GetNamesValue());
    mMenuBar.GetSelectedStyleValue().referTo(styles.GetCurrentStyleValue());
    mMenuBar.GetPresetNamesValue().referTo(presets.GetNamesValue());
    mMenuBar.GetSelectedPresetValue().referTo(presets.GetCurrentPresetValue());
    mMenuBar.AddListener(this);
    addAndMakeVisible(mMenuBar);
    addAndMakeVisible(mViewSwitcher);

    mControlPanel.SetFlashingEffect(&mFlashingEffect);
    // Sets the starting state; afterwards EngineFileOpened and EngineFileClosed keep it up to
    // date.
    mControlPanel.SetMetersLive(GetEngine().IsFileOpen());
    addAndMakeVisible(mControlPanel);

    mBottomBar.GetTimeLabel().getTextValue().referTo(GetPositionTextValue());
    mBottomBar.GetPlayButton().getToggleStateValue().referTo(GetPlayValue());
    mBottomBar.GetLoopButton().getToggleStateValue().referTo(GetLoopValue());
    mBottomBar.GetAutomationModeButton().GetValue().referTo(mAutomationMode);
    addAndMakeVisible(mBottomBar);

    mWaveViewVisible.addListener(this);
    mChainViewVisible.addListener(this);
    mAutomationMode.addListener(this);

    // The processor and the project share one modified flag, so a change the processor reports is
    // what AuthorizedToClose later asks about.
    GetProcessor().GetModifiedValue().referTo(project.GetModifiedValue());
    GetEngine().AddListener(this);
    // Registration calls back into getAllCommands and getCommandInfo, which forward to both
    // command targets, so it has to follow their creation.
    Commands().registerAllCommandsForTarget(this);

    UpdateTitleBar();
    startTimerHz(scTimerHz);
}

MainWindowContent::~MainWindowContent()
{
    // No audio block may arrive while this part of the object is taken down.
    ShutdownAudio();
    // The timer and the listeners go before the members do, so that no callback finds a
    // half-destroyed object.
    stopTimer();
    GetEngine().RemoveListener(this);
    mWaveViewVisible.removeListener(this);
    mChainViewVisible.removeListener(this);
    mAutomationMode.removeListener(this);
    // Counterpart of LoadPresets in the constructor; the model is a member and still whole at this
    // point.
    mModel.SavePresets();
    Commands().removeCommand(scShowInfoCommand);
    Commands().removeCommand(scShowSettingsCommand);
}

void MainWindowContent::paint(juce::Graphics& g)
{
    const auto layout = CurrentLayout();
    g.fillAll(DialogLookAndFeel::gcDialogBackgroundColor);
    g.drawImageAt(mTopBackground, 0, 0);
    g.drawImageAt(mBottomBackground, 0, layout.bottomBarY);
}

// Besides real size changes, HandleShowInfo calls this by hand to have its new window centred.
void MainWindowContent::resized()
{
    const auto layout = CurrentLayout();
    mTopBackground = SkinImages::Load("BackgroundTop");
    mBottomBackground = SkinImages::Load("BackgroundBottom");

    const int w = getWidth();
    mTopBar.setBounds(0, 0, w, layout.topBarHeight);
    mMenuBar.setBounds(0, mTopBar.getBottom(), w, layout.menuBarHeight);
    mViewSwitcher.setBounds(0, layout.viewY, w, layout.viewHeight);
    mControlPanel.setBounds(0, layout.controlPanelY, w, layout.controlPanelHeight);
    mBottomBar.setBounds(0, layout.bottomBarY, w, layout.bottomBarHeight);

    // Centred by splitting the space left over: a window 400 wide in a content 880 wide starts at
    // (880 - 400) / 2 = 240.
    if (mInformationWindow != nullptr)
        mInformationWindow->setTopLeftPosition((getWidth() - mInformationWindow->getWidth()) / 2,
                                               (getHeight() - mInformationWindow->getHeight()) / 2);
    repaint();
}

//==============================================================================
void MainWindowContent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    AudioAppComponent::getAllCommands(commands);
    mProjectCommandTarget->getAllCommands(commands);
    mPresetsCommandTarget->getAllCommands(commands);
    commands.add(scShowInfoCommand);
    commands.add(scShowSettingsCommand);
}

void MainWindowContent::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    switch (commandID)
    {
    case scShowInfoCommand: result.setInfo("Show info", "Show the information window", "Application", 0); return;
    case scShowSettingsCommand:
        result.setInfo("Show settings", "Show the settings window", "Application", 0);
        return;
    default: break;
    }
    // The same result object goes through the three in turn, so if two of them described one
    // command, the later description would stand.
    mProjectCommandTarget->getCommandInfo(commandID, result);
    mPresetsCommandTarget->getCommandInfo(commandID, result);
    AudioAppComponent::getCommandInfo(commandID, result);
}

// The order decides who gets a command: the cases here first, then the project target, then the
// presets target, and play/stop last. A command that none of them takes returns false.
bool MainWindowContent::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
    case scShowInfoCommand: HandleShowInfo(); return true;
    case scShowSettingsCommand: HandleShowSettings(); return true;
    case CommandRewind:
        // Must come before the jump: it tests whether the transport is playing in Write mode and
        // drops to Touch, so that the move itself is no longer made in Write.
        HandlePositionChange();
        GetEngine().GetTransport().setPosition(0.0);
        return true;
    default: break;
    }
    // ProjectReset raises this flag while the command runs. Clearing it first keeps a reset from
    // an earlier command from making a cancelled New look like one that was carried out.
    mProjectWasReset = false;
    if (mProjectCommandTarget->perform(info))
    {
        // New loads the default style into the processor with no song to
        // name it: the menus follow what was loaded (unless it was cancelled).
        if (info.commandID == ProjectCommandTarget::scNewProjectCommand && mProjectWasReset)
            ShowLoadedStyle();
        return true;
    }
    if (mPresetsCommandTarget->perform(info))
        return true;
    if (info.commandID == CommandPlayStop)
    {
        HandleTogglePlay();
        return true;
    }
    return false;
}

//==============================================================================
void MainWindowContent::HandleShowInfo()
{
    mInformationWindow = std::make_unique<SplashScreenWindow>();
    mInformationWindow->setOpaque(true);
    mInformationWindow->AddListener(this);
    addAndMakeVisible(*mInformationWindow);
    // Called for the centring step at its end, which needs mInformationWindow to be set already.
    resized();
    // Only a window on screen can take the keyboard focus.
    mInformationWindow->enterModalState(true, nullptr, false);
}

void MainWindowContent::SplashScreenWindowClosed()
{
    mInformationWindow.reset();
}

void MainWindowContent::HandleShowSettings()
{
    // Destroys the previous window before the next is built; assignment alone would construct the
    // new one while the old still existed.
    mSetupWindow.reset();
    mSetupWindow = std::make_unique<SetupPanelWindow>(GetDeviceManager(), App().GetApplicationProperties(), this);
    mSetupWindow->centreAroundComponent(this, mSetupWindow->getWidth(), mSetupWindow->getHeight());
    mSetupWindow->setOpaque(true);
    mSetupWindow->setVisible(true);
    // The last argument tells JUCE not to delete the window when it is dismissed, because the
    // unique_ptr owns it.
    mSetupWindow->enterModalState(true, nullptr, false);
    mSetupWindow->AddListener(this);
}

// The window object is kept after closing, unlike the information window. It is freed when the
// settings are opened again or this content is destroyed.
void MainWindowContent::SetupPanelWindowClosed()
{
    UpdateOversampling();
    UpdateMasteredForiTunes();
}

//==============================================================================
void MainWindowContent::timerCallback()
{
    AudioAppComponent::timerCallback();
}

// Values are told apart by their source, not by their address, so the test still holds after
// HandleSelectedSong has pointed mAutomationMode at another song's field.
void MainWindowContent::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(mWaveViewVisible))
    {
        HandleWaveViewVisible();
        return;
    }
    if (value.refersToSameSourceAs(mChainViewVisible))
    {
        HandlemChainViewVisible();
        return;
    }
    if (value.refersToSameSourceAs(mAutomationMode))
    {
        HandleAutomationMode();
        return;
    }
    // There is no return here, unlike in the cases above: leaving Write mode comes first, then the
    // base class handles the seek as well.
    if (value.refersToSameSourceAs(GetSeekValue()))
        HandlePositionChange();
    AudioAppComponent::valueChanged(value);
}

bool MainWindowContent::IsWriting() const
{
    return static_cast<int>(mAutomationMode.getValue()) == AutomationModeWrite;
}

bool MainWindowContent::AutomationEditingAllowed()
{
    const int mode = static_cast<int>(mAutomationMode.getValue());
    const bool recording = mode == AutomationModeTouch || mode == AutomationModeWrite;
    // Both conditions are needed to lock editing: playing in Touch gives false, while stopped in
    // Write or playing in another mode gives true.
    return !(GetEngine().GetState() == Engine::StatePlaying && recording);
}

void MainWindowContent::UpdateAutomationEditing()
{
    // The cast yields null when the chain view or nothing is shown. Nothing is lost by that, as
    // HandleWaveViewVisible calls this again for each panel it makes.
    if (auto* panel = dynamic_cast<WaveformPanel*>(mViewSwitcher.GetComponent()))
        panel->SetAutomationEditingEnabled(AutomationEditingAllowed());
}

void MainWindowContent::HandleWaveViewVisible()
{
    if (!static_cast<bool>(mWaveViewVisible.getValue()))
    {
        // The area is emptied only when both views are off. On a switch from waveform to chain,
        // the chain panel is already in place when this runs for the waveform's false; clearing it
        // regardless would remove the new panel.
        if (!static_cast<bool>(mChainViewVisible.getValue()))
            mViewSwitcher.SetComponent(nullptr);
        return;
    }
    auto& project = mModel.GetProject();
    const int index = project.GetCurrentSongIndex();
    // An index outside the list, such as -1, counts as no song.
    auto* song = juce::isPositiveAndBelow(index, project.GetNumSongs()) ? project.GetSong(index) : nullptr;
    // Without a song the panel edits a pair of empty curves of its own, never another song's.
    static const Automations::Ptr spDummyAutomations = new Automations(nullptr);
    Automations::Ptr automations = song != nullptr && song->automations != nullptr ? song->automations
                                                                                    : spDummyAutomations;

    // The panel gets plain pointers into the automations and does not keep the Ptr, so it has to
    // be rebuilt when the current song changes; HandleSelectedSong does this by calling this
    // method.
    auto* panel = new WaveformPanel(&automations->GetInputDriveModel(), &automations->GetPushModel());
    mViewSwitcher.SetComponent(panel);
    panel->GetFileValue().referTo(GetFileValue());
    // This is the value that valueChanged compares against, so a position written by the panel
    // also passes through HandlePositionChange.
    panel->GetSeekValue().referTo(GetSeekValue());
    panel->GetPositionValue().referTo(GetPositionValue());
    panel->GetLoopStartValue().referTo(GetLoopStartValue());
    panel->GetLoopEndValue().referTo(GetLoopEndValue());
    panel->GetLoopOnValue().referTo(GetLoopValue());
    panel->GetPlayValue().referTo(GetPlayValue());
    panel->GetAutomationModeValue().referTo(mAutomationMode);
    if (song != nullptr)
        panel->SetCaption(song->title.toString(), song->sampleRate, song->sourceBitDepth, song->sourceExtension);
    else
        panel->SetCaption({}, 0.0, 0, {});
    UpdateAutomationEditing();
    // Comes last, with the new panel in place. It also releases the chain button, which shares
    // this value.
    mChainViewVisible = false;
}

void MainWindowContent::HandlemChainViewVisible()
{
    if (!static_cast<bool>(mChainViewVisible.getValue()))
    {
        if (!static_cast<bool>(mWaveViewVisible.getValue()))
            mViewSwitcher.SetComponent(nullptr);
        return;
    }
    auto* panel = new ChainPanel();
    mViewSwitcher.SetComponent(panel);
    // One row for each slider: the two functions that convert between text and the normalised
    // value, and the parameter it is bound to.
    struct Converters
    {
        Slider& slider;
        double (*fromText)(const juce::String&);
        juce::String (*toText)(double);
        int parameter;
    };
    const Converters sliders[] = {
        {panel->mPloverThresholdSlider, &AudioControlsProcessor::PloverThresholdNormFromText,
         &AudioControlsProcessor::PloverThresholdTextFromNorm, ParamPloverThreshold},
        {panel->mRobinThresholdSlider, &AudioControlsProcessor::RobinThresholdNormFromText,
         &AudioControlsProcessor::RobinThresholdTextFromNorm, ParamRobinThreshold},
        {panel->mRobinMakeUpSlider, &AudioControlsProcessor::RobinMakeUpNormFromText,
         &AudioControlsProcessor::RobinMakeUpTextFromNorm, ParamRobinMakeUp},
    };
    // The slider's own converter fields: the flash of a new default copies
    // them into the preview slider, which never sees the framework's ones.
    for (const auto& s : sliders)
    {
        s.slider.mValueFromText = s.fromText;
        s.slider.mTextFromValue = s.toText;
        s.slider.updateText();
    }
    panel->GetGainReductionValue(0).referTo(GetGainReductionValue(GainReductionOsprey));
    panel->GetGainReductionValue(1).referTo(GetGainReductionValue(GainReductionOsprey));
    panel->GetGainReductionValue(2).referTo(GetGainReductionValue(GainReductionPlover));
    panel->GetGainReductionValue(3).referTo(GetGainReductionValue(GainReductionBusComp));
    // Slider and parameter share one value object, so a drag reaches the parameter and a loaded
    // preset moves the slider.
    for (const auto& s : sliders)
        s.slider.getValueObject().referTo(GetProcessor().GetParameter(s.parameter).GetValueObject());
    // Finds the panel through mViewSwitcher, so it has to follow SetComponent. No flash, because
    // the defaults are being shown for the first time rather than changed.
    UpdateChainPanel(false);
    panel->mFlashingEffect = &mFlashingEffect;
    FlashingEffect::ApplyComponentGlowEffect(&panel->mPreviewSlider, panel->mPreviewGlow);
    mWaveViewVisible = false;
}

void MainWindowContent::UpdateChainPanel(bool flash)
{
    // SavePreset serves here as a snapshot of the processor's current state, taken to read Flow
    // from it; the copy is dropped on return.
    Preset settings;
    GetProcessor().SavePreset(settings);
    auto* panel = dynamic_cast<ChainPanel*>(mViewSwitcher.GetComponent());
    if (panel == nullptr)
        return;
    panel->SetFlow(static_cast<int>(settings.Flow), flash);
    auto& processor = GetProcessor();
    panel->SetPloverThresholdDefault(processor.GetParameter(ParamPloverThreshold).getDefaultValue(), flash);
    panel->SetRobinThresholdDefault(processor.GetParameter(ParamRobinThreshold).getDefaultValue(), flash);
    panel->SetRobinMakeUpDefault(processor.GetParameter(ParamRobinMakeUp).getDefaultValue(), flash);
}

void MainWindowContent::HandleAutomationMode()
{
    const int mode = static_cast<int>(mAutomationMode.getValue());
    // Records are merged before the engine gets the new mode; HandleSelectedSong keeps the same
    // order.
    GetEngine().MergeRecords();
    GetEngine().SetAutomationMode(mode);
    UpdateAutomationEditing();
}

// Jumping while playing in Write mode falls back to Touch. The assignment goes to the current
// song's mode when one is attached, and reaches the engine through valueChanged and
// HandleAutomationMode.
void MainWindowContent::HandlePositionChange()
{
    if (GetEngine().GetTransport().isPlaying() && IsWriting())
        mAutomationMode = static_cast<int>(AutomationModeTouch);
}

void MainWindowContent::EngineFileOpened() { mControlPanel.SetMetersLive(true); }

void MainWindowContent::EngineFileClosed() { mControlPanel.SetMetersLive(false); }

void MainWindowContent::EnginePlayStateChanged()
{
    WakeTimer();
    mControlPanel.WakeMeters();
    const int state = GetEngine().GetState();
    // The button follows the request, not the outcome: it is on as soon as a start is requested
    // and off as soon as a stop is.
    GetPlayValue() = (state == Engine::StateStartRequested || state == Engine::StatePlaying) ? 1 : 0;
    // The transport asks its source, so only with a file open.
    if (GetEngine().IsFileOpen() && GetEngine().GetTransport().hasStreamFinished())
        GetSeekValue() = 0;
    // A stop ends Write mode, so the next start does not begin by writing.
    if ((state == Engine::StateStopRequested || state == Engine::StateStopped) && IsWriting())
        mAutomationMode = static_cast<int>(AutomationModeTouch);
    UpdateAutomationEditing();
}

//==============================================================================
void MainWindowContent::MenuBarSongSelected(int index)
{
    // valueChanged has no case for the menu selections, so setting the value is not enough and the
    // handler is called directly. The style and preset menus work the same way.
    mModel.GetProject().GetCurrentSongValue() = index;
    HandleSelectedSong();
}

void MainWindowContent::MenuBarStyleSelected(int index)
{
    mModel.GetStyles().GetCurrentStyleValue() = index;
    HandleSelectedStyle();
}

void MainWindowContent::MenuBarPresetSelected(int index)
{
    mModel.GetPresets().GetCurrentPresetValue() = index;
    HandleSelectedPreset();
}

void MainWindowContent::ApplyStyleDefaults(int styleIndex)
{
    auto& styles = mModel.GetStyles();
    // An index of -1, for a style that was not found, leaves the defaults as they are; the views
    // are still refreshed below.
    if (juce::isPositiveAndBelow(styleIndex, styles.GetNumStyles()))
        GetProcessor().SetStyleDefaults(styles.GetStyle(styleIndex));
    UpdateChainPanel(true);
    mControlPanel.UpdateDefaults(true);
}

void MainWindowContent::ShowLoadedStyle()
{
    Preset settings;
    GetProcessor().SavePreset(settings);
    auto& styles = mModel.GetStyles();
    const int style = styles.IndexOfIdentifier(settings.styleid);
    // A new project's settings come from a style, so no preset is shown as chosen.
    mModel.GetPresets().GetCurrentPresetValue() = -1;
    // With the same style still selected, its defaults are not applied again and nothing flashes.
    if (style == static_cast<int>(styles.GetCurrentStyleValue().getValue()))
        return;
    styles.GetCurrentStyleValue() = style;
    ApplyStyleDefaults(style);
}

void MainWindowContent::HandleSelectedStyle()
{
    const int index = static_cast<int>(mModel.GetStyles().GetCurrentStyleValue().getValue());
    if (index < 0 || index >= mModel.GetStyles().GetNumStyles())
        return;
    GetProcessor().LoadStyle(mModel.GetStyles().GetStyle(index));
    ApplyStyleDefaults(index);
}

void MainWindowContent::HandleSelectedPreset()
{
    const int index = static_cast<int>(mModel.GetPresets().GetCurrentPresetValue().getValue());
    if (!juce::isPositiveAndBelow(index, Presets::mPresets.size()))
        return;
    const auto preset = Presets::mPresets[index];
    const int style = mModel.GetStyles().IndexOfIdentifier(preset.styleid);
    // This can be -1 when the preset names an unknown style. The preset is loaded all the same,
    // and ApplyStyleDefaults then keeps the old defaults.
    mModel.GetStyles().GetCurrentStyleValue() = style;
    GetProcessor().LoadPreset(preset);
    // Loading clears the processor's preset name; without it the song's
    // preset title would be lost at the next save or song switch.
    GetProcessor().SetCurrentPresetName(preset.name);
    if (mCurrentSong != nullptr)
        mCurrentSong->lastPresetTitle = preset.name;
    ApplyStyleDefaults(style);
}

void MainWindowContent::HandleSelectedSong()
{
    auto& project = mModel.GetProject();
    auto& engine = GetEngine();
    if (engine.GetState() != Engine::StateStopped)
        engine.StopPlayback();

    // The settings go back into the song that was current only while it is
    // still the same song of this project.
    for (int i = 0; i < project.GetNumSongs(); ++i)
    {
        auto* song = project.GetSong(i);
        // The old song is looked up by id and mCurrentSong is not dereferenced, because after a
        // removal or reset that pointer may refer to a song that is gone. A null id means there
        // was no current song.
        if (song != nullptr && !mCurrentSongId.isNull() && song->songId == mCurrentSongId)
        {
            Preset settings;
            GetProcessor().SavePreset(settings);
            song->lastSettings = settings;
            song->lastPresetTitle = settings.name;
            break;
        }
    }

    mCurrentSong = nullptr;
    mCurrentSongId = juce::Uuid::null();

    // A fresh value cuts the link to the old song. Without it, later changes to loop or mode would
    // still be written into that song, also when no new one is selected.
    GetLoopValue().referTo(juce::Value());
    GetLoopStartValue().referTo(juce::Value());
    GetLoopEndValue().referTo(juce::Value());
    mAutomationMode.referTo(juce::Value(new SyncValueSource()));

    engine.MergeRecords();
    // The engine gives up the old song's automations before the file value changes, so they are
    // not in place when the new file arrives.
    engine.SetAutomations(nullptr);
    engine.MergeRecords();
    engine.SetAutomationMode(AutomationModeOff);

    const int index = project.GetCurrentSongIndex();
    GetFileValue() = project.GetWavFile(index).getFullPathName();

    if (auto* song = juce::isPositiveAndBelow(index, project.GetNumSongs()) ? project.GetSong(index) : nullptr)
    {
        mCurrentSong = song;
        mCurrentSongId = song->songId;
        GetLoopValue().referTo(song->looped);
        GetLoopStartValue().referTo(song->loopBegin);
        GetLoopEndValue().referTo(song->loopEnd);
        mAutomationMode.referTo(song->automationMode);

        auto& styles = mModel.GetStyles();
        const int style = styles.IndexOfIdentifier(song->lastSettings.styleid);
        styles.GetCurrentStyleValue() = style;
        // The first preset with the song's title wins: for presets A, B, B and the title B the
        // result is 1. Without a match it stays -1 and the menu has no selection.
        int preset = -1;
        for (int i = 0; i < Presets::mPresets.size(); ++i)
        {
            if (Presets::mPresets.getReference(i).name == song->lastPresetTitle)
            {
                preset = i;
                break;
            }
        }
        mModel.GetPresets().GetCurrentPresetValue() = preset;
        GetProcessor().LoadPreset(song->lastSettings);
        ApplyStyleDefaults(style);

        engine.MergeRecords();
        engine.SetAutomations(song->automations);
        engine.MergeRecords();
        // referTo above has already run HandleAutomationMode through the listener, but the engine
        // had no automations then. The mode is set again now that it has them.
        engine.SetAutomationMode(static_cast<int>(song->automationMode.getValue()));
    }

    // Rebuilds a visible waveform panel around the new song's curves and values; a visible chain
    // panel is left alone.
    HandleWaveViewVisible();
    // referTo binds to the source a value has at that moment. GetLoopValue() has since moved to
    // another source, so without binding again the button would go on switching the old song's
    // loop.
    mBottomBar.GetLoopButton().getToggleStateValue().referTo(GetLoopValue());
    mBottomBar.GetAutomationModeButton().GetValue().referTo(mAutomationMode);
}

//==============================================================================
void MainWindowContent::ProjectReset()
{
    mProjectWasReset = true;
    HandleSelectedSong();
    UpdateTitleBar();
}

void MainWindowContent::ProjectLoaded()
{
    HandleSelectedSong();
    // Showing the loaded song's settings is no change of the project: the
    // controls take the loaded values now rather than at the next refresh,
    // which would mark the project modified.
    GetProcessor().handleAsyncUpdate();
    // Has to stay after the two calls above, since either can raise the flag while it shows the
    // loaded song.
    mModel.GetProject().GetModifiedValue() = false;
    UpdateTitleBar();
}

void MainWindowContent::ProjectSaved()
{
    auto& project = mModel.GetProject();
    // Refreshes the path without going through HandleSelectedSong, which would also stop playback
    // and load the song's settings again.
    GetFileValue() = project.GetWavFile(project.GetCurrentSongIndex()).getFullPathName();
    UpdateTitleBar();
}

void MainWindowContent::ProjectSongAdded()
{
    HandleSelectedSong();
    // There is no peer while the content is not on screen. Passing true also asks for keyboard
    // focus, which may be with another program after a drop.
    if (auto* peer = getPeer())
        peer->toFront(true);
}

void MainWindowContent::ProjectSongRemoved()
{
    HandleSelectedSong();
}

juce::String MainWindowContent::TitleFor(const juce::String& projectTitle)
{
    const juce::String application(gcProductName);
    return projectTitle.isEmpty() ? application : projectTitle + " - " + application;
}

void MainWindowContent::UpdateTitleBar()
{
    // Asks for the instance directly instead of using App(), because a missing application or
    // window is allowed here: the constructor calls this too, possibly before the main window is
    // known.
    auto* app = Application::GetInstance();
    if (app == nullptr || app->GetMainWindow() == nullptr)
        return;
    app->GetMainWindow()->setName(TitleFor(mModel.GetProject().GetTitleValue().toString()));
}

bool MainWindowContent::AuthorizedToClose()
{
    if (!static_cast<bool>(mModel.GetProject().GetModifiedValue().getValue()))
        return true;
    // Given no callback, the box runs modally and returns the answer itself, so the caller waits
    // here; OK gives true.
    return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, "Warning", scUnsavedChangesText);
}

//==============================================================================
bool MainWindowContent::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    // hasFileExtension expects plain extensions, so the wildcards are removed: a pattern such as
    // *.wav becomes .wav.
    return juce::File(files[0]).hasFileExtension(juce::String(gcImportAudioAllowedExtensions).removeCharacters("*"));
}

void MainWindowContent::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    const juce::File file(files[0]);
    // A folder whose name ends in an allowed extension passes the drag test, which looks at the
    // name alone, and is turned away here.
    if (!file.existsAsFile())
        return;
    auto& styles = mModel.GetStyles();
    const int style = styles.IndexOfIdentifier(Styles::scDefaultIdentifier);
    if (style < 0)
        return;
    const auto added = mModel.GetProject().AddSong(file, styles.GetStyle(style));
    if (added.failed())
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::NoIcon, "Error adding song",
                                          added.getErrorMessage());
}
} // namespace QuellanMasteringDesktop

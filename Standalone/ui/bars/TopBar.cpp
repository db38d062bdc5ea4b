#include "TopBar.h"

#include "ui/skin/GUIResolution.h"
#include "ui/app/MainWindowContent.h"
#include "ui/skin/SkinImages.h"
#include "ui/bars/BarImages.h"
#include "ui/bars/ModalCallbackFunc.h"
#include "ui/bars/PopupMenuLookAndFeel.h"
#include "ui/commands/ProjectCommandTarget.h"

namespace QuellanMasteringDesktop
{
namespace
{
using ProjectCommands = ProjectCommandTarget;
} // namespace

TopBar::TopBar(juce::ApplicationCommandManager& commandManager) : mCommandManager(commandManager)
{
    for (auto* button : {&mProjectButton, &mExportButton, &mWaveformButton, &mChainButton, &mSettingsButton,
                         &mInfoButton})
    {
        addAndMakeVisible(button);
        button->setWantsKeyboardFocus(false);
    }
    mProjectButton.addListener(this);
    mExportButton.setCommandToTrigger(&mCommandManager, ProjectCommands::scExportProjectCommand, true);
    mSettingsButton.setCommandToTrigger(&mCommandManager, MainWindowContent::scShowSettingsCommand, true);
    mInfoButton.setCommandToTrigger(&mCommandManager, MainWindowContent::scShowInfoCommand, true);
    mWaveformButton.setClickingTogglesState(true);
    mChainButton.setClickingTogglesState(true);
}

TopBar::~TopBar()
{
    mProjectButton.removeListener(this);
}

void TopBar::resized()
{
    const bool small = GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall;
    struct Place
    {
        juce::ImageButton* button;
        juce::Rectangle<int> standard, smallSize;
        const char* normal;
        const char* down;
        bool whiteWhenDown;
    };
    const Place places[] = {
        {&mProjectButton, {6, 4, 132, 36}, {5, 4, 113, 31}, "ProjectOff", "ProjectOn", false},
        {&mExportButton, {146, 4, 132, 36}, {125, 4, 113, 31}, "ExportOff", "ExportOn", false},
        {&mWaveformButton, {636, 4, 132, 36}, {547, 4, 113, 31}, "WaveformOff", "WaveformOn", false},
        {&mChainButton, {776, 4, 132, 36}, {667, 4, 113, 31}, "ChainOff", "ChainOn", false},
        {&mSettingsButton, {916, 5, 32, 33}, {787, 5, 27, 28}, "SettingsOff", "SettingsOff", true},
        {&mInfoButton, {960, 7, 15, 28}, {825, 6, 13, 24}, "InfoOff", "InfoOff", true},
    };
    for (const auto& p : places)
    {
        p.button->setBounds(small ? p.smallSize : p.standard);
        BarImages::Apply(*p.button, SkinImages::Load(p.normal), SkinImages::Load(p.down),
                         p.whiteWhenDown ? juce::Colours::white : juce::Colours::transparentBlack);
    }
}

void TopBar::buttonClicked(juce::Button* button)
{
    if (button == &mProjectButton)
        HandleProjectButton();
}

juce::PopupMenu TopBar::BuildProjectMenu() const
{
    auto& lookAndFeel = PopupMenuLookAndFeel::GetInstance();
    juce::PopupMenu recent;
    recent.setLookAndFeel(&lookAndFeel);
    if (mRecentFiles != nullptr)
        mRecentFiles->createPopupMenuItems(recent, ProjectCommands::scFirstRecentProjectCommand, false, false, nullptr);

    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeel);
    menu.addCommandItem(&mCommandManager, ProjectCommands::scNewProjectCommand, "New");
    menu.addCommandItem(&mCommandManager, ProjectCommands::scOpenProjectCommand, "Open...");
    menu.addSubMenu("Open Recent", recent, true);
    menu.addCommandItem(&mCommandManager, ProjectCommands::scSaveProjectCommand, "Save");
    menu.addCommandItem(&mCommandManager, ProjectCommands::scSaveProjectAsCommand, "Save As...");
    return menu;
}

void TopBar::HandleProjectButton()
{
    BuildProjectMenu().showMenuAsync(juce::PopupMenu::Options()
                                         .withTargetComponent(&mProjectButton)
                                         .withMinimumWidth(mProjectButton.getWidth())
                                         .withMaximumNumColumns(1),
                                     new ModalCallbackFunc<TopBar>(this, &TopBar::HandleProjectMenuItem));
}

void TopBar::HandleProjectMenuItem(int result)
{
    // Back to the window's content, which the menu took the focus from.
    if (isShowing())
        grabKeyboardFocus();
    if (result >= ProjectCommands::scFirstRecentProjectCommand && result <= ProjectCommands::scLastRecentProjectCommand)
        mCommandManager.invokeDirectly(result, true);
}
} // namespace QuellanMasteringDesktop

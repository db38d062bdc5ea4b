/*
 * Starts, runs and ends the application and its one window. The constructor opens the settings and
 * sets the GUI size, which the window reads when initialise builds it; the commands are registered
 * after that. The close button and the quit command both go through systemRequestedQuit, where the
 * content may refuse. The window registers with the GUI size object and the command manager's key
 * mappings and signs off from both in its destructor, so it has to be destroyed before them.
 */
#include "Application.h"

#include "MainWindowContent.h"
#include "ProductInfo.h"
#include "UserSettings.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
namespace
{
// These sizes must match those in MainWindowContent's own layout, or the background images and the
// window no longer fit each other.
juce::Point<int> WindowSizeFor(int resolution)
{
    return resolution == GUIResolution::scSmall ? juce::Point<int>(880, 660) : juce::Point<int>(1024, 768);
}
} // namespace

//==============================================================================
Application::MainWindow::MainWindow(juce::String name)
    : juce::DocumentWindow(name, juce::Colours::lightgrey,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    GUIResolution::GetInstance().AddListener(this);
    setUsingNativeTitleBar(true);
    mContent = new MainWindowContent();
    // The window takes ownership, so mContent must not be deleted here. The true makes the window
    // follow the size of its content.
    setContentOwned(mContent, true);
    ApplySize();
    setResizable(false, false);
    const auto size = WindowSizeFor(GUIResolution::GetInstance().GetResolution());
    centreWithSize(size.x, size.y);
    setVisible(true);
    // The mappings object is shared, so key presses that RegisterCommands adds later work through
    // this listener too.
    if (auto* app = Application::GetInstance())
        addKeyListener(app->GetCommandManager().getKeyMappings());
}

Application::MainWindow::~MainWindow()
{
    // Without this, the next change of GUI size would call a destroyed window.
    GUIResolution::GetInstance().RemoveListener(this);
    if (auto* app = Application::GetInstance())
        removeKeyListener(app->GetCommandManager().getKeyMappings());
}

void Application::MainWindow::closeButtonPressed()
{
    // Asks instead of closing at once, so the content's AuthorizedToClose check applies here as
    // well.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void Application::MainWindow::GUIResolutionChanged()
{
    ApplySize();
}

void Application::MainWindow::ApplySize()
{
    const auto size = WindowSizeFor(GUIResolution::GetInstance().GetResolution());
    setSize(size.x, size.y);
}

//==============================================================================
Application::Application()
{
    // Set before any window exists, so that components use it from the start.
    juce::LookAndFeel::setDefaultLookAndFeel(&DialogLookAndFeel::GetInstance());

    // Must come before getUserSettings(), which opens the file these options describe.
    mUserSettings.setStorageParameters(UserSettings::MakeOptions(getApplicationName()));

    auto* settings = mUserSettings.getUserSettings();
    // Without a stored value the setting counts as true. The size is set here because the window's
    // constructor already reads it.
    GUIResolution::GetInstance().SetResolution(settings->getBoolValue(UserSettings::gcLowResolution, true));

    // The temporary project folder and the presets file live beside the
    // settings file; a failure here only means they cannot be written.
    settings->getFile().getParentDirectory().createDirectory();
}

Application::~Application()
{
    mUserSettings.saveIfNeeded();
    // Does nothing after a normal shutdown, which has already destroyed the window.
    mMainWindow.reset();
}

const juce::String Application::getApplicationName() { return gcProductName; }
const juce::String Application::getApplicationVersion() { return gcProductVersion; }
bool Application::moreThanOneInstanceAllowed() { return true; }
void Application::anotherInstanceStarted(const juce::String&) {}

void Application::initialise(const juce::String&)
{
    mMainWindow = std::make_unique<MainWindow>(getApplicationName());
    RegisterCommands();
}

void Application::RegisterCommands()
{
    // Registration has to come first: the mappings ignore a key press for a command the manager
    // does not know.
    mCommandManager.registerAllCommandsForTarget(this);
    auto* keys = mCommandManager.getKeyMappings();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    keys->addKeyPress(juce::StandardApplicationCommandIDs::quit, juce::KeyPress('q', ctrl, 0));
    keys->addKeyPress(juce::StandardApplicationCommandIDs::undo, juce::KeyPress('z', ctrl, 0));
    keys->addKeyPress(juce::StandardApplicationCommandIDs::redo, juce::KeyPress('y', ctrl, 0));
}

void Application::shutdown()
{
    mCommandManager.removeCommand(juce::StandardApplicationCommandIDs::quit);
    mCommandManager.removeCommand(juce::StandardApplicationCommandIDs::undo);
    mCommandManager.removeCommand(juce::StandardApplicationCommandIDs::redo);
    // Destroyed while the application and its command manager still exist, since the window's
    // destructor removes its key listener through them.
    mMainWindow.reset();
}

void Application::systemRequestedQuit()
{
    // Without a window or content there is nobody to ask, and the application quits directly.
    if (mMainWindow != nullptr && mMainWindow->GetContent() != nullptr
        && !mMainWindow->GetContent()->AuthorizedToClose())
        return;
    quit();
}

// Commands this object does not handle go on to the content, whose own next target is null.
// Without a window the chain ends here.
juce::ApplicationCommandTarget* Application::getNextCommandTarget()
{
    if (mMainWindow != nullptr)
        return mMainWindow->GetContent();
    return nullptr;
}

void Application::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(juce::StandardApplicationCommandIDs::quit);
    commands.add(juce::StandardApplicationCommandIDs::undo);
    commands.add(juce::StandardApplicationCommandIDs::redo);
}

void Application::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // An id listed in getAllCommands needs a case here too, because registration asks for its info
    // and expects a name.
    switch (commandID)
    {
    case juce::StandardApplicationCommandIDs::quit:
        result.setInfo("Quit", "Quit the application", "Application", 0);
        break;
    case juce::StandardApplicationCommandIDs::undo:
        result.setInfo("Undo", "Undo the last action", "Edit", 0);
        break;
    case juce::StandardApplicationCommandIDs::redo:
        result.setInfo("Redo", "Redo the last undone action", "Edit", 0);
        break;
    default:
        break;
    }
}

bool Application::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
    case juce::StandardApplicationCommandIDs::quit:
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
        return true;
    case juce::StandardApplicationCommandIDs::undo:
    case juce::StandardApplicationCommandIDs::redo:
        // Accepted so that the keys are consumed; the songs' undo histories
        // are recorded by the model but never replayed.
        return true;
    default:
        // False marks the command as not handled here, so it can go on to the next target.
        return false;
    }
}

Application* Application::GetInstance()
{
    // Null when no application object exists or when it is of another class, so callers check the
    // result before using it.
    return dynamic_cast<Application*>(juce::JUCEApplication::getInstance());
}
} // namespace QuellanMasteringDesktop

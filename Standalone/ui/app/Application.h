/*
 * Declares the application object and its main window, and gives other code access to the
 * settings, the command manager and the window. GetInstance is the way in from outside; it can
 * return null, and so can GetMainWindow. The window is a listener of the GUI size and resizes
 * itself when that changes.
 */
#pragma once

#include "ui/skin/GUIResolution.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace QuellanMasteringDesktop
{
// Declared only, since pointers to it are all this header needs.
class MainWindowContent;

// The one application object: owns the user settings, the command manager
// and the main window. Message thread only.
class Application : public juce::JUCEApplication
{
public:
    // Fixed-size main window; its size follows the GUI size.
    class MainWindow : public juce::DocumentWindow, public GUIResolution::Listener
    {
    public:
        explicit MainWindow(juce::String name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void GUIResolutionChanged() override;

        MainWindowContent* GetContent() const noexcept { return mContent; }

    private:
        void ApplySize();

        MainWindowContent* mContent = nullptr; // owned as the window's content component

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    Application();
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void RegisterCommands();

    static Application* GetInstance();
    juce::ApplicationCommandManager& GetCommandManager() noexcept { return mCommandManager; }
    juce::ApplicationProperties& GetApplicationProperties() noexcept { return mUserSettings; }
    // Null until initialise has built the window, and again after shutdown.
    MainWindow* GetMainWindow() const noexcept { return mMainWindow.get(); }

private:
    juce::ApplicationCommandManager mCommandManager;
    juce::ApplicationProperties mUserSettings;
    // Declared last so that it is destroyed first: the window's destructor still uses the command
    // manager above.
    std::unique_ptr<MainWindow> mMainWindow;
};
} // namespace QuellanMasteringDesktop

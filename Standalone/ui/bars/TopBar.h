#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace QuellanMasteringDesktop
{
// The bar at the top of the window: the project menu, export, the two view
// toggles, settings and information. It only shows what its values say and
// sends commands; the main window content binds the two toggles' states.
class TopBar : public juce::Component, public juce::Button::Listener
{
public:
    explicit TopBar(juce::ApplicationCommandManager& commandManager);
    ~TopBar() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void HandleProjectButton();
    void HandleProjectMenuItem(int result);

    // The project menu as it would open now.
    juce::PopupMenu BuildProjectMenu() const;

    void SetRecentFiles(juce::RecentlyOpenedFilesList* recentFiles) noexcept { mRecentFiles = recentFiles; }

    juce::ImageButton& GetProjectButton() noexcept { return mProjectButton; }
    juce::ImageButton& GetExportButton() noexcept { return mExportButton; }
    juce::ImageButton& GetWaveformButton() noexcept { return mWaveformButton; }
    juce::ImageButton& GetChainButton() noexcept { return mChainButton; }
    juce::ImageButton& GetSettingsButton() noexcept { return mSettingsButton; }
    juce::ImageButton& GetInfoButton() noexcept { return mInfoButton; }

private:
    juce::ApplicationCommandManager& mCommandManager;
    juce::ImageButton mProjectButton;
    juce::ImageButton mExportButton;
    juce::ImageButton mWaveformButton;
    juce::ImageButton mChainButton;
    juce::ImageButton mSettingsButton;
    juce::ImageButton mInfoButton;
    juce::RecentlyOpenedFilesList* mRecentFiles = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TopBar)
};
} // namespace QuellanMasteringDesktop

#pragma once

#include "ui/widgets/ComboBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
class AudioChannelsMappingSource;

// The content of the setup window: the output device, the two outputs that
// carry left and right, the buffer size (these act on the device at once),
// and the HD Engine, DDM and GUI size choices that the window stores on close.
class SetupPanel : public juce::Component,
                   public juce::ComboBox::Listener,
                   public juce::Button::Listener,
                   public juce::ChangeListener
{
public:
    SetupPanel(juce::AudioDeviceManager& deviceManager, AudioChannelsMappingSource* channelMapping);
    ~SetupPanel() override;

    void resized() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Refills the device, channel and buffer boxes from the device manager,
    // without notifications.
    void RebuildBoxes();
    // Enables the channel and buffer boxes for a running device, or empties
    // and disables them.
    void updateDeviceType();

    // The DDM tooltip as shown: the registered sign after every "iTunes".
    static juce::String GetDDMTooltip();

    juce::ComboBox& GetOutputDeviceBox() noexcept { return mOutputDeviceBox; }
    juce::ComboBox& GetLeftChannelBox() noexcept { return mLeftChannelBox; }
    juce::ComboBox& GetRightChannelBox() noexcept { return mRightChannelBox; }
    juce::ComboBox& GetBufferSizeBox() noexcept { return mBufferSizeBox; }
    juce::ComboBox& GetGUISizeBox() noexcept { return mGUISizeBox; }
    juce::ToggleButton& GetHDEngineSwitch() noexcept { return mHDEngineSwitch; }
    juce::ToggleButton& GetDDMSwitch() noexcept { return mDDMSwitch; }
    juce::TextButton& GetOkButton() noexcept { return mOkButton; }

private:
    void ApplyChannel(juce::ComboBox& box, int& channel, int otherChannel);

    juce::AudioDeviceManager& mDeviceManager;
    AudioChannelsMappingSource* mChannelMapping; // not owned

    ComboBox mOutputDeviceBox;
    ComboBox mLeftChannelBox;
    ComboBox mRightChannelBox;
    ComboBox mBufferSizeBox;
    juce::Label mOutputDeviceLabel;
    juce::Label mBufferSizeLabel;
    juce::Label mLeftChannelLabel;
    juce::Label mRightChannelLabel;
    juce::TextButton mOkButton;
    juce::Label mHDEngineLabel;
    juce::ToggleButton mHDEngineSwitch;
    juce::Label mDDMLabel;
    juce::ToggleButton mDDMSwitch;
    juce::Label mGUISizeLabel;
    ComboBox mGUISizeBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetupPanel)
};

// The modal "Setup" window around the panel. Closed only by the panel's Ok
// button; the object stays alive until its owner replaces or deletes it.
class SetupPanelWindow : public juce::DocumentWindow
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void SetupPanelWindowClosed() = 0;
    };

    SetupPanelWindow(juce::AudioDeviceManager& deviceManager, juce::ApplicationProperties& userSettings,
                     AudioChannelsMappingSource* channelMapping);
    ~SetupPanelWindow() override;

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;

    // Writes the device state, the switches and the GUI size to the user
    // settings, saves the channel mapping and applies the GUI size.
    void SaveState();
    // Null and a listener already added are ignored.
    void AddListener(Listener* listener);

    SetupPanel* GetPanel() const noexcept { return mPanel; }
    juce::TooltipWindow& GetTooltipWindow() noexcept { return mTooltipWindow; }

private:
    juce::AudioDeviceManager& mDeviceManager;
    juce::ApplicationProperties& mUserSettings;
    AudioChannelsMappingSource* mChannelMapping; // not owned
    SetupPanel* mPanel = nullptr;                // owned as the content component
    juce::Array<Listener*> mListeners;
    juce::TooltipWindow mTooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetupPanelWindow)
};
} // namespace QuellanMasteringDesktop

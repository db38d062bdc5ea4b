/*
 * Shows the audio and display choices in a modal window and carries them to the device and the
 * user settings. The device, channel and buffer boxes act at once: comboBoxChanged edits the
 * device manager's setup, and the manager's change message returns through changeListenerCallback
 * to RebuildBoxes, which refills the boxes. The chosen outputs live in the
 * AudioChannelsMappingSource, not in the panel. The HD Engine and DDM switches and the GUI size
 * act later: the window fills them when it is built, and SaveState reads them when it closes or is
 * destroyed.
 */
#include "SetupPanel.h"

#include "engine/AudioAppComponent.h"
#include "ui/skin/GUIResolution.h"
#include "ui/app/StaticData.h"
#include "ui/app/UserSettings.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
namespace
{
constexpr int kPanelWidth = 410;
constexpr int kPanelHeight = 275;
constexpr int kGUISizeStandardId = 1;
constexpr int kGUISizeSmallId = 2;
// Buffer sizes offered: the device's powers of two in this range.
constexpr int kMinBufferSize = 9;
// Together with the power-of-two test in RebuildBoxes this lets through 16, 32, 64 and so on up to
// 2048; a device size such as 480 is left out.
constexpr int kMaxBufferSize = 2048;

// A device object can exist without being open, so a sample rate of 0 counts as not running, the
// same as no device.
bool DeviceIsRunning(juce::AudioIODevice* device)
{
    return device != nullptr && device->getCurrentSampleRate() != 0.0;
}
} // namespace

SetupPanel::SetupPanel(juce::AudioDeviceManager& deviceManager, AudioChannelsMappingSource* channelMapping)
    : mDeviceManager(deviceManager), mChannelMapping(channelMapping)
{
    const juce::Font rowFont(16.0f);
    mOutputDeviceLabel.setText("Output device:", juce::dontSendNotification);
    mOutputDeviceLabel.setFont(rowFont);
    mBufferSizeLabel.setText("Buffer size:", juce::dontSendNotification);
    mBufferSizeLabel.setFont(rowFont);
    mLeftChannelLabel.setText("Left channel:", juce::dontSendNotification);
    mRightChannelLabel.setText("Right channel:", juce::dontSendNotification);
    mOkButton.setButtonText("Ok");
    mHDEngineLabel.setText("HD Engine:", juce::dontSendNotification);
    mHDEngineLabel.setFont(rowFont);
    mDDMLabel.setText("DDM:", juce::dontSendNotification);
    mDDMLabel.setFont(rowFont);
    mGUISizeLabel.setText("GUI size:", juce::dontSendNotification);
    mGUISizeLabel.setFont(rowFont);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &mOutputDeviceLabel, &mOutputDeviceBox, &mLeftChannelLabel, &mLeftChannelBox, &mRightChannelLabel,
             &mRightChannelBox, &mBufferSizeLabel, &mBufferSizeBox, &mHDEngineLabel, &mHDEngineSwitch, &mDDMLabel,
             &mDDMSwitch, &mGUISizeLabel, &mGUISizeBox, &mOkButton})
        addAndMakeVisible(child);

    // The GUI size box gets no listener here; SetupPanelWindow::SaveState reads its selection.
    for (auto* box : {&mOutputDeviceBox, &mLeftChannelBox, &mRightChannelBox, &mBufferSizeBox})
        box->addListener(this);
    mHDEngineSwitch.addListener(this);
    mDDMSwitch.addListener(this);
    mOkButton.addListener(this);

    const juce::String hdTip(StaticTexts::gcTooltipHDEngine);
    mHDEngineLabel.setTooltip(hdTip);
    mHDEngineSwitch.setTooltip(hdTip);
    const auto ddmTip = GetDDMTooltip();
    mDDMLabel.setTooltip(ddmTip);
    mDDMSwitch.setTooltip(ddmTip);

    mGUISizeBox.addItem("Standard", kGUISizeStandardId);
    mGUISizeBox.addItem("Small", kGUISizeSmallId);
    mOkButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    RebuildBoxes();
    mDeviceManager.addChangeListener(this);
}

// The device manager holds a pointer to this panel, so it has to drop it here, or a later change
// message would call a deleted object.
SetupPanel::~SetupPanel()
{
    mDeviceManager.removeChangeListener(this);
    setLookAndFeel(nullptr);
}

juce::String SetupPanel::GetDDMTooltip()
{
    const juce::String registered = juce::String::charToString(static_cast<juce::juce_wchar>(0x00ae));
    return juce::String(StaticTexts::gcTooltipDDM).replace("iTunes", "iTunes " + registered + "\t", false);
}

void SetupPanel::resized()
{
    // Rows are 30 pixels apart. At the window's 410 by 275 the Ok button lands at x 290, y 240,
    // and its right edge at 390 lines up with that of the boxes (120 + 270).
    const int labelX = 20, labelW = 120, boxX = 120, boxW = 270, rowH = 20;
    mOutputDeviceLabel.setBounds(labelX, 20, labelW, rowH);
    mOutputDeviceBox.setBounds(boxX, 20, boxW, rowH);
    mLeftChannelLabel.setBounds(labelX, 50, labelW, rowH);
    mLeftChannelBox.setBounds(boxX, 50, boxW, rowH);
    mRightChannelLabel.setBounds(labelX, 80, labelW, rowH);
    mRightChannelBox.setBounds(boxX, 80, boxW, rowH);
    mBufferSizeLabel.setBounds(labelX, 110, labelW, rowH);
    mBufferSizeBox.setBounds(boxX, 110, boxW, rowH);
    mGUISizeLabel.setBounds(labelX, 140, labelW, rowH);
    mGUISizeBox.setBounds(boxX, 140, boxW, rowH);
    mHDEngineLabel.setBounds(labelX, 170, labelW, rowH);
    mHDEngineSwitch.setBounds(117, 170, 20, 20);
    mDDMLabel.setBounds(labelX, 200, labelW, rowH);
    mDDMSwitch.setBounds(117, 200, 20, 20);
    mOkButton.setBounds(getWidth() - 120, getHeight() - 35, 100, 21);
}

// With no current device this stops after the device list, so the channel and buffer boxes keep
// their old items; updateDeviceType is what empties their text.
void SetupPanel::RebuildBoxes()
{
    auto* type = mDeviceManager.getCurrentDeviceTypeObject();
    auto* device = mDeviceManager.getCurrentAudioDevice();

    if (type != nullptr)
    {
        mOutputDeviceBox.clear(juce::dontSendNotification);
        const auto names = type->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i)
            mOutputDeviceBox.addItem(names[i], i + 1);
        // getIndexOfDevice gives -1 for a device that is not in the list; adding 1 turns that into
        // id 0, which selects nothing.
        if (device != nullptr)
            mOutputDeviceBox.setSelectedId(type->getIndexOfDevice(device, false) + 1, juce::dontSendNotification);
    }

    if (device == nullptr)
        return;

    const auto channels = device->getOutputChannelNames();
    for (auto* box : {&mLeftChannelBox, &mRightChannelBox})
    {
        box->clear(juce::dontSendNotification);
        for (int i = 0; i < channels.size(); ++i)
            box->addItem(channels[i], i + 1);
    }
    if (mChannelMapping != nullptr)
    {
        // Channels are stored from 0 and ids run from 1, so stored channel 2 selects id 3. If the
        // device has too few outputs the box shows no selection, and ApplyChannel then keeps the
        // stored number.
        mLeftChannelBox.setSelectedId(mChannelMapping->mLeftOutputChannel + 1, juce::dontSendNotification);
        mRightChannelBox.setSelectedId(mChannelMapping->mRightOutputChannel + 1, juce::dontSendNotification);
    }

    mBufferSizeBox.clear(juce::dontSendNotification);
    for (const int size : device->getAvailableBufferSizes())
        if (size >= kMinBufferSize && size <= kMaxBufferSize && juce::isPowerOfTwo(size))
            mBufferSizeBox.addItem(juce::String(size), size);
    mBufferSizeBox.setSelectedId(device->getCurrentBufferSizeSamples(), juce::dontSendNotification);

    // A device that runs again after a failed one makes its boxes usable
    // again; updateDeviceType disabled them.
    if (DeviceIsRunning(device))
        for (auto* box : {&mLeftChannelBox, &mRightChannelBox, &mBufferSizeBox})
            box->setEnabled(true);
}

// The caller must have checked mChannelMapping for null. channel refers into that mapping, so
// writing it changes the shared state at once; otherChannel is the current value of the opposite
// side. If the left box changes to id 3 while right is stored as 5, left becomes 2 and the device
// gets outputs 2 and 5.
void SetupPanel::ApplyChannel(juce::ComboBox& box, int& channel, int otherChannel)
{
    // An emptied box (the new device has fewer outputs, or none runs) keeps
    // the last valid channel: a channel of -1 must never be stored.
    const int id = box.getSelectedId();
    if (id > 0)
        channel = id - 1;

    // The device plays exactly the two chosen outputs (one when they are the
    // same): the host maps left and right onto the active outputs in
    // ascending order, so an output left over from the device's defaults
    // would shift them.
    auto setup = mDeviceManager.getAudioDeviceSetup();
    // The defaults have to be switched off, or the device manager would choose the outputs itself
    // and ignore the bits set below.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setBit(channel);
    setup.outputChannels.setBit(otherChannel);
    mDeviceManager.setAudioDeviceSetup(setup, true);
    mChannelMapping->UpdateOutputChannelsMapping();
    if (!DeviceIsRunning(mDeviceManager.getCurrentAudioDevice()))
        updateDeviceType();
}

void SetupPanel::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &mOutputDeviceBox)
    {
        auto setup = mDeviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = mOutputDeviceBox.getText();
        // A device type without separate inputs and outputs needs the same device on both sides,
        // so the input name follows the output name.
        if (auto* type = mDeviceManager.getCurrentDeviceTypeObject(); type != nullptr
                                                                    && !type->hasSeparateInputsAndOutputs())
            setup.inputDeviceName = setup.outputDeviceName;
        mDeviceManager.setAudioDeviceSetup(setup, true);
        if (mChannelMapping != nullptr)
            mChannelMapping->UpdateOutputChannelsMapping();
        if (DeviceIsRunning(mDeviceManager.getCurrentAudioDevice()))
        {
            // The chosen outputs carry over to the new device.
            comboBoxChanged(&mLeftChannelBox);
            comboBoxChanged(&mRightChannelBox);
        }
        // Also runs when the device failed to open; it then closes the device and disables the
        // dependent boxes.
        updateDeviceType();
    }
    else if (box == &mLeftChannelBox || box == &mRightChannelBox)
    {
        if (mChannelMapping == nullptr)
            return;
        auto& left = mChannelMapping->mLeftOutputChannel;
        auto& right = mChannelMapping->mRightOutputChannel;
        if (box == &mLeftChannelBox)
            ApplyChannel(*box, left, right);
        else
            ApplyChannel(*box, right, left);
    }
    else if (box == &mBufferSizeBox)
    {
        // Id 0 means an empty box. In JUCE a buffer size of 0 asks for the device's default, so it
        // is not passed on.
        if (mBufferSizeBox.getSelectedId() > 0)
        {
            auto setup = mDeviceManager.getAudioDeviceSetup();
            setup.bufferSize = mBufferSizeBox.getSelectedId();
            mDeviceManager.setAudioDeviceSetup(setup, true);
        }
    }
}

void SetupPanel::updateDeviceType()
{
    if (mDeviceManager.getCurrentDeviceTypeObject() == nullptr)
        return;

    auto* device = mDeviceManager.getCurrentAudioDevice();
    const bool running = DeviceIsRunning(device);
    if (!running)
    {
        if (device != nullptr)
            mDeviceManager.closeAudioDevice();
        // With its text cleared a box reports id 0, which ApplyChannel and the buffer size branch
        // treat as no choice.
        for (auto* box : {&mLeftChannelBox, &mRightChannelBox, &mBufferSizeBox})
            box->setText({}, juce::dontSendNotification);
    }
    for (auto* box : {&mLeftChannelBox, &mRightChannelBox, &mBufferSizeBox})
        box->setEnabled(running);
}

void SetupPanel::buttonClicked(juce::Button* button)
{
    // The switches are read when the window closes.
    if (button != &mOkButton)
        return;
    // The panel is the window's content component, so its parent is the window, and this virtual
    // call runs the window's own save and close sequence.
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(getParentComponent()))
        window->closeButtonPressed();
}

// The refill has to stay silent: a notification from a box would apply a setup again and could
// bring another change message back here.
void SetupPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    RebuildBoxes();
}

//==============================================================================
SetupPanelWindow::SetupPanelWindow(juce::AudioDeviceManager& deviceManager, juce::ApplicationProperties& userSettings,
                                   AudioChannelsMappingSource* channelMapping)
    : juce::DocumentWindow("Setup", DialogLookAndFeel::gcDialogBackgroundColor, 0, true),
      mDeviceManager(deviceManager), mUserSettings(userSettings), mChannelMapping(channelMapping),
      mTooltipWindow(nullptr, 1500)
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    setUsingNativeTitleBar(false);
    setTitleBarHeight(26);
    setTitleBarTextCentred(true);

    // The panel needs its size before it is handed over, because the window fits itself to the
    // content. The window then owns the panel, and mPanel remains for reading the controls.
    mPanel = new SetupPanel(mDeviceManager, mChannelMapping);
    mPanel->setSize(kPanelWidth, kPanelHeight);
    setContentOwned(mPanel, true);

    auto* settings = mUserSettings.getUserSettings();
    mPanel->GetHDEngineSwitch().setToggleState(settings->getBoolValue(UserSettings::gcHighQuality, false),
                                               juce::dontSendNotification);
    mPanel->GetDDMSwitch().setToggleState(settings->getBoolValue(UserSettings::gcMasteredForiTunes, false),
                                          juce::dontSendNotification);
    // Without a stored value low resolution counts as set, so Small is selected; SaveState uses
    // the same default when it applies the resolution.
    mPanel->GetGUISizeBox().setSelectedId(settings->getBoolValue(UserSettings::gcLowResolution, true)
                                              ? kGUISizeSmallId
                                              : kGUISizeStandardId,
                                          juce::dontSendNotification);
}

SetupPanelWindow::~SetupPanelWindow()
{
    // Saving has to come first, because SaveState reads the controls of the panel that
    // clearContentComponent deletes. This also covers a window that is destroyed without having
    // been closed.
    SaveState();
    clearContentComponent();
    setLookAndFeel(nullptr);
}

int SetupPanelWindow::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow;
}

void SetupPanelWindow::closeButtonPressed()
{
    // The settings are stored and the modal state is ended before the listeners are called, so a
    // listener that reads the settings finds the new values.
    SaveState();
    exitModalState(0);
    removeFromDesktop();
    // Last added first; the index is clamped to the list's size after each
    // call, as in GUIResolution, so a listener that changes the list is safe.
    for (int i = mListeners.size(); --i >= 0;)
    {
        mListeners.getUnchecked(i)->SetupPanelWindowClosed();
        i = juce::jmin(i, mListeners.size());
    }
}

void SetupPanelWindow::SaveState()
{
    auto* settings = mUserSettings.getUserSettings();
    const auto deviceState = mDeviceManager.createStateXml();
    settings->setValue(UserSettings::gcAudioDeviceState, deviceState.get());
    settings->setValue(UserSettings::gcHighQuality, mPanel->GetHDEngineSwitch().getToggleState());
    settings->setValue(UserSettings::gcLowResolution, mPanel->GetGUISizeBox().getSelectedId() == kGUISizeSmallId);
    settings->setValue(UserSettings::gcMasteredForiTunes, mPanel->GetDDMSwitch().getToggleState());
    settings->saveIfNeeded();
    if (mChannelMapping != nullptr)
        mChannelMapping->SaveChannelsMapping(mUserSettings);
    GUIResolution::GetInstance().SetResolution(settings->getBoolValue(UserSettings::gcLowResolution, true));
}

void SetupPanelWindow::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}
} // namespace QuellanMasteringDesktop

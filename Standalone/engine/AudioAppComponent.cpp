/*
 * Connects the audio device to the playback engine and both to the user interface. The device
 * pulls blocks through mPlayer and mRemapper into this object, which passes them to mEngine. The
 * interface steers by writing Values: valueChanged turns each write into an engine call, and the
 * play command merely flips such a Value. In the other direction a timer polls position and gain
 * reduction and publishes them, slowing down when nothing moves. Construction opens the device
 * before it checks the saved output channels, and ShutdownAudio has to run before the members are
 * destroyed.
 */
#include "engine/AudioAppComponent.h"

#include "engine/EngineSettingKeys.h"
#include "model/SyncValueSource.h"

namespace QuellanMasteringDesktop
{
void AudioChannelsMappingSource::SaveChannelsMapping(juce::ApplicationProperties& properties)
{
    // Without a settings file the choice lasts for this run only.
    if (auto* settings = properties.getUserSettings())
    {
        settings->setValue(UserSettings::gcLeftOutputChannel, mLeftOutputChannel);
        settings->setValue(UserSettings::gcRightOutputChannel, mRightOutputChannel);
    }
    properties.saveIfNeeded();
}

juce::String GetTimeStrShort(double seconds)
{
    // Written as a negated test so that NaN, like a negative time, becomes "00:00".
    if (!(seconds > 0.0))
        seconds = 0.0;
    seconds = std::min(seconds, 3.6e9); // keeps the integer conversions in range
    // Minutes run on past 59, as there is no hours field, and fractions are cut off: 3725.9 s is
    // "62:05".
    const auto minutes = static_cast<juce::int64>(seconds / 60.0);
    const auto rest = static_cast<juce::int64>(seconds) % 60;
    return juce::String(minutes).paddedLeft('0', 2) + ":" + juce::String(rest).paddedLeft('0', 2);
}

//==============================================================================
AudioAppComponent::AudioAppComponent(EngineEnvironment& environment)
    : mEnvironment(environment), mRemapper(this, false), mEngine(&mDeviceManager, environment),
      mFile(new SyncValueSource(juce::String())), mPlay(false), mLoop(false), mSeek(0.0),
      mPosition(0.0), mPositionText(GetTimeStrShort(0.0)), mLoopStart(0.0), mLoopEnd(0.0)
{
    for (auto& value : mGainReduction)
        value = 0.0;

    RegisterCommands();

    mRemapper.setNumberOfChannelsToProduce(2);
    mRemapper.setOutputChannelMapping(0, 0);
    mRemapper.setOutputChannelMapping(1, 1);

    // Has to come before the saved channels are checked below, because the check counts the open
    // device's outputs.
    OpenDevice();

    mPlayer.setSource(&mRemapper);
    mDeviceManager.addAudioCallback(&mPlayer);

    if (auto* userSettings = GetSettings())
    {
        mLeftOutputChannel = userSettings->getIntValue(UserSettings::gcLeftOutputChannel, 0);
        mRightOutputChannel = userSettings->getIntValue(UserSettings::gcRightOutputChannel, 1);
    }
    // A saved output the device does not have would leave a channel silent.
    int outputs = std::numeric_limits<int>::max();
    // With no device the limit stays at the largest int, so a saved pair is kept for when one
    // returns.
    if (auto* device = mDeviceManager.getCurrentAudioDevice())
        outputs = device->getOutputChannelNames().size();
    // One unusable channel resets both: a saved pair 2 and 3 on a two-output device becomes 0 and
    // 1.
    if (mLeftOutputChannel < 0 || mRightOutputChannel < 0 || mLeftOutputChannel >= outputs
        || mRightOutputChannel >= outputs)
    {
        mLeftOutputChannel = 0;
        mRightOutputChannel = 1;
    }
    UpdateOutputChannelsMapping();

    startTimerHz(scTimerHz);

    // Listening starts last, so nothing set up above is taken for a user action. The position, its
    // text and the gain reductions are left out because they are published here, not received.
    for (auto* value : {&mFile, &mPlay, &mLoop, &mSeek, &mLoopStart, &mLoopEnd})
        value->addListener(this);
}

AudioAppComponent::~AudioAppComponent()
{
    // The timer and the listeners use the engine, so they stop before anything is taken down.
    stopTimer();
    for (auto* value : {&mFile, &mPlay, &mLoop, &mSeek, &mLoopStart, &mLoopEnd})
        value->removeListener(this);
    ShutdownAudio();
}

void AudioAppComponent::ShutdownAudio()
{
    mDeviceManager.closeAudioDevice();
    mDeviceManager.removeAudioCallback(&mPlayer);
    // Members are destroyed in reverse order, mEngine before mRemapper and mPlayer, so the player
    // must let go of its source while the whole chain still exists.
    mPlayer.setSource(nullptr);
}

juce::PropertySet* AudioAppComponent::GetSettings() const
{
    auto* properties = mEnvironment.GetUserSettings();
    return properties != nullptr ? properties->getUserSettings() : nullptr;
}

void AudioAppComponent::OpenDevice()
{
    std::unique_ptr<juce::XmlElement> saved;
    // Without settings or a stored state, saved stays null and the default device is opened.
    if (auto* settings = GetSettings())
        saved = settings->getXmlValue(UserSettings::gcAudioDeviceState);

    // The error text is not shown: without a device the application runs
    // silently, and the setup dialog shows what there is.
    mDeviceManager.initialise(0, 2, saved.get(), true, {}, nullptr);
    // A saved device that is gone can come back without an error and without
    // a device (a JACK state with no server): then take the default device.
    if (mDeviceManager.getCurrentAudioDevice() == nullptr && saved != nullptr)
        mDeviceManager.initialise(0, 2, nullptr, true, {}, nullptr);
}

//==============================================================================
void AudioAppComponent::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    mEngine.PrepareToPlay(samplesPerBlockExpected, sampleRate);
    auto& processor = GetProcessor();
    // Gives the processor its rate, without which the two updates below return at once.
    processor.setPlayConfigDetails(2, 2, sampleRate, samplesPerBlockExpected);
    processor.prepareToPlay(sampleRate, samplesPerBlockExpected);
    UpdateOversampling();
    UpdateMasteredForiTunes();
}

void AudioAppComponent::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    mEngine.GetNextAudioBlock(info);
}

void AudioAppComponent::releaseResources() { mEngine.GetTransport().releaseResources(); }

void AudioAppComponent::UpdateOversampling()
{
    auto* settings = GetSettings();
    const bool on = settings != nullptr && settings->getBoolValue(UserSettings::gcHighQuality, false);
    auto& processor = GetProcessor();
    // Before the first prepareToPlay there is no rate, and prepareToPlay calls this again. An
    // unchanged setting also stops here, so the chain is not switched for nothing.
    if (processor.getSampleRate() <= 0.0 || on == processor.GetOversampleState())
        return;
    processor.SetOversampleState(on);
    // The chain is switched under the process lock, so that it does not change in the middle of a
    // block.
    const juce::ScopedLock lock(processor.GetProcessLock());
    processor.GetChain().Oversample(on ? 1u : 0u);
}

void AudioAppComponent::UpdateMasteredForiTunes()
{
    auto* settings = GetSettings();
    const bool on = settings != nullptr && settings->getBoolValue(UserSettings::gcMasteredForiTunes, false);
    auto& processor = GetProcessor();
    // The same two early exits as in UpdateOversampling: no rate yet, or nothing to change.
    if (processor.getSampleRate() <= 0.0 || on == processor.GetMastered4iTunesState())
        return;
    processor.SetMastered4iTunesState(on);
    const juce::ScopedLock lock(processor.GetProcessLock());
    processor.GetChain().Mastered4iTunes(on ? 1u : 0u);
}

void AudioAppComponent::UpdateOutputChannelsMapping()
{
    // The remapper's outputs are the two opened ones in ascending order, so what counts is which
    // choice is lower, not its number: left 3 and right 2 sends left to 1 and right to 0. With
    // equal choices both sides are added together on output 0.
    if (mRightOutputChannel < mLeftOutputChannel)
    {
        mRemapper.setOutputChannelMapping(0, 1);
        mRemapper.setOutputChannelMapping(1, 0);
    }
    else
    {
        mRemapper.setOutputChannelMapping(0, 0);
        mRemapper.setOutputChannelMapping(1, mLeftOutputChannel != mRightOutputChannel ? 1 : 0);
    }
}

//==============================================================================
juce::ApplicationCommandTarget* AudioAppComponent::getNextCommandTarget()
{
    return mEnvironment.GetNextCommandTarget();
}

void AudioAppComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(CommandPlayStop);
    commands.add(CommandRewind);
}

void AudioAppComponent::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // An unknown ID leaves result as it was.
    if (commandID == CommandPlayStop)
        result.setInfo("Play/Stop", "Toggle between play and stop", "Transport", 0);
    else if (commandID == CommandRewind)
        result.setInfo("Rewind", "Move the cursor to the begin", "Transport", 0);
}

bool AudioAppComponent::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (info.commandID == CommandPlayStop)
    {
        HandleTogglePlay();
        return true;
    }
    if (info.commandID == CommandRewind)
    {
        // Moves the transport directly, leaving mSeek alone; the woken timer then publishes the
        // new position.
        mEngine.GetTransport().setPosition(0.0);
        WakeTimer();
        return true;
    }
    // False lets the command manager try the next target.
    return false;
}

void AudioAppComponent::RegisterCommands()
{
    auto* commandManager = mEnvironment.GetCommandManager();
    if (commandManager == nullptr)
        return;
    // Registration comes first, because the key mapping set ignores a key press for a command it
    // does not know.
    commandManager->registerAllCommandsForTarget(this);
    auto* keys = commandManager->getKeyMappings();
    keys->addKeyPress(CommandPlayStop, juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers, 0));
    keys->addKeyPress(CommandRewind, juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::noModifiers, 0));
}

// Changes just the Value, so a key press and a button take the same path through valueChanged.
void AudioAppComponent::HandleTogglePlay() { mPlay = !static_cast<bool>(mPlay.getValue()); }

//==============================================================================
void AudioAppComponent::timerCallback()
{
    const double position = mEngine.GetTransport().getCurrentPosition();
    // Compared before the write below, which would otherwise hide the movement.
    bool changed = static_cast<double>(mPosition.getValue()) != position;
    mPosition = position;
    mPositionText = GetTimeStrShort(position);

    auto& processor = GetProcessor();
    const bool bypassed = processor.GetParameter(ParamBypass).getValue() > 0.5f;
    auto& chain = processor.GetChain();
    // The order must match GainReductionIndex, by which the interface fetches these Values.
    const float reductions[] = {chain.GROsprey(), chain.GRPloverPeak(), chain.GRBusComp()};
    for (size_t i = 0; i < mGainReduction.size(); ++i)
    {
        const double reduction = bypassed ? 0.0 : static_cast<double>(reductions[i]);
        changed = changed || static_cast<double>(mGainReduction[i].getValue()) != reduction;
        mGainReduction[i] = reduction;
    }

    // Playback keeps the full rate even when the values stand still. Otherwise 30 quiet ticks at
    // 60 Hz, half a second, lead to polling every 200 ms.
    if (changed || mEngine.GetPlayState() != Engine::StateStopped)
    {
        mQuietTicks = 0;
        if (mTimerIdle)
            WakeTimer();
    }
    else if (!mTimerIdle && ++mQuietTicks >= scTicksBeforeIdle)
    {
        mTimerIdle = true;
        startTimerHz(scIdleTimerHz);
    }
}

void AudioAppComponent::WakeTimer()
{
    mQuietTicks = 0;
    // Starting a running timer resets its countdown, so frequent calls would hold back the next
    // tick; at full rate clearing the count is enough.
    if (!mTimerIdle)
        return;
    mTimerIdle = false;
    startTimerHz(scTimerHz);
}

void AudioAppComponent::valueChanged(juce::Value& value)
{
    WakeTimer();
    if (value.refersToSameSourceAs(mFile))
    {
        const juce::String path = mFile.toString();
        if (path.isNotEmpty())
            mEngine.OpenAudioFile(path);
        else
            mEngine.CloseAudioFile();
    }
    else if (value.refersToSameSourceAs(mPlay))
    {
        if (static_cast<bool>(mPlay.getValue()))
        {
            // With looping on, play begins at the loop start, and the position is published now
            // rather than at the next tick.
            if (static_cast<bool>(mLoop.getValue()))
            {
                mPosition = mLoopStart.getValue();
                mEngine.Seek(static_cast<double>(mLoopStart.getValue()));
            }
            // The state is tested because the Value can report a play state the engine is already
            // in.
            if (mEngine.GetPlayState() != Engine::StatePlaying)
                mEngine.StartPlayback();
        }
        else if (mEngine.GetPlayState() != Engine::StateStopped)
        {
            mEngine.StopPlayback();
        }
    }
    else if (value.refersToSameSourceAs(mLoop))
    {
        mEngine.SetLooping(static_cast<bool>(mLoop.getValue()));
    }
    else if (value.refersToSameSourceAs(mSeek))
    {
        mEngine.Seek(static_cast<double>(mSeek.getValue()));
    }
    else if (value.refersToSameSourceAs(mLoopStart) || value.refersToSameSourceAs(mLoopEnd))
    {
        // The range is handed over as a pair, whichever end moved.
        mEngine.SetLoopRange(static_cast<double>(mLoopStart.getValue()), static_cast<double>(mLoopEnd.getValue()));
    }
}
} // namespace QuellanMasteringDesktop

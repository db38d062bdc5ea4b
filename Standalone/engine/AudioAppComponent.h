#pragma once

#include "engine/Engine.h"
#include "engine/EngineEnvironment.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace QuellanMasteringDesktop
{
// The two device outputs that carry left and right. The setup dialog writes
// them, then calls UpdateOutputChannelsMapping and SaveChannelsMapping.
class AudioChannelsMappingSource
{
public:
    virtual ~AudioChannelsMappingSource() = default;
    virtual void UpdateOutputChannelsMapping() = 0;

    // Writes "leftOutputChannel" and "rightOutputChannel" and saves.
    void SaveChannelsMapping(juce::ApplicationProperties& properties);

    int mLeftOutputChannel = 0;
    int mRightOutputChannel = 1;
};

// Minutes (at least two digits) and seconds (two digits): 125.7 s is "02:05".
juce::String GetTimeStrShort(double seconds);

// The audio side of the main window (its first base): device manager, source
// player, channel remapper and the playback engine, driven and watched by
// the user interface through the transport Values. Draws nothing.
class AudioAppComponent : public juce::Component,
                          public juce::AudioSource,
                          public AudioChannelsMappingSource,
                          public juce::ApplicationCommandTarget,
                          public juce::Timer,
                          public juce::Value::Listener
{
public:
    enum CommandIDs
    {
        CommandPlayStop = 21,
        CommandRewind = 22
    };

    enum GainReductionIndex
    {
        GainReductionOsprey = 0,
        GainReductionPlover = 1,
        GainReductionBusComp = 2
    };

    // The environment gives the user settings, the command manager and the
    // next command target (none of them in a process without the application).
    explicit AudioAppComponent(EngineEnvironment& environment = EngineEnvironment::GetDefault());
    ~AudioAppComponent() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;
    void releaseResources() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void timerCallback() override;
    void valueChanged(juce::Value& value) override;
    void UpdateOutputChannelsMapping() override;

    // Stops the device and its callbacks. A derived class calls it first in
    // its destructor, so no block arrives while its part is taken down; the
    // destructor here calls it again, harmlessly.
    void ShutdownAudio();

    void RegisterCommands();
    // Apply "highQuality" / "masteredForiTunes" once the processor has a rate.
    void UpdateOversampling();
    void UpdateMasteredForiTunes();
    void HandleTogglePlay();

    // Transport Values: in = set by the user interface, out = published here.
    juce::Value& GetFileValue() { return mFile; }               // in: path of the WAV copy, "" for none
    juce::Value& GetPlayValue() { return mPlay; }               // in: bool
    juce::Value& GetLoopValue() { return mLoop; }               // in: bool
    juce::Value& GetSeekValue() { return mSeek; }               // in: seconds
    juce::Value& GetPositionValue() { return mPosition; }       // out: seconds
    juce::Value& GetPositionTextValue() { return mPositionText; } // out: GetTimeStrShort text
    juce::Value& GetLoopStartValue() { return mLoopStart; }     // in: seconds
    juce::Value& GetLoopEndValue() { return mLoopEnd; }         // in: seconds
    // out: 0 Osprey, 1 Plover, 2 bus compressor; 0 while bypassed.
    juce::Value& GetGainReductionValue(int index) { return mGainReduction[static_cast<size_t>(index)]; }

    Engine& GetEngine() { return mEngine; }
    AudioControlsProcessor& GetProcessor() { return mEngine.GetProcessor(); }
    juce::AudioDeviceManager& GetDeviceManager() { return mDeviceManager; }
    juce::ChannelRemappingAudioSource& GetRemapper() { return mRemapper; }

    static constexpr int scTimerHz = 60;
    // While stopped with nothing moving, the published values are polled this
    // slowly; any change, a command or an in-value brings back the full rate.
    static constexpr int scIdleTimerHz = 5;
    static constexpr int scTicksBeforeIdle = 30;

    // Back to the full rate at once (playback started or stopped, a seek).
    void WakeTimer();
    bool IsTimerIdle() const noexcept { return mTimerIdle; }

private:
    juce::PropertySet* GetSettings() const;
    void OpenDevice();

    EngineEnvironment& mEnvironment;
    juce::AudioDeviceManager mDeviceManager;
    juce::AudioSourcePlayer mPlayer;
    juce::ChannelRemappingAudioSource mRemapper;
    Engine mEngine;
    juce::Value mFile;
    juce::Value mPlay;
    juce::Value mLoop;
    juce::Value mSeek;
    juce::Value mPosition;
    juce::Value mPositionText;
    juce::Value mLoopStart;
    juce::Value mLoopEnd;
    std::array<juce::Value, 3> mGainReduction;
    int mQuietTicks = 0;
    bool mTimerIdle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioAppComponent)
};
} // namespace QuellanMasteringDesktop

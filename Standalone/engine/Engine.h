#pragma once

#include "engine/AudioControlsProcessor.h"
#include "model/AsyncSRSW.h"
#include "model/Automations.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

namespace QuellanMasteringDesktop
{
// Plays one song's audio copy through the processor and so through the
// mastering chain; loops a range, plays and records the automation of input
// drive (parameter 2) and push (parameter 5). Everything runs on the message
// thread except GetNextAudioBlock, which runs on the audio thread (or on the
// export thread for the export's private engine).
class Engine : public juce::ChangeListener, public juce::AudioProcessorListener, public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void EngineFileOpened() {}
        virtual void EngineFileClosed() {}
        virtual void EnginePlayStateChanged() = 0;
    };

    enum PlayState
    {
        StateStopped = 0,
        StateStartRequested = 1,
        StatePlaying = 2,
        StateStopRequested = 3
    };

    // deviceManager may be null (the export's engine has no device); the
    // environment is its processor's.
    explicit Engine(juce::AudioDeviceManager* deviceManager,
                    EngineEnvironment& environment = EngineEnvironment::GetDefault());
    ~Engine() override;

    // Ignores null and duplicates. Called from the last added to the first.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    // An unreadable file leaves the engine without a file.
    void OpenAudioFile(const juce::String& path);
    void CloseAudioFile();

    // Prepares the transport for the device (or export) rate and block size.
    void PrepareToPlay(int samplesPerBlockExpected, double sampleRate);

    // record false: starts the transport without the recording timer (export).
    void StartPlayback(bool record = true);
    void StopPlayback();
    void Seek(double seconds);
    void SetLooping(bool looping);
    void SetLoopRange(double startSeconds, double endSeconds);
    void MergeRecords();

    void SetAutomations(Automations::Ptr automations);
    void SetAutomationMode(int mode);
    Automations::Ptr GetAutomations() const;
    int GetAutomationMode() const;
    juce::CriticalSection& GetAutomationLock() { return mAutomationLock; }

    int GetPlayState() const { return mState; }
    int GetState() const { return mState; }
    bool IsFileOpen() const { return mReaderSource != nullptr; }
    const juce::String& GetFilePath() const { return mFilePath; }
    bool IsLooping() const { return mLooping.load() != 0; }
    // Set by the audio thread after every jump back to the loop start.
    bool HasLoopWrapped() const { return mLoopWrapped.load() != 0; }

    juce::AudioTransportSource& GetTransport() { return mTransport; }
    AudioControlsProcessor& GetProcessor() { return mProcessor; }

    // Audio thread: allocates nothing, takes the automation lock only to copy
    // the automations reference, and the process lock around the processor.
    void GetNextAudioBlock(const juce::AudioSourceChannelInfo& info);

    // While the transport is stopped and the chain's output has stayed at or
    // below scRestFloor for scRestAfterSeconds with nothing changed, the
    // chain has rung out: further blocks are cleared without running it (the
    // parameters are still handed over every block). A start, a file change,
    // a changed control or chain mode, or any louder output ends the rest.
    // On by default for an engine with a device; the export's never rests.
    void SetRestWhenIdle(bool on) { mRestWhenIdle.store(on); }
    bool IsResting() const { return mResting.load(); }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor* processor,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index) override;
    void timerCallback() override;

    static constexpr int scRecordTimerHz = 60;
    // Longer than the chain's slowest tail (see Engine.cpp).
    static constexpr double scRestAfterSeconds = 30.0;
    // -200 dBFS. On silence the chain's models never reach exact zero: they
    // settle into rounding residue of about 1e-12 that wanders in sign.
    // Dither, real DC or any tail is far above this.
    static constexpr float scRestFloor = 1.0e-10f;

private:
    void Broadcast(void (Listener::*callback)());
    void PlayAutomation(Automations& automations);
    void ReadSong(const juce::AudioSourceChannelInfo& info);
    void StopTransport();
    void AttachReaderSource(juce::int64 position);
    bool RestsThisBlock(bool parametersChanged);
    void CountRestingOutput(const juce::AudioBuffer<float>& region);
    AutomationModel* CurveOf(int index);
    std::atomic<int>* GestureFlagOf(int index);

    juce::AudioDeviceManager* mDeviceManager;
    std::unique_ptr<juce::AudioFormatReaderSource> mReaderSource;
    juce::AudioTransportSource mTransport;
    double mTransportRate = 0.0;
    std::atomic<bool> mHasFile{false}; // what the audio thread sees of the reader source
    juce::Array<Listener*> mListeners;
    juce::String mFilePath;
    std::atomic<int> mState{StateStopped};
    AudioControlsProcessor mProcessor;
    AsyncSRSW<juce::Range<double>> mLoopRange;
    std::atomic<int> mLooping{0};
    std::atomic<int> mLoopWrapped{0};
    juce::CriticalSection mAutomationLock;
    Automations::Ptr mAutomations;
    int mAutomationMode = AutomationModeOff;
    std::atomic<int> mInputDriveGesture{0};
    std::atomic<int> mPushGesture{0};
    std::atomic<bool> mRestWhenIdle;
    std::atomic<bool> mRestInterrupted{false}; // set by the message thread on a file change
    std::atomic<bool> mResting{false};
    // Audio thread only, inside the process lock.
    juce::int64 mRestSamples = 0;
    unsigned mRestModeChanges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Engine)
};
} // namespace QuellanMasteringDesktop

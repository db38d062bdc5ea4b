#pragma once

#include "engine/EngineEnvironment.h"
#include "model/AsyncSRSW.h"
#include "model/ControlParameters.h"
#include "model/Styles.h"

#include <chain/ChainModule.h>
#include <chain/StyleFields.h>
#include <toolkit/core/ProcessAdapter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace QuellanMasteringDesktop
{
class Preset;

// Hosts the mastering chain under 15 normalised parameters. The rendering
// thread (audio, or export for a private processor) calls HandleParams and
// HandleSamples inside the process lock; loaders hold the parameter lock,
// which the rendering thread only tries.
class AudioControlsProcessor : public juce::AudioProcessor,
                               public juce::MultiTimer,
                               public juce::Value::Listener,
                               public juce::AsyncUpdater
{
public:
    // One parameter: an atomic value for the audio side, mirrored into a
    // Value (on a synchronous source) for the user interface.
    class Parameter : public juce::AudioProcessorParameter, public juce::Value::Listener
    {
    public:
        Parameter(juce::String const& name, float initialValue);
        ~Parameter() override;

        float getValue() const override;
        void setValue(float newValue) override;
        float getDefaultValue() const override;
        juce::String getName(int maximumStringLength) const override;
        juce::String getLabel() const override;
        float getValueForText(juce::String const& text) const override;
        void valueChanged(juce::Value& value) override;

        // Copies the current value into the bound value when they differ.
        void UpdateState();

        juce::Value& GetValueObject() { return mValue; }
        void SetDefaultValue(float value) { mDefaultValue = value; }
        // Sets the bound value; the change is stored without telling the host.
        void SetValueSilently(double value);

    private:
        juce::String mName;
        juce::Value mValue;
        std::atomic<float> mCurrentValue{0.0f};
        float mDefaultValue = 0.0f;
        bool mIgnore = false;
        bool mSilent = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Parameter)
    };

    // Style settings that are not parameters; reaches the rendering thread
    // whole through a lock-free exchange.
    struct InternalState
    {
        juce::String name;
        int identifier = 0;
        QUELLAN_STYLE_UNIT_FIELDS(QUELLAN_FIELD_FLOAT_MEMBER)
        bool changed = false;
    };

    // The environment gives createEditor its control panel.
    explicit AudioControlsProcessor(EngineEnvironment& environment = EngineEnvironment::GetDefault());
    ~AudioControlsProcessor() override;

    juce::String const getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    juce::String const getProgramName(int index) override;
    void changeProgramName(int index, juce::String const& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(void const* data, int sizeInBytes) override;
    juce::String const getInputChannelName(int channelIndex) const override;
    juce::String const getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    bool silenceInProducesSilenceOut() const override;

    void handleAsyncUpdate() override;
    void timerCallback(int timerID) override;
    void valueChanged(juce::Value& value) override;

    // Rendering thread, inside the process lock. HandleParams says whether
    // anything it hands over differs from the previous call (a busy
    // parameter lock counts as a change).
    bool HandleParams();
    void HandleSamples(juce::AudioBuffer<float>& buffer);

    void LoadStyle(Style const& style);
    void LoadStyleEqs(Style const& style);
    void LoadStyleInternalState(Style const& style);
    // The default values of the bands, thresholds and make-up from a style.
    void SetStyleDefaults(Style const& style);
    void LoadPreset(Preset const& preset);
    void SavePreset(Preset& preset) const;
    void SetTernOn(bool on);

    Parameter& GetParameter(int index) const { return *mParameters[static_cast<size_t>(index)]; }
    Styles const& GetStyles() const { return mStyles; }

    Orv::Dax::FX::Quellan::Chain::Module& GetChain() { return mChain; }
    juce::CriticalSection& GetProcessLock() { return mProcessLock; }
    juce::Value& GetModifiedValue() { return mModified; }
    juce::Value& GetGainMarkerValue() { return mGainMarker; }
    juce::Value& GetPushMarkerValue() { return mPushMarker; }
    juce::Value& GetMetersOnProcessValue() { return mMetersOnProcess; }
    float GetGangOffset() const { return mGangOffset.load(); }
    bool IsMono() const { return mMono; }
    bool GetOversampleState() const { return mOversampleState; }
    void SetOversampleState(bool on) { mOversampleState = on; }
    bool GetDitherState() const { return mDitherState; }
    void SetDitherState(bool on) { mDitherState = on; }
    bool GetMastered4iTunesState() const { return mMastered4iTunesState; }
    void SetMastered4iTunesState(bool on) { mMastered4iTunesState = on; }
    juce::String GetCurrentPresetName() const;
    void SetCurrentPresetName(juce::String const& name);

    // The 33 ms refresh of the bound values runs on the message thread. A
    // processor loaded from another thread (export) switches it off, so its
    // Values are only ever written by that one thread.
    void StopValueRefresh();

    static double DecibelValueFromText(juce::String const& text);
    static double PloverThresholdNormFromText(juce::String const& text);
    static juce::String PloverThresholdTextFromNorm(double norm);
    static double RobinThresholdNormFromText(juce::String const& text);
    static juce::String RobinThresholdTextFromNorm(double norm);
    static double RobinMakeUpNormFromText(juce::String const& text);
    static juce::String RobinMakeUpTextFromNorm(double norm);

    static constexpr int scNumBands = kNumBands;
    // The push's stored range (20) over the band range (68): a full push
    // turn moves every band by 20 of its units.
    static constexpr float scPushToBand =
        Control(ParamPush).Span() * kPushStoredPerPercent / Control(Param60Hz).Span();
    static constexpr double scRadiansToDegrees = 57.295776;
    static constexpr double scDegreesToRadians = 0.017453292;

private:
    void PublishInternalState();
    void SetStyleParameters(Style const& style, bool silent);
    void ApplyInternalState(InternalState const& state);
    // A loaded physical value, normalised inside the parameter's range; NaN
    // takes the parameter's default.
    float LoadedNorm(int index, float physical) const;
    int BandIndex(juce::Value const& value) const;
    bool Is(juce::Value const& value, int index) const;

    EngineEnvironment& mEnvironment;
    Orv::Dax::FX::Quellan::Chain::Module mChain;
    Orv::Dax::TK::ProcessAdapter mAdapter;
    std::atomic<float> mGangOffset{0.0f};
    InternalState mInternalState;
    AsyncSRSW<InternalState> mInternalStateExchange;
    juce::Value mModified{false};
    juce::CriticalSection mParameterLock;
    juce::Value mGainMarker{0.0};
    juce::Value mPushMarker{0.0};
    juce::Value mMetersOnProcess{false};
    juce::CriticalSection mProcessLock;
    bool mOversampleState = false;
    bool mDitherState = false;
    bool mMastered4iTunesState = false;
    bool mMono = false;
    int mMaxHostBlock = 0;
    std::array<std::atomic<float>, scNumBands> mBandAnchors{};
    std::array<std::atomic<float>, scNumBands> mPushAnchors{};
    bool mPushing = false;
    juce::String mProgramName;
    Styles mStyles;
    std::array<Parameter*, ParamCount> mParameters{};
    // The parameter values and gang offset of the last hand-over.
    std::array<float, ParamCount + 1> mHandedValues{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioControlsProcessor)
};
} // namespace QuellanMasteringDesktop

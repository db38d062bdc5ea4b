#include "engine/AudioControlsProcessor.h"

#include "model/Preset.h"
#include "model/SyncValueSource.h"

#include <chain/ChainStyle.h>

#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr int scRefreshTimer = 0;
constexpr int scRefreshIntervalMs = 33;
constexpr int scAdapterBlock = 4;

constexpr ParameterIndex scBands[AudioControlsProcessor::scNumBands] = {Param60Hz, Param120Hz, Param3kHz,
                                                                        Param6kHz, Param10kHz};

float Clamp01(float x) { return x < 0.0f ? 0.0f : std::min(1.0f, x); }

// Physical units to normalised parameter values.
float BandNorm(float gain) { return (gain + 34.0f) / 68.0f; }
float DriveNorm(float dB) { return (dB + 15.0f) * 0.5f / 15.0f; }
float PushNorm(float percent) { return (percent + 100.0f) * 0.5f / 100.0f; }
float PloverThresholdNorm(float dB) { return (dB + 23.0f) / 7.0f; }
float RobinThresholdNorm(float t) { return (t - 7.0f) / 5.0f; }
float RobinMakeUpNorm(float m) { return (m - 2.0f) / 5.0f; }

struct BandGains
{
    float values[AudioControlsProcessor::scNumBands];
};

template <typename Settings>
BandGains GainsOf(Settings const& s)
{
    return {{s.Gain60Hz, s.Gain120Hz, s.Gain3kHz, s.Gain6kHz, s.Gain10kHz}};
}

void SetBound(AudioControlsProcessor::Parameter& parameter, double value, bool silent)
{
    if (silent)
        parameter.SetValueSilently(value);
    else
        parameter.GetValueObject() = value;
}

juce::String DecibelText(double physical)
{
    return juce::String(static_cast<float>(physical), 1) + "dB";
}
} // namespace

//==============================================================================
AudioControlsProcessor::Parameter::Parameter(juce::String const& name, float initialValue)
    : mName(name), mValue(new SyncValueSource(static_cast<double>(initialValue))), mCurrentValue(initialValue),
      mDefaultValue(initialValue)
{
    mValue.addListener(this);
}

AudioControlsProcessor::Parameter::~Parameter() { mValue.removeListener(this); }

float AudioControlsProcessor::Parameter::getValue() const
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return mCurrentValue.load();
}

void AudioControlsProcessor::Parameter::setValue(float newValue) { mCurrentValue.exchange(newValue); }

float AudioControlsProcessor::Parameter::getDefaultValue() const { return mDefaultValue; }

juce::String AudioControlsProcessor::Parameter::getName(int maximumStringLength) const
{
    return mName.substring(0, maximumStringLength);
}

juce::String AudioControlsProcessor::Parameter::getLabel() const { return {}; }

float AudioControlsProcessor::Parameter::getValueForText(juce::String const& text) const
{
    return text.getFloatValue();
}

void AudioControlsProcessor::Parameter::valueChanged(juce::Value& value)
{
    if (mIgnore || !value.refersToSameSourceAs(mValue))
        return;
    const float newValue = static_cast<float>(mValue.getValue());
    if (mSilent)
        setValue(newValue);
    else
        setValueNotifyingHost(newValue);
}

void AudioControlsProcessor::Parameter::SetValueSilently(double value)
{
    // Silent for the whole write, nested writes included: the gang and push
    // linkage re-enter while it runs, and an unchanged value reaches no
    // listener at all, so a flag cleared by a listener would end too early
    // or linger.
    const bool outer = mSilent;
    mSilent = true;
    mValue = value;
    mSilent = outer;
}

void AudioControlsProcessor::Parameter::UpdateState()
{
    const float current = getValue();
    const float shown = static_cast<float>(mValue.getValue());
    if (current == shown)
        return;
    mIgnore = true;
    mValue = static_cast<double>(current);
    mIgnore = false;
}

//==============================================================================
AudioControlsProcessor::AudioControlsProcessor(EngineEnvironment& environment)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo())
                               .withOutput("Output", juce::AudioChannelSet::stereo())),
      mEnvironment(environment)
{
    mChain.Initialize();
    mChain.Mono(false);
    mAdapter.Initialize(scAdapterBlock);

    const int defaultStyle = mStyles.IndexOfIdentifier(Styles::scDefaultIdentifier);
    const int lastStyle = std::max(1, mStyles.GetNumStyles() - 1);

    static const char* const scNames[ParamCount] = {
        "Bypass", "Mono",   "Input Drive L", "Input Drive R",    "Input Gang",      "Push",          "60 Hz", "120 Hz",
        "3 kHz",  "6 kHz",  "10 kHz",        "Plover Threshold", "Robin Threshold", "Robin MakeUp", "Style"};
    for (int i = 0; i < ParamCount; ++i)
    {
        float initial = 0.5f;
        if (i == ParamBypass || i == ParamMono)
            initial = 0.0f;
        else if (i == ParamInputGang)
            initial = 1.0f;
        else if (i == ParamStyle)
            initial = static_cast<float>(std::max(0, defaultStyle)) / static_cast<float>(lastStyle);
        auto* parameter = new Parameter(scNames[i], initial);
        mParameters[static_cast<size_t>(i)] = parameter;
        addParameter(parameter);
    }
    for (int i = ParamInputDriveL; i <= ParamRobinMakeUp; ++i)
        GetParameter(i).GetValueObject().addListener(this);

    mMetersOnProcess = true;
    startTimer(scRefreshTimer, scRefreshIntervalMs);

    if (defaultStyle >= 0)
    {
        const Style& style = mStyles.GetStyle(defaultStyle);
        LoadStyleInternalState(style);
        LoadStyleEqs(style);
        GetParameter(ParamRobinMakeUp).SetDefaultValue(RobinMakeUpNorm(style.RobinMakeUp));
        GetParameter(ParamRobinThreshold).SetDefaultValue(RobinThresholdNorm(style.RobinThreshold));
        GetParameter(ParamPloverThreshold).SetDefaultValue(PloverThresholdNorm(style.PloverThreshold));
        const BandGains gains = GainsOf(style);
        for (int k = 0; k < scNumBands; ++k)
            GetParameter(scBands[k]).SetDefaultValue(BandNorm(gains.values[k]));
    }
}

AudioControlsProcessor::~AudioControlsProcessor()
{
    stopTimer(scRefreshTimer);
    cancelPendingUpdate();
    for (int i = ParamInputDriveL; i <= ParamRobinMakeUp; ++i)
        GetParameter(i).GetValueObject().removeListener(this);
    mAdapter.Deinitialize();
    mChain.Deinitialize();
}

void AudioControlsProcessor::StopValueRefresh()
{
    stopTimer(scRefreshTimer);
    cancelPendingUpdate();
}

//==============================================================================
juce::String const AudioControlsProcessor::getName() const { return "Quellan"; }

void AudioControlsProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    mMono = getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1;
    mMaxHostBlock = std::max(1, maximumExpectedSamplesPerBlock);
    mAdapter.SetMaxBufferSize(mMaxHostBlock);
    mAdapter.Reset();
    const int wrapperBlock = mAdapter.GetMaxBufferSizeForWrapperProcess();
    mChain.SetSampleRate(static_cast<float>(sampleRate));
    mChain.SetMaxBufferSize(wrapperBlock);
    mChain.Reset();
    mChain.CompensateLatency(1);
    mChain.ConvZeroLatency(0);
}

void AudioControlsProcessor::releaseResources() {}

void AudioControlsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock lock(mProcessLock);
    HandleParams();
    HandleSamples(buffer);
}

double AudioControlsProcessor::getTailLengthSeconds() const { return 0.0; }
bool AudioControlsProcessor::acceptsMidi() const { return false; }
bool AudioControlsProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* AudioControlsProcessor::createEditor() { return mEnvironment.CreateEditor(*this); }
bool AudioControlsProcessor::hasEditor() const { return true; }
int AudioControlsProcessor::getNumPrograms() { return 1; }
int AudioControlsProcessor::getCurrentProgram() { return 0; }
void AudioControlsProcessor::setCurrentProgram(int) {}

juce::String const AudioControlsProcessor::getProgramName(int index)
{
    return index == 0 ? mProgramName : juce::String();
}

void AudioControlsProcessor::changeProgramName(int index, juce::String const& newName)
{
    if (index == 0)
        mProgramName = newName;
}

juce::String const AudioControlsProcessor::getInputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

juce::String const AudioControlsProcessor::getOutputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

bool AudioControlsProcessor::isInputChannelStereoPair(int) const { return true; }
bool AudioControlsProcessor::isOutputChannelStereoPair(int) const { return true; }
bool AudioControlsProcessor::silenceInProducesSilenceOut() const { return false; }

void AudioControlsProcessor::timerCallback(int timerID)
{
    if (timerID == scRefreshTimer)
        triggerAsyncUpdate();
}

void AudioControlsProcessor::handleAsyncUpdate()
{
    for (auto* parameter : mParameters)
        parameter->UpdateState();
}

//==============================================================================
void AudioControlsProcessor::HandleParams()
{
    const juce::ScopedTryLock lock(mParameterLock);
    if (!lock.isLocked())
        return;

    const InternalState& state = mInternalStateExchange.Read();
    if (state.changed)
    {
        // The reader holds this slot alone until its next Read, so clearing
        // the flag in place cannot race the writer.
        const_cast<InternalState&>(state).changed = false;
        ApplyInternalState(state);
    }

    const bool bypass = GetParameter(ParamBypass).getValue() > 0.5f;
    if (mChain.Bypass() != bypass)
        mChain.Bypass(bypass);
    mChain.Mono(GetParameter(ParamMono).getValue() > 0.5f);

    if (GetParameter(ParamInputGang).getValue() > 0.5f)
    {
        const float left = Clamp01(GetParameter(ParamInputDriveL).getValue());
        mChain.InputDriveL(left * 30.0f - 15.0f);
        mChain.InputDriveR(Clamp01(left + GetGangOffset()) * 30.0f - 15.0f);
    }
    else
    {
        mChain.InputDriveL(Clamp01(GetParameter(ParamInputDriveL).getValue()) * 30.0f - 15.0f);
        mChain.InputDriveR(Clamp01(GetParameter(ParamInputDriveR).getValue()) * 30.0f - 15.0f);
    }

    mChain.Gain60Hz(GetParameter(Param60Hz).getValue() * 68.0f - 34.0f);
    mChain.Gain120Hz(GetParameter(Param120Hz).getValue() * 68.0f - 34.0f);
    mChain.Gain3kHz(GetParameter(Param3kHz).getValue() * 68.0f - 34.0f);
    mChain.Gain6kHz(GetParameter(Param6kHz).getValue() * 68.0f - 34.0f);
    mChain.Gain10kHz(GetParameter(Param10kHz).getValue() * 68.0f - 34.0f);

    mChain.PloverThreshold(GetParameter(ParamPloverThreshold).getValue() * 7.0f - 23.0f);
    mChain.RobinThreshold(GetParameter(ParamRobinThreshold).getValue() * 5.0f + 7.0f);
    mChain.RobinMakeUp(GetParameter(ParamRobinMakeUp).getValue() * 5.0f + 2.0f);
}

void AudioControlsProcessor::ApplyInternalState(InternalState const& s)
{
    Orv::Dax::FX::Quellan::Chain::ApplyStyleUnitSettings(mChain, s);
}

void AudioControlsProcessor::HandleSamples(juce::AudioBuffer<float>& buffer)
{
    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    if (!mAdapter.IsReadyToProcess() || mMaxHostBlock <= 0 || buffer.getNumChannels() < Orv::Dax::TK::ProcessAdapter::kNumOutputs)
    {
        for (int c = 0; c < std::min(buffer.getNumChannels(), Orv::Dax::TK::ProcessAdapter::kNumOutputs); ++c)
            buffer.clear(c, 0, total);
        return;
    }

    // A host may deliver more than it announced: such a block goes through in
    // announced-size pieces rather than overrunning the adapter.
    for (int offset = 0; offset < total; offset += mMaxHostBlock)
    {
        const int n = std::min(mMaxHostBlock, total - offset);
        float* piece[Orv::Dax::TK::ProcessAdapter::kNumOutputs] = {channels[0] + offset, channels[1] + offset};
        const int ready = mAdapter.ProcessPre(const_cast<float const**>(piece), n);
        if (ready > 0)
            mChain.Process(mAdapter.GetWrapperInputBuffers(), mAdapter.GetWrapperOutputBuffers(), ready);
        mAdapter.ProcessPost(piece, n, ready);
    }
}

//==============================================================================
bool AudioControlsProcessor::Is(juce::Value const& value, int index) const
{
    return value.refersToSameSourceAs(GetParameter(index).GetValueObject());
}

int AudioControlsProcessor::BandIndex(juce::Value const& value) const
{
    for (int k = 0; k < scNumBands; ++k)
        if (Is(value, scBands[k]))
            return k;
    return -1;
}

void AudioControlsProcessor::valueChanged(juce::Value& value)
{
    const float v = static_cast<float>(value.getValue());
    const bool gangOn = GetParameter(ParamInputGang).getValue() > 0.5f;
    const int band = BandIndex(value);

    if (gangOn && Is(value, ParamInputDriveL))
    {
        GetParameter(ParamInputDriveR).SetValueSilently(static_cast<double>(Clamp01(v + GetGangOffset())));
    }
    else if (gangOn && Is(value, ParamInputDriveR))
    {
        GetParameter(ParamInputDriveL).GetValueObject() = static_cast<double>(Clamp01(v - GetGangOffset()));
    }
    else if (Is(value, ParamInputGang))
    {
        if (v > 0.5f)
            mGangOffset = static_cast<float>(GetParameter(ParamInputDriveR).GetValueObject().getValue())
                          - static_cast<float>(GetParameter(ParamInputDriveL).GetValueObject().getValue());
    }
    else if (band >= 0 && !mPushing)
    {
        mBandAnchors[static_cast<size_t>(band)] = v;
        mPushAnchors[static_cast<size_t>(band)] = static_cast<float>(GetParameter(ParamPush).GetValueObject().getValue());
    }
    else if (Is(value, ParamPush) && !mPushing)
    {
        mPushing = true;
        for (int k = 0; k < scNumBands; ++k)
        {
            Parameter& parameter = GetParameter(scBands[k]);
            const auto i = static_cast<size_t>(k);
            parameter.SetValueSilently(
                static_cast<double>(Clamp01(mBandAnchors[i].load() + (v - mPushAnchors[i].load()) * scPushToBand)));
        }
        mPushing = false;
    }
    mModified = true;
}

//==============================================================================
void AudioControlsProcessor::PublishInternalState() { mInternalStateExchange.Write(mInternalState); }

void AudioControlsProcessor::LoadStyleInternalState(Style const& style)
{
    InternalState& s = mInternalState;
    s.name = juce::String();
    s.identifier = style.identifier;
    s.BassPush = style.BassPush;
    s.HeronOn = style.HeronOn;
    s.OspreyInput = style.OspreyInput;
    s.OspreyOutput = style.OspreyOutput;
    s.OspreyThreshold = style.OspreyThreshold;
    s.OspreyTimeConstant = style.OspreyTimeConstant;
    s.Flow = style.Flow;
    s.GainHeron2Osprey = style.GainHeron2Osprey;
    s.GainOsprey2Plover = style.GainOsprey2Plover;
    s.GainPlover2Wren = style.GainPlover2Wren;
    s.GainPre = style.GainPre;
    s.GainWren2Tern = style.GainWren2Tern;
    s.TernOn = style.TernOn;
    s.PloverOn = style.PloverOn;
    s.WrenOn = style.WrenOn;
    s.changed = true;
    PublishInternalState();
}

void AudioControlsProcessor::SetStyleParameters(Style const& style, bool silent)
{
    juce::Value& push = GetParameter(ParamPush).GetValueObject();
    const juce::var savedPush = push.getValue();
    push = 0.5;

    const BandGains gains = GainsOf(style);
    for (int k = 0; k < scNumBands; ++k)
    {
        SetBound(GetParameter(scBands[k]), static_cast<double>(BandNorm(gains.values[k])), silent);
    }
    push = savedPush;

    const float dynamics[3] = {PloverThresholdNorm(style.PloverThreshold), RobinThresholdNorm(style.RobinThreshold),
                               RobinMakeUpNorm(style.RobinMakeUp)};
    for (int i = 0; i < 3; ++i)
    {
        SetBound(GetParameter(ParamPloverThreshold + i), static_cast<double>(dynamics[i]), silent);
    }
}

void AudioControlsProcessor::LoadStyle(Style const& style)
{
    const juce::ScopedLock lock(mParameterLock);
    LoadStyleInternalState(style);
    SetStyleParameters(style, true);
}

void AudioControlsProcessor::LoadStyleEqs(Style const& style)
{
    const juce::ScopedLock lock(mParameterLock);
    SetStyleParameters(style, false);
}

void AudioControlsProcessor::LoadPreset(Preset const& preset)
{
    const juce::ScopedLock lock(mParameterLock);

    const int styleIndex = mStyles.IndexOfIdentifier(preset.styleid);
    if (styleIndex >= 0)
    {
        LoadStyleInternalState(mStyles.GetStyle(styleIndex));
        GetParameter(ParamStyle).GetValueObject() =
            static_cast<double>(static_cast<float>(styleIndex)
                                / static_cast<float>(std::max(1, mStyles.GetNumStyles() - 1)));
    }

    GetParameter(ParamBypass).GetValueObject() = static_cast<double>(preset.MasterBypass);
    GetParameter(ParamMono).GetValueObject() = static_cast<double>(1.0f - preset.MonitoringStereo);

    const float push = PushNorm(preset.PushKnob);
    const BandGains gains = GainsOf(preset);
    for (int k = 0; k < scNumBands; ++k)
    {
        const auto i = static_cast<size_t>(k);
        mBandAnchors[i] = BandNorm(gains.values[k]);
        mPushAnchors[i] = push;
        GetParameter(scBands[k]).setValue(BandNorm(gains.values[k]));
    }
    GetParameter(ParamPush).setValue(push);

    const float driveR = DriveNorm(preset.InputDriveR);
    const float driveL = DriveNorm(preset.InputDriveL);
    GetParameter(ParamInputGang).setValue(0.0f);
    GetParameter(ParamInputDriveR).setValue(driveR);
    GetParameter(ParamInputDriveL).setValue(driveL);
    GetParameter(ParamInputGang).setValue(preset.InputGang);

    GetParameter(ParamPloverThreshold).GetValueObject() = static_cast<double>(PloverThresholdNorm(preset.PloverThreshold));
    GetParameter(ParamRobinThreshold).GetValueObject() = static_cast<double>(RobinThresholdNorm(preset.RobinThreshold));
    GetParameter(ParamRobinMakeUp).GetValueObject() = static_cast<double>(RobinMakeUpNorm(preset.RobinMakeUp));

    sendParamChangeMessageToListeners(ParamPush, push);
    for (int k = 0; k < scNumBands; ++k)
        sendParamChangeMessageToListeners(scBands[k], BandNorm(gains.values[k]));
    sendParamChangeMessageToListeners(ParamInputGang, 0.0f);
    sendParamChangeMessageToListeners(ParamInputDriveR, driveR);
    sendParamChangeMessageToListeners(ParamInputDriveL, driveL);
    sendParamChangeMessageToListeners(ParamInputGang, preset.InputGang);

    mGainMarker = static_cast<double>(preset.GainMarker) * scRadiansToDegrees;
    mPushMarker = static_cast<double>(preset.PushMarker) * scRadiansToDegrees;
    mMetersOnProcess = preset.MetersModeOnProcess >= 0.5f;
}

void AudioControlsProcessor::SavePreset(Preset& preset) const
{
    const InternalState& s = mInternalState;
    preset.name = s.name;
    preset.styleid = s.identifier;
    preset.BassPush = s.BassPush;
    preset.HeronOn = s.HeronOn;
    preset.OspreyInput = s.OspreyInput;
    preset.OspreyOutput = s.OspreyOutput;
    preset.OspreyThreshold = s.OspreyThreshold;
    preset.OspreyTimeConstant = s.OspreyTimeConstant;
    preset.Flow = s.Flow;
    preset.GainHeron2Osprey = s.GainHeron2Osprey;
    preset.GainOsprey2Plover = s.GainOsprey2Plover;
    preset.GainPlover2Wren = s.GainPlover2Wren;
    preset.GainPre = s.GainPre;
    preset.GainWren2Tern = s.GainWren2Tern;
    preset.TernOn = s.TernOn;
    preset.PloverOn = s.PloverOn;
    preset.WrenOn = s.WrenOn;

    auto p = [this](int index) { return GetParameter(index).getValue(); };
    preset.RobinMakeUp = p(ParamRobinMakeUp) * 5.0f + 2.0f;
    preset.RobinThreshold = p(ParamRobinThreshold) * 5.0f + 7.0f;
    preset.Gain60Hz = p(Param60Hz) * 68.0f - 34.0f;
    preset.Gain120Hz = p(Param120Hz) * 68.0f - 34.0f;
    preset.Gain3kHz = p(Param3kHz) * 68.0f - 34.0f;
    preset.Gain6kHz = p(Param6kHz) * 68.0f - 34.0f;
    preset.Gain10kHz = p(Param10kHz) * 68.0f - 34.0f;
    preset.InputDriveL = p(ParamInputDriveL) * 30.0f - 15.0f;
    preset.InputDriveR = p(ParamInputDriveR) * 30.0f - 15.0f;
    preset.InputGang = p(ParamInputGang);
    preset.MasterBypass = p(ParamBypass);
    preset.MonitoringStereo = 1.0f - p(ParamMono);
    preset.PloverThreshold = p(ParamPloverThreshold) * 7.0f - 23.0f;
    preset.PushKnob = p(ParamPush) * 200.0f - 100.0f;

    preset.GainMarker = static_cast<float>(static_cast<double>(mGainMarker.getValue()) * scDegreesToRadians);
    preset.PushMarker = static_cast<float>(static_cast<double>(mPushMarker.getValue()) * scDegreesToRadians);
    preset.MetersModeOnProcess = static_cast<bool>(mMetersOnProcess.getValue()) ? 1.0f : 0.0f;
}

void AudioControlsProcessor::SetTernOn(bool on)
{
    const juce::ScopedLock lock(mParameterLock);
    const float v = on ? 1.0f : 0.0f;
    if (mInternalState.TernOn != v)
    {
        mInternalState.TernOn = v;
        mInternalState.changed = true;
        PublishInternalState();
    }
}

juce::String AudioControlsProcessor::GetCurrentPresetName() const { return mInternalState.name; }

void AudioControlsProcessor::SetCurrentPresetName(juce::String const& name) { mInternalState.name = name; }

void AudioControlsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    Preset preset;
    SavePreset(preset);
    juce::var data;
    preset.Save(data);
    const juce::String text = juce::JSON::toString(data, true);
    destData.replaceAll(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void AudioControlsProcessor::setStateInformation(void const* data, int sizeInBytes)
{
    const juce::String text = juce::String::fromUTF8(static_cast<char const*>(data), std::max(0, sizeInBytes));
    Preset preset;
    preset.Load(juce::JSON::parse(text));
    LoadPreset(preset);
}

//==============================================================================
double AudioControlsProcessor::DecibelValueFromText(juce::String const& text)
{
    static const juce::String scDecibelSuffix("dB");
    juce::String t = text.trimStart();
    if (t.endsWith(scDecibelSuffix))
        t = t.dropLastCharacters(scDecibelSuffix.length());
    while (t.startsWithChar('+'))
        t = t.substring(1).trimStart();
    return t.initialSectionContainingOnly("0123456789.,-").getDoubleValue();
}

double AudioControlsProcessor::PloverThresholdNormFromText(juce::String const& text)
{
    return static_cast<double>(PloverThresholdNorm(static_cast<float>(DecibelValueFromText(text))));
}

juce::String AudioControlsProcessor::PloverThresholdTextFromNorm(double norm)
{
    return DecibelText(static_cast<float>(norm) * 7.0f - 23.0f);
}

double AudioControlsProcessor::RobinThresholdNormFromText(juce::String const& text)
{
    return (DecibelValueFromText(text) - 7.0) / 5.0;
}

juce::String AudioControlsProcessor::RobinThresholdTextFromNorm(double norm) { return DecibelText(norm * 5.0 + 7.0); }

double AudioControlsProcessor::RobinMakeUpNormFromText(juce::String const& text)
{
    return (DecibelValueFromText(text) - 2.0) / 5.0;
}

juce::String AudioControlsProcessor::RobinMakeUpTextFromNorm(double norm) { return DecibelText(norm * 5.0 + 2.0); }
} // namespace QuellanMasteringDesktop

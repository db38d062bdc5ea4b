/*
 * Holds the mastering chain's controls and runs audio blocks through it. A Parameter keeps its
 * setting twice, in a Value for the interface and in an atomic for the audio thread: processBlock
 * hands the atomics to mChain in physical units, and a timer copies them back into the Values.
 * Unit settings that have no parameter travel in mInternalState through an exchange. valueChanged
 * adds the linkages, gang for the two input drives and push for the bands. Loaders hold
 * mParameterLock, which the audio thread merely tries, so it does not pick up a half-loaded
 * preset.
 */
#include "engine/AudioControlsProcessor.h"

#include "model/Preset.h"
#include "model/SyncValueSource.h"

#include <chain/ChainStyle.h>

#include <cmath>
#include <cstring>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr int scRefreshTimer = 0;
// About 30 refreshes a second.
constexpr int scRefreshIntervalMs = 33;
constexpr int scAdapterBlock = 4;

// The band order here is shared by the anchors, the push loop and the first kNumBands entries of
// StyleControlValues.
constexpr const std::array<ParameterIndex, kNumBands>& scBands = kBandParameters;

float Clamp01(float x) { return x < 0.0f ? 0.0f : std::min(1.0f, x); }

// A current value as the chain may take it: inside 0..1 whatever a host
// wrote, NaN at the parameter's initial value.
float UsableNorm(int index, float normalised)
{
    // NaN has to be caught before Clamp01, where both comparisons fail and std::min returns 1, the
    // top of the range.
    return std::isnan(normalised) ? Control(index).initial : Clamp01(normalised);
}

// Clamping happens here as well, so a ganged sum may be passed in as it is: 0.9 + 0.3 is used as
// 1.
float Physical(int index, float normalised) { return Control(index).Denormalise(UsableNorm(index, normalised)); }

// An angle loaded from a preset; a non-finite one would poison the rings.
double MarkerDegrees(float radians)
{
    return std::isfinite(radians) ? static_cast<double>(radians) * AudioControlsProcessor::scRadiansToDegrees : 0.0;
}

void SetBound(AudioControlsProcessor::Parameter& parameter, double value, bool silent)
{
    // Both ways move the Value and the atomic; the silent one does not tell the host.
    if (silent)
        parameter.SetValueSilently(value);
    else
        parameter.GetValueObject() = value;
}

juce::String ControlText(int index, double physical)
{
    const ControlParameter& c = Control(index);
    return juce::String(static_cast<float>(physical), c.decimals) + c.unit;
}
} // namespace

//==============================================================================
AudioControlsProcessor::Parameter::Parameter(juce::String const& name, float initialValue)
    : mName(name), mValue(new SyncValueSource(static_cast<double>(initialValue))), mCurrentValue(initialValue),
      mDefaultValue(initialValue)
{
    // The Parameter listens to its own Value, which is how an interface write reaches the atomic.
    mValue.addListener(this);
}

AudioControlsProcessor::Parameter::~Parameter() { mValue.removeListener(this); }

float AudioControlsProcessor::Parameter::getValue() const
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return mCurrentValue.load();
}

// Writes just the atomic. The Value catches up in UpdateState, so a host may call this from its
// audio thread without running any listener.
void AudioControlsProcessor::Parameter::setValue(float newValue) { mCurrentValue.exchange(newValue); }

float AudioControlsProcessor::Parameter::getDefaultValue() const { return mDefaultValue; }

juce::String AudioControlsProcessor::Parameter::getName(int maximumStringLength) const
{
    return mName.substring(0, maximumStringLength);
}

juce::String AudioControlsProcessor::Parameter::getLabel() const { return {}; }

float AudioControlsProcessor::Parameter::getValueForText(juce::String const& text) const
{
    // The text is read as a normalised number, without units or scaling; text that does not start
    // with a number gives 0.
    return text.getFloatValue();
}

void AudioControlsProcessor::Parameter::valueChanged(juce::Value& value)
{
    // mIgnore marks a write that came from the atomic in UpdateState; sending it on would report
    // the host's own change back to it.
    if (mIgnore || !value.refersToSameSourceAs(mValue))
        return;
    const float newValue = static_cast<float>(mValue.getValue());
    // setValueNotifyingHost also ends in setValue, so the atomic is updated on both paths.
    if (mSilent)
        setValue(newValue);
    else
        setValueNotifyingHost(newValue);
}

// The flag works only if the listener runs inside the assignment, which is why the constructor
// gives mValue a SyncValueSource. A later callback would find the flag restored and notify the
// host.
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
    // The comparison is made in float, the type of the atomic, so the double in the Value causes
    // no false difference.
    if (current == shown)
        return;
    // Mutes this Parameter's own listener alone; other listeners of the Value, the processor among
    // them, still see the write.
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
    // The style parameter is index / (count - 1), so index 2 of 5 styles is 0.5. The lower bound
    // of 1 avoids a division by zero when there is a single style.
    const int lastStyle = std::max(1, mStyles.GetNumStyles() - 1);

    for (int i = 0; i < ParamCount; ++i)
    {
        float initial = Control(i).initial;
        if (i == ParamStyle)
            initial = static_cast<float>(std::max(0, defaultStyle)) / static_cast<float>(lastStyle);
        auto* parameter = new Parameter(Control(i).name, initial);
        mParameters[static_cast<size_t>(i)] = parameter;
        // The base class takes ownership and mParameters keeps plain pointers. Adding in enum
        // order makes the host's parameter index equal to the enum value, which LoadPreset relies
        // on when it sends change messages.
        addParameter(parameter);
    }
    // Relies on the enum keeping this range contiguous. Parameters outside it take no part in the
    // linkages and do not set mModified.
    for (int i = ParamInputDriveL; i <= ParamRobinMakeUp; ++i)
        GetParameter(i).GetValueObject().addListener(this);

    mMetersOnProcess = true;
    startTimer(scRefreshTimer, scRefreshIntervalMs);

    // A missing default style gives a negative index, and the controls then keep their initial
    // values.
    if (defaultStyle >= 0)
    {
        const Style& style = mStyles.GetStyle(defaultStyle);
        LoadStyleInternalState(style);
        LoadStyleEqs(style);
        SetStyleDefaults(style);
    }
}

void AudioControlsProcessor::SetStyleDefaults(Style const& style)
{
    for (const ControlValue& v : StyleControlValues(style))
    {
        // Makes the style's values the parameter defaults, so a reset returns to the style rather
        // than to the control table.
        const ControlParameter& c = Control(v.index);
        GetParameter(v.index).SetDefaultValue(c.NormaliseLoaded(v.physical, c.initial));
    }
}

AudioControlsProcessor::~AudioControlsProcessor()
{
    // The timer stops before the pending update is cancelled, since one more tick could queue
    // another.
    stopTimer(scRefreshTimer);
    cancelPendingUpdate();
    // The Parameters belong to the base class and outlive this destructor's body, so their Values
    // must drop this listener now.
    for (int i = ParamInputDriveL; i <= ParamRobinMakeUp; ++i)
        GetParameter(i).GetValueObject().removeListener(this);
    mAdapter.Deinitialize();
    mChain.Deinitialize();
}

// After this the Values no longer follow what the host writes to the atomics; processing is not
// affected.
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
    // At least 1, because HandleSamples advances by this amount and a step of 0 would not end.
    mMaxHostBlock = std::max(1, maximumExpectedSamplesPerBlock);
    mAdapter.SetMaxBufferSize(mMaxHostBlock);
    mAdapter.Reset();
    // The chain sees the adapter's blocks, not the host's, so its limit can be asked for only
    // after the adapter has been given the host size.
    const int wrapperBlock = mAdapter.GetMaxBufferSizeForWrapperProcess();
    mChain.SetSampleRate(static_cast<float>(sampleRate));
    mChain.SetMaxBufferSize(wrapperBlock);
    // Reset follows the rate and the block size, so it works with the new settings.
    mChain.Reset();
    mChain.CompensateLatency(1);
    mChain.ConvZeroLatency(0);
}

void AudioControlsProcessor::releaseResources() {}

void AudioControlsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Held for the whole block, so a caller that switches the chain under this lock waits for the
    // block to end. Parameters go first and so apply to the block's first sample.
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
    // There is a single program, and other indices get an empty name.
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
bool AudioControlsProcessor::HandleParams()
{
    // The audio thread must not wait for a loader. If the lock is taken, this block runs with the
    // values the chain already has, and the next block tries again.
    const juce::ScopedTryLock lock(mParameterLock);
    if (!lock.isLocked())
        return true; // a loader is setting several values: they are changing

    const InternalState& state = mInternalStateExchange.Read();
    bool changed = state.changed;
    if (state.changed)
    {
        // The reader holds this slot alone until its next Read, so clearing
        // the flag in place cannot race the writer.
        const_cast<InternalState&>(state).changed = false;
        // The unit settings are applied only when a new state was published, unlike the controls
        // below, which are set on every pass.
        ApplyInternalState(state);
    }

    // One reading of every value: what is handed over is exactly what is
    // compared with the previous block's.
    std::array<float, ParamCount + 1> now;
    for (int i = 0; i < ParamCount; ++i)
        now[static_cast<size_t>(i)] = GetParameter(i).getValue();
    // The offset has the extra slot because it changes the right drive although no parameter
    // moved.
    now[ParamCount] = GetGangOffset();
    // Bitwise, so that a NaN value (handed as the default) counts as unchanged.
    if (std::memcmp(now.data(), mHandedValues.data(), sizeof(now)) != 0)
    {
        changed = true;
        mHandedValues = now;
    }
    const auto current = [&now](int index) { return now[static_cast<size_t>(index)]; };

    const bool bypass = current(ParamBypass) > 0.5f;
    // Bypass is set only on a real change, unlike the plain setters below.
    if (mChain.Bypass() != bypass)
        mChain.Bypass(bypass);
    mChain.Mono(current(ParamMono) > 0.5f);

    if (current(ParamInputGang) > 0.5f)
    {
        // While ganged, the right drive is computed from the left one here, so both move in the
        // same block even if the linkage in valueChanged has not run: left 0.5 with offset -0.1
        // gives right 0.4. Left is cleaned first, so a NaN does not spread to the right.
        const float left = UsableNorm(ParamInputDriveL, current(ParamInputDriveL));
        mChain.InputDriveL(Physical(ParamInputDriveL, left));
        mChain.InputDriveR(Physical(ParamInputDriveR, left + now[ParamCount]));
    }
    else
    {
        mChain.InputDriveL(Physical(ParamInputDriveL, current(ParamInputDriveL)));
        mChain.InputDriveR(Physical(ParamInputDriveR, current(ParamInputDriveR)));
    }

    mChain.Gain60Hz(Physical(Param60Hz, current(Param60Hz)));
    mChain.Gain120Hz(Physical(Param120Hz, current(Param120Hz)));
    mChain.Gain3kHz(Physical(Param3kHz, current(Param3kHz)));
    mChain.Gain6kHz(Physical(Param6kHz, current(Param6kHz)));
    mChain.Gain10kHz(Physical(Param10kHz, current(Param10kHz)));

    mChain.PloverThreshold(Physical(ParamPloverThreshold, current(ParamPloverThreshold)));
    mChain.RobinThreshold(Physical(ParamRobinThreshold, current(ParamRobinThreshold)));
    mChain.RobinMakeUp(Physical(ParamRobinMakeUp, current(ParamRobinMakeUp)));
    // Tells whether values or unit settings differ from the last pass, not whether the chain was
    // called.
    return changed;
}

void AudioControlsProcessor::ApplyInternalState(InternalState const& s)
{
    // The settings go through the chain's own function, which takes them as one set.
    Orv::Dax::FX::Quellan::Chain::ApplyStyleUnitSettings(mChain, s);
}

void AudioControlsProcessor::HandleSamples(juce::AudioBuffer<float>& buffer)
{
    const int total = buffer.getNumSamples();
    if (total <= 0)
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    // Unprepared, or with too few channels for the adapter, the output is silence rather than
    // unprocessed input.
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
        // With 512 announced and 1200 delivered the pieces are 512, 512 and 176.
        const int n = std::min(mMaxHostBlock, total - offset);
        float* piece[Orv::Dax::TK::ProcessAdapter::kNumOutputs] = {channels[0] + offset, channels[1] + offset};
        const int ready = mAdapter.ProcessPre(const_cast<float const**>(piece), n);
        // The adapter may have nothing ready for a short piece. The chain is then skipped, but
        // ProcessPost still runs to fill the output.
        if (ready > 0)
            mChain.Process(mAdapter.GetWrapperInputBuffers(), mAdapter.GetWrapperOutputBuffers(), ready);
        mAdapter.ProcessPost(piece, n, ready);
    }
}

//==============================================================================
bool AudioControlsProcessor::Is(juce::Value const& value, int index) const
{
    // Compares the sources, not the contents, since two controls can hold equal numbers.
    return value.refersToSameSourceAs(GetParameter(index).GetValueObject());
}

int AudioControlsProcessor::BandIndex(juce::Value const& value) const
{
    for (int k = 0; k < scNumBands; ++k)
        if (Is(value, scBands[k]))
            return k;
    // -1 means the Value is not a band.
    return -1;
}

void AudioControlsProcessor::valueChanged(juce::Value& value)
{
    const float v = static_cast<float>(value.getValue());
    // The gang state comes from the atomic, which a host write reaches before the Value does.
    const bool gangOn = GetParameter(ParamInputGang).getValue() > 0.5f;
    const int band = BandIndex(value);

    if (gangOn && Is(value, ParamInputDriveL))
    {
        // Silent because right merely follows left here. The write re-enters this function for the
        // right drive, which keeps the offset at the ends: with offset 0.2 and right at 0.7, left
        // moved to 0.9 puts right at 1, and that in turn sets left back to 0.8.
        GetParameter(ParamInputDriveR).SetValueSilently(static_cast<double>(Clamp01(v + GetGangOffset())));
    }
    else if (gangOn && Is(value, ParamInputDriveR))
    {
        // Left leads the pair, so moving right moves left and tells the host; the nested call then
        // writes right again from left. With offset 0.2, right at 0.7 puts left at 0.5.
        GetParameter(ParamInputDriveL).GetValueObject() = static_cast<double>(Clamp01(v - GetGangOffset()));
    }
    else if (Is(value, ParamInputGang))
    {
        // Switching the gang on freezes the present distance, right minus left: 0.6 and 0.5 give
        // 0.1. Switching it off moves nothing.
        if (v > 0.5f)
            mGangOffset = static_cast<float>(GetParameter(ParamInputDriveR).GetValueObject().getValue())
                          - static_cast<float>(GetParameter(ParamInputDriveL).GetValueObject().getValue());
    }
    else if (band >= 0 && !mPushing)
    {
        // A band moved by hand gets a new anchor together with the push position at that moment.
        // mPushing keeps the push loop's own writes from doing the same.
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
            // Computed from the anchor rather than from the band's present value, so clamping
            // loses nothing: a band anchored at 0.9 that push drives to 1 is back at 0.9 when push
            // returns to its anchor.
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
    // A style is not a named preset, so the preset name is cleared.
    s.name = juce::String();
    s.identifier = style.identifier;
// Expands to one assignment for each field in the list; SavePreset uses the same list, so a field
// added there is both loaded and saved.
#define QUELLAN_COPY_UNIT(key, kind) s.key = style.key;
    QUELLAN_STYLE_UNIT_FIELDS(QUELLAN_COPY_UNIT)
#undef QUELLAN_COPY_UNIT
    s.changed = true;
    // Published after the flag is set, because HandleParams ignores a state that is not marked as
    // changed.
    PublishInternalState();
}

void AudioControlsProcessor::SetStyleParameters(Style const& style, bool silent)
{
    juce::Value& push = GetParameter(ParamPush).GetValueObject();
    // A copy of the content, since push is about to be overwritten through the same Value.
    const juce::var savedPush = push.getValue();
    push = 0.5;

    // Each band re-anchors at push 0.5; push back moves them all.
    const auto controls = StyleControlValues(style);
    const auto load = [&](ControlValue const& c) {
        Parameter& parameter = GetParameter(c.index);
        SetBound(parameter, static_cast<double>(LoadedNorm(c.index, c.physical)), silent);
    };
    // The bands must be loaded while push is parked at 0.5; loaded after the restore they would be
    // anchored at the user's push position and miss its shift.
    for (int k = 0; k < kNumBands; ++k)
        load(controls[static_cast<size_t>(k)]);
    push = savedPush;
    // The remaining controls are not linked to push, so they can follow its restore.
    for (size_t i = kNumBands; i < controls.size(); ++i)
        load(controls[i]);
}

float AudioControlsProcessor::LoadedNorm(int index, float physical) const
{
    return Control(index).NormaliseLoaded(physical, GetParameter(index).getDefaultValue());
}

// Replaces both the unit settings and the controls, without telling the host about the controls.
// The lock spans both, so the audio thread does not meet new units with old controls.
void AudioControlsProcessor::LoadStyle(Style const& style)
{
    const juce::ScopedLock lock(mParameterLock);
    LoadStyleInternalState(style);
    SetStyleParameters(style, true);
}

// Sets the style's controls, not the bands alone, and does tell the host. The unit settings stay
// as they are.
void AudioControlsProcessor::LoadStyleEqs(Style const& style)
{
    const juce::ScopedLock lock(mParameterLock);
    SetStyleParameters(style, false);
}

void AudioControlsProcessor::LoadPreset(Preset const& preset)
{
    const juce::ScopedLock lock(mParameterLock);

    const int styleIndex = mStyles.IndexOfIdentifier(preset.styleid);
    // An unknown style identifier keeps the present unit settings and style parameter; the
    // preset's controls are still loaded.
    if (styleIndex >= 0)
    {
        LoadStyleInternalState(mStyles.GetStyle(styleIndex));
        GetParameter(ParamStyle).GetValueObject() =
            static_cast<double>(static_cast<float>(styleIndex)
                                / static_cast<float>(std::max(1, mStyles.GetNumStyles() - 1)));
    }

    GetParameter(ParamBypass).GetValueObject() = static_cast<double>(LoadedNorm(ParamBypass, preset.MasterBypass));
    // The preset stores stereo and the parameter is mono, so a stored 1 loads as 0.
    GetParameter(ParamMono).GetValueObject() = static_cast<double>(LoadedNorm(ParamMono, 1.0f - preset.MonitoringStereo));

    const auto controls = StyleControlValues(preset);
    const float push = LoadedNorm(ParamPush, preset.PushKnob);
    float bands[kNumBands];
    for (int k = 0; k < kNumBands; ++k)
    {
        const auto i = static_cast<size_t>(k);
        bands[k] = LoadedNorm(controls[i].index, controls[i].physical);
        // setValue below writes just the atomic and runs no linkage, so the anchors are set by
        // hand. The stored band already contains the push shift, hence its anchor is the stored
        // push position.
        mBandAnchors[i] = bands[k];
        mPushAnchors[i] = push;
        GetParameter(scBands[i]).setValue(bands[k]);
    }
    GetParameter(ParamPush).setValue(push);

    const float driveR = LoadedNorm(ParamInputDriveR, preset.InputDriveR);
    const float driveL = LoadedNorm(ParamInputDriveL, preset.InputDriveL);
    const float gang = LoadedNorm(ParamInputGang, preset.InputGang);
    // The gang is off while the two drives are written, so each takes its own stored value and
    // neither is derived from the other. The gang's stored state goes in last.
    GetParameter(ParamInputGang).setValue(0.0f);
    GetParameter(ParamInputDriveR).setValue(driveR);
    GetParameter(ParamInputDriveL).setValue(driveL);
    GetParameter(ParamInputGang).setValue(gang);

    // Controls without linkage go through their Values, which also notifies the host.
    for (size_t i = kNumBands; i < controls.size(); ++i)
        GetParameter(controls[i].index).GetValueObject() =
            static_cast<double>(LoadedNorm(controls[i].index, controls[i].physical));

    // The values written with setValue have not been reported yet. They are sent once all are in
    // place, and the gang again goes off first and to its real state last.
    sendParamChangeMessageToListeners(ParamPush, push);
    for (int k = 0; k < kNumBands; ++k)
        sendParamChangeMessageToListeners(scBands[static_cast<size_t>(k)], bands[k]);
    sendParamChangeMessageToListeners(ParamInputGang, 0.0f);
    sendParamChangeMessageToListeners(ParamInputDriveR, driveR);
    sendParamChangeMessageToListeners(ParamInputDriveL, driveL);
    sendParamChangeMessageToListeners(ParamInputGang, gang);

    // Presets keep marker angles in radians and the interface uses degrees: pi / 2 becomes 90.
    mGainMarker = MarkerDegrees(preset.GainMarker);
    mPushMarker = MarkerDegrees(preset.PushMarker);
    mMetersOnProcess = preset.MetersModeOnProcess >= 0.5f;
}

void AudioControlsProcessor::SavePreset(Preset& preset) const
{
    const InternalState& s = mInternalState;
    preset.name = s.name;
    preset.styleid = s.identifier;
#define QUELLAN_COPY_UNIT(key, kind) preset.key = s.key;
    QUELLAN_STYLE_UNIT_FIELDS(QUELLAN_COPY_UNIT)
#undef QUELLAN_COPY_UNIT

    auto p = [this](int index) { return Control(index).Denormalise(GetParameter(index).getValue()); };
    // These read the atomics, so a host change that the Values have not caught up with is saved
    // too, in physical units.
    preset.RobinMakeUp = p(ParamRobinMakeUp);
    preset.RobinThreshold = p(ParamRobinThreshold);
    preset.Gain60Hz = p(Param60Hz);
    preset.Gain120Hz = p(Param120Hz);
    preset.Gain3kHz = p(Param3kHz);
    preset.Gain6kHz = p(Param6kHz);
    preset.Gain10kHz = p(Param10kHz);
    preset.InputDriveL = p(ParamInputDriveL);
    preset.InputDriveR = p(ParamInputDriveR);
    preset.InputGang = p(ParamInputGang);
    preset.MasterBypass = p(ParamBypass);
    // The mirror of the conversion in LoadPreset.
    preset.MonitoringStereo = 1.0f - p(ParamMono);
    preset.PloverThreshold = p(ParamPloverThreshold);
    preset.PushKnob = p(ParamPush);

    // Back to the preset's radians, the inverse of MarkerDegrees.
    preset.GainMarker = static_cast<float>(static_cast<double>(mGainMarker.getValue()) * scDegreesToRadians);
    preset.PushMarker = static_cast<float>(static_cast<double>(mPushMarker.getValue()) * scDegreesToRadians);
    preset.MetersModeOnProcess = static_cast<bool>(mMetersOnProcess.getValue()) ? 1.0f : 0.0f;
}

void AudioControlsProcessor::SetTernOn(bool on)
{
    const juce::ScopedLock lock(mParameterLock);
    const float v = on ? 1.0f : 0.0f;
    // Publishing makes the audio thread apply all unit settings again, so an unchanged switch is
    // left alone.
    if (mInternalState.TernOn != v)
    {
        mInternalState.TernOn = v;
        mInternalState.changed = true;
        PublishInternalState();
    }
}

juce::String AudioControlsProcessor::GetCurrentPresetName() const { return mInternalState.name; }

// The name is not published, as it changes nothing in the sound; SavePreset reads it from here.
void AudioControlsProcessor::SetCurrentPresetName(juce::String const& name) { mInternalState.name = name; }

void AudioControlsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    Preset preset;
    SavePreset(preset);
    juce::var data;
    preset.Save(data);
    const juce::String text = juce::JSON::toString(data, true);
    // The byte count leaves out the terminating zero, so setStateInformation has to go by the size
    // it is given.
    destData.replaceAll(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void AudioControlsProcessor::setStateInformation(void const* data, int sizeInBytes)
{
    // A negative size is read as 0; the empty text then fails the object test below and the
    // current state is kept.
    const juce::String text = juce::String::fromUTF8(static_cast<char const*>(data), std::max(0, sizeInBytes));
    // Bytes that are not a preset object would load the all-zero preset;
    // a host expects such a state to be refused and the current one kept.
    const juce::var parsed = juce::JSON::parse(text);
    if (!parsed.isObject() || !parsed.getProperty("parameters", {}).isArray())
        return;
    Preset preset;
    preset.Load(parsed);
    LoadPreset(preset);
}

//==============================================================================
double AudioControlsProcessor::DecibelValueFromText(juce::String const& text)
{
    static const juce::String scDecibelSuffix("dB");
    juce::String t = text.trimStart();
    // The suffix is matched with exact case.
    if (t.endsWith(scDecibelSuffix))
        t = t.dropLastCharacters(scDecibelSuffix.length());
    while (t.startsWithChar('+'))
        t = t.substring(1).trimStart();
    // Reading stops at the first other character, so "+ 3.5 dB" gives 3.5, and text without a
    // number gives 0.
    return t.initialSectionContainingOnly("0123456789.,-").getDoubleValue();
}

double AudioControlsProcessor::PloverThresholdNormFromText(juce::String const& text)
{
    // Typed decibels become the 0..1 position the Value holds.
    return static_cast<double>(Control(ParamPloverThreshold).Normalise(static_cast<float>(DecibelValueFromText(text))));
}

juce::String AudioControlsProcessor::PloverThresholdTextFromNorm(double norm)
{
    // The way back: the position is turned into the physical value before it is formatted with the
    // control's decimals and unit.
    return ControlText(ParamPloverThreshold, Control(ParamPloverThreshold).Denormalise(static_cast<float>(norm)));
}

double AudioControlsProcessor::RobinThresholdNormFromText(juce::String const& text)
{
    // Calculated in double throughout, where the Plover pair goes through float.
    return Control(ParamRobinThreshold).Normalise(DecibelValueFromText(text));
}

juce::String AudioControlsProcessor::RobinThresholdTextFromNorm(double norm)
{
    return ControlText(ParamRobinThreshold, Control(ParamRobinThreshold).Denormalise(norm));
}

double AudioControlsProcessor::RobinMakeUpNormFromText(juce::String const& text)
{
    // Accepts the same text forms as the thresholds, since all three share DecibelValueFromText.
    return Control(ParamRobinMakeUp).Normalise(DecibelValueFromText(text));
}

juce::String AudioControlsProcessor::RobinMakeUpTextFromNorm(double norm)
{
    return ControlText(ParamRobinMakeUp, Control(ParamRobinMakeUp).Denormalise(norm));
}
} // namespace QuellanMasteringDesktop

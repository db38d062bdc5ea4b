/*
 * Checks the parameter layer between the bound interface values, the plugin host and the mastering
 * chain. Each parameter has a current value, which the audio side reads, and a bound value, which
 * follows it on a refresh; writing the bound value also runs the gang and push linkage. Changes
 * reach the chain when a block is rendered, parameters first and samples second, under the process
 * lock. Expected sound comes from a second chain set by direct calls and compared bit for bit. The
 * remaining tests cover styles, presets, state blobs and damaged input, where each value must end
 * inside its range.
 */
#include <engine/AudioControlsProcessor.h>
#include <model/Preset.h>
#include <model/Song.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace QuellanMasteringDesktop;
using Chain = Orv::Dax::FX::Quellan::Chain::Module;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// Values pass through float and double conversions; this is float rounding.
constexpr float kFloatTol = 1.0e-6f;

// Records what the processor tells its listeners.
struct HostSpy : juce::AudioProcessorListener
{
    // Kept in order of arrival with the normalised value, so tests can check the sequence of
    // notifications as well as their presence.
    struct Change
    {
        int index;
        float value;
    };
    std::vector<Change> changes;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Searches everything since the last clear, so tests empty the list before the step they are
    // interested in.
    bool Told(int index) const
    {
        for (const auto& c : changes)
            if (c.index == index)
                return true;
        return false;
    }
};

// The value the interface sees. It lags behind Current after a plain setValue, until UpdateState
// or the asynchronous refresh copies it over.
float Bound(AudioControlsProcessor& p, int index)
{
    return static_cast<float>(p.GetParameter(index).GetValueObject().getValue());
}

// Acts as a user moving a control: linkage and notifications have run by the time the assignment
// returns, and the tests read the results right after it without pumping messages.
void SetBound(AudioControlsProcessor& p, int index, double value) { p.GetParameter(index).GetValueObject() = value; }

// The value the audio side reads when it renders a block.
float Current(AudioControlsProcessor& p, int index) { return p.GetParameter(index).getValue(); }

// Styles are looked up by identifier, not by position, so the tests do not depend on the order of
// the style list.
const Style& StyleById(AudioControlsProcessor& p, int identifier)
{
    const int index = p.GetStyles().IndexOfIdentifier(identifier);
    EXPECT_GE(index, 0);
    return p.GetStyles().GetStyle(index);
}

// The five bands share one range, -34 to 34 dB, so the 60 Hz control serves for each of them: 0 dB
// gives (0 + 34) / 68 = 0.5.
float BandNorm(float gain) { return Control(Param60Hz).Normalise(gain); }

// One block as the playback engine renders it.
void RenderBlock(AudioControlsProcessor& p, juce::AudioBuffer<float>& buffer)
{
    // The lock is held across both calls, so the samples are processed with the parameters just
    // handed over. Reversing the calls would make each change one block late.
    const juce::ScopedLock lock(p.GetProcessLock());
    p.HandleParams();
    p.HandleSamples(buffer);
}
} // namespace

// A new processor must already agree with its default style in three places: the current value,
// the bound value and the default a host resets to.
TEST(ProcessorParameters, NamesInitialValuesAndDefaultsFollowTheDefaultStyle)
{
    AudioControlsProcessor p;
    const Style& style = StyleById(p, Styles::scDefaultIdentifier);
    // The style parameter is the position in the list spread over 0 to 1, so its value depends on
    // how many styles there are and not on the identifier.
    const float styleNorm = static_cast<float>(p.GetStyles().IndexOfIdentifier(1001))
                            / static_cast<float>(p.GetStyles().GetNumStyles() - 1);
    struct Row
    {
        int index;
        const char* name;
        float value;
        float defaultValue;
    };
    // The threshold and make-up rows undo the parameter ranges by hand: -23 to -16 dB, 7 to 12 dB
    // and 2 to 7 dB. A threshold of -21 dB, for example, is (-21 + 23) / 7, about 0.286.
    const Row rows[] = {
        {ParamBypass, "Bypass", 0.0f, 0.0f},
        {ParamMono, "Mono", 0.0f, 0.0f},
        {ParamInputDriveL, "Input Drive L", 0.5f, 0.5f},
        {ParamInputDriveR, "Input Drive R", 0.5f, 0.5f},
        {ParamInputGang, "Input Gang", 1.0f, 1.0f},
        {ParamPush, "Push", 0.5f, 0.5f},
        {Param60Hz, "60 Hz", BandNorm(style.Gain60Hz), BandNorm(style.Gain60Hz)},
        {Param120Hz, "120 Hz", BandNorm(style.Gain120Hz), BandNorm(style.Gain120Hz)},
        {Param3kHz, "3 kHz", BandNorm(style.Gain3kHz), BandNorm(style.Gain3kHz)},
        {Param6kHz, "6 kHz", BandNorm(style.Gain6kHz), BandNorm(style.Gain6kHz)},
        {Param10kHz, "10 kHz", BandNorm(style.Gain10kHz), BandNorm(style.Gain10kHz)},
        {ParamPloverThreshold, "Plover Threshold", (style.PloverThreshold + 23.0f) / 7.0f,
         (style.PloverThreshold + 23.0f) / 7.0f},
        {ParamRobinThreshold, "Robin Threshold", (style.RobinThreshold - 7.0f) / 5.0f,
         (style.RobinThreshold - 7.0f) / 5.0f},
        {ParamRobinMakeUp, "Robin MakeUp", (style.RobinMakeUp - 2.0f) / 5.0f, (style.RobinMakeUp - 2.0f) / 5.0f},
        {ParamStyle, "Style", styleNorm, styleNorm},
    };
    ASSERT_EQ(p.getParameters().size(), ParamCount);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto& parameter = p.GetParameter(row.index);
        // The index constants must equal the positions in the framework's parameter list, because
        // the host addresses parameters by position.
        EXPECT_EQ(p.getParameters()[row.index], &parameter);
        EXPECT_EQ(parameter.getName(100), row.name);
        EXPECT_NEAR(parameter.getValue(), row.value, kFloatTol);
        EXPECT_NEAR(Bound(p, row.index), row.value, kFloatTol);
        EXPECT_NEAR(parameter.getDefaultValue(), row.defaultValue, kFloatTol);
        EXPECT_EQ(parameter.getLabel(), "");
    }
    // Names are cut to the length the host asks for, and text is read as the normalised value
    // itself, not as decibels.
    EXPECT_EQ(p.GetParameter(ParamInputDriveL).getName(3), "Inp");
    EXPECT_FLOAT_EQ(p.GetParameter(ParamPush).getValueForText("0.25"), 0.25f);
    EXPECT_TRUE(static_cast<bool>(p.GetMetersOnProcessValue().getValue()));
}

// The two write paths differ on purpose. A bound write changes the current value and tells the
// host once; setValue is the host's own path, so neither it nor the later refresh reports back.
TEST(ProcessorParameters, BoundValueWritesNotifyTheHostAndSetValueWaitsForTheRefresh)
{
    AudioControlsProcessor p;
    HostSpy spy;
    p.addListener(&spy);
    SetBound(p, ParamInputGang, 0.0); // gang off, so the drives do not follow each other
    spy.changes.clear();

    SetBound(p, ParamInputDriveL, 0.7);
    EXPECT_FLOAT_EQ(Current(p, ParamInputDriveL), 0.7f);
    ASSERT_EQ(spy.changes.size(), 1u);
    EXPECT_EQ(spy.changes[0].index, ParamInputDriveL);
    EXPECT_FLOAT_EQ(spy.changes[0].value, 0.7f);

    // The audio side's write changes only the current value until the refresh.
    spy.changes.clear();
    p.GetParameter(ParamPush).setValue(0.3f);
    EXPECT_FLOAT_EQ(Current(p, ParamPush), 0.3f);
    EXPECT_FLOAT_EQ(Bound(p, ParamPush), 0.5f);
    // Runs by hand the copy from current to bound value that the message loop would otherwise
    // trigger.
    p.GetParameter(ParamPush).UpdateState();
    EXPECT_FLOAT_EQ(Bound(p, ParamPush), 0.3f);
    EXPECT_FALSE(spy.Told(ParamPush));
    p.removeListener(&spy);
}

TEST(ProcessorParameters, RefreshRunsFromTheMessageLoop)
{
    AudioControlsProcessor p;
    // Nothing calls the refresh here, so the bound value can only change through the running
    // message loop.
    p.GetParameter(ParamBypass).setValue(1.0f);
    // Waits in steps of 10 ms for about a second at most and leaves as soon as the value has
    // arrived.
    for (int i = 0; i < 100 && Bound(p, ParamBypass) != 1.0f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FLOAT_EQ(Bound(p, ParamBypass), 1.0f);
}

TEST(ProcessorParameters, StoppedRefreshLeavesBoundValuesAlone)
{
    AudioControlsProcessor p;
    p.StopValueRefresh();
    p.GetParameter(ParamBypass).setValue(1.0f);
    // Gives a refresh that was wrongly left running time to show itself; a check without the wait
    // would pass either way.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(120);
    EXPECT_FLOAT_EQ(Bound(p, ParamBypass), 0.0f);
}

// The number is taken from the text whatever signs, spaces and unit surround it, and text without
// a number reads as 0. The conversions then map decibels onto each control's range.
TEST(ProcessorText, DecibelTextAndDynamicsConversions)
{
    struct Row
    {
        const char* text;
        double value;
    };
    const Row rows[] = {{"+3.5 dB", 3.5}, {" -20.1 dB", -20.1}, {"++ 12", 12.0}, {"abc", 0.0},
                        {"-7dB", -7.0},   {"4.35dB", 4.35},     {"", 0.0}};
    for (const Row& row : rows)
        EXPECT_NEAR(AudioControlsProcessor::DecibelValueFromText(row.text), row.value, 1e-12) << row.text;

    // Worked through the ranges: -23 + 7 * 2/7 = -21, 7 + 5 * 0.52 = 9.6 and 2 + 5 * 0.5 = 4.5.
    // The lines below go back the other way, such as (4.35 - 2) / 5 = 0.47.
    EXPECT_EQ(AudioControlsProcessor::PloverThresholdTextFromNorm(2.0 / 7.0), "-21.0dB");
    EXPECT_EQ(AudioControlsProcessor::RobinThresholdTextFromNorm(0.52), "9.6dB");
    EXPECT_EQ(AudioControlsProcessor::RobinMakeUpTextFromNorm(0.5), "4.5dB");
    EXPECT_NEAR(AudioControlsProcessor::RobinMakeUpNormFromText("4.35dB"), 0.47, 1e-6);
    EXPECT_NEAR(AudioControlsProcessor::RobinThresholdNormFromText("9.6dB"), 0.52, 1e-6);
    EXPECT_NEAR(AudioControlsProcessor::PloverThresholdNormFromText("-21dB"), 2.0 / 7.0, 1e-6);
    // Out-of-range texts are not clamped: the slider decides.
    EXPECT_NEAR(AudioControlsProcessor::RobinMakeUpNormFromText("12dB"), 2.0, 1e-6);
}

// With the gang on, right minus left stays constant. The offset is captured when the gang is
// switched on, so the drives must be set apart before that. The steps below build on each other
// and cannot be reordered.
TEST(ProcessorLinkage, GangKeepsTheOffsetAndClampsAtTheEnds)
{
    AudioControlsProcessor p;
    HostSpy spy;
    p.addListener(&spy);

    // Gang off, drives apart, gang on: the offset is captured.
    SetBound(p, ParamInputGang, 0.0);
    SetBound(p, ParamInputDriveL, 0.5);
    SetBound(p, ParamInputDriveR, 0.6);
    SetBound(p, ParamInputGang, 1.0);
    EXPECT_NEAR(p.GetGangOffset(), 0.1f, kFloatTol);

    // Moving the right drive moves the left one and tells the host of it.
    spy.changes.clear();
    // 0.8 minus the offset of 0.1 puts the left drive at 0.7.
    SetBound(p, ParamInputDriveR, 0.8);
    EXPECT_NEAR(Bound(p, ParamInputDriveL), 0.7f, kFloatTol);
    EXPECT_TRUE(spy.Told(ParamInputDriveL));

    // Moving the left drive moves the right one silently.
    spy.changes.clear();
    // The right drive follows to 0.3 + 0.1 = 0.4. Its bound and its current value both move,
    // although the host hears nothing of it.
    SetBound(p, ParamInputDriveL, 0.3);
    EXPECT_NEAR(Bound(p, ParamInputDriveR), 0.4f, kFloatTol);
    EXPECT_NEAR(Current(p, ParamInputDriveR), 0.4f, kFloatTol);
    EXPECT_FALSE(spy.Told(ParamInputDriveR));

    // A left drive that would push the right one past 1 comes back as 1 - offset.
    SetBound(p, ParamInputDriveL, 0.95);
    EXPECT_NEAR(Bound(p, ParamInputDriveR), 1.0f, kFloatTol);
    EXPECT_NEAR(Bound(p, ParamInputDriveL), 0.9f, kFloatTol);

    // A right drive that would push the left one below 0 comes back as the offset.
    SetBound(p, ParamInputDriveR, 0.05);
    EXPECT_NEAR(Bound(p, ParamInputDriveL), 0.0f, kFloatTol);
    EXPECT_NEAR(Bound(p, ParamInputDriveR), 0.1f, kFloatTol);

    // Once the gang is off, a right-drive change reaches the host again.
    SetBound(p, ParamInputGang, 0.0);
    spy.changes.clear();
    SetBound(p, ParamInputDriveR, 0.55);
    EXPECT_TRUE(spy.Told(ParamInputDriveR));
    // The left drive stays where the last ganged move put it, which shows that the link is really
    // cut.
    EXPECT_NEAR(Bound(p, ParamInputDriveL), 0.0f, kFloatTol);
    p.removeListener(&spy);
}

// Each band is its anchor plus (push - 0.5) * 20 / 68, clamped to 0 to 1. The full push travel is
// thus 20 dB on the 68 dB band range, 10 dB to either side of the centre.
TEST(ProcessorLinkage, PushMovesTheBandsRelativeToTheirAnchors)
{
    AudioControlsProcessor p;
    for (int band = Param60Hz; band <= Param10kHz; ++band)
        SetBound(p, band, 0.5);

    // Half the travel adds 0.5 * 20 / 68, about 0.147, so the bands go from 0.5 to about 0.647.
    SetBound(p, ParamPush, 1.0);
    for (int band = Param60Hz; band <= Param10kHz; ++band)
        EXPECT_NEAR(Bound(p, band), 0.5f + 0.5f * 20.0f / 68.0f, kFloatTol) << band;
    SetBound(p, ParamPush, 0.5);
    for (int band = Param60Hz; band <= Param10kHz; ++band)
        EXPECT_NEAR(Bound(p, band), 0.5f, kFloatTol) << band;

    // A band the user moves while push is at 0.8 re-anchors there.
    SetBound(p, ParamPush, 0.8);
    // At push 0.8 the push share is 0.3 * 20 / 68, about 0.088, so the new anchor is about 0.112.
    // That is where the band lands once push is back at the centre, while the untouched 60 Hz band
    // returns to 0.5.
    SetBound(p, Param3kHz, 0.2);
    SetBound(p, ParamPush, 0.5);
    EXPECT_NEAR(Bound(p, Param3kHz), 0.2f - 0.3f * 20.0f / 68.0f, kFloatTol);
    EXPECT_NEAR(Bound(p, Param60Hz), 0.5f, kFloatTol);

    // A band clamped at the top returns to its anchor with the push.
    SetBound(p, Param6kHz, 0.95);
    SetBound(p, ParamPush, 1.0);
    EXPECT_NEAR(Bound(p, Param6kHz), 1.0f, kFloatTol);
    SetBound(p, ParamPush, 0.5);
    EXPECT_NEAR(Bound(p, Param6kHz), 0.95f, kFloatTol);
}

// Bypass is not part of a setting and leaves the mark alone; a make-up change sets it. The mark is
// cleared first, so only the writes below can set it.
TEST(ProcessorLinkage, ListenedChangesMarkTheSettingModified)
{
    AudioControlsProcessor p;
    p.GetModifiedValue() = false;
    SetBound(p, ParamBypass, 1.0);
    EXPECT_FALSE(static_cast<bool>(p.GetModifiedValue().getValue()));
    SetBound(p, ParamRobinMakeUp, 0.1);
    EXPECT_TRUE(static_cast<bool>(p.GetModifiedValue().getValue()));
}

// A style stores its bands as for a centred push. Loading it while push is up keeps the knob where
// it is and adds the push share on top of the style's values.
TEST(ProcessorStyles, LoadStyleKeepsThePushAndReanchorsTheBands)
{
    AudioControlsProcessor p;
    const Style& style = StyleById(p, 1017); // a warmer style: bands differ from the default
    SetBound(p, ParamPush, 0.8);
    HostSpy spy;
    p.addListener(&spy);
    p.LoadStyle(style);

    const float gains[] = {style.Gain60Hz, style.Gain120Hz, style.Gain3kHz, style.Gain6kHz, style.Gain10kHz};
    // Push 0.8 adds 0.3 * 20 / 68, about 0.088, limited to 1. Stepping from Param60Hz by k needs
    // the band constants to be consecutive and in the order of the gains array.
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(Bound(p, Param60Hz + k), std::min(1.0f, BandNorm(gains[k]) + 0.3f * 20.0f / 68.0f), kFloatTol);
    EXPECT_NEAR(Bound(p, ParamPush), 0.8f, kFloatTol);
    EXPECT_NEAR(Bound(p, ParamRobinMakeUp), (style.RobinMakeUp - 2.0f) / 5.0f, kFloatTol);
    // A style load moves these controls without a single notification to the host, unlike a preset
    // load.
    for (int index = Param60Hz; index <= ParamRobinMakeUp; ++index)
        EXPECT_FALSE(spy.Told(index)) << index;

    // Anchored at push 0.5: bringing push back gives the style's own values.
    SetBound(p, ParamPush, 0.5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(Bound(p, Param60Hz + k), BandNorm(gains[k]), kFloatTol);
    p.removeListener(&spy);
}

namespace
{
// Drives the processor as the playback engine does, and a reference chain with
// the setter calls the parameters stand for, over the same material. The
// processor is three samples late (its adapter).
struct NullFixture
{
    AudioControlsProcessor processor;
    Chain reference;

    // Sets the reference up for the same rate and block size as the processor. These calls come
    // before any style or control setter and before the first block.
    NullFixture()
    {
        processor.prepareToPlay(kRate, kBlock);
        reference.Initialize();
        reference.Mono(false);
        reference.SetSampleRate(static_cast<float>(kRate));
        reference.SetMaxBufferSize(kBlock);
        reference.Reset();
        reference.CompensateLatency(1);
        reference.ConvZeroLatency(0);
    }
    ~NullFixture() { reference.Deinitialize(); }

    // Hands the reference the style settings that have no parameter of their own. The processor
    // takes them from the loaded style, while the controls go through ApplyControls.
    void ApplyStyle(const Style& s)
    {
        reference.BassPush(unsigned(s.BassPush));
        reference.HeronOn(unsigned(s.HeronOn));
        reference.OspreyInput(s.OspreyInput);
        reference.OspreyOutput(s.OspreyOutput);
        reference.OspreyThreshold(s.OspreyThreshold);
        reference.OspreyTimeConstant(int(s.OspreyTimeConstant));
        reference.Flow(unsigned(s.Flow));
        reference.GainHeron2Osprey(s.GainHeron2Osprey);
        reference.GainOsprey2Plover(s.GainOsprey2Plover);
        reference.GainPlover2Wren(s.GainPlover2Wren);
        reference.GainPre(s.GainPre);
        reference.GainWren2Tern(s.GainWren2Tern);
        reference.TernOn(unsigned(s.TernOn));
        reference.PloverOn(unsigned(s.PloverOn));
        reference.WrenOn(unsigned(s.WrenOn));
    }

    // Runs `blocks` blocks of seeded noise; returns the largest difference.
    double Run(int blocks, std::uint32_t seed)
    {
        // The channels get different noise, so swapped channels or a wrong drive on one side show
        // up as a difference. Fixed seeds make a failure repeatable.
        const auto left = QuellanTest::Noise(size_t(blocks * kBlock), seed, 0.3f);
        const auto right = QuellanTest::Noise(size_t(blocks * kBlock), seed + 1, 0.3f);
        std::vector<float> outP[2], outR[2];
        // Three leading zeros delay the reference's input by the processor's latency. The two
        // outputs then line up sample for sample and can be subtracted directly.
        std::vector<float> delayed[2] = {std::vector<float>(3, 0.0f), std::vector<float>(3, 0.0f)};
        delayed[0].insert(delayed[0].end(), left.begin(), left.end());
        delayed[1].insert(delayed[1].end(), right.begin(), right.end());
        juce::AudioBuffer<float> buffer(2, kBlock);
        std::vector<float> refL(kBlock), refR(kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom(0, 0, left.data() + b * kBlock, kBlock);
            buffer.copyFrom(1, 0, right.data() + b * kBlock, kBlock);
            RenderBlock(processor, buffer);
            outP[0].insert(outP[0].end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            outP[1].insert(outP[1].end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);

            std::copy_n(delayed[0].data() + b * kBlock, kBlock, refL.data());
            std::copy_n(delayed[1].data() + b * kBlock, kBlock, refR.data());
            float* channels[2] = {refL.data(), refR.data()};
            // Flushes denormals for this direct call to the chain. Another floating-point mode
            // could change the lowest bits, and the comparison asks for exact equality.
            juce::ScopedNoDenormals noDenormals;
            reference.Process(channels, kBlock);
            outR[0].insert(outR[0].end(), refL.begin(), refL.end());
            outR[1].insert(outR[1].end(), refR.begin(), refR.end());
        }
        // Finite, audible output is checked first, as two silent outputs would also agree
        // perfectly.
        EXPECT_TRUE(QuellanTest::AllFinite(outP[0]) && QuellanTest::AllFinite(outP[1]));
        EXPECT_GT(QuellanTest::Peak(outP[0]), 0.01f); // not silence
        return std::max(QuellanTest::MaxAbsDiff(outP[0], outR[0]), QuellanTest::MaxAbsDiff(outP[1], outR[1]));
    }
};

// Takes real units, decibels for the drives, bands, thresholds and make-up, and not normalised
// values. The caller does the mapping, so the processor's own mapping is tested against an
// independent one.
void ApplyControls(Chain& c, float driveL, float driveR, const float bands[5], float plover, float thr, float makeUp)
{
    c.InputDriveL(driveL);
    c.InputDriveR(driveR);
    c.Gain60Hz(bands[0]);
    c.Gain120Hz(bands[1]);
    c.Gain3kHz(bands[2]);
    c.Gain6kHz(bands[3]);
    c.Gain10kHz(bands[4]);
    c.PloverThreshold(plover);
    c.RobinThreshold(thr);
    c.RobinMakeUp(makeUp);
}
} // namespace

// Compares the processor, driven through its parameters, with a chain that gets the mapped values
// directly. A wrong range, a missed setter or a wrong gang rule would make the outputs differ.
TEST(ProcessorHandOver, ChainReceivesTheMappedParameters)
{
    struct Case
    {
        const char* what;
        int style;
        bool gang;
        float driveL, driveR; // normalised current values
        // Right minus left in normalised units: 0.2 is 6 dB on the 30 dB drive range.
        float offset;         // gang offset to set up before
        float push;
        bool bypass, mono;
    };
    const Case cases[] = {
        {"gang on with an offset, flow 1", 1001, true, 0.6f, 0.0f, 0.2f, 0.5f, false, false},
        {"gang on, right drive clamped at +15 dB", 1001, true, 0.95f, 0.0f, 0.2f, 0.5f, false, false},
        {"gang off, drives apart, flow 0, mono", 1003, false, 0.3f, 0.8f, 0.0f, 0.5f, false, true},
        {"flow 2, push up, bypass", 1021, false, 0.5f, 0.5f, 0.0f, 0.9f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NullFixture f;
        AudioControlsProcessor& p = f.processor;
        const Style& style = StyleById(p, c.style);
        p.LoadStyle(style);
        // The gang goes off so the drives can be placed apart, then back on to capture c.offset.
        // Setting the right drive with the gang on would drag the left one along.
        SetBound(p, ParamInputGang, 0.0);
        SetBound(p, ParamInputDriveL, 0.5);
        SetBound(p, ParamInputDriveR, 0.5 + c.offset);
        SetBound(p, ParamInputGang, c.gang ? 1.0 : 0.0);
        // The current values the audio thread reads, as automation would write them.
        p.GetParameter(ParamInputDriveL).setValue(c.driveL);
        // With the gang on this value must be ignored: the cases give it 0.0, while the chain has
        // to receive left plus offset.
        p.GetParameter(ParamInputDriveR).setValue(c.driveR);
        SetBound(p, ParamPush, c.push);
        SetBound(p, ParamBypass, c.bypass ? 1.0 : 0.0);
        SetBound(p, ParamMono, c.mono ? 1.0 : 0.0);

        f.ApplyStyle(style);
        // The first case gives 0.6 * 30 - 15 = 3 dB on the left and 0.8 * 30 - 15 = 9 dB on the
        // right. In the second, 0.95 + 0.2 is limited to 1, hence 15 dB on the right against 13.5
        // dB on the left.
        const float left = c.driveL * 30.0f - 15.0f;
        const float right =
            (c.gang ? std::min(1.0f, c.driveL + c.offset) : c.driveR) * 30.0f - 15.0f;
        float bands[5];
        for (int k = 0; k < 5; ++k)
            bands[k] = Current(p, Param60Hz + k) * 68.0f - 34.0f;
        ApplyControls(f.reference, left, right, bands, Current(p, ParamPloverThreshold) * 7.0f - 23.0f,
                      Current(p, ParamRobinThreshold) * 5.0f + 7.0f, Current(p, ParamRobinMakeUp) * 5.0f + 2.0f);
        f.reference.Bypass(c.bypass);
        f.reference.Mono(c.mono);

        // The same processing in the same blocks: equal to the bit.
        EXPECT_EQ(f.Run(24, 7), 0.0);
        EXPECT_EQ(p.GetChain().GetFlow(), unsigned(style.Flow));
    }
}

// The audio thread must not wait for a load. If the parameters are busy, the block runs with the
// settings it already has, and the next block picks up the new ones.
TEST(ProcessorHandOver, LoadInProgressKeepsThePreviousSettingsForTheBlock)
{
    AudioControlsProcessor p;
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();
    auto block = [&] { RenderBlock(p, buffer); };
    block();
    ASSERT_EQ(p.GetChain().GetFlow(), 1u); // the default style

    // A listener runs inside the load, with the parameter lock held: a block
    // rendered meanwhile on another thread must keep the old flow.
    struct DuringLoad : juce::AudioProcessorListener
    {
        std::function<void()> action;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
        {
            // Cleared after the first notification, so only one block is rendered although the
            // load sends several. That first one arrives while the load is still under way.
            if (action)
                action();
            action = nullptr;
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;
    // A value no style in this test uses, so a listener that never ran fails the check below.
    unsigned flowDuringLoad = 99;
    listener.action = [&] {
        std::thread renderer([&] {
            block();
            flowDuringLoad = p.GetChain().GetFlow();
        });
        // Joining here keeps the load waiting until the block is finished. If the block waited for
        // the load in turn, neither would ever end.
        renderer.join();
    };
    p.addListener(&listener);
    Preset preset = PresetFromStyle(StyleById(p, 1003)); // flow 0
    p.LoadPreset(preset);
    p.removeListener(&listener);

    EXPECT_EQ(flowDuringLoad, 1u);
    // The load is over, so this block finds the parameters free and applies the new flow.
    block();
    EXPECT_EQ(p.GetChain().GetFlow(), 0u);
}

// Allocating on the audio thread can stall it without warning, so the count must be zero even for
// the block that applies a new style. All buffers are made outside the counted call.
TEST(ProcessorHandOver, BlocksAllocateNothing)
{
    AudioControlsProcessor p;
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    const auto noise = QuellanTest::Noise(kBlock, 3, 0.5f);
    buffer.copyFrom(0, 0, noise.data(), kBlock);
    buffer.copyFrom(1, 0, noise.data(), kBlock);
    p.LoadStyle(StyleById(p, 1021)); // a pending style change: the first block applies it
    for (int i = 0; i < 4; ++i)
    {
        // The lengths are 512, 101, 102 and 103. The last three leave one, two and three samples
        // over after whole groups of four.
        const int n = i == 0 ? kBlock : 100 + i; // also blocks the adapter must split into fours
        // The view refers to the same sample memory, so each pass processes in place what the
        // previous one left there.
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
        SCOPED_TRACE(i);
        EXPECT_NO_ALLOCATION(RenderBlock(p, view));
    }
    // Covers the full first block, including the samples the shorter later views did not touch.
    EXPECT_TRUE(QuellanTest::AllFinite(buffer.getReadPointer(0), kBlock));
}

TEST(ProcessorHandOver, BlocksLongerThanAnnouncedAndUnpreparedProcessors)
{
    {
        // Never prepared: the output is silence rather than stale input.
        AudioControlsProcessor p;
        juce::AudioBuffer<float> buffer(2, 64);
        // A non-zero fill is what makes the check meaningful: an untouched buffer would keep 0.5.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 64);
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    }
    {
        // A host that delivers more than it announced is served in pieces.
        AudioControlsProcessor p;
        // Announces 64 samples but delivers 1000, which is 15 full pieces and a rest of 40. Both
        // the splitting and the short last piece are exercised.
        p.prepareToPlay(kRate, 64);
        const auto noise = QuellanTest::Noise(1000, 5, 0.5f);
        juce::AudioBuffer<float> buffer(2, 1000);
        buffer.copyFrom(0, 0, noise.data(), 1000);
        buffer.copyFrom(1, 0, noise.data(), 1000);
        juce::MidiBuffer midi;
        // The output becomes the next input; 20 rounds push 20000 samples through, so the
        // adapter's delay is long past when the level is checked.
        for (int i = 0; i < 20; ++i)
            p.processBlock(buffer, midi);
        EXPECT_TRUE(QuellanTest::AllFinite(buffer.getReadPointer(0), 1000));
        EXPECT_GT(buffer.getMagnitude(0, 0, 1000), 0.0f);
    }
}

// A preset stores real units and the identifier of its style. Loading looks the style up again and
// puts the saved controls on top of it, so source and target must agree control by control.
TEST(ProcessorPresets, SaveThenLoadRestoresTheSettingFromTheStyle)
{
    AudioControlsProcessor source;
    source.LoadStyle(StyleById(source, 1026));
    // The gang is switched off first, or the second drive would pull the first one away from 0.3.
    SetBound(source, ParamInputGang, 0.0);
    SetBound(source, ParamInputDriveL, 0.3);
    SetBound(source, ParamInputDriveR, 0.7);
    SetBound(source, ParamPush, 0.65);
    SetBound(source, Param120Hz, 0.61);
    SetBound(source, ParamPloverThreshold, 0.4);
    SetBound(source, ParamBypass, 1.0);
    SetBound(source, ParamMono, 1.0);
    source.GetGainMarkerValue() = 33.0;
    source.GetPushMarkerValue() = -120.5;
    source.GetMetersOnProcessValue() = false;

    Preset saved;
    source.SavePreset(saved);
    EXPECT_EQ(saved.styleid, 1026);
    // The saved units follow the ranges: 0.3 * 30 - 15 = -6 dB for the drive and 0.65 * 200 - 100
    // = 30 for the push knob. Stereo monitoring is stored as the inverse of mono, hence 0.
    EXPECT_NEAR(saved.InputDriveL, 0.3f * 30.0f - 15.0f, 1e-5f);
    EXPECT_NEAR(saved.PushKnob, 0.65f * 200.0f - 100.0f, 1e-4f);
    EXPECT_FLOAT_EQ(saved.MonitoringStereo, 0.0f);

    // The preset's style fields are not used: a tampered Flow changes nothing.
    Preset tampered = saved;
    tampered.Flow = 1.0f;
    tampered.name = "ignored";

    AudioControlsProcessor target;
    target.LoadPreset(tampered);
    // Called directly, so the bound values checked below are up to date without a message loop.
    target.handleAsyncUpdate(); // the refresh that follows a load
    for (int index : {ParamBypass, ParamMono, ParamInputDriveL, ParamInputDriveR, ParamInputGang, ParamPush,
                      Param120Hz, ParamPloverThreshold})
        EXPECT_NEAR(Current(target, index), Current(source, index), 1e-5f) << index;
    // The style parameter follows the preset's style (a style load alone leaves it).
    EXPECT_NEAR(Current(target, ParamStyle),
                float(target.GetStyles().IndexOfIdentifier(1026)) / float(target.GetStyles().GetNumStyles() - 1), 1e-6f);
    EXPECT_NEAR(Bound(target, Param120Hz), Bound(source, Param120Hz), 1e-5f);
    EXPECT_NEAR(static_cast<double>(target.GetGainMarkerValue().getValue()), 33.0, 1e-4);
    EXPECT_NEAR(static_cast<double>(target.GetPushMarkerValue().getValue()), -120.5, 1e-4);
    EXPECT_FALSE(static_cast<bool>(target.GetMetersOnProcessValue().getValue()));

    Preset again;
    target.SavePreset(again);
    EXPECT_EQ(again.name, ""); // a load clears the current preset name
    // The flow saved again is the one from the style list and not the 1.0 written into the
    // tampered copy.
    EXPECT_FLOAT_EQ(again.Flow, StyleById(target, 1026).Flow);
    target.SetCurrentPresetName("Loud");
    target.SavePreset(again);
    EXPECT_EQ(again.name, "Loud");
}

// Without a matching style the internal settings stay with the current style, and saving still
// names 1001. The controls in the preset are applied all the same, as the make-up shows.
TEST(ProcessorPresets, UnknownStyleKeepsInternalStateAndStyleParameter)
{
    AudioControlsProcessor p;
    const float style = Current(p, ParamStyle);
    Preset preset = PresetFromStyle(StyleById(p, 1021));
    preset.styleid = 0;
    preset.RobinMakeUp = 3.0f;
    p.LoadPreset(preset);
    Preset saved;
    p.SavePreset(saved);
    EXPECT_EQ(saved.styleid, 1001);
    EXPECT_FLOAT_EQ(Current(p, ParamStyle), style);
    EXPECT_NEAR(saved.RobinMakeUp, 3.0f, 1e-5f);
}

// Hosts record automation from these notifications, so their order matters. Push comes before the
// bands, which would otherwise be moved again by it.
TEST(ProcessorPresets, LoadPresetTellsTheHostInOrder)
{
    AudioControlsProcessor p;
    HostSpy spy;
    p.addListener(&spy);
    Preset preset = PresetFromStyle(StyleById(p, 1001));
    preset.InputDriveL = 3.0f;
    preset.InputDriveR = -3.0f;
    p.LoadPreset(preset);
    // Only the last ten are compared. The gang appears twice: it goes off so the drives can take
    // unrelated values and is set to the preset's value at the end.
    std::vector<int> tail;
    for (size_t i = spy.changes.size() - 10; i < spy.changes.size(); ++i)
        tail.push_back(spy.changes[i].index);
    EXPECT_EQ(tail, (std::vector<int>{ParamPush, Param60Hz, Param120Hz, Param3kHz, Param6kHz, Param10kHz,
                                      ParamInputGang, ParamInputDriveR, ParamInputDriveL, ParamInputGang}));
    EXPECT_NEAR(spy.changes.back().value, 1.0f, kFloatTol);
    // The entry before the final gang change is the left drive: 3 dB becomes 18 / 30 = 0.6.
    EXPECT_NEAR(spy.changes[spy.changes.size() - 2].value, (3.0f + 15.0f) / 30.0f, kFloatTol);
    p.removeListener(&spy);
}

// Writing the value already in force must not republish the style state, which would overwrite
// what the chain holds.
TEST(ProcessorPresets, TernSwitchPublishesOnlyOnAChange)
{
    AudioControlsProcessor p;
    p.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();
    auto block = [&] { RenderBlock(p, buffer); };
    block();
    // The flow is a marker of a republished state: a rebuild would reapply it.
    p.GetChain().Flow(2);
    p.SetTernOn(true); // already on: nothing published
    block();
    EXPECT_EQ(p.GetChain().GetFlow(), 2u);
    p.SetTernOn(false);
    block();
    EXPECT_EQ(p.GetChain().GetFlow(), 1u);
    Preset saved;
    p.SavePreset(saved);
    EXPECT_FLOAT_EQ(saved.TernOn, 0.0f);
}

// The state blob is a preset written as one line of JSON text. Loading it must restore the
// controls; anything that is not a preset object must change nothing.
TEST(ProcessorPresets, StateBlobRoundTripsAndToleratesGarbage)
{
    AudioControlsProcessor source;
    SetBound(source, ParamPush, 0.71);
    SetBound(source, ParamRobinThreshold, 0.33);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);
    const juce::String text = blob.toString();
    EXPECT_TRUE(text.startsWith("{"));
    EXPECT_FALSE(text.containsChar('\n'));

    AudioControlsProcessor target;
    // Goes through raw bytes and a length, as a host hands the state back.
    target.setStateInformation(blob.getData(), int(blob.getSize()));
    EXPECT_NEAR(Current(target, ParamPush), 0.71f, 1e-5f);
    EXPECT_NEAR(Bound(target, ParamRobinThreshold), 0.33f, 1e-5f);

    // Bytes that are not a preset object are refused: the state stays.
    for (const char* garbage : {"not json", "[1, 2]", "{\"name\": \"x\"}", ""})
    {
        SCOPED_TRACE(garbage);
        target.setStateInformation(garbage, int(std::strlen(garbage)));
        Preset after;
        target.SavePreset(after);
        EXPECT_EQ(after.styleid, 1001);
        EXPECT_NEAR(Current(target, ParamPush), 0.71f, 1e-5f);
        EXPECT_NEAR(Bound(target, ParamRobinThreshold), 0.33f, 1e-5f);
        // A control not set by this test is compared too, which would reveal a half-applied load.
        EXPECT_NEAR(after.PloverThreshold, StyleById(target, 1001).PloverThreshold, 1e-5f);
    }
}

namespace
{
// A preset object as a damaged file holds it: a non-finite value is written
// as the text "nan", "inf" or "-inf", which the reader's conversion parses.
juce::var DamagedPresetObject(const Preset& preset)
{
    juce::var data;
    preset.Save(data);
    // The entries are shared objects, so setting a property here changes the data that is
    // returned. Finite values stay numbers.
    for (auto& entry : *data["parameters"].getArray())
    {
        const double v = entry["value"];
        if (!std::isfinite(v))
            entry.getDynamicObject()->setProperty("value", std::isnan(v) ? "nan" : (v > 0.0 ? "inf" : "-inf"));
    }
    return data;
}
} // namespace

// Whatever a presets file, a song file, a host's state blob or a style holds,
// each parameter lands inside its range, a NaN at the parameter's default,
// and the chain renders finite samples.
TEST(ProcessorLoading, EveryLoaderClampsToTheRangeAndNaNTakesTheDefault)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Kind
    {
        // Member pointers let one table row address the same setting in a preset and in a style.
        float Preset::*presetField;
        float Style::*styleField; // null: not a style setting
        int index;
        float below, above; // just outside the range
        bool inverted;      // MonitoringStereo is 1 - Mono
    };
    const Kind kinds[] = {
        {&Preset::Gain60Hz, &Style::Gain60Hz, Param60Hz, -34.5f, 60.4f, false},
        {&Preset::Gain10kHz, &Style::Gain10kHz, Param10kHz, -200.0f, 34.1f, false},
        {&Preset::PloverThreshold, &Style::PloverThreshold, ParamPloverThreshold, -23.5f, -14.2f, false},
        {&Preset::RobinThreshold, &Style::RobinThreshold, ParamRobinThreshold, 0.0f, 12.5f, false},
        {&Preset::RobinMakeUp, &Style::RobinMakeUp, ParamRobinMakeUp, 1.9f, 70.0f, false},
        {&Preset::InputDriveL, nullptr, ParamInputDriveL, -15.1f, 40.0f, false},
        {&Preset::InputDriveR, nullptr, ParamInputDriveR, -90.0f, 15.1f, false},
        {&Preset::PushKnob, nullptr, ParamPush, -101.0f, 1000.0f, false},
        {&Preset::InputGang, nullptr, ParamInputGang, -0.5f, 3.0f, false},
        {&Preset::MasterBypass, nullptr, ParamBypass, -1.0f, 2.0f, false},
        {&Preset::MonitoringStereo, nullptr, ParamMono, -1.0f, 2.0f, true},
    };

    using Loader = std::function<void(AudioControlsProcessor&, const Kind&, float)>;
    // A sound preset with one field replaced, so a failure can only come from that field.
    const auto presetWith = [](AudioControlsProcessor& p, const Kind& kind, float value) {
        Preset preset = PresetFromStyle(StyleById(p, 1001));
        preset.*kind.presetField = value;
        return preset;
    };
    const struct
    {
        const char* name;
        bool styleOnly;
        Loader load;
    } loaders[] = {
        {"LoadPreset", false,
         [&](AudioControlsProcessor& p, const Kind& k, float v) { p.LoadPreset(presetWith(p, k, v)); }},
        {"setStateInformation", false,
         [&](AudioControlsProcessor& p, const Kind& k, float v) {
             // Goes through real JSON text, so the conversion from strings such as "nan" back to
             // numbers is part of the test.
             const juce::String text = juce::JSON::toString(DamagedPresetObject(presetWith(p, k, v)), true);
             p.setStateInformation(text.toRawUTF8(), int(text.getNumBytesAsUTF8()));
         }},
        {"song file", false,
         [&](AudioControlsProcessor& p, const Kind& k, float v) {
             Song written;
             juce::var data;
             ASSERT_TRUE(written.Save(data).wasOk());
             // The damaged object is placed in an otherwise valid song, then written to text and
             // parsed again before the load.
             data.getDynamicObject()->setProperty("lastsettings", DamagedPresetObject(presetWith(p, k, v)));
             Song read;
             ASSERT_TRUE(read.Load(juce::JSON::parse(juce::JSON::toString(data))).wasOk());
             p.LoadPreset(read.lastSettings);
         }},
        {"LoadStyle", true,
         [&](AudioControlsProcessor& p, const Kind& k, float v) {
             Style style = StyleById(p, 1001);
             style.*k.styleField = v;
             p.LoadStyle(style);
         }},
    };

    juce::AudioBuffer<float> buffer(2, kBlock);
    for (const auto& loader : loaders)
    {
        AudioControlsProcessor p;
        p.prepareToPlay(kRate, kBlock);
        for (const Kind& kind : kinds)
        {
            // Drives, push, gang, bypass and mono do not belong to a style. Their member pointer
            // is null and must not be followed by the LoadStyle entry.
            if (loader.styleOnly && kind.styleField == nullptr)
                continue;
            const float byDefault = p.GetParameter(kind.index).getDefaultValue();
            // For the inverted setting the ends swap: a stereo value of -1 is clamped to 0, which
            // is mono 1. The expected results therefore swap too, while NaN still gives the
            // default of the parameter itself.
            const float low = kind.inverted ? 1.0f : 0.0f;
            const struct
            {
                float loaded, expected;
            } cases[] = {{kNaN, byDefault}, {-kInf, low}, {kind.below, low}, {kInf, 1.0f - low}, {kind.above, 1.0f - low}};
            for (const auto& c : cases)
            {
                SCOPED_TRACE(juce::String(loader.name) + " " + p.GetParameter(kind.index).getName(100) + " "
                             + juce::String(c.loaded));
                // Each case starts from the same undamaged settings, so a value left at the end of
                // the range by the previous case cannot make this one pass.
                p.LoadPreset(PresetFromStyle(StyleById(p, 1001)));
                p.handleAsyncUpdate(); // the refresh, as between two loads in the application
                loader.load(p, kind, c.loaded);
                // Exact equality is meant: a clamped value is the end of the range itself, not
                // something close to it.
                EXPECT_EQ(Current(p, kind.index), c.expected);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample(channel, i, 0.5f * std::sin(0.05f * float(i + channel)));
                // One processor serves all cases of a loader. A NaN that got into the chain's
                // memory would therefore also show in later blocks.
                RenderBlock(p, buffer);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < kBlock; ++i)
                        ASSERT_TRUE(std::isfinite(buffer.getSample(channel, i)));
            }
        }
    }
}

// The marker rings' angles have no range to clamp to; a non-finite one
// reads as the neutral 0.
TEST(ProcessorLoading, NonFiniteMarkerAnglesReadAsZero)
{
    AudioControlsProcessor p;
    Preset preset = PresetFromStyle(StyleById(p, 1001));
    preset.GainMarker = std::numeric_limits<float>::quiet_NaN();
    preset.PushMarker = -std::numeric_limits<float>::infinity();
    p.LoadPreset(preset);
    // The exact 0 must come from the load itself, as no refresh is run between the load and this
    // check.
    EXPECT_EQ(static_cast<double>(p.GetGainMarkerValue().getValue()), 0.0);
    EXPECT_EQ(static_cast<double>(p.GetPushMarkerValue().getValue()), 0.0);
}

// Channel names count from 1 while their indices count from 0. There is one program, so index 1
// reads as an empty name and renaming it has no effect on program 0.
TEST(ProcessorFramework, AnswersAndProgramName)
{
    AudioControlsProcessor p;
    EXPECT_EQ(p.getName(), "Quellan");
    EXPECT_EQ(p.getInputChannelName(0), "1");
    EXPECT_EQ(p.getOutputChannelName(1), "2");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(1), "");
    p.changeProgramName(0, "Master");
    p.changeProgramName(1, "Other");
    EXPECT_EQ(p.getProgramName(0), "Master");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p.acceptsMidi());
}

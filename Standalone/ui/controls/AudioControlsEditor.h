#pragma once

#include "AnalogMeter.h"
#include "Knob.h"
#include "KnobMarkings.h"
#include "SuffixNumericalLabel.h"

#include <toolkit/filters/Filter.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace QuellanMasteringDesktop
{
class AudioControlsProcessor;
class FlashingEffect;

// The control panel below the view area: input drive as two concentric
// knobs with their gang screw, push, the five equaliser bands, the marker
// rings, value labels that can be typed into, two needle meters and the
// meter-source, bypass and mono switches with the bypass lamp. Every control
// is bound to a value of the processor, so the panel keeps no state of its
// own beyond what it shows. Message thread only; it never takes the
// processor's locks (the meters are read from the chain's atomics).
class AudioControlsEditor : public juce::AudioProcessorEditor,
                            public juce::Value::Listener,
                            public juce::Timer,
                            public juce::Slider::Listener,
                            public juce::Label::Listener
{
public:
    explicit AudioControlsEditor(AudioControlsProcessor& processor);
    ~AudioControlsEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged(juce::Value& value) override;
    void timerCallback() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

    // Takes the band parameters' defaults as the knobs' reset values; with
    // flash, the bands whose default changed glow through the flashing effect.
    void UpdateDefaults(bool flash);

    // Without a song open the chain is not run and its meters keep their
    // last reading: the needles then fall back to rest instead.
    void SetMetersLive(bool live);
    // Needles that have settled on an unchanging reading are polled slowly
    // and not repainted; this brings back the full rate at once.
    void WakeMeters();
    bool AreMetersIdle() const noexcept { return mMetersIdle; }
    static constexpr int scMeterHz = 60;
    static constexpr int scIdleMeterHz = 5;
    void SetFlashingEffect(FlashingEffect* effect) noexcept { mFlashingEffect = effect; }

    void UpdateLabel(int parameterIndex);
    static void UpdatePushLabel(juce::Label& label, float value);
    static void UpdateEqLabel(juce::Label& label, float value);

    // The children, for the owner's layout checks and for tests.
    static constexpr int scNumBands = 5;
    KnobMarkings& GetGainRing() noexcept { return mGainRing; }
    KnobMarkings& GetPushRing() noexcept { return mPushRing; }
    Knob& GetInputDriveKnob(int channel) noexcept { return channel == 0 ? mInputDriveL : mInputDriveR; }
    Knob& GetPushKnob() noexcept { return mPush; }
    Knob& GetBandKnob(int band) noexcept { return mBands[band]; }
    SuffixNumericalLabel& GetInputDriveLabel() noexcept { return mInputDriveLabel; }
    SuffixNumericalLabel& GetPushLabel() noexcept { return mPushLabel; }
    SuffixNumericalLabel& GetBandLabel(int band) noexcept { return mBandLabels[band]; }
    juce::ImageButton& GetMetersSourceSwitch() noexcept { return mMetersSource; }
    juce::ImageButton& GetBypassSwitch() noexcept { return mBypass; }
    juce::ImageButton& GetMonoSwitch() noexcept { return mMono; }
    juce::ImageButton& GetBypassLamp() noexcept { return mBypassLamp; }
    juce::Component& GetLampCover() noexcept { return mLampCover; }
    juce::ImageButton& GetGangScrew() noexcept { return mGangScrew; }
    AnalogMeter& GetMeter(int channel) noexcept { return channel == 0 ? mLeftMeter : mRightMeter; }
    int GetLabelChannel() const noexcept { return mLabelChannel; }

private:
    void InitKnob(Knob& knob, int parameterIndex);
    int ParameterOf(const juce::Slider* slider) const;
    juce::Value& ParameterValue(int index) const;
    float ParameterNorm(int index) const;
    void GestureOn(int index, float value);
    SuffixNumericalLabel* BandLabelFor(int parameterIndex);

    int mLabelChannel = 0;
    AudioControlsProcessor& mProcessor;
    juce::Image mBackground;

    KnobMarkings mGainRing;
    KnobMarkings mPushRing;

    Knob mInputDriveR;
    Knob mInputDriveL;
    Knob mPush;
    Knob mBands[scNumBands];

    SuffixNumericalLabel mInputDriveLabel;
    SuffixNumericalLabel mPushLabel;
    SuffixNumericalLabel mBandLabels[scNumBands];

    juce::ImageButton mMetersSource;
    juce::ImageButton mBypass;
    juce::ImageButton mMono;
    juce::ImageButton mBypassLamp;
    juce::Component mLampCover;
    juce::ImageButton mGangScrew;

    AnalogMeter mLeftMeter;
    AnalogMeter mRightMeter;

    Orv::Dax::TK::Filter::FilterOrder2 mLeftFilter;
    Orv::Dax::TK::Filter::FilterOrder2 mRightFilter;

    FlashingEffect* mFlashingEffect = nullptr;

    bool mMetersLive = true;
    bool mMetersIdle = false;
    float mLastLeftReading = -1.0f;
    float mLastRightReading = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioControlsEditor)
};
} // namespace QuellanMasteringDesktop

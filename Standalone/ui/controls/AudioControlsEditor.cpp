/*
 * Lays out the control panel and ties it to the processor. The constructor makes knobs, rings and
 * switches refer to the processor's Value objects, so they need no code to copy changes. Labels
 * take another route: valueChanged leads to UpdateLabel, which writes the text, and typed text
 * goes back through labelTextChanged and GestureOn. resized picks positions and images for the
 * current resolution. The timer reads the meter levels, smooths them through one filter per
 * channel and moves the needles, slowing down once they settle.
 */
#include "AudioControlsEditor.h"

#include "ui/widgets/FlashingEffect.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "engine/AudioControlsProcessor.h"

#include <cmath>
#include <cstdio>

namespace QuellanMasteringDesktop
{
namespace
{
using R = juce::Rectangle<int>;
using P = juce::Point<double>;

// The parameters whose values the labels follow, in the order they are matched.
constexpr int kLabelledParameters[] = {ParamInputDriveL, ParamInputDriveR, ParamPush,  Param60Hz,
                                       Param120Hz,       Param3kHz,        Param6kHz, Param10kHz};


// Points are relative to the meter's own top left corner, unlike the panel rectangles in Layout.
// The pivot may lie below the meter: in kStandard it is at y = 122 in a meter 104 high, so the
// foot of the needle is clipped away.
struct MeterGeometry
{
    P pivot, scaleStart, scaleEnd, shadowStart, shadowEnd;
};

// The two tables below fill this by position, so a member added or moved here must be added or
// moved in both of them.
struct Layout
{
    R gainRing, pushRing, driveR, driveL, push;
    R bands[AudioControlsEditor::scNumBands];
    R driveLabel, pushLabel;
    R bandLabels[AudioControlsEditor::scNumBands];
    R metersSource, bypass, lamp, leftMeter, rightMeter, mono, gang;
    MeterGeometry meter;
};

// The two drive knobs share a centre: driveR runs from 49 over 162 pixels and driveL from 69 over
// 122, both centred on x = 130, which leaves driveR a visible ring 20 pixels wide.
const Layout kStandard{{24, 59, 210, 216},
                       {788, 60, 215, 214},
                       {49, 89, 162, 162},
                       {69, 109, 122, 123},
                       {815, 89, 163, 162},
                       {{245, 214, 87, 87}, {356, 214, 87, 87}, {469, 214, 87, 87}, {581, 214, 87, 87}, {693, 214, 87, 87}},
                       {102, 38, 62, 17},
                       {867, 38, 62, 17},
                       {{257, 192, 62, 17}, {369, 192, 62, 17}, {481, 192, 62, 17}, {593, 192, 62, 17}, {705, 192, 62, 17}},
                       {215, 39, 34, 43},
                       {495, 56, 34, 43},
                       {493, 4, 38, 38},
                       {276, 37, 201, 104},
                       {548, 37, 201, 104},
                       {776, 39, 34, 43},
                       {200, 275, 27, 27},
                       {{100.0, 122.0}, {19.0, 42.0}, {183.0, 42.0}, {-4.0, 3.0}, {4.0, 3.0}}};

const Layout kSmall{{21, 51, 180, 185},
                    {677, 52, 184, 183},
                    {42, 76, 136, 136},
                    {59, 94, 102, 103},
                    {700, 76, 137, 136},
                    {{211, 184, 74, 74}, {306, 184, 74, 74}, {403, 184, 74, 74}, {499, 184, 74, 74}, {596, 184, 74, 74}},
                    {88, 33, 53, 15},
                    {746, 33, 53, 15},
                    {{221, 165, 53, 15}, {318, 165, 53, 15}, {414, 165, 53, 15}, {510, 165, 53, 15}, {606, 165, 53, 15}},
                    {185, 34, 29, 37},
                    {425, 48, 29, 37},
                    {424, 4, 32, 32},
                    {237, 32, 173, 89},
                    {471, 32, 173, 89},
                    {667, 34, 29, 37},
                    {172, 236, 23, 23},
                    {{85.9, 104.8}, {16.3, 36.1}, {157.3, 36.1}, {-3.4, 2.6}, {3.4, 2.6}}};

const char* const kBandFilms[AudioControlsEditor::scNumBands] = {"_60HZFilm", "_120HZFilm", "_3KHZFilm", "_6KHZFilm",
                                                                 "_10KHZFilm"};

// A parameter's normalised value as the panel shows it: NaN and values
// outside 0..1 show the nearest end (NaN the start).
float ShownNorm(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A meter angle ratio that cannot poison the needle filters.
float FiniteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

// A grid film has 64 columns by 2 rows, of whose 128 cells 127 are frames; the other kind is one
// column of 69 frames. The frame size has to be read before the image is moved into the knob. An
// invalid image leaves the knob's former film in place.
void SetFilm(Knob& knob, juce::Image film, bool grid)
{
    if (!film.isValid())
        return;
    knob.mColumns = grid ? 64 : 1;
    knob.mFrameCount = grid ? 127 : 69;
    knob.mFrameWidth = grid ? film.getWidth() / 64 : film.getWidth();
    knob.mFrameHeight = grid ? film.getHeight() / 2 : film.getHeight() / 69;
    knob.mFilm = std::move(film);
    knob.repaint();
}

void SetSwitchImages(juce::ImageButton& button, const juce::Image& normal, const juce::Image& on)
{
    // ImageButton draws its down image both while pressed and while toggled on, so the on image
    // goes there. The missing over image falls back to the normal one, and the alpha threshold of
    // 0 makes the whole rectangle clickable.
    button.setImages(false, false, false, normal, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                     juce::Colours::transparentBlack, on, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

void SetGeometry(AnalogMeter& meter, const MeterGeometry& m)
{
    meter.SetPivot(m.pivot);
    meter.SetScaleStartPoint(m.scaleStart);
    meter.SetScaleEndPoint(m.scaleEnd);
    meter.SetShadowOffsetStart(m.shadowStart);
    meter.SetShadowOffsetEnd(m.shadowEnd);
}

juce::String DriveText(float db, const char* letter)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%1.1fdB %s", static_cast<double>(db), letter);
    return buffer;
}

// The sign test rounds half away from zero while the print rounds the value
// itself, so -0.5 prints as -0 and +0.5 as +0; only a true zero is +0.
void UpdateSignedLabel(juce::Label& label, float value, int parameter)
{
    const float p = Control(parameter).Denormalise(ShownNorm(value));
    const float r = p < 0.0f ? std::ceil(p - 0.5f) : std::floor(p + 0.5f);
    // A value that rounds to 0 loses its sign: p = -0.3 gives r = 0, so n is 0 and prints as 0. p
    // = 2.6 gives r = 3, so n stays 2.6 and prints as +3 before the unit.
    const float n = r == 0.0f ? 0.0f : p;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%1.0f%s", n > 0.0f ? "+" : "", static_cast<double>(n), Control(parameter).unit);
    label.setText(buffer, juce::dontSendNotification);
}
} // namespace

AudioControlsEditor::AudioControlsEditor(AudioControlsProcessor& processor)
    : juce::AudioProcessorEditor(processor), mProcessor(processor)
{
    addAndMakeVisible(mGainRing);
    mGainRing.SetRotationRange({-138.5f, 40.5f});
    mGainRing.GetAngleValue().referTo(mProcessor.GetGainMarkerValue());
    addAndMakeVisible(mPushRing);
    mPushRing.SetRotationRange({-140.0f, 133.0f});
    mPushRing.GetAngleValue().referTo(mProcessor.GetPushMarkerValue());

    // Later children lie in front. The smaller left knob has to follow the right one, or the right
    // one would cover it and take its mouse clicks.
    addAndMakeVisible(mInputDriveR);
    InitKnob(mInputDriveR, ParamInputDriveR);
    addAndMakeVisible(mInputDriveL);
    InitKnob(mInputDriveL, ParamInputDriveL);
    addAndMakeVisible(mPush);
    InitKnob(mPush, ParamPush);
    for (int i = 0; i < scNumBands; ++i)
    {
        addAndMakeVisible(mBands[i]);
        InitKnob(mBands[i], kBandParameters[i]);
    }

    static const juce::Colour scLabelColor(212, 193, 152);
    const auto initLabel = [this](SuffixNumericalLabel& label, float fontHeight, int parameter) {
        addAndMakeVisible(label);
        label.setColour(juce::Label::textColourId, scLabelColor);
        label.setFont(juce::Font(fontHeight));
        label.setJustificationType(juce::Justification::centred);
        label.addListener(this);
        label.mLimit = Control(parameter).maximum;
    };
    initLabel(mInputDriveLabel, 14.0f, ParamInputDriveL);
    initLabel(mPushLabel, 14.0f, ParamPush);
    // The bands take the maximum of Param60Hz here and its scale in UpdateEqLabel, which holds
    // only while all five share one range.
    for (auto& label : mBandLabels)
        initLabel(label, 12.0f, Param60Hz);

    const auto initSwitch = [this](juce::ImageButton& button, juce::Value& value) {
        addAndMakeVisible(button);
        button.setClickingTogglesState(true);
        button.setWantsKeyboardFocus(false);
        button.getToggleStateValue().referTo(value);
    };
    initSwitch(mMetersSource, mProcessor.GetMetersOnProcessValue());
    initSwitch(mBypass, mProcessor.GetParameter(ParamBypass).GetValueObject());
    initSwitch(mMono, mProcessor.GetParameter(ParamMono).GetValueObject());
    // referTo shares the source that the other Value has at that moment, so mBypass must already
    // be bound to the parameter; otherwise the lamp would follow a source that mBypass has left.
    initSwitch(mBypassLamp, mBypass.getToggleStateValue());
    mLampCover.setWantsKeyboardFocus(false);
    // An empty component in front of the lamp catches the mouse, so clicks cannot toggle the lamp
    // and, through the shared Value, the bypass.
    addAndMakeVisible(mLampCover);
    initSwitch(mGangScrew, mProcessor.GetParameter(ParamInputGang).GetValueObject());

    const juce::Colour needle = juce::Colour(70, 58, 37).withAlpha(static_cast<juce::uint8>(253));
    const juce::Colour shadow = juce::Colour(80, 58, 37).withAlpha(static_cast<juce::uint8>(50));
    for (auto* meter : {&mLeftMeter, &mRightMeter})
    {
        addAndMakeVisible(*meter);
        meter->SetNeedleThickness(2.0f);
        meter->SetNeedleColour(needle);
        meter->SetShadowColour(shadow);
        meter->SetRange(0.0f, 1.0f);
    }

    // The filters advance once per processed timer call, so how fast the needles follow in real
    // time depends on the timer rate.
    float b[3], a[2];
    Orv::Dax::TK::Filter::MakeButterworthLowPass(b, a, 1.0f, 1.9f, 60.0f);
    mLeftFilter.SetCoeffsZ(b, a);
    mRightFilter.SetCoeffsZ(b, a);

    startTimerHz(scMeterHz);

    // ParamInputDriveR is left out because both drives share one label, which starts on the left
    // channel.
    for (const int index : {ParamInputDriveL, ParamPush, Param60Hz, Param120Hz, Param3kHz, Param6kHz, Param10kHz})
        UpdateLabel(index);
    for (const int index : kLabelledParameters)
        ParameterValue(index).addListener(this);
}

AudioControlsEditor::~AudioControlsEditor()
{
    // These Values belong to the processor, so a listener left behind would be called after the
    // editor is gone.
    for (const int index : kLabelledParameters)
        ParameterValue(index).removeListener(this);
}

juce::Value& AudioControlsEditor::ParameterValue(int index) const { return mProcessor.GetParameter(index).GetValueObject(); }

float AudioControlsEditor::ParameterNorm(int index) const
{
    return static_cast<float>(mProcessor.GetParameter(index).GetValueObject().getValue());
}

void AudioControlsEditor::InitKnob(Knob& knob, int parameterIndex)
{
    auto& parameter = mProcessor.GetParameter(parameterIndex);
    knob.mResetValue = parameter.getDefaultValue();
    knob.setMouseDragSensitivity(250);
    knob.getValueObject().referTo(parameter.GetValueObject());
    knob.addListener(this);
}

void AudioControlsEditor::paint(juce::Graphics& g)
{
    if (mBackground.isValid())
        g.drawImageAt(mBackground, 0, 0);
}

void AudioControlsEditor::resized()
{
    // The resolution setting, not the component's size, picks the layout and images, so it has to
    // be set before the bounds change. Anything but scSmall gets the standard layout.
    const int resolution = GUIResolution::GetInstance().GetResolution();
    const auto image = [resolution](const char* name) { return SkinImages::Load(name, resolution); };
    const Layout& l = resolution == GUIResolution::scSmall ? kSmall : kStandard;

    mBackground = image("AudioControlsBackground");

    mGainRing.setBounds(l.gainRing);
    mPushRing.setBounds(l.pushRing);
    mInputDriveR.setBounds(l.driveR);
    mInputDriveL.setBounds(l.driveL);
    mPush.setBounds(l.push);
    for (int i = 0; i < scNumBands; ++i)
    {
        mBands[i].setBounds(l.bands[i]);
        mBandLabels[i].setBounds(l.bandLabels[i]);
    }
    mInputDriveLabel.setBounds(l.driveLabel);
    mPushLabel.setBounds(l.pushLabel);
    mMetersSource.setBounds(l.metersSource);
    mBypass.setBounds(l.bypass);
    mBypassLamp.setBounds(l.lamp);
    mLampCover.setBounds(mBypassLamp.getBounds());
    mLeftMeter.setBounds(l.leftMeter);
    mRightMeter.setBounds(l.rightMeter);
    mMono.setBounds(l.mono);
    mGangScrew.setBounds(l.gang);

    mGainRing.SetImage(image("LeftDialMarkingsFirst"));
    mPushRing.SetImage(image("RightDialMarkingsFirst"));

    SetFilm(mInputDriveR, image("InputDriveOuterDialFilm"), true);
    SetFilm(mInputDriveL, image("InputDriveDialFilm"), true);
    SetFilm(mPush, image("PushDialFilm"), true);
    for (int i = 0; i < scNumBands; ++i)
        SetFilm(mBands[i], image(kBandFilms[i]), false);

    // Two pairs are named the other way round: the meters' "On" image and
    // the lamp's "On" image are the normal ones.
    SetSwitchImages(mMetersSource, image("MetersProcessOn"), image("MetersProcessOff"));
    SetSwitchImages(mBypass, image("BypassOff"), image("BypassOn"));
    SetSwitchImages(mMono, image("MonitoringMonoOff"), image("MonitoringMonoOn"));
    SetSwitchImages(mBypassLamp, image("LEDOn"), image("LEDOff"));
    SetSwitchImages(mGangScrew, image("GangScrewOff"), image("GangScrewOn"));
    mMono.setVisible(true);
    mGangScrew.setVisible(true);

    SetGeometry(mLeftMeter, l.meter);
    SetGeometry(mRightMeter, l.meter);
    mRightMeter.setVisible(true);
    repaint();
}

void AudioControlsEditor::valueChanged(juce::Value& value)
{
    // The Value passed in need not be the object the listener was added to, so the source is
    // compared, not the address.
    for (const int index : kLabelledParameters)
        if (value.refersToSameSourceAs(ParameterValue(index)))
        {
            UpdateLabel(index);
            return;
        }
}

SuffixNumericalLabel* AudioControlsEditor::BandLabelFor(int parameterIndex)
{
    for (int i = 0; i < scNumBands; ++i)
        if (kBandParameters[i] == parameterIndex)
            return &mBandLabels[i];
    return nullptr;
}

// Leaves a label alone while the user types in it, as new text would disturb the entry. The drive
// label serves two channels: a left change claims it, a right one only while the mouse is over or
// dragging the right knob. mLabelChannel records whose value is shown, so that labelTextChanged
// can choose where a typed number goes.
void AudioControlsEditor::UpdateLabel(int parameterIndex)
{
    const auto showDrive = [this](int index, const char* letter, int channel) {
        const float v = ShownNorm(ParameterNorm(index));
        float d = Control(index).Denormalise(v);
        if (d > -0.05f && d < 0.0f)
            d = 0.0f; // would print as -0.0
        mInputDriveLabel.setText(DriveText(d, letter), juce::dontSendNotification);
        mLabelChannel = channel;
    };

    if (parameterIndex == ParamInputDriveL)
    {
        if (mInputDriveLabel.isBeingEdited())
            return;
        // With the gang on and no offset, the text stands for both channels and carries no letter;
        // an offset brings back the L.
        const bool ganged = static_cast<bool>(ParameterValue(ParamInputGang).getValue()) && mProcessor.GetGangOffset() == 0.0f;
        showDrive(ParamInputDriveL, ganged ? "" : "L", 0);
    }
    else if (parameterIndex == ParamInputDriveR)
    {
        if (!mInputDriveLabel.isBeingEdited() && mInputDriveR.isMouseOverOrDragging(false))
            showDrive(ParamInputDriveR, "R", 1);
    }
    else if (parameterIndex == ParamPush)
    {
        if (!mPushLabel.isBeingEdited())
            UpdatePushLabel(mPushLabel, ParameterNorm(ParamPush));
    }
    else if (auto* label = BandLabelFor(parameterIndex))
    {
        if (!label->isBeingEdited())
            UpdateEqLabel(*label, ParameterNorm(parameterIndex));
    }
}

void AudioControlsEditor::UpdatePushLabel(juce::Label& label, float value)
{
    UpdateSignedLabel(label, value, ParamPush);
}

void AudioControlsEditor::UpdateEqLabel(juce::Label& label, float value)
{
    UpdateSignedLabel(label, value, Param60Hz);
}

// Typed values have no drag around them, so the host gets the start and end of the edit here, as
// the drag callbacks give them for a knob.
void AudioControlsEditor::GestureOn(int index, float value)
{
    auto& parameter = mProcessor.GetParameter(index);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
}

// UpdateLabel writes with dontSendNotification, so its own text does not come back here as an
// edit.
void AudioControlsEditor::labelTextChanged(juce::Label* label)
{
    if (label == nullptr)
        return;
    auto* numeric = dynamic_cast<SuffixNumericalLabel*>(label);
    if (numeric == nullptr)
        return;
    const auto x = static_cast<float>(numeric->GetTextAsVar());

    if (numeric == &mInputDriveLabel)
    {
        const bool channelsDiffer = mProcessor.GetParameter(ParamInputDriveL).getValue()
                                    != mProcessor.GetParameter(ParamInputDriveR).getValue();
        // The right channel is the target only if its value is shown and differs from the left
        // one. With both at 0.5 the number goes to the left drive even while the label shows R.
        const int target = channelsDiffer && mLabelChannel == 1 ? ParamInputDriveR : ParamInputDriveL;
        GestureOn(target, Control(target).Normalise(x));
    }
    else if (numeric == &mPushLabel)
    {
        const float n = Control(ParamPush).Normalise(x);
        if (n == 0.5f)
            mPushLabel.setText("0%", juce::dontSendNotification); // even when the parameter stays
        GestureOn(ParamPush, n);
    }
    else
    {
        for (int i = 0; i < scNumBands; ++i)
            if (numeric == &mBandLabels[i])
                GestureOn(kBandParameters[i], Control(kBandParameters[i]).Normalise(x));
    }
}

int AudioControlsEditor::ParameterOf(const juce::Slider* slider) const
{
    if (slider == &mInputDriveR)
        return ParamInputDriveR;
    if (slider == &mInputDriveL)
        return ParamInputDriveL;
    if (slider == &mPush)
        return ParamPush;
    for (int i = 0; i < scNumBands; ++i)
        if (slider == &mBands[i])
            return kBandParameters[i];
    return -1;
}

// Nothing to do: the knob's Value is shared with the parameter and carries the change. The
// listener is there for the drag start and end.
void AudioControlsEditor::sliderValueChanged(juce::Slider*) {}

void AudioControlsEditor::sliderDragStarted(juce::Slider* slider)
{
    const int index = ParameterOf(slider);
    if (index >= 0)
        mProcessor.GetParameter(index).beginChangeGesture();
}

void AudioControlsEditor::sliderDragEnded(juce::Slider* slider)
{
    const int index = ParameterOf(slider);
    if (index >= 0)
        mProcessor.GetParameter(index).endChangeGesture();
}

// Reset values are refreshed even without flash or an effect. The exact comparison works because
// both sides come from getDefaultValue, not from arithmetic.
void AudioControlsEditor::UpdateDefaults(bool flash)
{
    const bool flashing = flash && mFlashingEffect != nullptr;
    for (int i = 0; i < scNumBands; ++i)
    {
        auto& knob = mBands[i];
        const auto d = static_cast<double>(mProcessor.GetParameter(kBandParameters[i]).getDefaultValue());
        if (knob.mResetValue != d)
        {
            knob.mResetValue = d;
            if (flashing)
                mFlashingEffect->AddComponent(&knob, 15, knob.GetFrameForValue(d, 15));
        }
    }
    if (flashing)
        mFlashingEffect->Start();
}

void AudioControlsEditor::SetMetersLive(bool live)
{
    mMetersLive = live;
    WakeMeters();
}

void AudioControlsEditor::WakeMeters()
{
    if (!mMetersIdle)
        return;
    mMetersIdle = false;
    // Restarting a running timer sets the new interval; a stopped one stays stopped.
    if (isTimerRunning())
        startTimerHz(scMeterHz);
}

void AudioControlsEditor::timerCallback()
{
    auto& chain = mProcessor.GetChain();
    const bool onProcess = static_cast<bool>(mProcessor.GetMetersOnProcessValue().getValue());
    const float left = !mMetersLive ? 0.0f : FiniteOrZero((onProcess ? chain.MeterOutL() : chain.MeterInL()) / 90.0f);
    const float right = !mMetersLive ? 0.0f : FiniteOrZero((onProcess ? chain.MeterOutR() : chain.MeterInR()) / 90.0f);
    // The stored readings start at -1, so a first reading of 0 counts as a change and the filters
    // run.
    const bool readingsHeld = left == mLastLeftReading && right == mLastRightReading;
    mLastLeftReading = left;
    mLastRightReading = right;
    // At rest, a held reading ends the call before filters and needles are touched. A new one
    // restores the full rate and is processed in this same call; at 5 Hz it is noticed within
    // about 200 ms.
    if (mMetersIdle)
    {
        if (readingsHeld)
            return;
        WakeMeters();
    }

    const float l = mLeftFilter.Process(left);
    const float r = mRightFilter.Process(right);
    // A needle this close to a reading that holds still has arrived: it is
    // put on the reading and left alone (far below a pixel of travel).
    constexpr float kArrived = 1.0e-4f;
    // Both needles must have arrived, because they share one timer and one idle flag. For a held
    // 0.5, a filter output of 0.49995 is 0.00005 away and counts as arrived.
    if (readingsHeld && std::abs(l - left) < kArrived && std::abs(r - right) < kArrived)
    {
        mLeftMeter.SetValue(left);
        mRightMeter.SetValue(right);
        mMetersIdle = true;
        if (isTimerRunning())
            startTimerHz(scIdleMeterHz);
        return;
    }
    // SetValue limits to 0..1, so a level above 90, which gives a ratio above 1, holds the needle
    // at the end of the scale.
    mLeftMeter.SetValue(l);
    mRightMeter.SetValue(r);
}
} // namespace QuellanMasteringDesktop

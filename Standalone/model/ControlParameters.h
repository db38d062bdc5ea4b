#pragma once

// The processor's 15 control parameters: each one's name, physical range,
// initial normalised value, unit and text form, and the mapping between the
// physical value and the normalised 0..1 that the framework, the knobs and
// the automation curves carry. Every range in the application is read from
// here.

#include <array>
#include <cstddef>
#include <cmath>

namespace QuellanMasteringDesktop
{
// Index of the processor's parameters; the order is the framework's
// parameter order and every part of the application uses it.
enum ParameterIndex
{
    ParamBypass = 0,
    ParamMono,
    ParamInputDriveL,
    ParamInputDriveR,
    ParamInputGang,
    ParamPush,
    Param60Hz,
    Param120Hz,
    Param3kHz,
    Param6kHz,
    Param10kHz,
    ParamPloverThreshold,
    ParamRobinThreshold,
    ParamRobinMakeUp,
    ParamStyle,
    ParamCount
};

struct ControlParameter
{
    const char* name;
    // The physical value at normalised 0 and at 1. Switches and the style
    // index are carried as 0..1 themselves.
    float minimum;
    float maximum;
    // Normalised value at construction. The Style parameter's is the default
    // style's index, worked out by the processor.
    float initial;
    const char* unit;
    int decimals; // of the value labels' and sliders' text

    constexpr float Span() const { return maximum - minimum; }

    // Written as (x - min) / span and n * span + min in the value's own type,
    // so each use rounds as the single expression it replaces.
    template <typename T>
    constexpr T Normalise(T physical) const
    {
        return (physical - static_cast<T>(minimum)) / static_cast<T>(Span());
    }
    template <typename T>
    constexpr T Denormalise(T normalised) const
    {
        return normalised * static_cast<T>(Span()) + static_cast<T>(minimum);
    }

    // A loaded physical value as a normalised one inside 0..1; NaN gives
    // fallback (the parameter's current default).
    float NormaliseLoaded(float physical, float fallback) const
    {
        if (std::isnan(physical))
            return fallback;
        const float lo = minimum < maximum ? minimum : maximum;
        const float hi = minimum < maximum ? maximum : minimum;
        return Normalise(physical < lo ? lo : (physical > hi ? hi : physical));
    }
};

inline constexpr std::array<ControlParameter, ParamCount> kControlParameters{{
    {"Bypass", 0.0f, 1.0f, 0.0f, "", 0},
    {"Mono", 0.0f, 1.0f, 0.0f, "", 0},
    {"Input Drive L", -15.0f, 15.0f, 0.5f, "dB", 1},
    {"Input Drive R", -15.0f, 15.0f, 0.5f, "dB", 1},
    {"Input Gang", 0.0f, 1.0f, 1.0f, "", 0},
    {"Push", -100.0f, 100.0f, 0.5f, "%", 0},
    {"60 Hz", -34.0f, 34.0f, 0.5f, "", 0},
    {"120 Hz", -34.0f, 34.0f, 0.5f, "", 0},
    {"3 kHz", -34.0f, 34.0f, 0.5f, "", 0},
    {"6 kHz", -34.0f, 34.0f, 0.5f, "", 0},
    {"10 kHz", -34.0f, 34.0f, 0.5f, "", 0},
    {"Plover Threshold", -23.0f, -16.0f, 0.5f, "dB", 1},
    {"Robin Threshold", 7.0f, 12.0f, 0.5f, "dB", 1},
    {"Robin MakeUp", 2.0f, 7.0f, 0.5f, "dB", 1},
    {"Style", 0.0f, 1.0f, 0.0f, "", 0},
}};

constexpr const ControlParameter& Control(int index) { return kControlParameters[static_cast<std::size_t>(index)]; }

// The five equaliser bands, low to high.
inline constexpr int kNumBands = 5;
inline constexpr std::array<ParameterIndex, kNumBands> kBandParameters{
    {Param60Hz, Param120Hz, Param3kHz, Param6kHz, Param10kHz}};

// A record's physical value of one parameter.
struct ControlValue
{
    ParameterIndex index;
    float physical;
};

// The eight parameters whose starting points a style carries, in index
// order, with a style's or a preset's values for them.
template <class Settings>
std::array<ControlValue, kNumBands + 3> StyleControlValues(const Settings& s)
{
    return {{{Param60Hz, s.Gain60Hz},
             {Param120Hz, s.Gain120Hz},
             {Param3kHz, s.Gain3kHz},
             {Param6kHz, s.Gain6kHz},
             {Param10kHz, s.Gain10kHz},
             {ParamPloverThreshold, s.PloverThreshold},
             {ParamRobinThreshold, s.RobinThreshold},
             {ParamRobinMakeUp, s.RobinMakeUp}}};
}

// The song file and the presets file hold the push in tenths of its percent
// (-10 to +10); the push automation curve is stored in those units.
inline constexpr float kPushStoredPerPercent = 0.1f;
} // namespace QuellanMasteringDesktop

#pragma once

// Tube equaliser: per channel a level-dependent tube waveshaper, a 5 Hz
// high-pass that also scales the signal down by the circuit's flat gain of
// 63.3 dB, and the five-band LC equaliser circuit as a ten-state linear model
// in double precision. Left and right keep separate state and positions.
//
// The owner writes band positions (then UpdateEQ of that channel) and the
// rate (then ManageSampleRateAndOversampling, or SetSampleRate). UpdateEQ
// rewrites a network in place and must not run while Process runs.
#include "HeronNetwork.h"

#include <toolkit/filters/Filter.h>
#include <toolkit/circuits/StateSpace.h>
#include <units/HoldPeakFollower.h>
#include <units/UniformInterpCurve.h>

namespace Orv::Dax::FX::Sable::Heron
{
// Second-order section in double, transposed direct form II.
struct HighPass64
{
    bool initialised = false;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

class Module
{
public:
    using Network = TK::StateSpace::StateSpace64<scNetworkStates, 1, 1>;
    static constexpr int scChannels = 2;

    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Initialize();
    void Deinitialize();
    void SetSampleRate(float rate);
    void ManageSampleRateAndOversampling();
    void SetMaxBufferSize(int frames);
    // band 0..4 (60 Hz, 120 Hz, 3 kHz, 6 kHz, 10 kHz), channel 0 left, 1 right,
    // position 0..1. UpdateEQ(channel) makes it heard.
    void SetBandPosition(unsigned int band, unsigned int channel, float position);
    void UpdateEQ(unsigned int channel);
    void UpdateFilters();
    void Reset();

    void Process(float** channels, int frames);
    // One channel through the left path and state.
    void Process(float* samples, int frames);

    const Network& GetNetwork(unsigned int channel) const { return network[channel > 0 ? 1 : 0]; }

    bool initialised = false;
    int maxBlockSize = 0;
    float sampleRate = 1.0f;
    float workingRate = 1.0f;
    // Chain's mapping of its default band gains 2, 3, 4, 4, 2 dB.
    float bandPosition[scBands][scChannels] = {{0.44305316f, 0.44305316f},
                                               {0.45886695f, 0.45886695f},
                                               {0.47480097f, 0.47480097f},
                                               {0.47480097f, 0.47480097f},
                                               {0.44305316f, 0.44305316f}};
    int bandSelector[scBands][scChannels] = {{2, 2}, {1, 1}, {2, 2}, {0, 0}, {2, 2}};
    float componentScale[kScaleFactorCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    HighPass64 highPass[scChannels];
    TK::Filter::FilterOrder1 auxLowPass[scChannels];
    UniformInterpCurve mainCurve[scChannels];
    UniformInterpCurve auxCurve[scChannels];
    Network network[scChannels];
    HoldPeakFollower follower[scChannels];

private:
    // Steps both channels' networks in one pass.
    TK::StateSpace::StateSpace64Pair<scNetworkStates> networkPair;

public:

private:
    // What a channel's network was last discretised from: the chain calls
    // UpdateEQ for every band on every block, mostly with nothing changed.
    struct NetworkKey
    {
        bool valid = false;
        float positions[scBands] = {};
        int selectors[scBands] = {};
        float scales[kScaleFactorCount] = {};
        float rate = 0.0f;
        bool operator==(const NetworkKey& other) const;
    };
    NetworkKey networkKey[scChannels];

    struct ChannelPath;
    ChannelPath Path(int channel);
    template <class F>
    void Run(F run, float** channels, int frames);
    void Store(const ChannelPath& path, int channel);
};
} // namespace Orv::Dax::FX::Sable::Heron

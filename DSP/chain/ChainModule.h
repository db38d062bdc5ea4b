#pragma once

// The whole mastering signal path as one object: input drive, 2x
// oversampling, the flow's impulse response, the modelled units in the order
// the flow selects, gain staging, shaping and clipping, the final limiter,
// metering, dither and constant latency.

#include <chain/ChainDelayLine.h>
#include <chain/ChainFoldedResponse.h>
#include <chain/ChainMeters.h>
#include <chain/ChainShaping.h>

#include <toolkit/convolution/ConvModule.h>
#include <toolkit/filters/Filter.h>
#include <toolkit/resampling/OversampleSinc2X.h>
#include <toolkit/core/Utils.h>
#include <units/Heron/HeronModule.h>
#include <units/KestrelQDR/KestrelQDRModule.h>
#include <units/Osprey/OspreyModule.h>
#include <units/ParameterSmoother.h>
#include <units/Plover/PloverModule.h>
#include <units/Tern/TernModule.h>
#include <units/WrenBusComp/WrenBusCompModule.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Orv::Dax::FX::Quellan::Chain
{
// Rectangular dither of -90 dBFS peak.
constexpr float gcDitherNoiseLevel = 3.1622778e-5f;

// Constant latency in host samples while compensation is on; the delay lines
// hold one sample more than the longest compensation.
constexpr int gcChainLatencyTarget = 416;
constexpr int gcChainLatencyTargetZeroLatencyConv = 384;
constexpr int gcChainDelayLineSize = 417;

// Flows: which tube limiter runs, and with it the response pair, the gain
// staging and the shaper coefficient.
enum : unsigned
{
    gcFlowOsprey = 0,
    gcFlowKestrel = 1,
    gcFlowNoTubeLimiter = 2,
};

class Module
{
public:
    Module();
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Lifecycle: construct, Initialize, SetSampleRate, SetMaxBufferSize,
    // Reset, Process per block, Deinitialize.
    void Initialize();
    void SetSampleRate(float hostRate);
    void ManageSampleRateAndOversampling();
    void SetMaxBufferSize(int maxBlock);
    void Reset();
    void Deinitialize();
    // With compensation on, the constant target (416, or 384 with
    // zero-latency convolution); otherwise the chain's own latency.
    int GetLatency() const;
    // Counts resets, rate and block-size changes and mode switches (every
    // setter that is not a control of the running signal), so a host can
    // tell that the chain's state may have moved between two blocks.
    unsigned GetModeChangeCount() const { return modeChanges; }

    // Signal gains (dB) and switches.
    void InputDriveL(float dB);
    void InputDriveR(float dB);
    void GainPre(float dB);
    void GainHeron2Osprey(float dB);
    void GainOsprey2Plover(float dB);
    void GainPlover2Wren(float dB);
    void GainWren2Tern(float dB);
    void HeronOn(unsigned on);
    void PloverOn(unsigned on);
    void WrenOn(unsigned on);
    void TernOn(unsigned on);
    void BassPush(unsigned on);
    void Bypass(bool on);
    bool Bypass() const { return bypass.load(std::memory_order_relaxed); }
    void Mono(bool on);
    void Dithering(bool on);

    // Equaliser bands, dB from -34 to +34.
    void Gain60Hz(float dB);
    void Gain120Hz(float dB);
    void Gain3kHz(float dB);
    void Gain6kHz(float dB);
    void Gain10kHz(float dB);

    // Units.
    void OspreyInput(float dB);
    void OspreyOutput(float dB);
    void OspreyThreshold(float threshold);
    void OspreyTimeConstant(int position);
    void PloverThreshold(float dB);
    void RobinThreshold(float threshold);
    void RobinMakeUp(float makeUp);

    // Modes; ConvZeroLatency and Oversample rebuild the responses and
    // allocate, Flow switches to the flow's responses built with the rate.
    void Flow(unsigned flow);
    void ConvZeroLatency(unsigned on);
    void Mastered4iTunes(unsigned on);
    void CompensateLatency(unsigned on);
    void Oversample(unsigned on);

    // In place; n is a multiple of four and at most the max block.
    void Process(float const** in, float** out, int n);
    void Process(float** channels, int n);
    void Process(float const* in, float* out, int n);
    void Process(float* samples, int n);

    // Meters (degrees) and gain reductions (dB, 0 or more). Called from
    // another thread while Process runs: every value read is atomic.
    float MeterInL() const { return MeterNeedle(inputMeanSquare[0].load(std::memory_order_relaxed)); }
    float MeterInR() const { return MeterNeedle(inputMeanSquare[1].load(std::memory_order_relaxed)); }
    float MeterOutL() const { return MeterNeedle(outputMeanSquare[0].load(std::memory_order_relaxed)); }
    float MeterOutR() const { return MeterNeedle(outputMeanSquare[1].load(std::memory_order_relaxed)); }
    float GROsprey() const;
    float GRPloverPeak() const;
    float GRBusComp() const;

    // Read-only views for tests and tools.
    float GetHostRate() const { return hostRate; }
    float GetWorkingRate() const { return workingRate; }
    bool IsOversampling() const { return oversamplingActive; }
    unsigned GetFlow() const { return flow; }
    int GetCompensationDelay() const { return delayLines[0].delay; }
    int GetResponseLength() const { return responseLength; }
    // Whether the channel's last oversampled block ran the folded response.
    bool IsResponseFolded(int channel) const { return foldedActive[channel != 0]; }
    float GetEffectivePreGain() const { return effectivePreGain; }
    float GetEffectiveHeron2OspreyGain() const { return effectiveHeron2OspreyGain; }
    float GetEffectiveOsprey2PloverGain() const { return effectiveOsprey2PloverGain; }
    float GetShaperCoefficient() const { return shaperCoefficient; }
    float GetDitherAmount() const { return ditherAmount; }

    // The pieces of the chain, for tests that check what the setters wrote.
    Sable::Heron::Module& GetHeron() { return heron; }
    Sable::Plover::Module& GetPlover() { return plover; }
    Sable::WrenBusComp::Module& GetWren() { return wren; }
    Sable::Osprey::Module& GetOsprey() { return osprey; }
    Sable::KestrelQDR::Module& GetKestrel() { return kestrel; }
    Sable::Tern::Module& GetTern() { return tern; }

private:
    struct ResponseRecord
    {
        const float* samples = nullptr;
        int length = 0;
        float rate = 0.0f;
        float gain = 1.0f;
    };

    void ApplyFlowStaging();
    void CalculateIR();
    void SelectFlowResponse();
    void UpdateFilters();
    int OwnLatency() const;
    void UpdateLatencyCompensation();
    void RestartDelayLines();
    void ClearOversamplers();
    // Up-samples channel c's block into work[c] and runs the flow's response
    // over it, either as two passes at 2x or as the folded response.
    void UpsampleWithResponse(int c, const float* x, int n);
    void HandOverResponse(int c, bool toFolded);
    // The flow's response over m samples of channel c at the working rate.
    void RunResponse(int c, float* x, int m);
    void SetBand(int band, float dB);

    bool initialised = false;
    unsigned modeChanges = 0;
    float hostRate = 0.0f;
    float workingRate = 0.0f;
    int maxBlock = 0;
    float eqGains[5] = {2.0f, 3.0f, 4.0f, 4.0f, 2.0f};
    bool oversamplingRequested = false;
    unsigned flow = gcFlowKestrel;
    std::atomic<bool> bypass{false};
    bool mono = false;
    std::atomic<float> inputMeanSquare[2] = {0.0f, 0.0f};
    std::atomic<float> outputMeanSquare[2] = {0.0f, 0.0f};
    float preGain = 1.0f;
    float effectivePreGain = 1.0f;
    float heron2OspreyGain = 0.84139514f; // -1.5 dB
    float effectiveHeron2OspreyGain = 1.0f;
    float osprey2PloverGain = 1.0f;
    float effectiveOsprey2PloverGain = 1.0f;
    float plover2WrenGain = 1.0f;
    float wren2TernGain = 1.0f;
    bool oversamplingActive = false;
    bool compensateLatency = false;
    bool heronOn = true;
    bool ploverOn = true;
    bool wrenOn = true;
    bool ternOn = true;
    bool bassPush = false;
    float ditherAmount = 0.0f;
    float shaperCoefficient = 0.0f;
    bool convZeroLatency = true;

    Sable::Heron::Module heron;
    Sable::Plover::Module plover;
    Sable::WrenBusComp::Module wren;
    Sable::Osprey::Module osprey;
    Sable::KestrelQDR::Module kestrel;
    Sable::Tern::Module tern;

    // Left first, right first, left second, right second.
    TK::Filter::FilterOrder2 bassPushFilters[4];
    // Input left, input right, output left, output right.
    TK::Filter::FilterOrder2 meterFilters[4];
    DCBlocker dcBlockers[2];
    Sable::ParameterSmoother driveSmoothers[2];
    Sable::ParameterSmoother fadeInSmoother;
    SoftClipper softClipper;

    // Every flow's engines are built between blocks, so a flow change on the
    // audio thread only switches to them.
    std::unique_ptr<TK::Conv::Module> flowConvolution[3][2];
    std::unique_ptr<TK::Conv::IR> flowResponses[3][2];
    int flowResponseLength[3] = {};
    TK::Conv::Module* convolution[2] = {};
    TK::Conv::IR* responses[2] = {};
    ResponseRecord responseTable[2][3];
    int responseLength = 0; // of the current responses, at the working rate
    std::unique_ptr<float[]> scratch;
    int scratchLength = 0;

    TK::OversampleSinc2X oversamplers[2];
    std::unique_ptr<float[]> work[2];
    int workLength = 0;

    // While oversampling, each flow's responses also folded with the
    // up-sampler's kernel, for the fast kernels to run; the two forms hand
    // over by running the one taking over across the recent input
    // (replayUpsampler gives the 2x form's).
    FoldedResponse foldedResponses[3][2];
    InputHistory inputHistory[2];
    TK::OversampleSinc2X replayUpsampler;
    bool foldedActive[2] = {false, false};
    // 2x samples the current response has run since it started from
    // silence, up to its length: from there on the folded form, run over
    // the recent input, gives the same samples.
    int responseRun[2] = {0, 0};

    DelayLine delayLines[2];

    // Each chain draws its own dither, so two chains on two threads (playback
    // and export) never share a generator; same law and seed for all.
    TK::Utils::Random ditherRandom;
};
} // namespace Orv::Dax::FX::Quellan::Chain

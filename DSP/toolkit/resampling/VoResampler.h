#pragma once

#include "toolkit/core/AudioBuffer.h"

namespace Orv::Dax::TK
{
class ResamplerHQ;
class OversampleSinc2X;
} // namespace Orv::Dax::TK
namespace Orv::Dax::FX::Ulmo::Rask
{
class Resampler;
}

// Stereo export converter that pulls its input: each Process asks its source
// for exactly the input frames that the block of output frames needs.
// Paths: pass-through for equal rates; with high quality, exact 2:1 and 1:2
// through the 2x oversampler's filters, otherwise a pair of streaming sinc
// converters with anti-alias low-pass; without high quality, cubic
// interpolation.
class VoResampler
{
public:
    class Source
    {
    public:
        virtual ~Source() = default;
        // Fill exactly numFrames frames at the start of both channels. The
        // arrays belong to the resampler (or, for equal rates, to its caller);
        // do not keep them.
        virtual void ResamplerRead(VoResampler* resampler, float** channels, int numFrames) = 0;
    };

    VoResampler();
    virtual ~VoResampler();
    VoResampler(const VoResampler&) = delete;
    VoResampler& operator=(const VoResampler&) = delete;

    void SetSource(Source* newSource) { source = newSource; }
    // maxBlock is the largest output block. Allocates; discards the previous
    // converters, so every conversion starts from silence.
    void Setup(int sourceRate, int targetRate, int maxBlock, bool highQuality);
    void Dismiss();
    void Reset();
    // The signal's delay: kind 0 in source samples, kind 1 in target samples.
    int GetLatency(int kind) const;
    // Writes numFrames (at most maxBlock) frames to both output channels.
    void Process(float** output, int numFrames);

    bool IsTwoTimesMode() const { return twoTimesMode; }
    bool HasConverters() const;
    int GetInputBufferFrames() const { return inputBuffer.GetMaxFrames(); }

private:
    void ProcessTwoTimes(float** output, int numFrames);

    Source* source = nullptr;
    Orv::Dax::FX::Ulmo::Rask::Resampler* cubic[2] = {nullptr, nullptr};
    Orv::Dax::TK::ResamplerHQ* hq[2] = {nullptr, nullptr};
    Orv::Dax::TK::OversampleSinc2X* twoTimes[2] = {nullptr, nullptr};
    bool twoTimesMode = false;
    Bov::AudioBuffer inputBuffer;
    int sourceRate = 0;
    int targetRate = 0;
    int maximumBlock = 0;

    // 1:2 with an odd block: the filtered pair of the last input frame has
    // one sample left over, given out first by the next block.
    Bov::AudioBuffer upScratch;
    float upLeftover[2] = {0.0f, 0.0f};
    bool hasUpLeftover = false;
};

// The limiter's block kernels against the same model written out sample by
// sample with the plain building blocks (hold followers, biquad step,
// circular delays, the 2x up-sampler fed one sample at a time), compared bit
// for bit: switch changes, resets, mono blocks and non-finite input included.
#include <units/Tern/TernModule.h>

#include "../UnitTestSupport.h"

#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

using Orv::Dax::FX::Sable::HoldPeakFollower;
using Orv::Dax::FX::Sable::Tern::Module;
using namespace QuellanTest;

namespace
{
// Deliberately not a multiple of the usual block lengths; the 2000-frame blocking below passes
// blocks longer than this.
constexpr int kMaxBlock = 700;
constexpr int kWindows = Module::kWindows;

// Write, then read `delay` samples back (0 gives the sample just written).
struct CircularDelay
{
    // One slot more than the delay, so the sample written d steps ago is still there when the
    // newest has been stored. A delay of 0 needs a single slot.
    explicit CircularDelay(int d) : delay(d), samples(std::size_t(d) + 1, 0.0f) {}
    float Step(float x)
    {
        samples[write] = x;
        const std::size_t size = samples.size();
        // The size is added before subtracting so the unsigned index can't wrap below zero. With
        // delay 3, size 4 and write 1 the index is (1 + 4 - 3) % 4 = 2, the slot written three
        // steps earlier.
        const float y = samples[(write + size - std::size_t(delay)) % size];
        write = (write + 1) % size;
        return y;
    }
    float Tap(int d) const // after Step: d samples back from the newest
    {
        const std::size_t size = samples.size();
        // Step has already moved write past the newest sample, hence the extra 1. With size 1001,
        // write 0 and d = 48 this gives 1953 % 1001 = 952, which is 48 before the newest at 1000.
        return samples[(write + 2 * size - 1 - std::size_t(d)) % size];
    }
    void Clear()
    {
        std::fill(samples.begin(), samples.end(), 0.0f);
        write = 0;
    }
    // May be changed between steps, but must stay below the number of slots fixed at construction.
    int delay;
    std::vector<float> samples;
    std::size_t write = 0;
};

// Builds both kinds of follower in the model: the slow pre-gain one with 200, 10 and 600 ms, and
// the window ones with instant attack and release and a 0.2 ms hold.
HoldPeakFollower MakeFollower(float rate, float attackMs, float holdMs, float releaseMs)
{
    HoldPeakFollower f;
    f.Initialize();
    f.SetSampleRate(rate);
    f.AttackTime(attackMs);
    f.HoldTime(holdMs);
    f.ReleaseTime(releaseMs);
    return f;
}

// A finite envelope is left as the follower's own Reset leaves it, which is how the pre-gain level
// outlives a reset. NaN and infinity are replaced by zero, as no later peak could bring them back
// to a usable value.
void ResetFollower(HoldPeakFollower& f)
{
    f.Reset();
    if (!std::isfinite(f.envelope))
        f.envelope = 0.0f;
}

// One channel of the limiter, one sample at a time. The delays and the gain
// filter's coefficients are read from a configured unit; everything else is
// the model itself.
struct ReferenceChannel
{
    // The unit must already have its rate and switches set, because the look-ahead is its latency
    // less the 32 alignment frames. The window holds 1000 samples of history, the largest
    // look-ahead the unit reports.
    ReferenceChannel(const Module& unit, float rate)
        : alignment(32), audio(unit.GetLatency() - ((unit.limitIntersample || unit.compensateLatency) ? 32 : 0)),
          window(1000), preGain(MakeFollower(rate, 200.0f, 10.0f, 600.0f))
    {
        for (int k = 0; k < kWindows; ++k)
        {
            windowDelay[k] = unit.windowDelay.delay[k];
            followers[k] = MakeFollower(rate, 0.0f, 0.2f, 0.0f);
        }
        // Both channels' references take the coefficients of filter 0; the filter state is the
        // model's own.
        const auto& g = unit.gainFilter[0];
        b0 = g.b0, b1 = g.b1, b2 = g.b2, a1 = g.a1, a2 = g.a2;
        upSampler.Initialize();
        upSampler.SetMaxBufferSize(1);
        upSampler.Reset();
    }

    // Lifts the sample by 2 dB and divides by the slow envelope once that passes 1. An input of
    // 1.5 becomes 1.888 and, with the envelope settled there, comes out near 1. The multiplication
    // by 1 / e has to stay as written, since a / e can round differently and the comparison is bit
    // for bit.
    float PreGain(float x)
    {
        float a = x * 1.25892544f;
        const float e = preGain.Process(a);
        if (e > 1.0f)
            a = a * (1.0f / e);
        return a;
    }

    // The look-ahead windows, the smoothed gain and the delayed signal over it.
    float Limit(float detected, float signal)
    {
        window.Step(detected);
        float e = 1.0f;
        // The argument order matters: std::max returns its first argument when the second is NaN,
        // so a broken follower is skipped. Swapped, the NaN would be taken. Starting from 1 keeps
        // quiet signals at unity gain.
        for (int k = 0; k < kWindows; ++k)
            e = std::max(e, followers[k].Process(window.Tap(windowDelay[k])));
        // One biquad step with two state values. The output needs z1 from the previous sample, and
        // z1 needs the old z2, so the three lines can't change places.
        const float y = b0 * e + z1;
        z1 = b1 * e - a1 * y + z2;
        z2 = b2 * e - a2 * y;
        // The filter can undershoot 1 after a large peak. The comparison is written so that a NaN
        // also falls to 1.
        const float s = y > 1.0f ? y : 1.0f;
        // Divide first, then scale to the ceiling; another order could change the last bit.
        return (audio.Step(signal) / s) * 0.97723722f;
    }

    // Compensation delays the input before the pre-gain, so the whole chain runs 32 frames later.
    // The same value serves as detector and signal.
    float SamplePeak(float x, bool compensate)
    {
        const float a = PreGain(compensate ? alignment.Step(x) : x);
        return Limit(a, a);
    }

    // Here the pre-gain sees the undelayed input and the 32 frame delay comes after it, unlike the
    // compensated sample-peak path. The two up-sampled values and the delayed sample feed the
    // detector, while the delayed sample alone is the signal. With d = 1 and both up-sampled
    // values 0.5, the detector gives 0.2 x 0.5 + 1 = 1.1.
    float InterSample(float x)
    {
        const float a = PreGain(x);
        float u[2];
        upSampler.Upsample(&a, u, 1);
        const float d = alignment.Step(a);
        const float peak = std::max({std::fabs(d), std::fabs(u[0]), std::fabs(u[1])});
        return Limit(0.2f * std::fabs(u[0] - d) + peak, d);
    }

    // Only the delays advance. Followers, window, gain filter and up-sampler stand still, so a
    // step after bypass resumes from the state they had before it.
    float Bypass(float x, bool aligned) { return audio.Step(aligned ? alignment.Step(x) : x); }

    // Empties the delays and filter states, while the followers go through ResetFollower, so a
    // finite pre-gain envelope is not forced to zero.
    void Reset()
    {
        alignment.Clear();
        audio.Clear();
        window.Clear();
        for (auto& f : followers)
            ResetFollower(f);
        ResetFollower(preGain);
        z1 = z2 = 0.0f;
        upSampler.Reset();
    }

    // The alignment line advances only on paths that use it. Uncompensated sample-peak steps leave
    // its contents in place, and those samples come out when a switch is turned on again.
    CircularDelay alignment, audio, window;
    int windowDelay[kWindows] = {};
    HoldPeakFollower followers[kWindows];
    HoldPeakFollower preGain;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    Orv::Dax::TK::OversampleSinc2X upSampler;
};

// A stretch of blocks with one setting of the switches.
struct Step
{
    // The case tables fill these members by position, so their order is part of the tables: {3000,
    // odd, true, false, true} means inter-sample detection in bypass. Inserting or moving a flag
    // would silently change the cases.
    std::size_t frames;
    // Block lengths used in rotation until the frames are done. At least one has to be non-zero,
    // or the loop would not end.
    std::vector<std::size_t> blocks;
    bool interSample = false;
    bool compensate = false;
    bool bypass = false;
    // Only the left channel is processed in such a step; the right one keeps its state and
    // samples.
    bool mono = false;
    bool resetFirst = false;
};

// Noise with loud bursts, clicks, a full-scale stretch and silence, so every
// follower passes through attack, hold and release many times.
std::vector<float> Programme(std::size_t n, std::uint32_t seed)
{
    std::vector<float> x = Noise(n, seed, 0.7f);
    const std::vector<float> loud = Noise(n, seed + 1, 4.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each 6000-frame round has a loud stretch from 1500 to 2599, ones from 3000 to 3399 and
        // zeros from 4000 to 4299, with noise up to 0.7 between them.
        const std::size_t phase = i % 6000;
        if (phase >= 1500 && phase < 2600)
            x[i] = loud[i];
        else if (phase >= 3000 && phase < 3400)
            x[i] = 1.0f;
        else if (phase >= 4000 && phase < 4300)
            x[i] = 0.0f;
        // A click every 997 frames, a spacing that doesn't divide 6000, so clicks fall at changing
        // places in the round. Odd frames are negative and multiples of 3 get the large size:
        // frame 500 is 20, frame 1497 is -1000.
        if (i % 997 == 500)
            x[i] = (i % 2 ? -1.0f : 1.0f) * (i % 3 ? 20.0f : 1000.0f);
    }
    return x;
}

bool SameSample(float a, float b)
{
    // Any NaN matches any other, as sign and payload are not compared. Everything else is compared
    // by its bits, so 0 and -0 differ although == would call them equal.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    std::uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof a);
    std::memcpy(&ub, &b, sizeof b);
    return ua == ub;
}

// Runs the steps through a fresh unit and the reference, frame against frame.
void ExpectSameAsReference(float rate, const std::vector<Step>& steps, std::uint32_t seed, const char* what)
{
    auto unit = std::make_unique<Module>();
    unit->Initialize();
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(kMaxBlock);
    unit->Reset();

    std::size_t total = 0;
    for (const Step& s : steps)
        total += s.frames;
    std::vector<float> in[2] = {Programme(total, seed), Programme(total, seed + 7)};
    for (std::vector<float>& x : in)
        for (std::size_t i = 0; i < total; ++i)
            x[i] *= 0.5f + 1.5f * float(i) / float(total); // slow level rise over the run
    // The unit works in place on these copies; the untouched input is kept to feed the model
    // afterwards.
    std::vector<float> out[2] = {in[0], in[1]};

    std::unique_ptr<ReferenceChannel> reference[2];
    std::size_t pos = 0;
    for (const Step& s : steps)
    {
        // Switches first, then the optional reset, then the references: a new reference reads the
        // unit's latency together with its switches, so both must already belong to this step.
        unit->LimitIntersample(s.interSample);
        unit->CompensateLatency(s.compensate);
        unit->bypass = s.bypass;
        if (s.resetFirst)
            unit->Reset();
        for (auto& r : reference)
        {
            if (!r)
                r = std::make_unique<ReferenceChannel>(*unit, rate);
            else if (s.resetFirst)
                r->Reset();
            // The 32 frames are subtracted whenever a switch is on, so this stays the plain
            // look-ahead, 44 at 44.1 kHz, and fits the slots allocated at the start.
            r->audio.delay = unit->GetLatency() - ((s.interSample || s.compensate) ? 32 : 0);
        }

        std::size_t k = 0;
        for (std::size_t done = 0; done < s.frames;)
        {
            // The last block is cut to what is left: 5000 frames in lengths of 333, 1, 64 and 129
            // end with a block of 257.
            const std::size_t n = std::min(s.blocks[k++ % s.blocks.size()], s.frames - done);
            float* ch[2] = {out[0].data() + pos + done, out[1].data() + pos + done};
            if (s.mono)
                unit->Process(ch[0], int(n));
            else
                unit->Process(ch, int(n));
            done += n;
        }

        // In a mono step the right reference isn't advanced either, so in the next stereo step
        // both unit and model continue from the older state.
        for (int c = 0; c < (s.mono ? 1 : 2); ++c)
        {
            ReferenceChannel& r = *reference[c];
            for (std::size_t i = pos; i < pos + s.frames; ++i)
            {
                const float x = in[c][i];
                const float y = s.bypass        ? r.Bypass(x, s.interSample || s.compensate)
                                : s.interSample ? r.InterSample(x)
                                                : r.SamplePeak(x, s.compensate);
                ASSERT_TRUE(SameSample(out[c][i], y))
                    << what << " at " << rate << " Hz, channel " << c << ", frame " << i << ": " << out[c][i]
                    << " against " << y;
            }
        }
        if (s.mono) // the right channel stays untouched
        {
            for (std::size_t i = pos; i < pos + s.frames; ++i)
                ASSERT_TRUE(SameSample(out[1][i], in[1][i])) << what << " frame " << i;
        }
        pos += s.frames;
    }
}
} // namespace

TEST(TernModel, EveryPathMatchesTheSampleBySampleModelBitForBit)
{
    struct Case
    {
        const char* what;
        bool interSample, compensate;
    };
    // Single samples, uneven lengths in rotation and blocks longer than kMaxBlock all have to give
    // the model's output, which has no notion of blocks.
    const std::vector<std::vector<std::size_t>> blockings = {{512}, {1}, {17, 64, 3}, {kMaxBlock}, {2000}};
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const Case c : {Case{"sample peak", false, false}, Case{"sample peak, compensated", false, true},
                             Case{"inter-sample", true, false}, Case{"inter-sample, compensated", true, true}})
            for (std::size_t b = 0; b < blockings.size(); ++b)
            {
                // 24000 frames cover four rounds of the test signal while the level rises from
                // half to nearly double.
                Step s{24000, blockings[b]};
                s.interSample = c.interSample;
                s.compensate = c.compensate;
                ExpectSameAsReference(rate, {s}, 100u + std::uint32_t(b), c.what);
            }
}

TEST(TernModel, SwitchChangesResetsAndMonoBlocksMatchTheModel)
{
    // The delay lines and followers carry over every change, as in the model.
    const std::vector<std::size_t> odd = {333, 1, 64, 129};
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // The steps of a case share one unit and one pair of references, so whatever a step leaves in
    // delays, followers or filters is part of what the next one checks.
    const Case cases[] = {
        {"detection switched back and forth",
         {{5000, odd}, {5000, odd, true}, {5000, odd, false, true}, {5000, odd, true, true}, {5000, odd}}},
        {"bypass in between",
         {{5000, odd, true}, {3000, odd, true, false, true}, {5000, odd, true}, {3000, odd, false, true, true},
          {5000, odd}}},
        {"reset mid-stream keeps the pre-gain envelope",
         {{9000, odd}, {9000, odd, false, false, false, false, true}, {9000, odd, true, false, false, false, true}}},
        {"mono blocks leave the right channel behind",
         {{5000, odd}, {4000, odd, false, false, false, true}, {5000, odd}, {4000, odd, true, false, false, true},
          {5000, odd, true}}},
    };
    for (const Case& c : cases)
        for (const float rate : {44100.0f, 96000.0f})
            ExpectSameAsReference(rate, c.steps, 300u, c.what);
}

TEST(TernModel, NonFiniteInputAndTheResetAfterItMatchTheModel)
{
    // Infinity and NaN leave NaN envelopes, which the max over the windows
    // skips, until a reset clears them.
    for (const bool interSample : {false, true})
    {
        auto unit = std::make_unique<Module>();
        unit->Initialize();
        unit->SetSampleRate(44100.0f);
        unit->SetMaxBufferSize(kMaxBlock);
        unit->Reset();
        unit->LimitIntersample(interSample);
        // Made after the detection switch is set, since the constructor takes the alignment out of
        // the latency according to the switches.
        auto left = std::make_unique<ReferenceChannel>(*unit, 44100.0f);

        std::vector<float> x = Programme(12000, 400);
        x[3000] = std::numeric_limits<float>::infinity();
        x[3001] = -std::numeric_limits<float>::infinity();
        x[5000] = std::numeric_limits<float>::quiet_NaN();
        // 3.0e38 x 1.2589 is about 3.8e38, above the largest float of about 3.4e38, so a finite
        // input also reaches the infinite case.
        x[5500] = 3.0e38f; // overflows to infinity in the +2 dB
        std::vector<float> out = x;
        for (std::size_t pos = 0; pos < x.size(); pos += 300)
        {
            // 9000 is a multiple of the 300-frame block, so the unit resets exactly where the
            // model does in the loop below.
            if (pos == 9000)
                unit->Reset();
            unit->Process(out.data() + pos, 300);
        }
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            if (i == 9000)
                left->Reset();
            const float y = interSample ? left->InterSample(x[i]) : left->SamplePeak(x[i], false);
            ASSERT_TRUE(SameSample(out[i], y)) << "inter-sample " << interSample << ", frame " << i << ": " << out[i]
                                               << " against " << y;
        }
    }
}

// Repeats a shorter mix of switch changes, a mono step and a reset with the processor level held
// at the baseline for the whole test.
TEST(TernModel, ThePlainLoopsMatchTheModelToo)
{
    // Where the processor has AVX the tests above ran those loops.
    const QuellanTest::Cpu::ForceLevel plain(QuellanTest::Cpu::Level::Baseline);
    const std::vector<std::size_t> odd = {333, 1, 64, 129};
    for (const float rate : {8000.0f, 44100.0f})
    {
        ExpectSameAsReference(rate,
                              {{6000, odd},
                               {6000, odd, false, true},
                               {6000, odd, true},
                               {3000, odd, true, false, false, true},
                               {6000, odd, false, false, false, false, true}},
                              500u, "plain loops");
    }
}

/*
 * Each test builds its own chain, moves controls, and reads back the linear gains or unit fields
 * they produce, without processing any audio. Settings persist within a test, so later
 * expectations depend on the calls before them. Unit references taken from the chain are live
 * views: a setter called afterwards shows up in the fields already being watched.
 */
#include "ChainTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ChainTest;

// Gain staging by flow: the set gains are kept, the effective ones follow the
// flow, also when the flow changes after the gain was set.
TEST(ChainControls, FlowStagingOfTheSetGains)
{
    auto chain = MakeChain(44100.0f, false);
    struct Case
    {
        unsigned flow;
        float pre;
        // Linear factors: -1.5 dB is 10^(-1.5/20) = 0.8414, and flow 0 takes a further 12 dB off
        // (0.2512). In flows 1 and 2 the pre gain's +6 and +12 dB are undone by -6 and -12 dB
        // after Osprey.
        float heronToOsprey;
        float ospreyToPlover;
        float shaper;
    };
    // GainPre 0 dB, GainHeron2Osprey -1.5 dB, GainOsprey2Plover 0 dB.
    const Case cases[] = {
        {0, 0.7943282f, 0.84139514f * 0.25118864f, 4.6238103f, 0.01f},
        {1, 1.9952624f, 0.84139514f, 0.5011872f, 0.0454464443f},
        {2, 3.981072f, 0.84139514f, 0.25118864f, 0.0149623547f},
        {0, 0.7943282f, 0.84139514f * 0.25118864f, 4.6238103f, 0.01f}, // and back
    };
    chain->GainPre(0.0f);
    chain->GainHeron2Osprey(-1.5f);
    chain->GainOsprey2Plover(0.0f);
    for (const Case& c : cases)
    {
        // The gains are not set again inside the loop, so each flow must be staged from the stored
        // settings. Returning to flow 0 would fail if staging were multiplied onto the previous
        // effective gain.
        chain->Flow(c.flow);
        EXPECT_EQ(chain->GetFlow(), c.flow);
        EXPECT_NEAR(chain->GetEffectivePreGain(), c.pre, 1e-6f) << c.flow;
        EXPECT_NEAR(chain->GetEffectiveHeron2OspreyGain(), c.heronToOsprey, 1e-6f) << c.flow;
        EXPECT_NEAR(chain->GetEffectiveOsprey2PloverGain(), c.ospreyToPlover, 1e-6f) << c.flow;
        EXPECT_EQ(chain->GetShaperCoefficient(), c.shaper) << c.flow;
    }

    // A new chain starts staged for its default flow (1) with -1.5 dB.
    Chain::Module fresh;
    // This module is neither initialised nor given a rate, so construction alone must leave the
    // effective gains valid.
    EXPECT_NEAR(fresh.GetEffectivePreGain(), 1.9952624f, 1e-6f);
    EXPECT_NEAR(fresh.GetEffectiveHeron2OspreyGain(), 0.84139514f, 1e-6f);
    EXPECT_NEAR(fresh.GetEffectiveOsprey2PloverGain(), 0.5011872f, 1e-6f);
}

TEST(ChainControls, TubeLimiterAndDeEsserFields)
{
    auto chain = MakeChain(44100.0f, false);
    auto& osprey = chain->GetOsprey();
    // Initialize's unit defaults.
    EXPECT_NEAR(osprey.inputGainL, 2.2371087f, 1e-6f);
    // The trims are read from the unit, so only the control's factor on top of them is pinned.
    EXPECT_NEAR(osprey.outputGainR, osprey.outputTrimR * 0.5188f, 1e-4f);
    EXPECT_NEAR(osprey.sideChainGainL, osprey.thresholdScale * 0.36f, 1e-6f);
    EXPECT_NEAR(chain->GetPlover().thresholdMid, 0.22908674f, 1e-7f);

    chain->OspreyInput(0.0f);
    // The input control is scaled by 3.16: 0 dB gives 3.16, and the 2.2371 above corresponds to -3
    // dB.
    EXPECT_NEAR(osprey.inputGainR, 3.16f, 1e-6f);
    chain->OspreyOutput(-6.0f);
    EXPECT_NEAR(osprey.outputGainL, osprey.outputTrimL * 0.5011872f, 1e-6f);
    EXPECT_NEAR(osprey.outputGainR, osprey.outputTrimR * 0.5011872f, 1e-6f);
    // This control is not in decibels: it is divided by ten, so 2.65 becomes 0.265 before
    // thresholdScale.
    chain->OspreyThreshold(2.65f);
    EXPECT_NEAR(osprey.sideChainGainR, osprey.thresholdScale * 0.265f, 1e-6f);
    chain->OspreyTimeConstant(1);
    EXPECT_EQ(osprey.timeConstantL, 1);
    EXPECT_EQ(osprey.timeConstantR, 1);

    // One control drives both mid and side: 10^(-20/20) = 0.1.
    chain->PloverThreshold(-20.0f);
    EXPECT_NEAR(chain->GetPlover().thresholdMid, 0.1f, 1e-7f);
    EXPECT_NEAR(chain->GetPlover().thresholdSide, 0.1f, 1e-7f);
}

TEST(ChainControls, ModesAndSwitches)
{
    auto chain = MakeChain(96000.0f, false);
    chain->Dithering(true);
    EXPECT_EQ(chain->GetDitherAmount(), 1.0f);
    chain->Dithering(false);
    EXPECT_EQ(chain->GetDitherAmount(), 0.0f);

    chain->Bypass(true);
    EXPECT_TRUE(chain->Bypass());
    // Bypass must also reach the Tern unit's own flag, in both directions.
    EXPECT_TRUE(chain->GetTern().bypass);
    chain->Bypass(false);
    EXPECT_FALSE(chain->GetTern().bypass);

    // Oversampling at 96 kHz changes no rate but still restarts the state.
    chain->Oversample(1);
    EXPECT_EQ(chain->GetWorkingRate(), 96000.0f);
    EXPECT_FALSE(chain->IsOversampling());
    EXPECT_EQ(chain->GetLatency(), 416);
}

TEST(ChainControls, EqualiserPotsAndBusCompressorFields)
{
    auto chain = MakeChain(44100.0f, false);
    auto& heron = chain->GetHeron();
    struct Case
    {
        float dB;
        float pot;
    };
    // ((dB + 34) / 68)^1.28
    const Case cases[] = {{-34.0f, 0.0f}, {0.0f, 0.41179551f}, {8.0f, 0.5396941f}, {34.0f, 1.0f}};
    for (const Case& c : cases)
    {
        chain->Gain60Hz(c.dB);
        // Opposite signs show that the two bands move independently: at 8 dB the first pot is
        // (42/68)^1.28 = 0.540 and the other (26/68)^1.28 = 0.292.
        chain->Gain6kHz(-c.dB);
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR(heron.bandPosition[0][channel], c.pot, 1e-6f) << c.dB;
            EXPECT_NEAR(heron.bandPosition[3][channel], std::pow((34.0f - c.dB) / 68.0f, 1.28f), 1e-6f) << c.dB;
        }
    }
    // The selectors are fixed for the chain's life.
    const int selectors[5] = {2, 1, 2, 0, 2};
    for (int band = 0; band < 5; ++band)
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(heron.bandSelector[band][channel], selectors[band]);

    auto& wren = chain->GetWren();
    EXPECT_EQ(wren.attackIndexL, 5);
    EXPECT_EQ(wren.attackIndexR, 5);
    EXPECT_EQ(wren.releaseIndexR, 0);
    EXPECT_FALSE(wren.autoReleaseL);
    EXPECT_EQ(wren.ratioIndexL, 1);
    EXPECT_EQ(wren.inputHighPassHzR, 1.0f);
    EXPECT_NEAR(wren.thresholdPositionL, 0.26f, 1e-6f);
    chain->RobinThreshold(7.0f);
    EXPECT_NEAR(wren.thresholdPositionR, 0.325f, 1e-6f);
}

// The tube limiter's reduction by flow, from the unit's smoothed gains.
TEST(ChainControls, TubeLimiterGainReductionByFlow)
{
    auto chain = MakeChain(44100.0f, false);
    // Stored directly in place of running audio, which makes the meter reading exact.
    chain->GetOsprey().smoothedGainL.store(0.5f);
    chain->GetOsprey().smoothedGainR.store(0.8f);
    chain->Flow(Chain::gcFlowOsprey);
    // -20 log10(0.5) = 6.02 dB, reported as a positive number; 0.8 alone would read 1.94 dB.
    EXPECT_NEAR(chain->GROsprey(), 6.0206f, 1e-3f); // the smaller gain counts
    // The logarithm of zero is minus infinity, so the meter has to bound its reading.
    chain->GetOsprey().smoothedGainL.store(0.0f);
    EXPECT_TRUE(std::isfinite(chain->GROsprey()));
    // The gains still hold 0.0 and 0.8, so the zero reading must come from the flow, not from an
    // idle unit.
    chain->Flow(Chain::gcFlowNoTubeLimiter);
    EXPECT_EQ(chain->GROsprey(), 0.0f);
    chain->Flow(Chain::gcFlowKestrel);
    chain->Bypass(true);
    EXPECT_EQ(chain->GROsprey(), 0.0f);
}

#include "ChainTestSupport.h"

#include <FactoryStyles.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>

using namespace ChainTest;

// The host and the export engine rely on one constant latency, whatever the
// rate, flow, bypass, final limiter or oversampling.
TEST(ChainLatency, ConstantForEveryRateFlowAndSwitch)
{
    for (float rate : kRates)
        for (bool hd : {false, true})
        {
            auto chain = MakeChain(rate, hd);
            for (unsigned flow : {0u, 1u, 2u})
            {
                chain->Flow(flow);
                for (bool bypass : {false, true})
                    for (unsigned tern : {0u, 1u})
                    {
                        chain->Bypass(bypass);
                        chain->TernOn(tern);
                        SCOPED_TRACE(testing::Message() << rate << " Hz, HD " << hd << ", flow " << flow
                                                        << ", bypass " << bypass << ", Tern " << tern);
                        EXPECT_EQ(chain->GetLatency(), 416);
                        EXPECT_GE(chain->GetCompensationDelay(), 0);
                        EXPECT_LE(chain->GetCompensationDelay(), 416);
                    }
            }
            chain->ConvZeroLatency(1);
            EXPECT_EQ(chain->GetLatency(), 384) << "zero-latency responses at " << rate;
        }
}

TEST(ChainLatency, OversamplingOnlyBelow88200)
{
    struct Case
    {
        float rate;
        float working;
        int responseLength;
    };
    // The stored responses are used unconverted whenever the chain runs at 96 kHz.
    const Case cases[] = {{44100.0f, 88200.0f, 8820}, {48000.0f, 96000.0f, 9600},
                          {88200.0f, 88200.0f, 8820}, {96000.0f, 96000.0f, 9600}};
    for (const Case& c : cases)
    {
        auto chain = MakeChain(c.rate, true);
        EXPECT_EQ(chain->GetWorkingRate(), c.working) << c.rate;
        EXPECT_EQ(chain->IsOversampling(), c.rate < 88200.0f) << c.rate;
        EXPECT_EQ(chain->GetResponseLength(), c.responseLength) << c.rate;
    }
    auto plain = MakeChain(44100.0f, false);
    EXPECT_EQ(plain->GetResponseLength(), 4410);
}

// Beyond the application's rates the delay lines must still be driven
// within their 417 samples; past about 274 kHz the chain's own latency
// exceeds the target and is reported as it is.
TEST(ChainLatency, CompensationStaysWithinTheDelayLines)
{
    for (float rate : {32000.0f, 44100.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f})
        for (bool hd : {false, true})
        {
            auto chain = MakeChain(rate, hd);
            for (bool bypass : {false, true})
            {
                chain->Bypass(bypass);
                SCOPED_TRACE(testing::Message() << rate << " Hz, HD " << hd << ", bypass " << bypass);
                EXPECT_GE(chain->GetCompensationDelay(), 0);
                EXPECT_LE(chain->GetCompensationDelay(), 416);
                EXPECT_GE(chain->GetLatency(), 416);
                if (rate <= 192000.0f)
                {
                    EXPECT_EQ(chain->GetLatency(), 416);
                }
            }
        }
}

// The real delay, measured: in bypass an impulse leaves exactly 416 samples
// later; through the full chain the response peak lands within 2 samples of
// it (the responses' onset is rounded to the working rate).
TEST(ChainLatency, MeasuredDelayOfAnImpulse)
{
    constexpr std::size_t kAt = 2048; // after the smoothers have settled
    constexpr std::size_t kLength = 4096;
    const FactoryStyles::Style& style = *FactoryStyles::Find("Pop Rock");
    for (float rate : kRates)
        for (bool hd : {false, true})
        {
            auto chain = MakeChain(rate, hd);
            Chain::ApplyStyle(*chain, style.settings);
            for (bool bypass : {true, false})
                for (unsigned flow : {0u, 1u, 2u})
                    for (unsigned tern : {1u, 0u})
                    {
                        if (bypass && flow != 0)
                            continue; // the flow plays no part in bypass
                        chain->Flow(flow);
                        chain->Bypass(bypass);
                        chain->TernOn(tern);
                        chain->Reset();
                        SCOPED_TRACE(testing::Message() << rate << " Hz, HD " << hd << ", bypass " << bypass
                                                        << ", flow " << flow << ", Tern " << tern);
                        std::vector<float> left = QuellanTest::Impulse(kLength, kAt, 0.05f);
                        std::vector<float> right = left;
                        Render(*chain, left, right, 256);
                        if (bypass)
                        {
                            EXPECT_EQ(QuellanTest::FirstNonZero(left), long(kAt + 416));
                            EXPECT_NEAR(left[kAt + 416], 0.05f, 1e-4f);
                        }
                        else
                        {
                            EXPECT_NEAR(double(QuellanTest::IndexOfPeak(left)), double(kAt + 416), 2.0);
                            EXPECT_NEAR(double(QuellanTest::IndexOfPeak(right)), double(kAt + 416), 2.0);
                        }
                    }
        }
}

// Deinitialize returns the chain to a constructed-like state: it can be
// initialised and prepared again (also at another rate and block size) and
// then plays as before; destruction after either state is clean.
TEST(ChainLifecycle, DeinitializeAndPrepareAgain)
{
    auto chain = MakeChain(44100.0f, true, 256);
    Chain::ApplyStyle(*chain, FactoryStyles::kStyles[10].settings);
    std::vector<float> left = QuellanTest::Noise(4096, 9, 0.3f), right = left;
    Render(*chain, left, right, 256);
    chain->Deinitialize();

    chain->Initialize();
    chain->SetSampleRate(96000.0f);
    chain->SetMaxBufferSize(128);
    chain->SetMaxBufferSize(128); // same size again: nothing changes
    chain->Reset();
    chain->CompensateLatency(1);
    chain->ConvZeroLatency(0);
    EXPECT_EQ(chain->GetLatency(), 416);
    left = QuellanTest::Impulse(2048, 1024, 0.05f);
    right = left;
    Render(*chain, left, right, 128);
    EXPECT_NEAR(double(QuellanTest::IndexOfPeak(left)), 1024.0 + 416.0, 2.0);

    // Destroyed while still initialised.
    chain.reset();
    Chain::Module neverPrepared;
}

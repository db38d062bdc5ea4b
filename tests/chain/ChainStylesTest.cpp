#include "ChainTestSupport.h"

#include <FactoryStyles.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>

using namespace ChainTest;

// The styles resource itself: 40 styles, unique identifiers, the default
// style 1001 at index 35.
TEST(ChainStyles, FactoryTable)
{
    ASSERT_EQ(FactoryStyles::kCount, 40);
    EXPECT_EQ(FactoryStyles::kStyles[35].identifier, 1001);
    EXPECT_STREQ(FactoryStyles::kStyles[35].name, "Pop Rock");
    for (int i = 0; i < FactoryStyles::kCount; ++i)
        for (int j = i + 1; j < FactoryStyles::kCount; ++j)
            EXPECT_NE(FactoryStyles::kStyles[i].identifier, FactoryStyles::kStyles[j].identifier);
}

// Every factory style's settings, through every flow at every rate, on
// seeded noise at -15 dBFS RMS: finite output, at most full scale (the
// limiter's clamp), and a mastered level neither lost nor exploded.
TEST(ChainStyles, EveryStyleFlowAndRateGivesBoundedOutput)
{
    for (float rate : kRates)
        for (bool hd : {false, true})
        {
            if (rate >= 88200.0f && hd)
                continue; // no oversampling at these rates: the same as HD off
            auto chain = MakeChain(rate, hd);
            const std::size_t n = std::size_t(rate * 0.1f) / 4 * 4;
            const std::vector<float> inL = QuellanTest::Noise(n, 21, 0.3f);
            const std::vector<float> inR = QuellanTest::Noise(n, 22, 0.3f);
            for (const FactoryStyles::Style& style : FactoryStyles::kStyles)
                for (unsigned flow : {0u, 1u, 2u})
                {
                    Chain::ApplyStyle(*chain, style.settings);
                    chain->Flow(flow);
                    chain->Reset();
                    std::vector<float> left = inL, right = inR;
                    Render(*chain, left, right, kMaxBlock);
                    SCOPED_TRACE(testing::Message() << style.name << ", flow " << flow << ", " << rate
                                                    << " Hz, HD " << hd);
                    ASSERT_TRUE(QuellanTest::AllFinite(left));
                    ASSERT_TRUE(QuellanTest::AllFinite(right));
                    EXPECT_LE(QuellanTest::Peak(left), 1.0f);
                    EXPECT_LE(QuellanTest::Peak(right), 1.0f);
                    const std::size_t from = n / 2; // after fade-in and latency
                    for (const std::vector<float>* out : {&left, &right})
                    {
                        const double rmsDb = QuellanTest::ToDb(QuellanTest::Rms(out->data() + from, n - from));
                        // Input -15 dBFS RMS: a mastered level within 9 dB of it.
                        EXPECT_GT(rmsDb, -24.0);
                        EXPECT_LT(rmsDb, -6.0);
                    }
                    EXPECT_TRUE(std::isfinite(chain->GROsprey()));
                    EXPECT_TRUE(std::isfinite(chain->GRPloverPeak()));
                    EXPECT_TRUE(std::isfinite(chain->GRBusComp()));
                    EXPECT_TRUE(std::isfinite(chain->MeterOutL()));
                }
        }
}

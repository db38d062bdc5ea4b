#include <chain/ChainImpulseResponses.h>

#include <support/SignalTools.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

namespace Chain = Orv::Dax::FX::Quellan::Chain;

namespace
{
struct StoredPair
{
    const char* flow;
    const float* left;
    const float* right;
};

const StoredPair kPairs[] = {
    {"Osprey", Chain::gcOspreyChainIR_L, Chain::gcOspreyChainIR_R},
    {"Kestrel", Chain::gcKestrelChainIR_L, Chain::gcKestrelChainIR_R},
    {"no tube limiter", Chain::gcChainIR_L, Chain::gcChainIR_R},
};

// Exact DFT of the whole response at one frequency, in dB.
double ResponseDb(const float* h, double frequencyHz)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / Chain::gcChainIRRate;
    for (int n = 0; n < Chain::gcChainIRLength; ++n)
        sum += double(h[n]) * std::polar(1.0, -w * n);
    return 20.0 * std::log10(std::abs(sum));
}
} // namespace

// The latency count and the level of the chain rely on the form of the
// stored responses: test it on the tables the build links.
TEST(ChainImpulseResponses, FormOnsetPeakAndEnd)
{
    for (const StoredPair& pair : kPairs)
        for (const float* h : {pair.left, pair.right})
        {
            SCOPED_TRACE(pair.flow);
            const std::vector<float> v(h, h + Chain::gcChainIRLength);
            ASSERT_TRUE(QuellanTest::AllFinite(v));
            for (int n = 0; n < Chain::gcChainIROnset; ++n)
                EXPECT_EQ(v[n], 0.0f) << "onset sample " << n;
            EXPECT_EQ(QuellanTest::IndexOfPeak(v), Chain::gcChainIROnset);
            EXPECT_GE(v[Chain::gcChainIROnset], 0.53f);
            EXPECT_LE(v[Chain::gcChainIROnset], 0.66f);
            EXPECT_EQ(v.back(), 0.0f);
            // Rung down: the last 50 ms stay 60 dB below the peak, so cutting
            // the response at 100 ms (and converting it) leaves no audible edge.
            EXPECT_LT(QuellanTest::Peak(v.data() + Chain::gcChainIRLength / 2, Chain::gcChainIRLength / 2),
                      v[Chain::gcChainIROnset] * 1e-3f);
        }
}

TEST(ChainImpulseResponses, LevelAndColouring)
{
    for (const StoredPair& pair : kPairs)
    {
        SCOPED_TRACE(pair.flow);
        for (const float* h : {pair.left, pair.right})
        {
            // The chain's level depends on unity gain in the midrange; the
            // flow gains are applied on top.
            EXPECT_NEAR(ResponseDb(h, 1000.0), 0.0, 1.0);
            // A colouring, not an equaliser: within 1 dB across the main
            // band, and no more than a gentle roll-off at the top.
            for (double f : {40.0, 100.0, 300.0, 3000.0, 8000.0})
                EXPECT_NEAR(ResponseDb(h, f), 0.0, 1.0) << f << " Hz";
            EXPECT_GT(ResponseDb(h, 20000.0), -4.0);
            EXPECT_LT(ResponseDb(h, 20000.0), 0.0);
            // Subsonic coupling: well down at 3 Hz.
            EXPECT_LT(ResponseDb(h, 3.0), -6.0);
        }
        // Left and right are two slightly different channels.
        double largestDifference = 0.0;
        for (double f : {30.0, 60.0, 1000.0, 10000.0, 20000.0})
            largestDifference = std::max(largestDifference, std::abs(ResponseDb(pair.left, f) - ResponseDb(pair.right, f)));
        EXPECT_GT(largestDifference, 0.01);
        EXPECT_LT(largestDifference, 0.5);
    }
}

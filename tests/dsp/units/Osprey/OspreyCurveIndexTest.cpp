#include <units/Osprey/OspreyCurveIndex.h>
#include <units/Osprey/OspreyModule.h>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using Orv::Dax::FX::Sable::Osprey::CurveIndex;
using Orv::Dax::FX::Sable::Osprey::KMethodReferenceFunctor;
using Curve = Orv::Dax::TK::LinearInterpCurveNotUniform;

namespace
{
bool SameBits(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every point's abscissa and its float neighbours, every segment's middle,
// points far outside and the non-finite values.
std::vector<float> Probes(const Curve& curve)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> probes = {-inf, inf, std::numeric_limits<float>::quiet_NaN(), -1e30f, 1e30f, 0.0f, -0.0f};
    const Curve::Point* p = curve.GetPoints();
    for (int k = 0; k < curve.GetCount(); ++k)
    {
        float below = p[k].x, above = p[k].x;
        for (int step = 0; step < 3; ++step)
        {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            probes.push_back(below);
            probes.push_back(above);
        }
        probes.push_back(p[k].x);
        if (k + 1 < curve.GetCount())
            probes.push_back(0.5f * (p[k].x + p[k + 1].x));
    }
    return probes;
}

void ExpectSameAsCurve(const Curve& curve, const char* what)
{
    CurveIndex index;
    index.Allocate(curve.GetCount());
    index.Build(curve);
    ASSERT_TRUE(index.Valid()) << what;
    ASSERT_TRUE(index.Matches(curve)) << what;
    int mismatches = 0;
    for (float probe : Probes(curve))
        if (!SameBits(index.GetValue(probe), curve.GetValue(probe)) && ++mismatches <= 5)
            ADD_FAILURE() << what << ": at " << probe << " index " << index.GetValue(probe) << ", curve "
                          << curve.GetValue(probe);
}
} // namespace

TEST(OspreyCurveIndex, DiodeCurveSheared)
{
    // The solver's K for the one-state networks spans about -150 to -190 ohm
    // over the rates and time constants; 0 is the curve as tabulated.
    for (float k : {0.0f, -150.5f, -152.834f, -155.66832f, -190.0f})
    {
        Curve curve;
        curve.SetGrid(10001, -2.0f, 2.0f);
        KMethodReferenceFunctor diode;
        curve.FillCurve(diode, 0.0f, 0.07433396f);
        curve.ShiftForKMethod(k);
        ExpectSameAsCurve(curve, ("K " + std::to_string(k)).c_str());
    }
}

TEST(OspreyCurveIndex, UnevenSegmentsBeyondTheBucketResolution)
{
    // Segments from about 1e-4 to 1e4 wide: far more than the buckets can
    // resolve, so lookups take the search as well.
    Curve curve;
    curve.SetGrid(2001, -1.0f, 1.0f);
    auto steep = [](float x) { return std::exp(12.0f * x); };
    curve.FillCurve(steep, -0.5f, 3.0f);
    curve.ShiftForKMethod(-0.05f);
    ExpectSameAsCurve(curve, "uneven");
}

TEST(OspreyCurveIndex, RefusesCurvesThatDoNotRise)
{
    struct Case
    {
        const char* what;
        float k;
    };
    // A positive K folds the sheared diode curve back on itself.
    for (const Case& c : {Case{"folded", 400.0f}})
    {
        Curve curve;
        curve.SetGrid(10001, -2.0f, 2.0f);
        KMethodReferenceFunctor diode;
        curve.FillCurve(diode, 0.0f, 0.07433396f);
        curve.ShiftForKMethod(c.k);
        CurveIndex index;
        index.Allocate(curve.GetCount());
        index.Build(curve);
        EXPECT_FALSE(index.Valid()) << c.what;
        EXPECT_FALSE(index.Matches(curve)) << c.what;
    }
    // Too many points for the tables it was given.
    Curve big;
    big.SetGrid(300, 0.0f, 1.0f);
    CurveIndex small;
    small.Allocate(100);
    small.Build(big);
    EXPECT_FALSE(small.Valid());
}

TEST(OspreyCurveIndex, StaleAfterTheCurveChanges)
{
    Curve curve;
    curve.SetGrid(10001, -2.0f, 2.0f);
    KMethodReferenceFunctor diode;
    curve.FillCurve(diode, 0.0f, 0.07433396f);
    curve.ShiftForKMethod(-155.0f);
    CurveIndex index;
    index.Allocate(curve.GetCount());
    index.Build(curve);
    ASSERT_TRUE(index.Matches(curve));
    curve.ShiftForKMethod(-160.0f);
    EXPECT_FALSE(index.Matches(curve));
}

/*
 * Checks the control parameter table row by row, then the mappings between physical values and the
 * 0 to 1 scale that are built on it. The mappings are compared for exact equality with several
 * ways of writing the same formula, in float and in double, and the automation curve converters
 * are held to the same standard. A last test covers values read from storage, which are brought
 * into range where the plain mappings are not. The tests share no state and can run in any order.
 */
#include <model/Automations.h>
#include <model/ControlParameters.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace QuellanMasteringDesktop;

// The one table holds the figures of the design: names in the framework's
// order, physical ranges, initial values, units.
TEST(ControlParameters, TableHoldsTheDesignedRanges)
{
    struct Row
    {
        int index;
        const char* name;
        // The range is physical but the initial value is normalised: 0.5 for Robin Threshold means
        // 0.5 * 5 + 7 = 9.5 dB, whereas a physical 0.5 would lie outside 7 to 12.
        float minimum, maximum, initial;
        const char* unit;
    };
    const Row rows[] = {
        {ParamBypass, "Bypass", 0, 1, 0, ""},
        {ParamMono, "Mono", 0, 1, 0, ""},
        {ParamInputDriveL, "Input Drive L", -15, 15, 0.5f, "dB"},
        {ParamInputDriveR, "Input Drive R", -15, 15, 0.5f, "dB"},
        {ParamInputGang, "Input Gang", 0, 1, 1, ""},
        {ParamPush, "Push", -100, 100, 0.5f, "%"},
        {Param60Hz, "60 Hz", -34, 34, 0.5f, ""},
        {Param120Hz, "120 Hz", -34, 34, 0.5f, ""},
        {Param3kHz, "3 kHz", -34, 34, 0.5f, ""},
        {Param6kHz, "6 kHz", -34, 34, 0.5f, ""},
        {Param10kHz, "10 kHz", -34, 34, 0.5f, ""},
        {ParamPloverThreshold, "Plover Threshold", -23, -16, 0.5f, "dB"},
        {ParamRobinThreshold, "Robin Threshold", 7, 12, 0.5f, "dB"},
        {ParamRobinMakeUp, "Robin MakeUp", 2, 7, 0.5f, "dB"},
        {ParamStyle, "Style", 0, 1, 0, ""},
    };
    // A parameter added to the table without a row here fails at once, so the two lists have to
    // grow together.
    ASSERT_EQ(std::size(rows), kControlParameters.size());
    for (const Row& row : rows)
    {
        const ControlParameter& c = Control(row.index);
        SCOPED_TRACE(row.name);
        // Compares the text; comparing the two pointers would say nothing about the names.
        EXPECT_STREQ(c.name, row.name);
        EXPECT_EQ(c.minimum, row.minimum);
        EXPECT_EQ(c.maximum, row.maximum);
        EXPECT_EQ(c.initial, row.initial);
        EXPECT_STREQ(c.unit, row.unit);
    }
    // The order matters as well as the contents: bands run from the lowest frequency to the
    // highest.
    EXPECT_EQ(kBandParameters, (std::array<ParameterIndex, kNumBands>{Param60Hz, Param120Hz, Param3kHz, Param6kHz, Param10kHz}));
}

// The table's one form of each mapping rounds exactly as each of the forms
// the design writes for it (and the product used before), so no output bit
// depends on which one a caller uses.
TEST(ControlParameters, MappingsRoundAsTheDesignedExpressions)
{
    // Covers about -214.8 to 214.8, past the limits of every range, so the plain mappings are
    // shown to extrapolate without clamping.
    std::vector<float> physical;
    for (int i = -4000; i <= 4000; ++i)
        physical.push_back(static_cast<float>(i) * 0.0537f);
    // Adds both signed zeros, decimal fractions that have no exact float form, a value small
    // enough to vanish when an offset is added, and magnitudes that swallow the offset.
    for (float x : {0.0f, -0.0f, 4.35f, 9.6f, -20.7f, -19.4f, 1.0e-7f, 1.0e30f, -1.0e30f})
        physical.push_back(x);
    std::vector<float> normalised;
    // Runs from -0.1 to 1.1, a little outside the normalised scale on both sides.
    for (int i = -100; i <= 1100; ++i)
        normalised.push_back(static_cast<float>(i) / 1000.0f);
    normalised.push_back(1.0f / 3.0f);

    const ControlParameter& band = Control(Param60Hz);
    const ControlParameter& drive = Control(ParamInputDriveL);
    const ControlParameter& push = Control(ParamPush);
    const ControlParameter& plover = Control(ParamPloverThreshold);
    const ControlParameter& robinT = Control(ParamRobinThreshold);
    const ControlParameter& robinM = Control(ParamRobinMakeUp);
    const Automations::InputDriveConverter driveCurve;
    const Automations::PushConverter pushCurve;
    for (float x : physical)
    {
        SCOPED_TRACE(x);
        // Exact equality is intended here. A near comparison would hide a change in the order of
        // operations that alters the last bit.
        EXPECT_EQ(band.Normalise(x), (x + 34.0f) / 68.0f);
        EXPECT_EQ(band.Normalise(x), (x + 34.0f) / (2.0f * 34.0f));
        EXPECT_EQ(drive.Normalise(x), (x + 15.0f) * 0.5f / 15.0f);
        EXPECT_EQ(driveCurve.Normalize(x), (x + 15.0f) * 0.5f / 15.0f);
        EXPECT_EQ(push.Normalise(x), (x + 100.0f) * 0.5f / 100.0f);
        // The push curve spans -10 to 10 while the push parameter spans -100 to 100, so the two
        // are not interchangeable: 5 gives 0.75 on the curve but 0.525 on the parameter.
        EXPECT_EQ(pushCurve.Normalize(x), (x + 10.0f) * 0.5f / 10.0f);
        EXPECT_EQ(plover.Normalise(x), (x + 23.0f) / 7.0f);
        EXPECT_EQ(robinT.Normalise(x), (x - 7.0f) / 5.0f);
        EXPECT_EQ(robinM.Normalise(x), (x - 2.0f) / 5.0f);
        // Widened before the call, so the whole calculation runs in double. Rounding to float on
        // the way would break the equality below.
        const double d = static_cast<double>(x);
        EXPECT_EQ(robinT.Normalise(d), (d - 7.0) / 5.0);
        EXPECT_EQ(robinM.Normalise(d), (d - 2.0) / 5.0);
    }
    for (float n : normalised)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(band.Denormalise(n), n * 68.0f - 34.0f);
        EXPECT_EQ(band.Denormalise(n), n * 34.0f * 2.0f - 34.0f);
        EXPECT_EQ(drive.Denormalise(n), n * 30.0f - 15.0f);
        EXPECT_EQ(drive.Denormalise(n), n * 15.0f * 2.0f - 15.0f);
        EXPECT_EQ(driveCurve.Denormalize(n), n * 15.0f * 2.0f - 15.0f);
        EXPECT_EQ(push.Denormalise(n), n * 200.0f - 100.0f);
        EXPECT_EQ(push.Denormalise(n), n * 100.0f * 2.0f - 100.0f);
        EXPECT_EQ(pushCurve.Denormalize(n), n * 10.0f * 2.0f - 10.0f);
        EXPECT_EQ(plover.Denormalise(n), n * 7.0f - 23.0f);
        EXPECT_EQ(robinT.Denormalise(n), n * 5.0f + 7.0f);
        EXPECT_EQ(robinM.Denormalise(n), n * 5.0f + 2.0f);
        const double d = static_cast<double>(n);
        EXPECT_EQ(robinT.Denormalise(d), d * 5.0 + 7.0);
        EXPECT_EQ(robinM.Denormalise(d), d * 5.0 + 2.0);
        // With a range of 0 to 1 the mapping has to return its input bit for bit, so switches need
        // no special case.
        EXPECT_EQ(Control(ParamInputGang).Denormalise(n), n);
        EXPECT_EQ(Control(ParamBypass).Normalise(n), n);
    }
}

TEST(ControlParameters, LoadedValuesLandInsideTheRange)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const ControlParameter& plover = Control(ParamPloverThreshold);
    const struct
    {
        float loaded, expected;
    } cases[] = {
        {kNaN, 0.25f}, {-kInf, 0.0f}, {-23.5f, 0.0f}, {-23.0f, 0.0f}, {-19.5f, 0.5f},
        {-16.0f, 1.0f}, {-14.2f, 1.0f}, {kInf, 1.0f},
    };
    // The second argument is the fallback, used for NaN only. Everything else is clamped,
    // infinities included: -23.5 gives 0, -19.5 gives 3.5 / 7 = 0.5, and -14.2, which would map to
    // about 1.26, gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(plover.NormaliseLoaded(c.loaded, 0.25f), c.expected) << c.loaded;
}

// The preset object: its exact key order and number form, the push-knob
// scaling, the lenient reading rules and the preset a style starts with.
#include <model/Preset.h>
#include <model/Styles.h>

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;

namespace
{
// Entry order of a stored preset (GainMarker after Gain6kHz).
const char* const scKeys[32] = {
    "BassPush", "RobinMakeUp", "RobinThreshold", "HeronOn", "OspreyInput", "OspreyOutput",
    "OspreyThreshold", "OspreyTimeConstant", "Flow", "Gain10kHz", "Gain120Hz", "Gain3kHz",
    "Gain60Hz", "Gain6kHz", "GainMarker", "GainHeron2Osprey", "GainOsprey2Plover",
    "GainPlover2Wren", "GainPre", "GainWren2Tern", "InputDriveL", "InputDriveR", "InputGang",
    "TernOn", "MasterBypass", "MetersModeOnProcess", "MonitoringStereo", "PloverThreshold",
    "PloverOn", "PushKnob", "PushMarker", "WrenOn"};

// The second argument of toString asks for single-line JSON, so the tests can compare whole
// entries as plain substrings.
juce::String OneLine(const Preset& preset)
{
    juce::var object;
    preset.Save(object);
    return juce::JSON::toString(object, true);
}

// A preset whose every field differs, so a swapped key shows.
Preset Distinct()
{
    // The counter is raised before it is stored, so the first parameter gets 2, the second 3 and
    // so on. None is left at 0, the value a missing key reads as, so a parameter lost on the way
    // cannot pass unnoticed.
    Preset p;
    p.name = "Mine";
    p.styleid = 1013;
    float v = 1.0f;
    for (const auto& parameter : Preset::scParameters)
        p.*parameter.field = (v += 1.0f);
    return p;
}
} // namespace

TEST(Preset, DefaultPresetWritesAllEntriesInOrder)
{
    // The text is put together from the key table rather than from the preset's own parameter
    // list, so a reordered, renamed or dropped entry fails. It also fixes the number form: zero is
    // written as 0.0, while styleid stays a bare 0.
    juce::String expected = R"({"name": "", "styleid": 0, "parameters": [)";
    for (int i = 0; i < 32; ++i)
        expected << (i ? ", " : "") << R"({"param": ")" << scKeys[i] << R"(", "value": 0.0})";
    expected << "]}";
    EXPECT_EQ(OneLine(Preset()), expected);
}

TEST(Preset, ValuesAreWrittenAsWidenedFloatsAndPushKnobIsScaled)
{
    Preset p;
    p.name = "Loud";
    p.styleid = 1001;
    // The knob is stored at a tenth of its value: 50 goes out as 5.0, and the Load at the end of
    // this test multiplies it back to 50.
    p.PushKnob = 50.0f;
    p.RobinMakeUp = 4.5f;
    p.OspreyOutput = -5.7f;

    juce::var object;
    p.Save(object);
    const auto* entries = object["parameters"].getArray();
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(entries->getReference(i)["param"].toString(), scKeys[i]);

    const juce::String text = OneLine(p);
    EXPECT_TRUE(text.startsWith(R"({"name": "Loud", "styleid": 1001, "parameters": [{"param": "BassPush", )")) << text;
    EXPECT_TRUE(text.contains(R"({"param": "PushKnob", "value": 5.0})")) << text;
    EXPECT_TRUE(text.contains(R"({"param": "RobinMakeUp", "value": 4.5})")) << text;
    // The float, not the decimal, is what is stored.
    EXPECT_EQ(static_cast<double>(entries->getReference(5)["value"]), static_cast<double>(-5.7f));
    // The types matter for the text: a double prints as 4.5 or 5.0, an integer without a decimal
    // point.
    EXPECT_TRUE(entries->getReference(1)["value"].isDouble());
    EXPECT_TRUE(object["styleid"].isInt());

    Preset back;
    back.Load(object);
    EXPECT_EQ(back.PushKnob, 50.0f);
}

TEST(Preset, RoundTripKeepsEveryField)
{
    const Preset original = Distinct();
    juce::var object;
    original.Save(object);
    // Through the text form as the files store it.
    Preset back;
    back.Load(juce::JSON::parse(juce::JSON::toString(object, false)));
    EXPECT_EQ(back.name, original.name);
    EXPECT_EQ(back.styleid, original.styleid);
    // Float comparison with a small tolerance is used because PushKnob is divided by ten on the
    // way out and multiplied on the way back, which need not give the identical bit pattern.
    for (const auto& parameter : Preset::scParameters)
        EXPECT_FLOAT_EQ(back.*parameter.field, original.*parameter.field) << parameter.key;
}

TEST(Preset, ReadingIsLenient)
{
    // Each row holds the JSON to read and the values expected afterwards in three sample fields
    // and the style identifier. A row expects 0 wherever its JSON gives no usable entry.
    struct Case
    {
        const char* what;
        const char* json;
        float flow, timeConstant, gainPre;
        int styleid;
    };
    const Case cases[] = {
        {"missing key reads 0", R"({"styleid": 3, "parameters": [{"param": "Flow", "value": 2}, {"param": "GainPre", "value": 1.5}]})", 2, 0, 1.5f, 3},
        {"entry order does not matter", R"({"parameters": [{"param": "GainPre", "value": -1}, {"param": "OspreyTimeConstant", "value": 4}, {"param": "Flow", "value": 1}]})", 1, 4, -1, 0},
        {"first of two entries wins", R"({"parameters": [{"param": "Flow", "value": 1}, {"param": "Flow", "value": 2}]})", 1, 0, 0, 0},
        {"keys are case-sensitive", R"({"parameters": [{"param": "flow", "value": 2}]})", 0, 0, 0, 0},
        {"numeric strings convert", R"({"styleid": "1005", "parameters": [{"param": "Flow", "value": "2"}]})", 2, 0, 0, 1005},
        {"parameters not an array", R"({"parameters": {"Flow": 2}})", 0, 0, 0, 0},
        {"unknown entries are skipped", R"({"parameters": [7, {"param": "Other", "value": 9}, {"value": 3}, {"param": "Flow", "value": 1}]})", 1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from a filled preset shows whether Load clears what the JSON does not mention.
        // With an empty one, a field that was skipped would look the same as one set to 0.
        Preset p = Distinct();
        p.Load(juce::JSON::parse(c.json));
        EXPECT_EQ(p.Flow, c.flow);
        EXPECT_EQ(p.OspreyTimeConstant, c.timeConstant);
        EXPECT_EQ(p.GainPre, c.gainPre);
        EXPECT_EQ(p.WrenOn, 0.0f) << "every field is filled, not kept";
        EXPECT_EQ(p.styleid, c.styleid);
        // None of the rows has a name, so the "Mine" set by Distinct has to give way to an empty
        // string.
        EXPECT_TRUE(p.name.isEmpty());
    }

    // A void value, which is also what failed JSON parsing returns, resets the preset completely
    // instead of leaving the old one in place.
    Preset fromVoid = Distinct();
    fromVoid.Load(juce::var());
    EXPECT_TRUE(fromVoid.name.isEmpty());
    EXPECT_EQ(fromVoid.styleid, 0);
    for (const auto& parameter : Preset::scParameters)
        EXPECT_EQ(fromVoid.*parameter.field, 0.0f) << parameter.key;
}

TEST(Preset, FromDefaultStyle)
{
    Styles styles;
    const int index = styles.IndexOfIdentifier(1001);
    // A style that is not found must stop the test here, before the index is used to fetch it.
    ASSERT_GE(index, 0);
    const Preset p = PresetFromStyle(styles.GetStyle(index));

    // The preset keeps the style's identifier but takes no name from it; naming is left to whoever
    // stores the preset.
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.styleid, 1001);
    // Pop Rock's own settings and the shared ones.
    EXPECT_EQ(p.RobinMakeUp, 4.35f);
    EXPECT_EQ(p.RobinThreshold, 9.6f);
    EXPECT_EQ(p.OspreyTimeConstant, 0.0f);
    EXPECT_EQ(p.Flow, 1.0f);
    EXPECT_EQ(p.Gain120Hz, 10.0f);
    EXPECT_EQ(p.Gain3kHz, 10.0f);
    EXPECT_EQ(p.Gain6kHz, 10.0f);
    EXPECT_EQ(p.PloverThreshold, -21.0f);
    EXPECT_EQ(p.BassPush, 1.0f);
    EXPECT_EQ(p.HeronOn, 1.0f);
    EXPECT_EQ(p.OspreyInput, -3.0f);
    EXPECT_EQ(p.OspreyOutput, -5.7f);
    EXPECT_EQ(p.OspreyThreshold, 2.65f);
    EXPECT_EQ(p.Gain10kHz, 8.0f);
    EXPECT_EQ(p.Gain60Hz, 8.0f);
    EXPECT_EQ(p.GainHeron2Osprey, -1.5f);
    EXPECT_EQ(p.GainOsprey2Plover, 0.0f);
    EXPECT_EQ(p.GainPlover2Wren, 0.0f);
    EXPECT_EQ(p.GainPre, 0.0f);
    EXPECT_EQ(p.GainWren2Tern, 0.0f);
    EXPECT_EQ(p.TernOn, 1.0f);
    EXPECT_EQ(p.PloverOn, 1.0f);
    EXPECT_EQ(p.WrenOn, 1.0f);
    // The fields a style does not carry.
    EXPECT_EQ(p.GainMarker, 0.0f);
    EXPECT_EQ(p.InputDriveL, 0.0f);
    EXPECT_EQ(p.InputDriveR, 0.0f);
    // Gang, meter mode and stereo monitoring start at 1 here, although a default-constructed
    // Preset saves them as 0.0. PresetFromStyle therefore has to set them itself; relying on the
    // defaults would switch them off.
    EXPECT_EQ(p.InputGang, 1.0f);
    EXPECT_EQ(p.MasterBypass, 0.0f);
    EXPECT_EQ(p.MetersModeOnProcess, 1.0f);
    EXPECT_EQ(p.MonitoringStereo, 1.0f);
    EXPECT_EQ(p.PushKnob, 0.0f);
    EXPECT_EQ(p.PushMarker, 0.0f);
}

// The factory styles as the product defines them, read from the embedded
// resource, and the rules of reading one style object.
#include <model/Styles.h>

#include <FactoryStyles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace QuellanMasteringDesktop;

namespace
{
// One expected style. The table falls into eight groups of five. More Glue raises RobinMakeUp and
// RobinThreshold by 0.5 and Less Glue lowers them by 0.5; Brighter sets the 3 kHz and 6 kHz gains
// to 12, Warmer those at 120 Hz and 3 kHz. EDM breaks the pattern: its plain style has a
// PloverThreshold of -20.2 against -19.4 in its variants, More Glue adds a full 1 and Less Glue
// takes nothing off.
struct StyleRow
{
    // Place in the list, which does not follow the identifiers: 1003 comes first and 1001 is at
    // 35.
    int index;
    int identifier;
    const char* name;
    // Doubles, so that the table can use plain literals; they are cast to float when compared.
    double RobinMakeUp, RobinThreshold, OspreyTimeConstant, Flow, Gain120Hz, Gain3kHz, Gain6kHz, PloverThreshold;
};

// The product's table of the 40 styles, in menu order.
const StyleRow scTable[] = {
    {0, 1003, "Americana Loose", 4.35, 9.6, 0, 0, 10, 10, 10, -21},
    {1, 1007, "Americana Loose (More Glue)", 4.85, 10.1, 0, 0, 10, 10, 10, -21},
    {2, 1011, "Americana Loose (Less Glue)", 3.85, 9.1, 0, 0, 10, 10, 10, -21},
    {3, 1015, "Americana Loose (Brighter)", 4.35, 9.6, 0, 0, 10, 12, 12, -21},
    {4, 1019, "Americana Loose (Warmer)", 4.35, 9.6, 0, 0, 12, 12, 10, -21},
    {5, 1004, "Americana Tight", 4.35, 9.6, 1, 0, 10, 10, 10, -21},
    {6, 1008, "Americana Tight (More Glue)", 4.85, 10.1, 1, 0, 10, 10, 10, -21},
    {7, 1012, "Americana Tight (Less Glue)", 3.85, 9.1, 1, 0, 10, 10, 10, -21},
    {8, 1016, "Americana Tight (Brighter)", 4.35, 9.6, 1, 0, 10, 12, 12, -21},
    {9, 1020, "Americana Tight (Warmer)", 4.35, 9.6, 1, 0, 12, 12, 10, -21},
    {10, 1050, "Classical", 4.4, 9.6, 0, 2, 10, 10, 10, -20.7},
    {11, 1051, "Classical (More Glue)", 4.9, 10.1, 0, 2, 10, 10, 10, -20.7},
    {12, 1052, "Classical (Less Glue)", 3.9, 9.1, 0, 2, 10, 10, 10, -20.7},
    {13, 1053, "Classical (Brighter)", 4.4, 9.6, 0, 2, 10, 12, 12, -20.7},
    {14, 1054, "Classical (Warmer)", 4.4, 9.6, 0, 2, 12, 12, 10, -20.7},
    {15, 1021, "EDM", 4, 9.1, 0, 2, 10, 10, 10, -20.2},
    {16, 1024, "EDM (More Glue)", 5, 10.1, 0, 2, 10, 10, 10, -19.4},
    {17, 1025, "EDM (Less Glue)", 4, 9.1, 0, 2, 10, 10, 10, -19.4},
    {18, 1022, "EDM (Brighter)", 4, 9.1, 0, 2, 10, 12, 12, -19.4},
    {19, 1023, "EDM (Warmer)", 4, 9.1, 0, 2, 12, 12, 10, -19.4},
    {20, 1026, "Hard Rock - Metal", 4.1, 9.3, 0, 2, 10, 10, 10, -20.7},
    {21, 1027, "Hard Rock - Metal (More Glue)", 4.6, 9.8, 0, 2, 10, 10, 10, -20.7},
    {22, 1028, "Hard Rock - Metal (Less Glue)", 3.6, 8.8, 0, 2, 10, 10, 10, -20.7},
    {23, 1029, "Hard Rock - Metal (Brighter)", 4.1, 9.3, 0, 2, 10, 12, 12, -20.7},
    {24, 1030, "Hard Rock - Metal (Warmer)", 4.1, 9.3, 0, 2, 12, 12, 10, -20.7},
    {25, 1002, "Hip Hop", 4.35, 9.6, 0, 2, 10, 10, 10, -21},
    {26, 1006, "Hip Hop (More Glue)", 4.85, 10.1, 0, 2, 10, 10, 10, -21},
    {27, 1010, "Hip Hop (Less Glue)", 3.85, 9.1, 0, 2, 10, 10, 10, -21},
    {28, 1014, "Hip Hop (Brighter)", 4.35, 9.6, 0, 2, 10, 12, 12, -21},
    {29, 1018, "Hip Hop (Warmer)", 4.35, 9.6, 0, 2, 12, 12, 10, -21},
    {30, 1040, "Jazz", 4.4, 9.3, 1, 0, 10, 10, 10, -21},
    {31, 1041, "Jazz (More Glue)", 4.9, 9.8, 1, 0, 10, 10, 10, -21},
    {32, 1042, "Jazz (Less Glue)", 3.9, 8.8, 1, 0, 10, 10, 10, -21},
    {33, 1043, "Jazz (Brighter)", 4.4, 9.3, 1, 0, 10, 12, 12, -21},
    {34, 1044, "Jazz (Warmer)", 4.4, 9.3, 1, 0, 12, 12, 10, -21},
    {35, 1001, "Pop Rock", 4.35, 9.6, 0, 1, 10, 10, 10, -21},
    {36, 1005, "Pop Rock (More Glue)", 4.85, 10.1, 0, 1, 10, 10, 10, -21},
    {37, 1009, "Pop Rock (Less Glue)", 3.85, 9.1, 0, 1, 10, 10, 10, -21},
    {38, 1013, "Pop Rock (Brighter)", 4.35, 9.6, 0, 1, 10, 12, 12, -21},
    {39, 1017, "Pop Rock (Warmer)", 4.35, 9.6, 0, 1, 12, 12, 10, -21},
};
} // namespace

TEST(Styles, ResourceHoldsTheFortyFactoryStylesAsTabled)
{
    Styles styles;
    ASSERT_EQ(styles.GetNumStyles(), 40);
    for (const auto& row : scTable)
    {
        SCOPED_TRACE(row.name);
        const Style& s = styles.GetStyle(row.index);
        EXPECT_EQ(s.identifier, row.identifier);
        EXPECT_EQ(s.name, juce::String(row.name));
        EXPECT_TRUE(s.description.isEmpty());
        // Exact equality works because both sides are rounded to float. The double 4.35 is not
        // equal to the float nearest to it, so the check would fail without the cast.
        EXPECT_EQ(s.RobinMakeUp, float(row.RobinMakeUp));
        EXPECT_EQ(s.RobinThreshold, float(row.RobinThreshold));
        EXPECT_EQ(s.OspreyTimeConstant, float(row.OspreyTimeConstant));
        EXPECT_EQ(s.Flow, float(row.Flow));
        EXPECT_EQ(s.Gain120Hz, float(row.Gain120Hz));
        EXPECT_EQ(s.Gain3kHz, float(row.Gain3kHz));
        EXPECT_EQ(s.Gain6kHz, float(row.Gain6kHz));
        EXPECT_EQ(s.PloverThreshold, float(row.PloverThreshold));
        // Settings that all factory styles share.
        EXPECT_EQ(s.BassPush, 1.0f);
        EXPECT_EQ(s.HeronOn, 1.0f);
        EXPECT_EQ(s.OspreyInput, -3.0f);
        EXPECT_EQ(s.OspreyOutput, -5.7f);
        EXPECT_EQ(s.OspreyThreshold, 2.65f);
        EXPECT_EQ(s.Gain10kHz, 8.0f);
        EXPECT_EQ(s.Gain60Hz, 8.0f);
        EXPECT_EQ(s.GainHeron2Osprey, -1.5f);
        EXPECT_EQ(s.GainOsprey2Plover, 0.0f);
        EXPECT_EQ(s.GainPlover2Wren, 0.0f);
        EXPECT_EQ(s.GainPre, 0.0f);
        EXPECT_EQ(s.GainWren2Tern, 0.0f);
        EXPECT_EQ(s.TernOn, 1.0f);
        EXPECT_EQ(s.PloverOn, 1.0f);
        EXPECT_EQ(s.WrenOn, 1.0f);
    }
}

// The table the configuration writes from the resource for the programs that
// run the chain without the model holds what the product's reader reads.
TEST(Styles, ChainTableReadsAsTheProductReadsTheResource)
{
    Styles styles;
    ASSERT_EQ(styles.GetNumStyles(), FactoryStyles::kCount);
    // With equal counts and no key repeated, finding each chain key among the model's settings
    // below also means that the model has none left over.
    ASSERT_EQ(std::size(FactoryStyles::kSettings), Style::scSettings.size());
    for (int i = 0; i < FactoryStyles::kCount; ++i)
    {
        const Style& s = styles.GetStyle(i);
        const FactoryStyles::Style& t = FactoryStyles::kStyles[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(s.identifier, t.identifier);
        // Reads the bytes as UTF-8; the plain juce::String constructor from char* expects ASCII.
        EXPECT_EQ(s.name, juce::String::fromUTF8(t.name));
        for (const FactoryStyles::Setting& setting : FactoryStyles::kSettings)
        {
            // Matched by the text of the key, so the two lists may be in different orders. strcmp
            // is needed, since == on the keys would compare addresses.
            const auto model = std::find_if(Style::scSettings.begin(), Style::scSettings.end(),
                                            [&](const Style::Setting& m) { return std::strcmp(m.key, setting.key) == 0; });
            ASSERT_NE(model, Style::scSettings.end()) << setting.key;
            // Both fields are pointers to members, and . and -> bind tighter than .* does:
            // setting.field is read first and then applied to t.settings, and likewise
            // model->field to s.
            EXPECT_EQ(t.settings.*setting.field, s.*model->field) << setting.key;
        }
    }
}

TEST(Styles, DefaultIsPopRockAndNamesFollowTheList)
{
    Styles styles;
    // The type counts too: a double 35.0 or a string would fail. Index 35 is Pop Rock, identifier
    // 1001.
    EXPECT_TRUE(styles.GetCurrentStyleValue().getValue().equalsWithSameType(35));
    EXPECT_EQ(styles.GetStyle(35).identifier, Styles::scDefaultIdentifier);

    const auto* names = styles.GetNamesValue().getValue().getArray();
    // getArray gives null for a var that is not an array.
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->size(), 40);
    for (const auto& row : scTable)
        EXPECT_EQ(names->getReference(row.index).toString(), juce::String(row.name));
}

TEST(Styles, IdentifierLookUp)
{
    Styles styles;
    // The position has to be searched for, as identifiers are neither sorted nor gapless: 1031
    // lies between 1030 and 1040 and gives -1. Index 0 is a valid find, as 1003 shows, so only a
    // negative result means absent.
    EXPECT_EQ(styles.IndexOfIdentifier(1030), 24);
    EXPECT_EQ(styles.IndexOfIdentifier(1001), 35);
    EXPECT_EQ(styles.IndexOfIdentifier(1003), 0);
    EXPECT_EQ(styles.IndexOfIdentifier(1031), -1);
}

TEST(Styles, UnreadableListLeavesNothingAndNoCurrentStyle)
{
    // Four ways to fail: no text, broken JSON, a styles key that is not an array, and no styles
    // key at all.
    for (const char* text : {"", "{", "{\"styles\": 3}", "{\"other\": []}"})
    {
        SCOPED_TRACE(text);
        // The braces matter: with parentheses this line would declare a function that takes a
        // String named text.
        Styles styles{juce::String(text)};
        EXPECT_EQ(styles.GetNumStyles(), 0);
        // The names stay void and do not become an empty array, so getArray on them gives null.
        EXPECT_TRUE(styles.GetNamesValue().getValue().isVoid());
        EXPECT_TRUE(styles.GetCurrentStyleValue().getValue().equalsWithSameType(-1));
    }
}

TEST(Styles, ListWithoutTheDefaultIdentifierHasNoCurrentStyle)
{
    Styles styles{juce::String(R"({"styles": [{"identifier": 7, "name": "A"}, {"identifier": 9, "name": "B"}]})")};
    EXPECT_EQ(styles.GetNumStyles(), 2);
    // There is no fall-back to the first entry: with identifiers 7 and 9 and no 1001, the list and
    // its names are filled but nothing is current.
    EXPECT_TRUE(styles.GetCurrentStyleValue().getValue().equalsWithSameType(-1));
    EXPECT_EQ(styles.GetNamesValue().getValue()[1].toString(), "B");
}

TEST(Style, ObjectWithoutSettingsReadsZeroes)
{
    const Style s(juce::JSON::parse(R"({"description": "d", "identifier": 5, "name": "N"})"));
    EXPECT_EQ(s.description, "d");
    EXPECT_EQ(s.identifier, 5);
    EXPECT_EQ(s.name, "N");
    // Goes through the list of settings, so a setting added to that list is checked without a
    // change here.
    for (const auto& setting : Style::scSettings)
        EXPECT_EQ(s.*setting.field, 0.0f) << setting.key;

    // A partial settings object: present keys read, missing ones give 0, a
    // numeric string converts.
    const Style partial(juce::JSON::parse(R"({"settings": {"Flow": 2, "GainPre": "1.5"}})"));
    EXPECT_EQ(partial.Flow, 2.0f);
    EXPECT_EQ(partial.GainPre, 1.5f);
    EXPECT_EQ(partial.WrenOn, 0.0f);
    EXPECT_EQ(partial.identifier, 0);
}

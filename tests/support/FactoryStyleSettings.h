/*
 * Sets up a chain module with a fixed style, using compile-time tables and no file or parser. The
 * values are split in two: FactoryStyle carries what differs from style to style,
 * CommonStyleSettings what does not. A caller takes a row from kFactoryStyles, by index or through
 * FindFactoryStyle, and ApplyFactoryStyle sends both halves to the chain. The search can give
 * nullptr while ApplyFactoryStyle takes a reference, so the result has to be checked in between.
 * The tables are constant, so the only state that changes is the chain's.
 */
#pragma once

// The 40 factory styles' chain settings, as the styles resource carries them,
// and the order in which the processor hands a style to the chain. Shared by
// the chain tests, the offline render tool and the chain benchmark, which run
// the chain without the application's model.

#include <chain/ChainModule.h>

#include <cstring>

namespace QuellanTest
{
// The rows of the table fill these fields by position. Swapping two float fields still compiles
// and puts the values into the wrong settings.
struct FactoryStyle
{
    int identifier;
    const char* name;
    float robinMakeUp;
    float robinThreshold;
    // A whole number, 0 or 1 in the table, unlike the thresholds and gains.
    int ospreyTimeConstant;
    // 0, 1 or 2 in the table; Pop Rock and its variants are the ones with 1.
    unsigned flow;
    float gain120Hz;
    float gain3kHz;
    float gain6kHz;
    float ploverThreshold;
};

// Settings that are the same in every factory style.
struct CommonStyleSettings
{
    // A setting here that comes to differ between styles has to move to FactoryStyle, with a value
    // in each row of the table.
    static constexpr unsigned bassPush = 1;
    static constexpr unsigned heronOn = 1;
    static constexpr float ospreyInput = -3.0f;
    static constexpr float ospreyOutput = -5.7f;
    static constexpr float ospreyThreshold = 2.65f;
    static constexpr float gain10kHz = 8.0f;
    static constexpr float gain60Hz = 8.0f;
    static constexpr float gainHeron2Osprey = -1.5f;
    static constexpr float gainOsprey2Plover = 0.0f;
    static constexpr float gainPlover2Wren = 0.0f;
    static constexpr float gainPre = 0.0f;
    static constexpr float gainWren2Tern = 0.0f;
    static constexpr unsigned ternOn = 1;
    static constexpr unsigned ploverOn = 1;
    static constexpr unsigned wrenOn = 1;
};

// In the order of the resource (the style menu's order).
inline constexpr FactoryStyle kFactoryStyles[] = {
    {1003, "Americana Loose", 4.35f, 9.6f, 0, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1007, "Americana Loose (More Glue)", 4.85f, 10.1f, 0, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1011, "Americana Loose (Less Glue)", 3.85f, 9.1f, 0, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1015, "Americana Loose (Brighter)", 4.35f, 9.6f, 0, 0, 10.0f, 12.0f, 12.0f, -21.0f},
    {1019, "Americana Loose (Warmer)", 4.35f, 9.6f, 0, 0, 12.0f, 12.0f, 10.0f, -21.0f},
    {1004, "Americana Tight", 4.35f, 9.6f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1008, "Americana Tight (More Glue)", 4.85f, 10.1f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1012, "Americana Tight (Less Glue)", 3.85f, 9.1f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1016, "Americana Tight (Brighter)", 4.35f, 9.6f, 1, 0, 10.0f, 12.0f, 12.0f, -21.0f},
    {1020, "Americana Tight (Warmer)", 4.35f, 9.6f, 1, 0, 12.0f, 12.0f, 10.0f, -21.0f},
    {1050, "Classical", 4.4f, 9.6f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1051, "Classical (More Glue)", 4.9f, 10.1f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1052, "Classical (Less Glue)", 3.9f, 9.1f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1053, "Classical (Brighter)", 4.4f, 9.6f, 0, 2, 10.0f, 12.0f, 12.0f, -20.7f},
    {1054, "Classical (Warmer)", 4.4f, 9.6f, 0, 2, 12.0f, 12.0f, 10.0f, -20.7f},
    {1021, "EDM", 4.0f, 9.1f, 0, 2, 10.0f, 10.0f, 10.0f, -20.2f},
    {1024, "EDM (More Glue)", 5.0f, 10.1f, 0, 2, 10.0f, 10.0f, 10.0f, -19.4f},
    {1025, "EDM (Less Glue)", 4.0f, 9.1f, 0, 2, 10.0f, 10.0f, 10.0f, -19.4f},
    {1022, "EDM (Brighter)", 4.0f, 9.1f, 0, 2, 10.0f, 12.0f, 12.0f, -19.4f},
    {1023, "EDM (Warmer)", 4.0f, 9.1f, 0, 2, 12.0f, 12.0f, 10.0f, -19.4f},
    {1026, "Hard Rock - Metal", 4.1f, 9.3f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1027, "Hard Rock - Metal (More Glue)", 4.6f, 9.8f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1028, "Hard Rock - Metal (Less Glue)", 3.6f, 8.8f, 0, 2, 10.0f, 10.0f, 10.0f, -20.7f},
    {1029, "Hard Rock - Metal (Brighter)", 4.1f, 9.3f, 0, 2, 10.0f, 12.0f, 12.0f, -20.7f},
    {1030, "Hard Rock - Metal (Warmer)", 4.1f, 9.3f, 0, 2, 12.0f, 12.0f, 10.0f, -20.7f},
    {1002, "Hip Hop", 4.35f, 9.6f, 0, 2, 10.0f, 10.0f, 10.0f, -21.0f},
    {1006, "Hip Hop (More Glue)", 4.85f, 10.1f, 0, 2, 10.0f, 10.0f, 10.0f, -21.0f},
    {1010, "Hip Hop (Less Glue)", 3.85f, 9.1f, 0, 2, 10.0f, 10.0f, 10.0f, -21.0f},
    {1014, "Hip Hop (Brighter)", 4.35f, 9.6f, 0, 2, 10.0f, 12.0f, 12.0f, -21.0f},
    {1018, "Hip Hop (Warmer)", 4.35f, 9.6f, 0, 2, 12.0f, 12.0f, 10.0f, -21.0f},
    {1040, "Jazz", 4.4f, 9.3f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1041, "Jazz (More Glue)", 4.9f, 9.8f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1042, "Jazz (Less Glue)", 3.9f, 8.8f, 1, 0, 10.0f, 10.0f, 10.0f, -21.0f},
    {1043, "Jazz (Brighter)", 4.4f, 9.3f, 1, 0, 10.0f, 12.0f, 12.0f, -21.0f},
    {1044, "Jazz (Warmer)", 4.4f, 9.3f, 1, 0, 12.0f, 12.0f, 10.0f, -21.0f},
    {1001, "Pop Rock", 4.35f, 9.6f, 0, 1, 10.0f, 10.0f, 10.0f, -21.0f},
    {1005, "Pop Rock (More Glue)", 4.85f, 10.1f, 0, 1, 10.0f, 10.0f, 10.0f, -21.0f},
    {1009, "Pop Rock (Less Glue)", 3.85f, 9.1f, 0, 1, 10.0f, 10.0f, 10.0f, -21.0f},
    {1013, "Pop Rock (Brighter)", 4.35f, 9.6f, 0, 1, 10.0f, 12.0f, 12.0f, -21.0f},
    {1017, "Pop Rock (Warmer)", 4.35f, 9.6f, 0, 1, 12.0f, 12.0f, 10.0f, -21.0f},
};

// Follows from the array, so adding a row changes it with no edit here. As an int it compares with
// int loop indexes without mixing signs.
inline constexpr int kFactoryStyleCount = int(sizeof(kFactoryStyles) / sizeof(kFactoryStyles[0]));

// The style with this name, or nullptr.
inline const FactoryStyle* FindFactoryStyle(const char* name)
{
    // Compares the whole name, case included, so "Jazz" finds only the plain style and not "Jazz
    // (Warmer)". The name must not be null, which strcmp does not allow.
    for (const FactoryStyle& style : kFactoryStyles)
        if (std::strcmp(style.name, name) == 0)
            return &style;
    return nullptr;
}

// The processor's hand-over: the style's unit settings in its order, then the
// per-block controls (drives at 0 dB, the style's bands and thresholds).
inline void ApplyFactoryStyle(Orv::Dax::FX::Quellan::Chain::Module& chain, const FactoryStyle& style,
                              float inputDriveDb = 0.0f)
{
    using C = CommonStyleSettings;
    chain.BassPush(C::bassPush);
    chain.HeronOn(C::heronOn);
    chain.OspreyInput(C::ospreyInput);
    chain.OspreyOutput(C::ospreyOutput);
    chain.OspreyThreshold(C::ospreyThreshold);
    // The style's own two values sit among the common ones to keep the order of the hand-over.
    chain.OspreyTimeConstant(style.ospreyTimeConstant);
    chain.Flow(style.flow);
    chain.GainHeron2Osprey(C::gainHeron2Osprey);
    chain.GainOsprey2Plover(C::gainOsprey2Plover);
    chain.GainPlover2Wren(C::gainPlover2Wren);
    chain.GainPre(C::gainPre);
    chain.GainWren2Tern(C::gainWren2Tern);
    chain.TernOn(C::ternOn);
    chain.PloverOn(C::ploverOn);
    chain.WrenOn(C::wrenOn);

    // Both sides get the same drive, so a caller's value does not shift the stereo balance.
    chain.InputDriveL(inputDriveDb);
    chain.InputDriveR(inputDriveDb);
    // The five bands go from low to high, the two outer ones from the common settings. For a
    // Brighter style that gives 8, 10, 12, 12 and 8.
    chain.Gain60Hz(C::gain60Hz);
    chain.Gain120Hz(style.gain120Hz);
    chain.Gain3kHz(style.gain3kHz);
    chain.Gain6kHz(style.gain6kHz);
    chain.Gain10kHz(C::gain10kHz);
    chain.PloverThreshold(style.ploverThreshold);
    // The glue variants differ in these two: Pop Rock has 9.6 and 4.35, its More Glue variant 10.1
    // and 4.85. EDM and EDM (Less Glue) share 9.1 and 4.0 and differ only in ploverThreshold,
    // -20.2 against -19.4.
    chain.RobinThreshold(style.robinThreshold);
    chain.RobinMakeUp(style.robinMakeUp);
}
} // namespace QuellanTest

// The control panel on a real processor, in a real window at both GUI sizes.
#include "ControlPanelTestSupport.h"
#include "engine/AudioControlsProcessor.h"
#include "ui/FlashingEffect.h"
#include "ui/GUIResolution.h"
#include "ui/SkinImages.h"
#include "ui/controls/AudioControlsEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace QuellanMasteringDesktop;
using namespace QuellanTest;
using R = juce::Rectangle<int>;

namespace
{
// The panel as the main window holds it, on its own processor.
struct Panel
{
    explicit Panel(int resolution)
    {
        GUIResolution::GetInstance().SetResolution(resolution == GUIResolution::scSmall);
        editor = std::make_unique<AudioControlsEditor>(processor);
        editor->setSize(resolution == GUIResolution::scSmall ? 880 : 1024, resolution == GUIResolution::scSmall ? 287 : 334);
    }
    ~Panel()
    {
        editor.reset();
        GUIResolution::GetInstance().SetResolution(false);
    }
    AudioControlsProcessor::Parameter& Param(int index) { return processor.GetParameter(index); }
    float Bound(int index) { return static_cast<float>(Param(index).GetValueObject().getValue()); }
    void SetBound(int index, float v) { Param(index).GetValueObject() = v; }

    AudioControlsProcessor processor;
    std::unique_ptr<AudioControlsEditor> editor;
};


bool SameImage(const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(ControlPanel, ChildrenSitWhereTheLayoutTablePutsThemAtBothSizes)
{
    struct Row
    {
        const char* name;
        std::function<juce::Component&(AudioControlsEditor&)> child;
        R standard, small;
    };
    const std::vector<Row> rows = {
        {"gain ring", [](auto& e) -> juce::Component& { return e.GetGainRing(); }, {24, 59, 210, 216}, {21, 51, 180, 185}},
        {"push ring", [](auto& e) -> juce::Component& { return e.GetPushRing(); }, {788, 60, 215, 214}, {677, 52, 184, 183}},
        {"outer drive", [](auto& e) -> juce::Component& { return e.GetInputDriveKnob(1); }, {49, 89, 162, 162}, {42, 76, 136, 136}},
        {"inner drive", [](auto& e) -> juce::Component& { return e.GetInputDriveKnob(0); }, {69, 109, 122, 123}, {59, 94, 102, 103}},
        {"push knob", [](auto& e) -> juce::Component& { return e.GetPushKnob(); }, {815, 89, 163, 162}, {700, 76, 137, 136}},
        {"60 Hz knob", [](auto& e) -> juce::Component& { return e.GetBandKnob(0); }, {245, 214, 87, 87}, {211, 184, 74, 74}},
        {"120 Hz knob", [](auto& e) -> juce::Component& { return e.GetBandKnob(1); }, {356, 214, 87, 87}, {306, 184, 74, 74}},
        {"3 kHz knob", [](auto& e) -> juce::Component& { return e.GetBandKnob(2); }, {469, 214, 87, 87}, {403, 184, 74, 74}},
        {"6 kHz knob", [](auto& e) -> juce::Component& { return e.GetBandKnob(3); }, {581, 214, 87, 87}, {499, 184, 74, 74}},
        {"10 kHz knob", [](auto& e) -> juce::Component& { return e.GetBandKnob(4); }, {693, 214, 87, 87}, {596, 184, 74, 74}},
        {"drive label", [](auto& e) -> juce::Component& { return e.GetInputDriveLabel(); }, {102, 38, 62, 17}, {88, 33, 53, 15}},
        {"push label", [](auto& e) -> juce::Component& { return e.GetPushLabel(); }, {867, 38, 62, 17}, {746, 33, 53, 15}},
        {"60 Hz label", [](auto& e) -> juce::Component& { return e.GetBandLabel(0); }, {257, 192, 62, 17}, {221, 165, 53, 15}},
        {"120 Hz label", [](auto& e) -> juce::Component& { return e.GetBandLabel(1); }, {369, 192, 62, 17}, {318, 165, 53, 15}},
        {"3 kHz label", [](auto& e) -> juce::Component& { return e.GetBandLabel(2); }, {481, 192, 62, 17}, {414, 165, 53, 15}},
        {"6 kHz label", [](auto& e) -> juce::Component& { return e.GetBandLabel(3); }, {593, 192, 62, 17}, {510, 165, 53, 15}},
        {"10 kHz label", [](auto& e) -> juce::Component& { return e.GetBandLabel(4); }, {705, 192, 62, 17}, {606, 165, 53, 15}},
        {"meters switch", [](auto& e) -> juce::Component& { return e.GetMetersSourceSwitch(); }, {215, 39, 34, 43}, {185, 34, 29, 37}},
        {"bypass switch", [](auto& e) -> juce::Component& { return e.GetBypassSwitch(); }, {495, 56, 34, 43}, {425, 48, 29, 37}},
        {"bypass lamp", [](auto& e) -> juce::Component& { return e.GetBypassLamp(); }, {493, 4, 38, 38}, {424, 4, 32, 32}},
        {"lamp cover", [](auto& e) -> juce::Component& { return e.GetLampCover(); }, {493, 4, 38, 38}, {424, 4, 32, 32}},
        {"left meter", [](auto& e) -> juce::Component& { return e.GetMeter(0); }, {276, 37, 201, 104}, {237, 32, 173, 89}},
        {"right meter", [](auto& e) -> juce::Component& { return e.GetMeter(1); }, {548, 37, 201, 104}, {471, 32, 173, 89}},
        {"mono switch", [](auto& e) -> juce::Component& { return e.GetMonoSwitch(); }, {776, 39, 34, 43}, {667, 34, 29, 37}},
        {"gang screw", [](auto& e) -> juce::Component& { return e.GetGangScrew(); }, {200, 275, 27, 27}, {172, 236, 23, 23}},
    };
    for (const int resolution : {GUIResolution::scStandard, GUIResolution::scSmall})
    {
        Panel panel(resolution);
        for (const auto& row : rows)
        {
            auto& child = row.child(*panel.editor);
            EXPECT_EQ(child.getBounds(), resolution == GUIResolution::scSmall ? row.small : row.standard)
                << row.name << " at size " << resolution;
            EXPECT_TRUE(child.isVisible()) << row.name;
        }
    }
}

TEST(ControlPanel, ImagesFilmsAndMeterGeometryFollowTheGuiSize)
{
    struct Film
    {
        int knob; // 0..2 drive R, drive L, push; 3.. bands
        const char* image;
        int columns, frames;
        juce::Point<int> standardCell, smallCell;
    } const films[] = {
        {0, "InputDriveOuterDialFilm", 64, 127, {162, 162}, {136, 136}}, {1, "InputDriveDialFilm", 64, 127, {122, 123}, {102, 103}},
        {2, "PushDialFilm", 64, 127, {163, 162}, {137, 136}},           {3, "_60HZFilm", 1, 69, {87, 87}, {74, 74}},
        {4, "_120HZFilm", 1, 69, {87, 87}, {74, 74}},                   {5, "_3KHZFilm", 1, 69, {87, 87}, {74, 74}},
        {6, "_6KHZFilm", 1, 69, {88, 87}, {75, 74}},                    {7, "_10KHZFilm", 1, 69, {88, 87}, {75, 74}},
    };
    for (const int resolution : {GUIResolution::scStandard, GUIResolution::scSmall})
    {
        Panel panel(resolution);
        auto& e = *panel.editor;
        const auto knob = [&e](int i) -> Knob& {
            return i == 0 ? e.GetInputDriveKnob(1) : i == 1 ? e.GetInputDriveKnob(0) : i == 2 ? e.GetPushKnob() : e.GetBandKnob(i - 3);
        };
        for (const auto& f : films)
        {
            auto& k = knob(f.knob);
            const auto cell = resolution == GUIResolution::scSmall ? f.smallCell : f.standardCell;
            EXPECT_TRUE(SameImage(k.mFilm, SkinImages::Load(f.image, resolution))) << f.image;
            EXPECT_EQ(k.mColumns, f.columns) << f.image;
            EXPECT_EQ(k.mFrameCount, f.frames) << f.image;
            EXPECT_EQ(juce::Point<int>(k.mFrameWidth, k.mFrameHeight), cell) << f.image;
        }

        // Switches: normal and on image; two pairs are named the other way round.
        struct Switch
        {
            juce::ImageButton& button;
            const char *normal, *on;
        } const switches[] = {
            {e.GetMetersSourceSwitch(), "MetersProcessOn", "MetersProcessOff"},
            {e.GetBypassSwitch(), "BypassOff", "BypassOn"},
            {e.GetMonoSwitch(), "MonitoringMonoOff", "MonitoringMonoOn"},
            {e.GetBypassLamp(), "LEDOn", "LEDOff"},
            {e.GetGangScrew(), "GangScrewOff", "GangScrewOn"},
        };
        for (const auto& s : switches)
        {
            EXPECT_TRUE(SameImage(s.button.getNormalImage(), SkinImages::Load(s.normal, resolution))) << s.normal;
            EXPECT_TRUE(SameImage(s.button.getDownImage(), SkinImages::Load(s.on, resolution))) << s.on;
            EXPECT_TRUE(SameImage(s.button.getOverImage(), s.button.getNormalImage())) << "no over image: " << s.normal;
        }

        const bool small = resolution == GUIResolution::scSmall;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& meter = e.GetMeter(channel);
            EXPECT_EQ(meter.GetPivot(), small ? juce::Point<double>(85.9, 104.8) : juce::Point<double>(100, 122));
            EXPECT_EQ(meter.GetScaleStartPoint(), small ? juce::Point<double>(16.3, 36.1) : juce::Point<double>(19, 42));
            EXPECT_EQ(meter.GetScaleEndPoint(), small ? juce::Point<double>(157.3, 36.1) : juce::Point<double>(183, 42));
            EXPECT_EQ(meter.GetShadowOffsetStart(), small ? juce::Point<double>(-3.4, 2.6) : juce::Point<double>(-4, 3));
            EXPECT_EQ(meter.GetShadowOffsetEnd(), small ? juce::Point<double>(3.4, 2.6) : juce::Point<double>(4, 3));
        }
    }
}

TEST(ControlPanel, SwitchingTheGuiSizeKeepsValuesAndAngles)
{
    Panel panel(GUIResolution::scStandard);
    panel.SetBound(Param3kHz, 0.8f);
    panel.processor.GetGainMarkerValue() = -20.0;
    Pump();
    GUIResolution::GetInstance().SetResolution(true);
    panel.editor->setSize(880, 287);
    EXPECT_EQ(panel.editor->GetBandKnob(2).getBounds(), R(403, 184, 74, 74));
    EXPECT_EQ(panel.editor->GetBandKnob(2).mFrameWidth, 74);
    EXPECT_DOUBLE_EQ(panel.editor->GetBandKnob(2).getValue(), 0.8f);
    EXPECT_FLOAT_EQ(panel.editor->GetGainRing().GetAngle(), -20.0f);
}

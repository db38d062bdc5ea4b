// The control panel on a real processor, in a real window at both GUI sizes.
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "engine/AudioControlsProcessor.h"
#include "ui/widgets/FlashingEffect.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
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
        // The shared GUI size is set before the editor is built, so the editor is constructed at
        // the size under test. The panel's own size follows by hand, since no main window is there
        // to lay it out.
        GUIResolution::GetInstance().SetResolution(resolution == GUIResolution::scSmall);
        editor = std::make_unique<AudioControlsEditor>(processor);
        editor->setSize(resolution == GUIResolution::scSmall ? 880 : 1024, resolution == GUIResolution::scSmall ? 287 : 334);
    }
    ~Panel()
    {
        // The editor goes first, so that putting the shared size back to standard does not re-skin
        // a panel that is about to be deleted.
        editor.reset();
        GUIResolution::GetInstance().SetResolution(false);
    }
    AudioControlsProcessor::Parameter& Param(int index) { return processor.GetParameter(index); }
    // Reads the Value object that the controls are bound to. Param(index).getValue() is the audio
    // side of the same parameter, and the tests compare the two where both matter.
    float Bound(int index) { return static_cast<float>(Param(index).GetValueObject().getValue()); }
    void SetBound(int index, float v) { Param(index).GetValueObject() = v; }

    // Declared before the editor, which is built on it, so it is constructed earlier and destroyed
    // later.
    AudioControlsProcessor processor;
    std::unique_ptr<AudioControlsEditor> editor;
};


// Compares every third pixel in both directions (0, 3, 6 and so on), which is enough to tell skin
// images apart and keeps large films quick. An invalid image equals nothing, not even another
// invalid one, so an image that failed to load cannot pass as a match.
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
        // Used only in failure messages, to tell which row is wrong.
        const char* name;
        std::function<juce::Component&(AudioControlsEditor&)> child;
        R standard, small;
    };
    // Both sets of rectangles are written out because no single rounding of 880/1024 gives the
    // small ones: a knob of 87 scales to 74.8 and is 74, while a label height of 17 scales to 14.6
    // and is 15. Index 0 of the drive knobs is the inner, left one and index 1 the outer, right
    // one.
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
            // The bounds above are relative to the parent, so they are positions in the panel only
            // if the child sits directly in it.
            EXPECT_EQ(child.getParentComponent(), panel.editor.get()) << row.name;
        }
    }
}

TEST(ControlPanel, ImagesFilmsAndMeterGeometryFollowTheGuiSize)
{
    // What each film has to look like at both sizes. A cell need not be as wide as its knob: the 6
    // kHz and 10 kHz cells are 88 wide in knobs of 87, and 75 in knobs of 74.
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
        // Maps the table's number to a knob: 0 is the outer drive knob (index 1), 1 the inner one
        // (index 0), 2 push, and from 3 on the bands, so 7 is band 4, the 10 kHz knob.
        const auto knob = [&e](int i) -> Knob& {
            return i == 0 ? e.GetInputDriveKnob(1) : i == 1 ? e.GetInputDriveKnob(0) : i == 2 ? e.GetPushKnob() : e.GetBandKnob(i - 3);
        };
        for (const auto& f : films)
        {
            auto& k = knob(f.knob);
            const auto cell = resolution == GUIResolution::scSmall ? f.smallCell : f.standardCell;
            // The film is compared with the skin image loaded for the same size, so a panel that
            // kept the standard film at the small size fails here even if its cell numbers were
            // right.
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
            // JUCE's ImageButton draws the down image while the button is pressed and also while
            // it is toggled on, so this is the "on" picture.
            EXPECT_TRUE(SameImage(s.button.getDownImage(), SkinImages::Load(s.on, resolution))) << s.on;
            // getOverImage() falls back to the normal image when no over image was given, so equal
            // images mean that hovering changes nothing.
            EXPECT_TRUE(SameImage(s.button.getOverImage(), s.button.getNormalImage())) << "no over image: " << s.normal;
        }

        const bool small = resolution == GUIResolution::scSmall;
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& meter = e.GetMeter(channel);
            // Both meters share one geometry, since every point is relative to the meter itself
            // and not to the panel.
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
    // Starts at the standard size so that the switch below is a real change on a living panel.
    Panel panel(GUIResolution::scStandard);
    panel.SetBound(Param3kHz, 0.8f);
    panel.processor.GetGainMarkerValue() = -20.0;
    Pump();
    // The two steps are those of the main window: the shared size brings the new skin, then the
    // new panel size brings the new layout. The checks below cover one result of each, the film
    // cell and the bounds.
    GUIResolution::GetInstance().SetResolution(true);
    panel.editor->setSize(880, 287);
    EXPECT_EQ(panel.editor->GetBandKnob(2).getBounds(), R(403, 184, 74, 74));
    EXPECT_EQ(panel.editor->GetBandKnob(2).mFrameWidth, 74);
    // The expected value is 0.8f widened to double, because the parameter holds a float; comparing
    // with the double 0.8 would miss by about 1e-8.
    EXPECT_DOUBLE_EQ(panel.editor->GetBandKnob(2).getValue(), 0.8f);
    EXPECT_FLOAT_EQ(panel.editor->GetGainRing().GetAngle(), -20.0f);
}

namespace
{
// Counts the gestures the panel reports for each parameter.
struct GestureCounter : juce::AudioProcessorListener
{
    // This and the next callback are pure virtual in the listener and must exist; only the
    // gestures are counted.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ended[index]; }
    // Indexed by parameter number, so a gesture reported for the wrong parameter shows up as a
    // missing count on the right one.
    int begun[ParamCount] = {};
    int ended[ParamCount] = {};
};

// The panel in its own window, standard size unless told.
struct WindowedPanel : Panel
{
    // Panel is constructed first, so the editor exists when the window and the mouse take it. On
    // the way out the order reverses: both members are gone before the base class deletes the
    // editor.
    explicit WindowedPanel(int resolution = GUIResolution::scStandard) : Panel(resolution), window(*editor), mouse(*editor)
    {
        processor.addListener(&gestures);
    }
    // The processor lives in the base class and outlasts the counter, so it has to forget the
    // counter before that member is destroyed.
    ~WindowedPanel() { processor.removeListener(&gestures); }

    juce::Point<float> Centre(juce::Component& child) const
    {
        // The mouse is created on the editor, so its positions are in editor coordinates, and a
        // child's local centre has to be converted.
        return editor->getLocalPoint(&child, child.getLocalBounds().getCentre()).toFloat();
    }
    // The two input drives with the gang as given (the gang takes their offset).
    void SetDrives(float left, float right, bool gang)
    {
        // The gang goes off first, or setting one drive would pull the other along. It goes on
        // last, when both values are in place: 0.4 left and 0.5 right then give an offset of 0.1.
        SetBound(ParamInputGang, 0.0f);
        SetBound(ParamInputDriveL, left);
        SetBound(ParamInputDriveR, right);
        SetBound(ParamInputGang, gang ? 1.0f : 0.0f);
    }
    // Types into a label as a user does: double-click, replace, return.
    void TypeInto(juce::Label& label, const juce::String& text, int finalKey = juce::KeyPress::returnKey)
    {
        mouse.DoubleClick(Centre(label));
        // Gives the message loop time to open the text editor before it is looked for.
        Pump(60);
        // A failed ASSERT leaves only this helper, not the test that called it, so that test goes
        // on with its own checks.
        ASSERT_NE(label.getCurrentTextEditor(), nullptr) << "the double-click opens the editor";
        // A label's editor opens with its whole text selected, so one backspace clears it all.
        Press(*editor, juce::KeyPress::backspaceKey);
        Type(*editor, text);
        Press(*editor, finalKey);
        Pump(120); // the bound values follow the parameters on the processor's 33 ms refresh
    }

    DesktopWindow window;
    Mouse mouse;
    GestureCounter gestures;
};

// Sums the distance over all pixels, where 0 means alike in what is compared. The size comes from
// the first image, so both should be of the same size.
double Difference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // Colours are weighted by their alpha, so two fully transparent pixels count as equal
            // whatever colour they carry. Opaque white against transparent adds 1 for alpha, 1 for
            // red and 1 for green.
            sum += std::abs(p.getFloatAlpha() - q.getFloatAlpha())
                   + std::abs(p.getFloatRed() * p.getFloatAlpha() - q.getFloatRed() * q.getFloatAlpha())
                   + std::abs(p.getFloatGreen() * p.getFloatAlpha() - q.getFloatGreen() * q.getFloatAlpha());
        }
    return sum;
}

// Whether the button shows the expected image rather than the other one of its pair.
bool ShowsImage(juce::ImageButton& button, const juce::Image& expected, const juce::Image& other)
{
    const auto shot = button.createComponentSnapshot(button.getLocalBounds());
    // Images of different sizes cannot be told apart pixel by pixel, so such a pair fails rather
    // than giving a chance result.
    if (!expected.isValid() || other.getBounds() != expected.getBounds())
        return false;
    // Drawn unscaled and centred, as the button does with an image of another size.
    const auto drawn = shot.getClippedImage(expected.getBounds().withPosition((shot.getWidth() - expected.getWidth()) / 2,
                                                                               (shot.getHeight() - expected.getHeight()) / 2));
    // Clipping cuts off whatever lies outside the snapshot, so a different size here means that
    // the image does not fit the button.
    if (drawn.getBounds() != expected.getBounds())
        return false;
    // The picture must be more than 20 times closer to the expected image than to the other one,
    // which leaves room for small drawing differences. The comparison is strict: if the two images
    // were identical, both sides would be 0 and the result false.
    return Difference(drawn, expected) * 20.0 < Difference(drawn, other);
}
} // namespace

TEST(ControlPanel, KnobsAndSwitchesAreBoundBothWays)
{
    Panel panel(GUIResolution::scStandard);
    auto& e = *panel.editor;
    struct Binding
    {
        juce::Slider& knob;
        int parameter;
    } const knobs[] = {
        {e.GetInputDriveKnob(1), ParamInputDriveR}, {e.GetInputDriveKnob(0), ParamInputDriveL}, {e.GetPushKnob(), ParamPush},
        {e.GetBandKnob(0), Param60Hz},              {e.GetBandKnob(1), Param120Hz},            {e.GetBandKnob(2), Param3kHz},
        {e.GetBandKnob(3), Param6kHz},              {e.GetBandKnob(4), Param10kHz},
    };
    panel.SetBound(ParamInputGang, 0.0f); // so the two drives move alone
    for (const auto& b : knobs)
    {
        // Sent synchronously, so the bound value has to be there on the next line without running
        // the message loop.
        b.knob.setValue(0.3, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(panel.Bound(b.parameter), 0.3f) << b.parameter;
        EXPECT_FLOAT_EQ(panel.Param(b.parameter).getValue(), 0.3f) << "reaches the audio side too";
        // Now the other way, with a number different from the one just set, so that a knob that
        // ignores its value would still show 0.3.
        panel.SetBound(b.parameter, 0.65f);
        EXPECT_FLOAT_EQ(static_cast<float>(b.knob.getValue()), 0.65f) << b.parameter;
        EXPECT_DOUBLE_EQ(b.knob.getDoubleClickReturnValue(), 0.0) << "the panel uses ctrl-click, not double-click";
    }
    struct Switch
    {
        juce::Button& button;
        juce::Value& value;
    } const switches[] = {
        {e.GetBypassSwitch(), panel.Param(ParamBypass).GetValueObject()},
        {e.GetMonoSwitch(), panel.Param(ParamMono).GetValueObject()},
        {e.GetGangScrew(), panel.Param(ParamInputGang).GetValueObject()},
        {e.GetMetersSourceSwitch(), panel.processor.GetMetersOnProcessValue()},
    };
    for (const auto& s : switches)
    {
        // Both states are written in turn, so whichever state the switch started in, at least one
        // write is a real change.
        s.value = false;
        EXPECT_FALSE(s.button.getToggleState());
        s.value = true;
        EXPECT_TRUE(s.button.getToggleState());
        // The value is true at this point, so reading false below proves that the button wrote it.
        s.button.setToggleState(false, juce::sendNotificationSync);
        EXPECT_FALSE(static_cast<bool>(s.value.getValue()));
        EXPECT_FALSE(s.button.getWantsKeyboardFocus());
    }
    // The ring markers are values of the processor and not parameters. One ring is checked from
    // processor to ring, the other from ring to processor.
    panel.processor.GetGainMarkerValue() = -30.0;
    EXPECT_FLOAT_EQ(e.GetGainRing().GetAngle(), -30.0f);
    e.GetPushRing().GetAngleValue() = 12.0;
    EXPECT_DOUBLE_EQ(static_cast<double>(panel.processor.GetPushMarkerValue().getValue()), 12.0);
    EXPECT_EQ(e.GetGainRing().GetRotationRange(), juce::Range<float>(-138.5f, 40.5f));
    EXPECT_EQ(e.GetPushRing().GetRotationRange(), juce::Range<float>(-140.0f, 133.0f));
}

TEST(ControlPanel, LabelsFollowTheirParameters)
{
    Panel panel(GUIResolution::scStandard);
    auto& e = *panel.editor;
    panel.SetBound(ParamInputGang, 0.0f);
    // A value v from 0 to 1 is shown as 30v - 15 dB for the drives, 200v - 100 percent for push
    // and 68v - 34 for the bands. So 0.56 on push is +12%, and 0.25 on a band is -17.
    struct Case
    {
        int parameter;
        float value;
        const char* text;
    } const cases[] = {
        {ParamInputDriveL, 1.0f, "15.0dB L"},
        {ParamInputDriveL, 0.0f, "-15.0dB L"},
        {ParamInputDriveL, (15.0f - 0.04f) / 30.0f, "0.0dB L"}, // -0.04 dB never prints as -0.0
        {ParamInputDriveL, (15.0f + 2.5f) / 30.0f, "2.5dB L"},
        {ParamPush, 1.0f, "+100%"},
        {ParamPush, 0.0f, "-100%"},
        {ParamPush, 0.498f, "0%"},    // -0.4 %
        {ParamPush, 0.4975f, "-0%"},  // exactly -0.5 %: the zero test rounds away from zero
        {ParamPush, 0.5025f, "+0%"},  // exactly +0.5 %
        {ParamPush, 0.56f, "+12%"},
        {Param60Hz, 1.0f, "+34"},
        {Param120Hz, 0.0f, "-34"},
        {Param3kHz, 0.5f, "0"},
        {Param6kHz, 0.25f, "-17"},
        {Param10kHz, (34.0f + 3.0f) / 68.0f, "+3"},
    };
    for (const auto& c : cases)
    {
        panel.SetBound(c.parameter, c.value);
        // The last branch relies on the band parameters being numbered in a row from Param60Hz, in
        // the order of the band labels: Param3kHz is band 2.
        juce::Label& label = c.parameter == ParamInputDriveL ? static_cast<juce::Label&>(e.GetInputDriveLabel())
                             : c.parameter == ParamPush      ? static_cast<juce::Label&>(e.GetPushLabel())
                                                             : e.GetBandLabel(c.parameter - Param60Hz);
        // Read straight after the value was set, with no Pump(), so the text has to follow within
        // the same call.
        EXPECT_EQ(label.getText(), juce::String(c.text)) << c.parameter << " at " << c.value;
    }
    // A value the panel cannot show (NaN) shows the low end, not garbage.
    juce::Label label;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioControlsEditor::UpdateEqLabel(label, nan);
    EXPECT_EQ(label.getText(), "-34");
    // 7 lies far above the range of 0 to 1 and is held at its upper end.
    AudioControlsEditor::UpdatePushLabel(label, 7.0f);
    EXPECT_EQ(label.getText(), "+100%");

    // Ganged with no offset the letter goes; the right channel never shows
    // while the mouse is away from the outer knob.
    panel.SetBound(ParamInputDriveL, 0.5f);
    panel.SetBound(ParamInputDriveR, 0.5f);
    // Switched on while both drives are equal, so the gang takes an offset of 0. With a nonzero
    // offset the letter would stay.
    panel.SetBound(ParamInputGang, 1.0f);
    panel.SetBound(ParamInputDriveL, 0.6f);
    // 30 * 0.6 - 15 is 3.0 dB. The blank that stood before the letter remains, so it belongs to
    // the expected text.
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "3.0dB ");
    EXPECT_EQ(e.GetLabelChannel(), 0);
}

TEST(ControlPanel, DraggingAKnobMovesItsParameterAt250PixelsForTheRange)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    WindowedPanel panel;
    auto& e = *panel.editor;
    panel.SetBound(ParamInputGang, 0.0f);
    struct Case
    {
        juce::Component& knob;
        int parameter;
        // Up is negative and raises the value by 1/250 per pixel: -25 adds 0.1, and 50 takes away
        // 0.2. The push case needs 125/250 = 0.5 and ends exactly on the upper limit.
        float dy, expected;
    } const cases[] = {
        {e.GetBandKnob(2), Param3kHz, -25.0f, 0.6f},
        {e.GetBandKnob(0), Param60Hz, 50.0f, 0.3f},
        {e.GetPushKnob(), ParamPush, -125.0f, 1.0f},
        {e.GetInputDriveKnob(0), ParamInputDriveL, -50.0f, 0.7f},
    };
    for (const auto& c : cases)
    {
        panel.SetBound(c.parameter, 0.5f);
        // Read after SetBound(), so that only gestures made by the drag are counted.
        const int begun = panel.gestures.begun[c.parameter];
        panel.mouse.DragVertically(panel.Centre(c.knob), c.dy);
        EXPECT_NEAR(panel.Bound(c.parameter), c.expected, 1e-5) << c.parameter;
        EXPECT_NEAR(panel.Param(c.parameter).getValue(), c.expected, 1e-5) << c.parameter;
        EXPECT_EQ(panel.gestures.begun[c.parameter], begun + 1) << "one gesture per drag";
        // Hosts expect every begun gesture to be ended, so the totals must agree once the mouse is
        // up.
        EXPECT_EQ(panel.gestures.ended[c.parameter], panel.gestures.begun[c.parameter]);
    }
    // The inner knob's transparent corner passes the drag to the outer knob behind it.
    panel.SetBound(ParamInputDriveL, 0.5f);
    panel.SetBound(ParamInputDriveR, 0.5f);
    // The point is 11 pixels in from both edges of the inner knob's rectangle but about 71 from
    // its centre, beyond its radius of about 61. The outer knob, with a radius of about 81, still
    // covers it.
    panel.mouse.DragVertically({80.0f, 120.0f}, -25.0f);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveL), 0.5f);
    EXPECT_NEAR(panel.Bound(ParamInputDriveR), 0.6f, 1e-5);

    // Outside the outer knob's drawn pixels (its cell corner) the drag turns the gain ring.
    panel.processor.GetGainMarkerValue() = 0.0;
    panel.SetBound(ParamInputDriveR, 0.5f);
    // Again 11 pixels in from the corner, this time of the outer knob's cell: about 99 from its
    // centre, outside its radius but within the gain ring's rectangle. Dragging up by 20 moves the
    // marker from 0 to 20, one unit per pixel.
    panel.mouse.DragVertically({60.0f, 100.0f}, -20.0f);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveR), 0.5f);
    EXPECT_DOUBLE_EQ(static_cast<double>(panel.processor.GetGainMarkerValue().getValue()), 20.0);
}

TEST(ControlPanel, CtrlClickReturnsToTheDefaultAndNewDefaultsFlash)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    WindowedPanel panel;
    auto& e = *panel.editor;
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    auto& band = e.GetBandKnob(1);
    const float styleDefault = panel.Param(Param120Hz).getDefaultValue();
    // Moved away from the default first, so that the click has something to undo.
    panel.SetBound(Param120Hz, 0.9f);
    panel.mouse.Click(panel.Centre(band), ctrl);
    EXPECT_FLOAT_EQ(panel.Bound(Param120Hz), styleDefault);

    // Declared after the panel and therefore destroyed before it. The editor keeps a pointer to
    // it, which is why the test hands over nullptr at the end.
    FlashingEffect effect;
    e.SetFlashingEffect(&effect);
    // No default has changed yet, and flashing is off: nothing may be added to the effect.
    e.UpdateDefaults(false);
    EXPECT_EQ(effect.GetNumFlashers(), 0);
    EXPECT_FALSE(effect.IsRunning());

    panel.Param(Param120Hz).SetDefaultValue(0.25f);
    panel.Param(Param10kHz).SetDefaultValue(0.75f);
    e.UpdateDefaults(true);
    EXPECT_EQ(effect.GetNumFlashers(), 2) << "the two bands whose default changed";
    EXPECT_TRUE(effect.IsRunning());
    EXPECT_EQ(effect.GetFlasher(0)->getParentComponent(), &e);
    // The flasher reaches 15 pixels beyond the knob on each side: a knob at 356, 214 with a size
    // of 87 gives 341, 199 and a size of 117. Flasher 0 is the 120 Hz one, ahead of the 10 kHz
    // one.
    EXPECT_EQ(effect.GetFlasher(0)->getBounds(), band.getBounds().expanded(15));
    panel.mouse.Click(panel.Centre(band), ctrl);
    EXPECT_FLOAT_EQ(panel.Bound(Param120Hz), 0.25f) << "ctrl-click now returns to the new default";

    // A changed default reaches the knob only through UpdateDefaults(); its argument decides about
    // the flashing alone.
    panel.Param(Param60Hz).SetDefaultValue(0.1f);
    e.UpdateDefaults(false);
    panel.SetBound(Param60Hz, 0.8f);
    panel.mouse.Click(panel.Centre(e.GetBandKnob(0)), ctrl);
    EXPECT_FLOAT_EQ(panel.Bound(Param60Hz), 0.1f) << "without flashing the default still moves";
    e.SetFlashingEffect(nullptr);
}

TEST(ControlPanel, TypedValuesAreClampedAndEscapeDiscards)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    WindowedPanel panel;
    auto& e = *panel.editor;
    panel.SetDrives(0.5f, 0.5f, false);

    panel.TypeInto(e.GetInputDriveLabel(), "99");
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveL), 1.0f) << "99 on a limit of 15 dB is 15 dB";
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "15.0dB L");
    // Typing counts as one complete gesture, like a drag, even when the number had to be clamped.
    EXPECT_EQ(panel.gestures.begun[ParamInputDriveL], 1);
    EXPECT_EQ(panel.gestures.ended[ParamInputDriveL], 1);

    panel.TypeInto(e.GetInputDriveLabel(), "-3", juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveL), 1.0f) << "escape discards";
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "15.0dB L");

    // A decimal comma is a decimal point: 3,7 dB is 3.7 dB, not 37 clamped to 15.
    panel.TypeInto(e.GetInputDriveLabel(), "3,7");
    // (3.7 + 15) / 30 is about 0.623, well away from the 1.0 that a clamped 37 would give.
    EXPECT_NEAR(panel.Bound(ParamInputDriveL), (3.7f + 15.0f) / 30.0f, 1e-6f);
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "3.7dB L");
    panel.TypeInto(e.GetInputDriveLabel(), "15");

    panel.TypeInto(e.GetBandLabel(3), "-50");
    EXPECT_FLOAT_EQ(panel.Bound(Param6kHz), 0.0f);
    EXPECT_EQ(e.GetBandLabel(3).getText(), "-34");
    panel.TypeInto(e.GetBandLabel(3), "17");
    // (17 + 34) / 68 = 0.75.
    EXPECT_FLOAT_EQ(panel.Bound(Param6kHz), 0.75f);

    panel.SetBound(ParamPush, 0.5f);
    // 0.5 already is 0 percent, so the value does not change and sends no update. The label has to
    // rewrite the typed "0" as "0%" by itself.
    panel.TypeInto(e.GetPushLabel(), "0");
    EXPECT_EQ(e.GetPushLabel().getText(), "0%") << "zero shows as 0% even though nothing changed";
    panel.TypeInto(e.GetPushLabel(), "250");
    EXPECT_FLOAT_EQ(panel.Bound(ParamPush), 1.0f);
    EXPECT_EQ(e.GetPushLabel().getText(), "+100%");
}

TEST(ControlPanel, TheRightChannelShowsWhileTheMouseIsOnTheOuterKnob)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    WindowedPanel panel;
    auto& e = *panel.editor;
    panel.SetDrives(0.5f, 0.5f, false);

    // The outer knob starts at y = 89 and the inner one at y = 109, so y = 94 on their common
    // centre line touches the outer one only.
    const juce::Point<float> onOuterGrip(130.0f, 94.0f); // above the inner knob, on the outer one
    panel.mouse.Move(onOuterGrip);
    Pump();
    // The argument false leaves child components out of the test. Everything below depends on the
    // hover, hence an ASSERT.
    ASSERT_TRUE(e.GetInputDriveKnob(1).isMouseOver(false));
    panel.mouse.DragVertically(onOuterGrip, -25.0f);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveR), 0.6f);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveL), 0.5f) << "gang off: the left channel stays";
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "3.0dB R");
    EXPECT_EQ(e.GetLabelChannel(), 1);

    // Typing now sets the right channel, since the two differ.
    panel.TypeInto(e.GetInputDriveLabel(), "6");
    // 6 dB is (6 + 15) / 30 = 0.7.
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveR), 0.7f);
    EXPECT_FLOAT_EQ(panel.Bound(ParamInputDriveL), 0.5f);

    // A change of the left channel takes the label back.
    panel.SetBound(ParamInputDriveL, 0.4f);
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "-3.0dB L");
}

TEST(ControlPanel, GangOnMovesBothDrivesByTheirOffset)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    WindowedPanel panel;
    auto& e = *panel.editor;
    // The drives differ before the gang goes on, and the gang keeps that difference, right minus
    // left.
    panel.SetDrives(0.4f, 0.5f, false);
    panel.mouse.Click(panel.Centre(e.GetGangScrew()));
    ASSERT_TRUE(static_cast<bool>(panel.Param(ParamInputGang).GetValueObject().getValue())) << "the screw switches the gang";
    EXPECT_NEAR(panel.processor.GetGangOffset(), 0.1f, 1e-6);

    // 50 pixels up add 50/250 = 0.2 to the left drive, from 0.4 to 0.6; the right one keeps its
    // lead of 0.1 and lands on 0.7.
    panel.mouse.DragVertically(panel.Centre(e.GetInputDriveKnob(0)), -50.0f);
    EXPECT_NEAR(panel.Bound(ParamInputDriveL), 0.6f, 1e-5);
    EXPECT_NEAR(panel.Bound(ParamInputDriveR), 0.7f, 1e-5);
    EXPECT_NEAR(e.GetInputDriveKnob(1).getValue(), 0.7, 1e-5) << "the outer knob follows";
    EXPECT_EQ(e.GetInputDriveLabel().getText(), "3.0dB L") << "an offset keeps the letter";
}

TEST(ControlPanel, BypassSwapsTheLampAndTheLampTakesNoClick)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    for (const int resolution : {GUIResolution::scStandard, GUIResolution::scSmall})
    {
        WindowedPanel panel(resolution);
        auto& e = *panel.editor;
        // Both images of each pair are loaded, because ShowsImage() decides by which of the two is
        // closer.
        const auto lit = SkinImages::Load("LEDOn", resolution), dark = SkinImages::Load("LEDOff", resolution);
        const auto bypassOff = SkinImages::Load("BypassOff", resolution), bypassOn = SkinImages::Load("BypassOn", resolution);
        panel.SetBound(ParamBypass, 0.0f);
        // The lamp is driven by bypass the other way round: its normal image is the lit one and
        // its toggled image the dark one.
        EXPECT_TRUE(ShowsImage(e.GetBypassLamp(), lit, dark)) << "lit while the chain runs";
        EXPECT_TRUE(ShowsImage(e.GetBypassSwitch(), bypassOff, bypassOn));

        panel.mouse.Click(panel.Centre(e.GetBypassSwitch()));
        EXPECT_TRUE(static_cast<bool>(panel.Param(ParamBypass).GetValueObject().getValue()));
        EXPECT_GE(panel.Param(ParamBypass).getValue(), 0.5f);
        EXPECT_TRUE(ShowsImage(e.GetBypassLamp(), dark, lit)) << "dark while bypassed";
        EXPECT_TRUE(ShowsImage(e.GetBypassSwitch(), bypassOn, bypassOff));

        // The cover has the same bounds as the lamp, so a click on the lamp's centre must leave
        // bypass as it was.
        panel.mouse.Click(panel.Centre(e.GetBypassLamp()));
        EXPECT_TRUE(static_cast<bool>(panel.Param(ParamBypass).GetValueObject().getValue())) << "the cover takes the click";

        // The second click brings bypass back, which shows that the switch toggles and that the
        // lamp lights again.
        panel.mouse.Click(panel.Centre(e.GetBypassSwitch()));
        EXPECT_FALSE(static_cast<bool>(panel.Param(ParamBypass).GetValueObject().getValue()));
        EXPECT_TRUE(ShowsImage(e.GetBypassLamp(), lit, dark));

        panel.mouse.Click(panel.Centre(e.GetMonoSwitch()));
        EXPECT_TRUE(static_cast<bool>(panel.Param(ParamMono).GetValueObject().getValue()));
        // The meters' pair: "On" is the normal image.
        panel.processor.GetMetersOnProcessValue() = false;
        EXPECT_TRUE(ShowsImage(e.GetMetersSourceSwitch(), SkinImages::Load("MetersProcessOn", resolution),
                               SkinImages::Load("MetersProcessOff", resolution)));
    }
}

TEST(ControlPanel, NeedlesFollowATestToneWithinTheSmoothing)
{
    Panel panel(GUIResolution::scStandard);
    auto& e = *panel.editor;
    e.stopTimer(); // ticks are driven by hand below
    auto& p = panel.processor;
    p.prepareToPlay(44100.0, 512);
    panel.SetBound(ParamBypass, 1.0f); // the input and output meters then read the same tone

    // A 1 kHz tone at -10 dBFS for a second, in device-sized blocks.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // 86 blocks of 512 are 44032 samples, just under a second at 44100 Hz. The phase is kept
    // across blocks, since a jump at a block's edge would add a click to the tone.
    for (int block = 0; block < 86; ++block)
    {
        for (int i = 0; i < 512; ++i, phase += juce::MathConstants<double>::twoPi * 1000.0 / 44100.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, static_cast<float>(0.316 * std::sin(phase)));
        p.processBlock(buffer, midi);
    }
    // The needle's value runs from 0 to 1, and a meter reading of 90 is its full scale. No block
    // is processed while the ticks below run, so the target stands still.
    const float target = p.GetChain().MeterOutL() / 90.0f;
    // Both limits guard the checks that follow: these divide by the target, and a needle at either
    // end of its scale could not show the overshoot.
    ASSERT_GT(target, 0.05f) << "the tone moves the meter";
    ASSERT_LT(target, 1.0f);

    // The 1.9 Hz smoothing: the first tick moves the needle by b0 of the
    // step, it overshoots by about 4 percent, and it settles within 1 percent.
    e.timerCallback();
    EXPECT_NEAR(e.GetMeter(0).GetValue(), 0.0086548f * target, 2e-4f);
    float peak = 0.0f;
    // With the tick above this makes 120 in all, enough for the needle to overshoot and come to
    // rest.
    for (int tick = 1; tick < 120; ++tick)
    {
        const float before = e.GetMeter(0).GetValue();
        e.timerCallback();
        // Limits the rise per tick to about 9 percent of the whole step, so a needle that jumped
        // instead of gliding would fail.
        EXPECT_LE(e.GetMeter(0).GetValue() - before, 0.0905f * target) << "tick " << tick;
        peak = std::max(peak, e.GetMeter(0).GetValue());
    }
    EXPECT_NEAR(peak / target, 1.043f, 0.01f);
    EXPECT_NEAR(e.GetMeter(0).GetValue() / target, 1.0f, 0.01f);
    EXPECT_NEAR(e.GetMeter(1).GetValue(), e.GetMeter(0).GetValue(), 1e-3f) << "both channels carry the tone";

    // The meter source switch moves the needles to the output meters; after
    // the tone they fall back with the chain's meters.
    p.GetMetersOnProcessValue() = true;
    buffer.clear();
    // 200 blocks of silence are 102400 samples, about 2.3 seconds, in which the chain's own meter
    // falls.
    for (int block = 0; block < 200; ++block)
        p.processBlock(buffer, midi);
    const float rest = p.GetChain().MeterOutL() / 90.0f;
    // Without a clear drop the last check would also pass with a needle that never moved.
    ASSERT_LT(rest, 0.5f * target);
    for (int tick = 0; tick < 180; ++tick)
        e.timerCallback();
    EXPECT_NEAR(e.GetMeter(0).GetValue(), rest, 0.01f);
}

TEST(ControlPanel, ScreenshotsAtBothSizes)
{
    if (!HasDisplay())
        GTEST_SKIP() << "needs an X server";
    for (const int resolution : {GUIResolution::scStandard, GUIResolution::scSmall})
    {
        WindowedPanel panel(resolution);
        auto& e = *panel.editor;
        // Otherwise a tick during Pump() could move the needles away from the positions set below.
        e.stopTimer();
        // With the gang on, setting one drive would move the other, and the two could not be
        // placed freely.
        panel.SetBound(ParamInputGang, 0.0f);
        panel.SetBound(ParamInputDriveL, 0.62f);
        panel.SetBound(ParamInputDriveR, 0.8f);
        panel.SetBound(ParamPush, 0.3f);
        const float bands[] = {0.6f, 0.45f, 0.5f, 0.7f, 0.35f};
        // Counts on the band parameters following one another from Param60Hz.
        for (int i = 0; i < AudioControlsEditor::scNumBands; ++i)
            panel.SetBound(Param60Hz + i, bands[i]);
        panel.processor.GetGainMarkerValue() = -40.0;
        panel.processor.GetPushMarkerValue() = 25.0;
        e.GetMeter(0).SetValue(0.55f);
        e.GetMeter(0).SetValue(0.56f);
        e.GetMeter(1).SetValue(0.48f);
        e.GetMeter(1).SetValue(0.49f);
        Pump(100);
        const auto shot = e.createComponentSnapshot(e.getLocalBounds());
        EXPECT_EQ(shot.getWidth(), resolution == GUIResolution::scSmall ? 880 : 1024);
        EXPECT_TRUE(SavePng(shot, resolution == GUIResolution::scSmall ? "control-panel-small.png" : "control-panel-standard.png"));

        // A label while it is typed into.
        panel.mouse.DoubleClick(panel.Centre(e.GetPushLabel()));
        Pump(60);
        Type(e, "-12");
        Pump(60);
        // The standard label of 62 by 17 grows to 142 by 57, so the surroundings are in the
        // picture too. At a scale of 4 that is 568 by 228 pixels.
        const auto area = e.GetPushLabel().getBounds().expanded(40, 20);
        EXPECT_TRUE(SavePng(e.createComponentSnapshot(area, true, 4.0f),
                            resolution == GUIResolution::scSmall ? "label-editing-small.png" : "label-editing-standard.png"));
        // Closes the text editor and drops the typed text before the panel is taken down.
        Press(e, juce::KeyPress::escapeKey);
    }
}

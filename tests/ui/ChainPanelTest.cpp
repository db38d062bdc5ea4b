/*
 * Builds the chain panel in a live window at both GUI sizes and checks its layout, painting, link
 * to the processor and flashes. ShownPanel sets the resolution, creates and shows the panel, and
 * feeds mouse events to the window's peer. BindToProcessor ties meters and sliders to shared
 * values once; UpdateFromProcessor then pushes flow and slider defaults after each change.
 * Expected numbers sit in tables indexed either by position along the chain or by unit number, and
 * the two must not be mixed. The resolution and the current modifier keys are global state, which
 * GuiSize and Click put back after use.
 */
#include "engine/AudioControlsProcessor.h"
#include "model/Preset.h"
#include "ui/widgets/FlashingEffect.h"
#include "ui/skin/GUIResolution.h"
#include "ui/chain/ChainPanel.h"
#include "support/ui/MessageLoop.h"
#include "support/ui/Screenshots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace QuellanMasteringDesktop;

namespace
{
using QuellanTest::Pump;
using QuellanTest::PumpUntil;

// Holds a resolution for one scope. The destructor goes back to the standard size, not to whatever
// was set before, so nesting two of these would leave the outer scope at standard size.
struct GuiSize
{
    explicit GuiSize(bool small) { GUIResolution::GetInstance().SetResolution(small); }
    ~GuiSize() { GUIResolution::GetInstance().SetResolution(false); }
};

// The panel in a real window of the view area's size, as the view switcher
// would hold it.
struct ShownPanel
{
    // The size member is declared first, so the resolution is already set when the body creates
    // the panel.
    explicit ShownPanel(bool small, int flow = 1) : size(small)
    {
        // The small size is the standard one times 0.859375, cut to whole pixels: 1024 gives 880,
        // and 301 gives 258.67, hence 258.
        const int w = small ? 880 : 1024, h = small ? 258 : 301;
        window.setSize(w, h);
        panel = std::make_unique<ChainPanel>();
        window.addAndMakeVisible(*panel);
        panel->setBounds(0, 0, w, h);
        panel->SetFlow(flow, false);
        // Only a component on the desktop has a peer, and Mouse needs one to deliver its events.
        window.addToDesktop(0);
        window.setVisible(true);
        Pump(30);
    }

    // The panel sits at the window's origin, so a point in panel coordinates is also right for the
    // peer. The ASSERT leaves just this function; the calling test runs on.
    void Mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        ASSERT_NE(window.getPeer(), nullptr);
        juce::ModifierKeys::currentModifiers = mods; // as the X peer records them
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    // A move, a press and a release at one point. The first event carries no button, so the mouse
    // is already over the target when the button goes down.
    void Click(juce::Point<float> at, juce::ModifierKeys keys)
    {
        Mouse(at, keys);
        Mouse(at, keys.withFlags(juce::ModifierKeys::leftButtonModifier));
        Mouse(at, keys);
        // The modifiers are a static of the framework; left set, a held Command key would leak
        // into later clicks and tests.
        juce::ModifierKeys::currentModifiers = {};
    }

    // Scale 1 makes image pixels equal panel coordinates, which the pixel probes rely on.
    juce::Image Snapshot() { return panel->createComponentSnapshot(panel->getLocalBounds(), true, 1.0f); }

    GuiSize size;
    // Declared before the panel, so the panel is destroyed first and detaches from a window that
    // still exists.
    juce::Component window;
    std::unique_ptr<ChainPanel> panel;
};

// What the main window content does when it shows the chain view.
void BindToProcessor(ChainPanel& p, AudioControlsProcessor& processor, juce::Value& gainReduction0,
                     juce::Value& gainReduction1, juce::Value& gainReduction2)
{
    // Assigning a converter does not redraw the text box, so updateText follows once all the
    // converters are in place.
    p.mPloverThresholdSlider.mValueFromText = AudioControlsProcessor::PloverThresholdNormFromText;
    p.mPloverThresholdSlider.mTextFromValue = AudioControlsProcessor::PloverThresholdTextFromNorm;
    p.mRobinThresholdSlider.mValueFromText = AudioControlsProcessor::RobinThresholdNormFromText;
    p.mRobinThresholdSlider.mTextFromValue = AudioControlsProcessor::RobinThresholdTextFromNorm;
    p.mRobinMakeUpSlider.mValueFromText = AudioControlsProcessor::RobinMakeUpNormFromText;
    p.mRobinMakeUpSlider.mTextFromValue = AudioControlsProcessor::RobinMakeUpTextFromNorm;
    for (auto* slider : {&p.mPloverThresholdSlider, &p.mRobinThresholdSlider, &p.mRobinMakeUpSlider})
        slider->updateText();
    // Four meters share three readings: indexes 0 and 1, the two tube limiters, both follow the
    // first value, so whichever limiter the flow shows has a reading.
    p.GetGainReductionValue(0).referTo(gainReduction0);
    p.GetGainReductionValue(1).referTo(gainReduction0);
    p.GetGainReductionValue(2).referTo(gainReduction1);
    p.GetGainReductionValue(3).referTo(gainReduction2);
    // referTo makes slider and parameter share one value source. A drag reaches the parameter and
    // a loaded style moves the slider, with no copying in either direction.
    p.mPloverThresholdSlider.getValueObject().referTo(processor.GetParameter(ParamPloverThreshold).GetValueObject());
    p.mRobinThresholdSlider.getValueObject().referTo(processor.GetParameter(ParamRobinThreshold).GetValueObject());
    p.mRobinMakeUpSlider.getValueObject().referTo(processor.GetParameter(ParamRobinMakeUp).GetValueObject());
}

// The main window content's update after a change of style or preset.
void UpdateFromProcessor(ChainPanel& p, AudioControlsProcessor& processor, bool flash)
{
    // The flow is read by saving the processor's state into a temporary preset, so the panel gets
    // what the processor now holds and not what was last loaded.
    Preset current;
    processor.SavePreset(current);
    p.SetFlow(static_cast<int>(current.Flow), flash);
    p.SetPloverThresholdDefault(processor.GetParameter(ParamPloverThreshold).getDefaultValue(), flash);
    p.SetRobinThresholdDefault(processor.GetParameter(ParamRobinThreshold).getDefaultValue(), flash);
    p.SetRobinMakeUpDefault(processor.GetParameter(ParamRobinMakeUp).getDefaultValue(), flash);
}

// Finds the first Label among the slider's children, which is where the framework keeps a slider's
// text box. Returns null when there is none, so callers assert before they use it.
juce::Label* TextBoxOf(juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

// A horizontal line from x0 to x1; arrows and connectors in the tables all run level.
juce::Line<float> Across(float x0, float x1, float y) { return {x0, y, x1, y}; }

// Indexed by unit number, not by place in the chain: unit 5 is the tube equalizer even though it
// stands first in every flow.
const char* const kNames[] = {"TUBE\nLIMITER 1",         "SOLID STATE\nEQUALIZER", "TUBE\nLIMITER 2",
                              "SOLID STATE\nDE-ESSER", "SOLID STATE\nCOMPRESSOR", "TUBE\nEQUALIZER"};

// y and height of the rows under a unit: GR label, meter, first control
// label, first slider, second control label, second slider.
struct Rows
{
    // Both control labels share labelH and both sliders share sliderH, so the second of each needs
    // just its y.
    int gr, grH, meter, meterH, label1, labelH, slider1, sliderH, label2, slider2;
};
const Rows kStandardRows{185, 12, 200, 13, 225, 12, 239, 10, 261, 274};
// The standard values times 0.859375, each cut to a whole number: 185 gives 158.98, hence 158, and
// 274 gives 235.47, hence 235.
const Rows kSmallRows{158, 10, 171, 11, 193, 10, 205, 8, 224, 235};

// The expected picture of one flow at one size. Entry j of units, xs and ys describes position j,
// so the three vectors must have equal length; lines has one entry more.
struct LayoutCase
{
    bool small;
    int flow;
    // The unit number, the left edge and the top of the picture at each position. Tops differ
    // because pictures of different height share one centre line: 126 plus half of 48 and 134 plus
    // half of 32 both give 150.
    std::vector<int> units, xs, ys;
    int cy;
    std::vector<juce::Line<float>> lines; // arrow in, connectors, arrow out
};

// Five units: the same lines with either tube limiter.
const std::vector<juce::Line<float>> kFiveStandardLines{Across(20, 50, 150),   Across(210, 240, 150), Across(400, 430, 150),
                                                        Across(590, 620, 150), Across(780, 810, 150), Across(970, 1000, 150)};
// Gaps of 26 between pictures 137 wide: 17 to 43, then 43 + 137 = 180 to 206, and so on until the
// last arrow ends at 858.
const std::vector<juce::Line<float>> kFiveSmallLines{Across(17, 43, 129),   Across(180, 206, 129), Across(343, 369, 129),
                                                     Across(506, 532, 129), Across(669, 695, 129), Across(832, 858, 129)};

// Pictures and gaps fill the width between the margins. At standard size five units take 5 x 160 +
// 6 x 30 = 980, from 20 to 1000; four take 4 x 160 + 5 x 68 = 980. At small size the whole-pixel
// gaps make the ends differ slightly: 858 with five units, 860 with four.
const LayoutCase kLayouts[] = {
    {false, 1, {5, 1, 2, 3, 4}, {50, 240, 430, 620, 810}, {126, 134, 134, 142, 134}, 150,
     kFiveStandardLines},
    {false, 0, {5, 1, 0, 3, 4}, {50, 240, 430, 620, 810}, {126, 134, 126, 142, 134}, 150,
     kFiveStandardLines},
    {false, 2, {5, 1, 3, 4}, {88, 316, 544, 772}, {126, 134, 142, 134}, 150,
     {Across(20, 88, 150), Across(248, 316, 150), Across(476, 544, 150), Across(704, 772, 150), Across(932, 1000, 150)}},
    {true, 0, {5, 1, 0, 3, 4}, {43, 206, 369, 532, 695}, {109, 116, 109, 123, 116}, 129,
     kFiveSmallLines},
    {true, 1, {5, 1, 2, 3, 4}, {43, 206, 369, 532, 695}, {109, 116, 116, 123, 116}, 129,
     kFiveSmallLines},
    {true, 2, {5, 1, 3, 4}, {76, 272, 468, 664}, {109, 116, 123, 116}, 129,
     {Across(17, 76, 129), Across(213, 272, 129), Across(409, 468, 129), Across(605, 664, 129), Across(801, 860, 129)}},
};

// Labels a failure with its table row, for instance "small flow 2".
juce::String CaseName(const LayoutCase& c)
{
    return juce::String(c.small ? "small" : "standard") + " flow " + juce::String(c.flow);
}

// The text box takes a quarter of the slider's width in whole pixels, 160 / 4 = 40 or 137 / 4 =
// 34, and its full height.
void ExpectSlider(const QuellanMasteringDesktop::Slider& slider, juce::Rectangle<int> bounds)
{
    EXPECT_EQ(slider.getBounds(), bounds);
    EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ(slider.getTextBoxWidth(), bounds.getWidth() / 4);
    EXPECT_EQ(slider.getTextBoxHeight(), bounds.getHeight());
    EXPECT_FALSE(slider.isTextBoxEditable());
}

// Thin light text is anti-aliased: a warm, bright pixel counts as orange.
bool Orangeish(juce::Colour c)
{
    // Pure orange is 255, 165, 0 and passes, as 165 is below 204. White fails on green, and a dark
    // background fails on red. The ratios let through text pixels blended with a dark background
    // as long as red stays above 140.
    return c.getRed() > 140 && c.getGreen() > 60 && c.getGreen() < 0.8f * c.getRed() && c.getBlue() < 0.4f * c.getGreen();
}

bool Near(juce::Colour a, juce::Colour b)
{
    // Sums the differences of the three channels and ignores alpha. Being 2 off in each channel
    // still passes; being 7 off in one does not. The slack absorbs rounding from blending.
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue()) <= 6;
}
} // namespace

// Each table row gets a fresh panel, so nothing carries over from the flow or size before it.
TEST(ChainPanel, LaysOutEachFlowsUnitsAndControlsAtBothSizes)
{
    for (const auto& c : kLayouts)
    {
        SCOPED_TRACE(CaseName(c));
        ShownPanel shown(c.small, c.flow);
        auto& p = *shown.panel;
        const Rows& rows = c.small ? kSmallRows : kStandardRows;
        // The picture's width, and with it the width of the name, meter, label and slider beneath
        // it: 160, or 137.5 cut to 137 at small size.
        const int v = c.small ? 137 : 160;
        const int n = static_cast<int>(c.units.size());
        // An assertion rather than an expectation, because the loops below index the panel's
        // positions up to n.
        ASSERT_EQ(p.GetNumShown(), n);

        for (int j = 0; j < n; ++j)
        {
            SCOPED_TRACE("position " + juce::String(j));
            // From here u picks what belongs to a unit, such as its name and picture, while j
            // picks what belongs to a place, such as its name area and reduction label.
            const int u = c.units[static_cast<size_t>(j)];
            const int x = c.xs[static_cast<size_t>(j)];
            EXPECT_EQ(p.GetOrder(c.flow)[j], u);
            EXPECT_EQ(p.GetName(u), kNames[u]);
            EXPECT_EQ(p.GetPicture(u).getWidth(), v);
            EXPECT_EQ(p.GetPicturePosition(j), juce::Point<int>(x, c.ys[static_cast<size_t>(j)]));
            EXPECT_EQ(p.GetNameArea(j), juce::Rectangle<int>(x, c.small ? 74 : 87, v, c.small ? 25 : 30));

            const juce::Rectangle<int> gr(x, rows.gr, v, rows.grH), meter(x, rows.meter, v, rows.meterH),
                label1(x, rows.label1, v, rows.labelH), slider1(x, rows.slider1, v, rows.sliderH),
                label2(x, rows.label2, v, rows.labelH), slider2(x, rows.slider2, v, rows.sliderH);
            auto& grLabel = p.GetGainReductionLabel(j);
            // The equalizers, units 1 and 5, reduce no gain and so have no meter. Reduction labels
            // exist per position, so the label at an equalizer's position must be off the panel.
            const bool dynamics = u == 0 || u == 2 || u == 3 || u == 4;
            EXPECT_EQ(p.isParentOf(&grLabel), dynamics);
            if (dynamics)
            {
                EXPECT_EQ(grLabel.getBounds(), gr);
                EXPECT_EQ(grLabel.getText(), "GR");
            }
            // Meters and sliders belong to units, so where they are expected depends on which unit
            // stands at this position.
            switch (u)
            {
            case 0: EXPECT_EQ(p.mOspreyMeter.getBounds(), meter); break;
            case 2: EXPECT_EQ(p.mKestrelMeter.getBounds(), meter); break;
            case 3:
                EXPECT_EQ(p.mPloverMeter.getBounds(), meter);
                EXPECT_EQ(p.mPloverThresholdLabel.getBounds(), label1);
                EXPECT_EQ(p.mPloverThresholdLabel.getText(), "THRESHOLD");
                ExpectSlider(p.mPloverThresholdSlider, slider1);
                break;
            case 4:
                EXPECT_EQ(p.mRobinMeter.getBounds(), meter);
                EXPECT_EQ(p.mRobinThresholdLabel.getBounds(), label1);
                EXPECT_EQ(p.mRobinThresholdLabel.getText(), "THRESHOLD");
                ExpectSlider(p.mRobinThresholdSlider, slider1);
                EXPECT_EQ(p.mRobinMakeUpLabel.getBounds(), label2);
                EXPECT_EQ(p.mRobinMakeUpLabel.getText(), "MAKEUP GAIN");
                ExpectSlider(p.mRobinMakeUpSlider, slider2);
                break;
            default: break;
            }
        }
        // With four units shown, a label left over from a five-unit flow must have no parent, or
        // it would float in empty space.
        for (int j = n; j < ChainPanel::scMaxShown; ++j)
            EXPECT_FALSE(p.isParentOf(&p.GetGainReductionLabel(j)));
        // Only the tube limiter of the flow has its meter on show.
        EXPECT_EQ(p.isParentOf(&p.mOspreyMeter), c.flow == 0);
        // Flow 2 has no second limiter, so there both checks expect the meter to be off the panel.
        EXPECT_EQ(p.isParentOf(&p.mKestrelMeter), c.flow == 1);
        for (juce::Component* always : std::initializer_list<juce::Component*>{
                 &p.mPloverMeter, &p.mRobinMeter, &p.mPloverThresholdSlider, &p.mRobinThresholdSlider, &p.mRobinMakeUpSlider})
            EXPECT_TRUE(p.isParentOf(always) && always->isVisible());

        EXPECT_EQ(p.GetArrowIn(), c.lines.front());
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(p.GetConnector(k), c.lines[static_cast<size_t>(k) + 1]) << "connector " << k;

        // The preview slider is never shown but has a slider's size.
        EXPECT_FALSE(p.isParentOf(&p.mPreviewSlider));
        // The preview is drawn into the flash laid over a real slider, so it needs the same size
        // for the two to coincide.
        EXPECT_EQ(p.mPreviewSlider.getWidth(), v);
        EXPECT_EQ(p.mPreviewSlider.getHeight(), rows.sliderH);
        EXPECT_EQ(p.mPreviewSlider.getTextBoxWidth(), v / 4);
    }
}

// Compares a snapshot with the source pictures and the geometry that the layout test checks, for
// each flow at both sizes.
TEST(ChainPanel, PaintsThePicturesNamesAndArrowsWhereTheLayoutPutsThem)
{
    for (bool small : {false, true})
    {
        for (int flow = 0; flow < ChainPanel::scFlowCount; ++flow)
        {
            SCOPED_TRACE(juce::String(small ? "small" : "standard") + " flow " + juce::String(flow));
            ShownPanel shown(small, flow);
            auto& p = *shown.panel;
            // Bound as in the application, with some reduction on every
            // meter as while a song plays.
            AudioControlsProcessor processor;
            // The readings differ, so a meter bound to the wrong value shows up; the two limiters
            // share 3.2.
            juce::Value limiter(3.2), deEsser(1.4), compressor(4.6);
            BindToProcessor(p, processor, limiter, deEsser, compressor);
            // Each meter takes its reading on its own tick: wait for all four.
            PumpUntil([&] {
                // Exact comparison works because the double 3.2 narrowed to float is the same
                // number as 3.2f.
                return p.mRobinMeter.GetShown() == 4.6f && p.mPloverMeter.GetShown() == 1.4f &&
                       p.mOspreyMeter.GetShown() == 3.2f && p.mKestrelMeter.GetShown() == 3.2f;
            });
            // Repeats the wait's conditions one by one, so a meter that never got its reading is
            // named.
            EXPECT_FLOAT_EQ(p.mOspreyMeter.GetShown(), 3.2f);
            EXPECT_FLOAT_EQ(p.mKestrelMeter.GetShown(), 3.2f);
            EXPECT_FLOAT_EQ(p.mRobinMeter.GetShown(), 4.6f);
            EXPECT_FLOAT_EQ(p.mPloverMeter.GetShown(), 1.4f);

            const auto picture = shown.Snapshot();
            const auto& order = p.GetOrder(flow);
            for (int j = 0; j < order.size(); ++j)
            {
                const auto& unit = p.GetPicture(order[j]);
                const auto at = p.GetPicturePosition(j);
                // Two points inside the picture, at half and a quarter of its width. A picture
                // drawn at the wrong place or scale is unlikely to match at both.
                for (const auto& probe : {juce::Point<int>(unit.getWidth() / 2, unit.getHeight() / 2),
                                          juce::Point<int>(unit.getWidth() / 4, unit.getHeight() / 2)})
                    EXPECT_TRUE(Near(picture.getPixelAt(at.x + probe.x, at.y + probe.y), unit.getPixelAt(probe.x, probe.y)))
                        << "position " << j << " probe " << probe.toString();
                // The name in orange above it.
                int orange = 0;
                // Counts pixels instead of comparing them, since the exact glyph shapes depend on
                // font rendering; more than 20 shows that text is there.
                const auto area = p.GetNameArea(j);
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        orange += Orangeish(picture.getPixelAt(x, y)) ? 1 : 0;
                EXPECT_GT(orange, 20) << "name at position " << j;
            }
            for (int k = 0; k < order.size(); ++k)
            {
                // A point 30 percent along the line, well short of its end: a connector from 210
                // to 240 is probed at x 219.
                const auto mid = p.GetConnector(k).getPointAlongLineProportionally(0.3f).roundToInt();
                EXPECT_TRUE(Near(picture.getPixelAt(mid.x, mid.y), juce::Colours::orange)) << "connector " << k;
            }
            // Flow and size are both in the name, so the runs do not overwrite each other: flow 1
            // at small size gives chain-view-flow1-small.png.
            const auto name = "chain-view-flow" + std::to_string(flow) + (small ? "-small" : "-standard") + ".png";
            EXPECT_TRUE(QuellanTest::SavePng(picture, name));
        }
    }
}

// Checks both directions of the binding: styles loaded into the processor reach the sliders, and a
// click on a slider reaches the parameter.
TEST(ChainPanel, BoundToTheProcessorItShowsAndSetsTheDynamicsParameters)
{
    AudioControlsProcessor processor;
    ShownPanel shown(false, 1);
    auto& p = *shown.panel;
    juce::Value gr0, gr1, gr2;
    BindToProcessor(p, processor, gr0, gr1, gr2);
    UpdateFromProcessor(p, processor, false);

    struct Bound
    {
        // A reference, so the loops below act on the panel's own sliders.
        QuellanMasteringDesktop::Slider& slider;
        int parameter;
    };
    const Bound bound[] = {{p.mPloverThresholdSlider, ParamPloverThreshold},
                           {p.mRobinThresholdSlider, ParamRobinThreshold},
                           {p.mRobinMakeUpSlider, ParamRobinMakeUp}};
    // Every factory style: the flow it plays, its dynamics settings on the
    // sliders in the converters' words.
    const auto& styles = processor.GetStyles();
    for (int i = 0; i < styles.GetNumStyles(); ++i)
    {
        const auto& style = styles.GetStyle(i);
        SCOPED_TRACE(style.name);
        processor.LoadStyle(style);
        // The sliders follow the loaded style through the binding alone; this call is needed for
        // the flow and the defaults.
        UpdateFromProcessor(p, processor, true);
        EXPECT_EQ(p.GetFlow(), static_cast<int>(style.Flow));
        for (const auto& b : bound)
        {
            auto& parameter = processor.GetParameter(b.parameter);
            EXPECT_DOUBLE_EQ(b.slider.getValue(), static_cast<double>(parameter.GetValueObject().getValue()));
            ASSERT_NE(TextBoxOf(b.slider), nullptr);
            // The text must come from the converter. The framework's plain number would lack the
            // "dB" that the next check looks for.
            EXPECT_EQ(TextBoxOf(b.slider)->getText(), b.slider.mTextFromValue(b.slider.getValue()));
            EXPECT_TRUE(TextBoxOf(b.slider)->getText().endsWith("dB"));
        }
    }

    // A Command-click on each slider returns its parameter to the default.
    for (const auto& b : bound)
    {
        auto& parameter = processor.GetParameter(b.parameter);
        // The new default reaches the slider only through the update on the next line. The value
        // then goes to 0.9, so that the click has something to change back to 0.25.
        parameter.SetDefaultValue(0.25f);
        UpdateFromProcessor(p, processor, false);
        parameter.GetValueObject() = 0.9;
        // The slider is a direct child of the panel at the window's origin, so the centre of its
        // bounds can go to Click as it is.
        shown.Click(b.slider.getBounds().toFloat().getCentre(), juce::ModifierKeys(juce::ModifierKeys::commandModifier));
        EXPECT_FLOAT_EQ(parameter.getValue(), 0.25f) << parameter.getName(100);
        EXPECT_DOUBLE_EQ(b.slider.getValue(), 0.25);
    }
}

TEST(ChainPanel, AFlowOutsideTheThreeShowsWhatTheChainPlays)
{
    ShownPanel shown(false, 1);
    auto& p = *shown.panel;
    for (int flow : {3, 7, -1, std::numeric_limits<int>::min()})
    {
        // Back to flow 1 first, so each pass has to move to flow 2 and cannot succeed on what the
        // pass before left.
        p.SetFlow(1, false);
        p.SetFlow(flow, false);
        // Negative numbers and the smallest int count as flow 2 as well, so the fallback is not a
        // clamp to the nearest flow.
        EXPECT_EQ(p.GetFlow(), 2) << flow;
        EXPECT_EQ(p.GetNumShown(), 4);
        EXPECT_EQ(p.GetPicturePosition(0).x, 88);
        // Compares addresses: an unknown flow gets the very same order object as flow 2, not an
        // equal copy.
        EXPECT_EQ(&p.GetOrder(flow), &p.GetOrder(2));
    }
}

// SetFlow with animation queues a flasher for a unit that was not on show before and leaves the
// effect to be started by someone else.
TEST(ChainPanel, NewlyShownUnitsFlashOnlyWhenAnimated)
{
    struct Case
    {
        int from, to;
        juce::Rectangle<int> flash; // empty: no flash
    };
    // A flash covers the picture at position 2 grown by the margin of 15.
    const juce::Rectangle<int> osprey(415, 111, 190, 78), kestrel(415, 119, 190, 62);
    // The flows differ at position 2: unit 0 in flow 0, unit 2 in flow 1, neither in flow 2. Going
    // to flow 2 adds no unit, so nothing flashes. The first picture is 160 x 48 at 430, 126; 15
    // more on each side gives 190 x 78 at 415, 111.
    const Case cases[] = {{1, 0, osprey}, {2, 0, osprey}, {2, 1, kestrel}, {0, 1, kestrel}, {0, 2, {}}, {1, 2, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " to " + juce::String(c.to));
        ShownPanel shown(false, c.from);
        FlashingEffect effect;
        shown.panel->mFlashingEffect = &effect;
        shown.panel->SetFlow(c.to, true);
        // The layout has turned the pending mark into a flasher; a mark left set would make the
        // next layout flash again.
        for (int u = 0; u < ChainPanel::UnitCount; ++u)
            EXPECT_FALSE(shown.panel->IsFlashPending(u));
        ASSERT_EQ(effect.GetNumFlashers(), c.flash.isEmpty() ? 0 : 1);
        EXPECT_FALSE(effect.IsRunning()); // shown at the effect's next start
        if (c.flash.isEmpty())
            continue;
        // Starting the effect puts the flasher on the panel, so its parent is checked after this
        // call.
        effect.Start();
        auto* flasher = effect.GetFlasher(0);
        EXPECT_EQ(flasher->getParentComponent(), shown.panel.get());
        EXPECT_EQ(flasher->getBounds(), c.flash);
    }

    // Without animation the pending flash is dropped, not kept for later.
    ShownPanel shown(false, 1);
    FlashingEffect effect;
    shown.panel->mFlashingEffect = &effect;
    shown.panel->SetFlow(0, false);
    // A layout that allows flashes would pick up any mark still pending, so a count of zero proves
    // that SetFlow dropped it.
    shown.panel->ComputeLayout(true);
    EXPECT_EQ(effect.GetNumFlashers(), 0);
    // Nor does a panel without an effect keep it.
    shown.panel->mFlashingEffect = nullptr;
    // The effect is back in place before the next layout, so a mark kept while there was none
    // would show up there.
    shown.panel->SetFlow(1, true);
    shown.panel->mFlashingEffect = &effect;
    shown.panel->ComputeLayout(true);
    EXPECT_EQ(effect.GetNumFlashers(), 0);
}

TEST(ChainPanel, ANewSliderDefaultFlashesOnceAndACommandClickTakesIt)
{
    ShownPanel shown(false, 1);
    auto& p = *shown.panel;
    juce::Value makeUp(0.9);
    p.mRobinMakeUpSlider.getValueObject().referTo(makeUp);
    FlashingEffect effect;
    p.mFlashingEffect = &effect;
    // Gives the preview room for a glow around it. The flash image grows by 15 on each side, from
    // 160 x 10 to 190 x 40.
    FlashingEffect::ApplyComponentGlowEffect(&p.mPreviewSlider, p.mPreviewGlow);

    p.SetRobinMakeUpDefault(0.4f, true);
    // The same default again is no change, so the flasher count below stays at one.
    p.SetRobinMakeUpDefault(0.4f, true);
    // 0.4f is not exactly 0.4, so the float is widened; comparing with the double 0.4 would fail.
    EXPECT_DOUBLE_EQ(p.mRobinMakeUpSlider.mDefaultValue, static_cast<double>(0.4f));
    ASSERT_EQ(effect.GetNumFlashers(), 1);
    // Unlike SetFlow, a changed default starts the effect at once.
    EXPECT_TRUE(effect.IsRunning());
    auto* flasher = effect.GetFlasher(0);
    EXPECT_EQ(flasher->getSource(), &p.mRobinMakeUpSlider);
    EXPECT_EQ(flasher->getBounds(), p.mRobinMakeUpSlider.getBounds().expanded(15));
    EXPECT_EQ(flasher->GetImage().getBounds(), juce::Rectangle<int>(0, 0, 190, 40)); // the preview with its glow room
    EXPECT_DOUBLE_EQ(p.mPreviewSlider.getValue(), static_cast<double>(0.4f));
    EXPECT_DOUBLE_EQ(makeUp.getValue(), 0.9); // the user's setting stays

    // Through the overlay, a Command-click on the slider sets the default.
    const auto centre = p.mRobinMakeUpSlider.getBounds().toFloat().getCentre();
    // The flasher lies over the slider at this moment, so the click works only if the overlay lets
    // the mouse through.
    shown.Click(centre, juce::ModifierKeys(juce::ModifierKeys::commandModifier));
    EXPECT_DOUBLE_EQ(static_cast<double>(makeUp.getValue()), static_cast<double>(0.4f));

    // Without animation: a new default, no flash.
    p.SetPloverThresholdDefault(0.3f, false);
    // The default changes while the count stays at the one flasher from before.
    EXPECT_DOUBLE_EQ(p.mPloverThresholdSlider.mDefaultValue, static_cast<double>(0.3f));
    EXPECT_EQ(effect.GetNumFlashers(), 1);
}

TEST(ChainPanel, PreviewOfANewDefaultShowsTheConvertersText)
{
    ShownPanel shown(false, 1);
    auto& p = *shown.panel;
    // Captures nothing, so it converts to a plain function pointer, and the preview's converter
    // can be compared with the slider's by ==. For 2/7 it gives 2 - 23, shown as -21.0dB.
    p.mPloverThresholdSlider.mTextFromValue = [](double v) { return juce::String(v * 7.0 - 23.0, 1) + "dB"; };
    FlashingEffect effect;
    p.mFlashingEffect = &effect;
    p.SetPloverThresholdDefault(2.0f / 7.0f, true);
    EXPECT_EQ(p.mPreviewSlider.getTextFromValue(p.mPreviewSlider.getValue()), "-21.0dB");
    EXPECT_EQ(p.mPreviewSlider.mTextFromValue, p.mPloverThresholdSlider.mTextFromValue);
}

TEST(ChainPanel, DestroyingThePanelDuringAFlashLeavesNothingBehind)
{
    // Declared before the panel, so it is destroyed after it, as in the arrangement under test.
    FlashingEffect effect; // the main window content's, which outlives the view
    auto shown = std::make_unique<ShownPanel>(false, 1);
    shown->panel->mFlashingEffect = &effect;
    FlashingEffect::ApplyComponentGlowEffect(&shown->panel->mPreviewSlider, shown->panel->mPreviewGlow);
    // This flasher only waits in the effect; the changed default on the next line starts both.
    shown->panel->SetFlow(0, true);                 // an image flasher over the panel
    shown->panel->SetRobinThresholdDefault(0.6f, true); // a slider flasher, and the start
    ASSERT_EQ(effect.GetNumFlashers(), 2);
    // Lets the flash get under way, while the assertion after it makes sure that it has not ended
    // yet.
    Pump(120);
    ASSERT_TRUE(effect.IsRunning());

    shown->panel.reset(); // the chain view switched off mid-flash
    // Neither the panel nor a flasher may stay behind in the window.
    EXPECT_EQ(shown->window.getNumChildComponents(), 0);
    // Starting attaches flashers to their panel, which is gone. Any still listed must stay without
    // a parent, and the effect must still run to its end and empty its list.
    effect.Start(); // a flash of the control panel restarts the effect
    for (int i = 0; i < effect.GetNumFlashers(); ++i)
        EXPECT_EQ(effect.GetFlasher(i)->getParentComponent(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !effect.IsRunning(); }));
    EXPECT_EQ(effect.GetNumFlashers(), 0);
    EXPECT_EQ(shown->window.getNumChildComponents(), 0);
}

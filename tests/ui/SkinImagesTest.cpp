// The embedded skin against the sizes and film grids the panels are laid out
// for: a wrong size or grid shows as misplaced or sheared controls.
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <set>

using namespace QuellanMasteringDesktop;

namespace
{
// A plain aggregate of pixels, so the tables below can nest it in braces.
struct Size
{
    int w, h;
};
// One row stands for two embedded pictures: the tests compare standard with resolution 0 and small
// with resolution 1. The small sizes are listed rather than computed, as no single factor gives
// them: 1024 becomes 880, but the tool bar's buttons keep their height of 30.
struct SkinImage
{
    // The name without size or extension. GUIResolution::ResourceNameFor builds the resource name
    // from it, so a full name ending in _png belongs in kSingles instead.
    const char* base;
    Size standard, small;
};

// Sizes the layouts of the panels and bars rely on. Where the layout gives
// only the control's bounds, the image is as large as the control.
const SkinImage kImages[] = {
    // Main window backgrounds: top down to the view area's bottom, transport bar.
    {"BackgroundTop", {1024, 380}, {880, 326}},
    {"BackgroundBottom", {1024, 55}, {880, 47}},
    {"BlurredBackground", {1024, 380}, {880, 326}},
    // Top bar.
    {"ProjectOff", {132, 36}, {113, 31}},
    {"ProjectOn", {132, 36}, {113, 31}},
    {"ExportOff", {132, 36}, {113, 31}},
    {"ExportOn", {132, 36}, {113, 31}},
    {"WaveformOff", {132, 36}, {113, 31}},
    {"WaveformOn", {132, 36}, {113, 31}},
    {"ChainOff", {132, 36}, {113, 31}},
    {"ChainOn", {132, 36}, {113, 31}},
    {"SettingsOff", {32, 33}, {27, 28}},
    {"InfoOff", {15, 28}, {13, 24}},
    // Bottom bar.
    {"RewindOff", {77, 36}, {66, 31}},
    {"RewindOn", {77, 36}, {66, 31}},
    {"PlayOff", {77, 36}, {66, 31}},
    {"PlayOn", {77, 36}, {66, 31}},
    {"LoopOff", {77, 36}, {66, 31}},
    {"LoopOn", {77, 36}, {66, 31}},
    {"AutomationOff", {116, 36}, {100, 31}},
    {"AutomationRead", {116, 36}, {100, 31}},
    {"AutomationTouch", {116, 36}, {100, 31}},
    {"AutomationWrite", {116, 36}, {100, 31}},
    // Waveform panel: the automation toggle and the tool bar's buttons.
    {"OpenOff", {31, 31}, {27, 27}},
    {"OpenOn", {31, 31}, {27, 27}},
    {"InputOff", {76, 30}, {64, 30}},
    {"InputOn", {76, 30}, {64, 30}},
    {"PushOff", {76, 30}, {64, 30}},
    {"PushOn", {76, 30}, {64, 30}},
    {"PencilOff", {76, 30}, {64, 30}},
    {"PencilOn", {76, 30}, {64, 30}},
    {"SelectionOff", {76, 30}, {64, 30}},
    {"SelectionOn", {76, 30}, {64, 30}},
    {"EraseOff", {76, 30}, {64, 30}},
    {"EraseOn", {76, 30}, {64, 30}},
    {"PathOff", {76, 30}, {64, 30}},
    {"PathOn", {76, 30}, {64, 30}},
    // Control panel.
    {"AudioControlsBackground", {1024, 334}, {880, 287}},
    {"LeftDialMarkingsFirst", {210, 216}, {180, 185}},
    {"RightDialMarkingsFirst", {215, 214}, {184, 183}},
    {"InputDriveOuterDialFilm", {10368, 324}, {8704, 272}},
    {"InputDriveDialFilm", {7808, 246}, {6528, 206}},
    {"PushDialFilm", {10432, 324}, {8768, 272}},
    {"_60HZFilm", {87, 6003}, {74, 5106}},
    {"_120HZFilm", {87, 6003}, {74, 5106}},
    {"_3KHZFilm", {87, 6003}, {74, 5106}},
    {"_6KHZFilm", {88, 6003}, {75, 5106}},
    {"_10KHZFilm", {88, 6003}, {75, 5106}},
    {"MetersProcessOn", {34, 43}, {29, 36}},
    {"MetersProcessOff", {34, 43}, {29, 36}},
    {"BypassOff", {34, 43}, {29, 36}},
    {"BypassOn", {34, 43}, {29, 36}},
    {"MonitoringMonoOff", {34, 43}, {29, 36}},
    {"MonitoringMonoOn", {34, 43}, {29, 36}},
    {"LEDOn", {38, 38}, {32, 32}},
    {"LEDOff", {38, 38}, {32, 32}},
    {"GangScrewOff", {27, 27}, {23, 23}},
    {"GangScrewOn", {27, 27}, {23, 23}},
    // Chain view unit pictures: rack gear of one width (the chain view's
    // gaps follow from it), 1 to 3 rack units high between the names above
    // and the meters below.
    {"Osprey_icon", {160, 48}, {137, 41}},
    {"Ibis_icon", {160, 32}, {137, 27}},
    {"Kestrel_icon", {160, 32}, {137, 27}},
    {"Plover_icon", {160, 16}, {137, 13}},
    {"Robin_icon", {160, 32}, {137, 27}},
    {"Egret_icon", {160, 48}, {137, 41}},
};

// A picture embedded in one size. Its resource is the complete name, _png included, because it
// goes to LoadSingle and into the set of expected names unchanged.
struct Single
{
    const char* resource;
    Size size;
};
const Single kSingles[] = {{"InfoDialogQuellanLogo_png", {400, 65}}, {"InfoDialogOrvLogo_png", {299, 58}}};

// Describes a film whose frames run left to right, then down. The grid may have more cells than
// frames: 64 columns by 2 rows give 128 cells for 127 frames, which leaves cell 127 spare.
struct FilmGrid
{
    const char* base;
    int columns, rows, frames;
    Size standardCell, smallCell; // the knob's bounds in each size
};
// Each film also has a row in kImages, and the two must agree: a cell of 162 by 162 in a grid of
// 64 by 2 makes the 10368 by 324 listed there. Change both together.
const FilmGrid kFilms[] = {
    {"InputDriveOuterDialFilm", 64, 2, 127, {162, 162}, {136, 136}},
    {"InputDriveDialFilm", 64, 2, 127, {122, 123}, {102, 103}},
    {"PushDialFilm", 64, 2, 127, {163, 162}, {137, 136}},
    {"_60HZFilm", 1, 69, 69, {87, 87}, {74, 74}},
    {"_120HZFilm", 1, 69, 69, {87, 87}, {74, 74}},
    {"_3KHZFilm", 1, 69, 69, {87, 87}, {74, 74}},
    {"_6KHZFilm", 1, 69, 69, {88, 87}, {75, 74}}, // one pixel wider, drawn scaled
    {"_10KHZFilm", 1, 69, 69, {88, 87}, {75, 74}},
};

// Cuts out one cell, counted from 0 along the rows. With 64 columns, index 70 is column 6 of row
// 1, so cells of 162 by 162 put its corner at x 972, y 162. The result refers to the film's pixels
// and doesn't copy them, which keeps the many calls per film cheap.
juce::Image Cell(const juce::Image& film, const FilmGrid& grid, int index)
{
    // The cell size comes from the picture, not from the table, and the division drops any
    // remainder. The size checks in the film test are what report a film that doesn't divide
    // evenly.
    const int w = film.getWidth() / grid.columns;
    const int h = film.getHeight() / grid.rows;
    return film.getClippedImage({(index % grid.columns) * w, (index / grid.columns) * h, w, h});
}

// Samples every second pixel in both directions, so a cell of 162 by 162 gives at most 6561.
// Compare the result with zero; it is not an area.
int DrawnPixels(const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            n += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// Looks at every pixel, unlike DrawnPixels, because a small turn of the knob may change only a
// few. The loops follow the size of a, so both images must be equally large, as two cells of one
// film are.
int DifferingPixels(const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}
} // namespace

// A wrong size is reported and the loop goes on, but a picture that fails to load ends the whole
// test, so the rows after it stay unchecked in that run.
TEST(SkinImages, EverySkinImageIsEmbeddedInBothSizes)
{
    for (const auto& image : kImages)
    {
        for (int resolution : {0, 1})
        {
            // Adds the resource name to each failure in this block, which the bare size checks
            // would not show.
            SCOPED_TRACE(GUIResolution::ResourceNameFor(image.base, resolution));
            const auto picture = SkinImages::Load(image.base, resolution);
            ASSERT_TRUE(picture.isValid());
            const auto expected = resolution == 0 ? image.standard : image.small;
            EXPECT_EQ(picture.getWidth(), expected.w);
            EXPECT_EQ(picture.getHeight(), expected.h);
        }
    }
    for (const auto& single : kSingles)
    {
        SCOPED_TRACE(single.resource);
        const auto picture = SkinImages::LoadSingle(single.resource);
        ASSERT_TRUE(picture.isValid());
        EXPECT_EQ(picture.getWidth(), single.size.w);
        EXPECT_EQ(picture.getHeight(), single.size.h);
    }
}

// Compares the names in both directions: a PNG without a table row fails, and so does a row
// without a PNG. Adding or removing a skin image therefore means changing the tables too.
TEST(SkinImages, NoStrayOrMisnamedImageIsEmbedded)
{
    std::set<juce::String> expected;
    for (const auto& image : kImages)
        for (int resolution : {0, 1})
            expected.insert(GUIResolution::ResourceNameFor(image.base, resolution));
    for (const auto& single : kSingles)
        expected.insert(single.resource);

    // The generated list names every embedded resource, with the dot of the file name turned into
    // an underscore. The ending picks out the PNG files, so other kinds of resources need no row
    // here.
    std::set<juce::String> embedded;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String(BinaryData::namedResourceList[i]).endsWith("_png"))
            embedded.insert(BinaryData::namedResourceList[i]);
    EXPECT_EQ(embedded, expected);
}

// Checks each film in both sizes: first its overall size, then that the frames are drawn and the
// cells after them empty, and last that neighbouring frames differ.
TEST(SkinImages, FilmsHoldOneDrawnKnobPerFrameInTheirGrid)
{
    for (const auto& grid : kFilms)
    {
        for (int resolution : {0, 1})
        {
            SCOPED_TRACE(GUIResolution::ResourceNameFor(grid.base, resolution));
            const auto film = SkinImages::Load(grid.base, resolution);
            ASSERT_TRUE(film.isValid());
            const auto cell = resolution == 0 ? grid.standardCell : grid.smallCell;
            EXPECT_EQ(film.getWidth(), cell.w * grid.columns);
            EXPECT_EQ(film.getHeight(), cell.h * grid.rows);

            for (int frame = 0; frame < grid.frames; ++frame)
                EXPECT_GT(DrawnPixels(Cell(film, grid, frame)), 0) << "frame " << frame << " is empty";
            // Drawn pixels here would mean that the frame count in the table is too low. A grid of
            // 64 by 2 has one such cell; the films with 69 rows have none, so the loop doesn't run
            // for them.
            for (int spare = grid.frames; spare < grid.columns * grid.rows; ++spare)
                EXPECT_EQ(DrawnPixels(Cell(film, grid, spare)), 0) << "cell " << spare << " past the frames";

            // The knob turns from frame to frame: a repeated frame would
            // look stuck while the value moves.
            for (int frame = 1; frame < grid.frames; ++frame)
                EXPECT_GT(DifferingPixels(Cell(film, grid, frame - 1), Cell(film, grid, frame)), 0) << "frame " << frame;
        }
    }
}

// Tests transparency at chosen points instead of over the whole picture: two opposite corners and
// the centre for backgrounds, the top left corner for icons.
TEST(SkinImages, BackgroundsAreOpaqueAndOverlayIconsAreCutOut)
{
    for (const char* base : {"BackgroundTop", "BackgroundBottom", "BlurredBackground", "AudioControlsBackground"})
    {
        for (int resolution : {0, 1})
        {
            const auto picture = SkinImages::Load(base, resolution);
            ASSERT_TRUE(picture.isValid()) << base;
            for (const auto& p : {juce::Point<int>(0, 0), {picture.getWidth() - 1, picture.getHeight() - 1},
                                  {picture.getWidth() / 2, picture.getHeight() / 2}})
                EXPECT_EQ(picture.getPixelAt(p.x, p.y).getAlpha(), 255) << base << " at " << p.toString();
        }
    }
    // The settings and info buttons are shown pressed by painting their
    // shape white: that needs a transparent surround.
    for (const char* base : {"SettingsOff", "InfoOff"})
    {
        for (int resolution : {0, 1})
        {
            const auto picture = SkinImages::Load(base, resolution);
            ASSERT_TRUE(picture.isValid()) << base;
            // The corner pixel stands for the surround. The count after it is needed too, since an
            // entirely transparent picture would pass the corner check alone.
            EXPECT_EQ(picture.getPixelAt(0, 0).getAlpha(), 0) << base;
            EXPECT_GT(DrawnPixels(picture), 0) << base;
        }
    }
}

// The resolution belongs to one shared instance and outlasts this test. The small size is
// therefore tried first and the standard size last, and since no check here ends the test early,
// the instance is left at standard.
TEST(SkinImages, LoadFollowsTheCurrentGuiSize)
{
    auto& gui = GUIResolution::GetInstance();
    gui.SetResolution(true);
    // Without a resolution argument, Load uses the current one: true selects the small picture,
    // 880 wide, and false the standard one, 1024 wide.
    EXPECT_EQ(SkinImages::Load("BackgroundTop").getWidth(), 880);
    gui.SetResolution(false);
    EXPECT_EQ(SkinImages::Load("BackgroundTop").getWidth(), 1024);
    // An unknown name gives an invalid image, which is the result that the isValid checks in the
    // other tests rely on.
    EXPECT_FALSE(SkinImages::Load("NoSuchImage").isValid());
}

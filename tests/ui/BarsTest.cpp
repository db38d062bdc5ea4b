// The top bar, the song/style/preset bar and the transport bar in real
// windows: texts, ids and bounds of what they show, and clicks on them.
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/bars/BottomBar.h"
#include "ui/bars/MenuBar.h"
#include "ui/bars/PopupMenuLookAndFeel.h"
#include "ui/bars/TopBar.h"
#include "support/ui/ModalWindows.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;

namespace
{
// Takes the commands the bars send and remembers them.
class RecordingTarget : public juce::ApplicationCommandTarget
{
public:
    // Ids in the order in which they were run; the tests compare the whole vector, so a missing,
    // repeated or misplaced command fails them.
    std::vector<int> performed;

    // Null ends the chain of targets here, so the search for a handler goes no further along it.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& ids) override
    {
        // The range has to cover the ids the bars use in these tests, from 1 (New) to 26
        // (Rename...), because only registered ids are known to the command manager.
        for (int id = 1; id <= 26; ++id)
            ids.add(id);
    }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // The generated name differs on purpose from what the menus show: id 15 is "Command 15"
        // here, while the song menu must read "Add...". A bar that fell back on the registered
        // name would therefore fail. Flags of 0 leave the command enabled.
        info.setInfo("Command " + juce::String(id), "Does " + juce::String(id), "Test", 0);
    }
    bool perform(const InvocationInfo& info) override
    {
        // Returning true tells the manager that the command was handled.
        performed.push_back(info.commandID);
        return true;
    }
};

// A command manager with its recording target. The manager keeps a plain pointer to the target, so
// the target is declared first and is destroyed last. The tests create this before their bars,
// which are given the manager and so go before it.
struct Commands
{
    Commands()
    {
        // Registering asks the target for its ids and their info. Making it the first target as
        // well is what sends an invoked command to its perform().
        manager.registerAllCommandsForTarget(&target);
        manager.setFirstCommandTarget(&target);
    }
    RecordingTarget target;
    juce::ApplicationCommandManager manager;
};

// Switches the GUI size for one scope and puts the former one back. The size lives in an object
// shared by the whole process, so without this a test would leave its size to the tests after it.
struct ScopedResolution
{
    // The initializer reads the former size before the body changes it.
    explicit ScopedResolution(int resolution) : previous(GUIResolution::GetInstance().GetResolution())
    {
        // SetResolution takes a flag, true for small, whereas GetResolution returns a constant;
        // the comparison converts one into the other here and in the destructor.
        GUIResolution::GetInstance().SetResolution(resolution == GUIResolution::scSmall);
    }
    ~ScopedResolution() { GUIResolution::GetInstance().SetResolution(previous == GUIResolution::scSmall); }
    int previous;
};

// The parts of a menu item that the tests compare, copied out so that they stay valid after the
// menu itself is gone.
struct Item
{
    int id;
    juce::String text;
    bool separator;
    bool isCommand;
};

// Lists one level of a menu: an entry with a submenu counts as one item and its contents are left
// out. Separators count too, so sizes and positions in the tests include them.
std::vector<Item> Items(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator starts before the first item, so next() has to succeed before getItem() is
    // called.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // An item added as a command carries its command manager and a plain item has none, which
        // tells the two kinds apart.
        items.push_back({item.itemID, item.text, item.isSeparator, item.commandManager != nullptr});
    }
    return items;
}

// Wraps the texts in a var that holds an array. With no texts the result is an empty array, which
// is not the same as a void var; the tests use both.
juce::var List(std::initializer_list<juce::String> texts)
{
    juce::Array<juce::var> list;
    for (const auto& t : texts)
        list.add(t);
    return list;
}

// Writes each choice with the listener's name into a log it does not own. Several listeners can
// share one log, which makes the order between them visible; the log must outlive them.
class RecordingListener : public MenuBar::Listener
{
public:
    RecordingListener(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
    void MenuBarSongSelected(int index) override { mLog.push_back(mName + " song " + std::to_string(index)); }
    void MenuBarStyleSelected(int index) override { mLog.push_back(mName + " style " + std::to_string(index)); }
    void MenuBarPresetSelected(int index) override { mLog.push_back(mName + " preset " + std::to_string(index)); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// Comparing two images tests whether they share the same pixel data, not whether their pixels look
// alike. The check thus relies on the skin handing out the same image for the same name and size.
// Two null images would be equal, hence the test for validity first.
bool SameImage(const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && a == b;
}
} // namespace

TEST(MenuBar, LabelRuleShowsTheEntryWholeOrTwoDashes)
{
    // Eighty characters is beyond the 60 at which song and preset menu entries are cut, so this
    // case shows that the button label has no such limit.
    const juce::String eighty = juce::String::repeatedString("a", 80);
    struct Case
    {
        const char* what;
        juce::var list;
        int index;
        juce::String expected;
    };
    const Case cases[] = {
        {"first entry", List({"Intro", "Outro"}), 0, "Intro"},
        {"last entry", List({"Intro", "Outro"}), 1, "Outro"},
        {"no selection", List({"Intro"}), -1, "--"},
        {"index past the end", List({"Intro", "Outro"}), 2, "--"},
        {"empty title", List({"Intro", ""}), 1, "--"},
        {"empty list", List({}), 0, "--"},
        {"not a list", juce::var("Intro"), 0, "--"},
        {"long title, never shortened", List({eighty}), 0, eighty},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBar::LabelFor(c.list, c.index), c.expected) << c.what;
}

TEST(MenuBar, ButtonsFollowTheBoundValues)
{
    Commands commands;
    MenuBar bar(commands.manager);
    for (auto* button : {&bar.GetSongButton(), &bar.GetStyleButton(), &bar.GetPresetButton()})
        EXPECT_EQ(button->getButtonText(), "--");

    // The owner binds the bar to its own values; the bar follows them.
    juce::Value titles(List({"Intro", "Ballad"})), current(juce::var(1));
    // referTo reports the new value at once, so the label is checked without pumping. Later
    // assignments to the value are reported through the message loop and need Pump first.
    bar.GetSongTitlesValue().referTo(titles);
    bar.GetSelectedSongValue().referTo(current);
    EXPECT_EQ(bar.GetSongButton().getButtonText(), "Ballad");
    current = 0;
    Pump(50);
    EXPECT_EQ(bar.GetSongButton().getButtonText(), "Intro");
    // The selected index is still 0, which now lies past the end of the empty list, so the label
    // falls back to the dashes.
    titles = List({});
    Pump(50);
    EXPECT_EQ(bar.GetSongButton().getButtonText(), "--");

    juce::Value styles(List({"Warm", "Open"})), style(juce::var(1));
    bar.GetStyleNamesValue().referTo(styles);
    bar.GetSelectedStyleValue().referTo(style);
    EXPECT_EQ(bar.GetStyleButton().getButtonText(), "Open");
    // The preset values were never bound, and binding the style leaves that button alone.
    EXPECT_EQ(bar.GetPresetButton().getButtonText(), "--");
}

TEST(MenuBar, MenusHaveTheirCommandsThenTheListWithTheSixtyCharacterCut)
{
    Commands commands;
    MenuBar bar(commands.manager);
    // The two lengths sit on either side of the cut: 60 characters stay whole, 61 become the first
    // 60 plus three dots, 63 in all.
    const auto sixty = juce::String::repeatedString("b", 60);
    const auto sixtyOne = juce::String::repeatedString("c", 61);
    bar.GetSongTitlesValue() = List({"Intro", sixty, sixtyOne});
    bar.GetStyleNamesValue() = List({"Warm", sixtyOne});
    bar.GetPresetNamesValue() = List({sixtyOne});

    // Two commands, a separator and three titles make six items. A title's id is 1000 plus its
    // index, which keeps it clear of the command ids.
    const auto song = Items(bar.BuildSongMenu());
    ASSERT_EQ(song.size(), 6u);
    EXPECT_EQ(song[0].id, 15);
    EXPECT_EQ(song[0].text, "Add...");
    EXPECT_TRUE(song[0].isCommand);
    EXPECT_EQ(song[1].id, 16);
    EXPECT_EQ(song[1].text, "Delete");
    EXPECT_TRUE(song[2].separator);
    EXPECT_EQ(song[3].id, 1000);
    EXPECT_EQ(song[3].text, "Intro");
    EXPECT_EQ(song[4].id, 1001);
    EXPECT_EQ(song[4].text, sixty);
    EXPECT_EQ(song[5].id, 1002);
    EXPECT_EQ(song[5].text, juce::String::repeatedString("c", 60) + "...");
    EXPECT_EQ(song[5].text.length(), 63);

    const auto style = Items(bar.BuildStyleMenu());
    ASSERT_EQ(style.size(), 2u);
    EXPECT_EQ(style[0].id, 1000);
    EXPECT_EQ(style[0].text, "Warm");
    EXPECT_EQ(style[1].text, sixtyOne) << "style names are never shortened";

    const auto preset = Items(bar.BuildPresetMenu());
    // Four commands, a separator and the single preset.
    ASSERT_EQ(preset.size(), 6u);
    const std::pair<int, const char*> fixed[] = {{23, "Save"}, {24, "Save As..."}, {25, "Delete"}, {26, "Rename..."}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(preset[i].id, fixed[i].first);
        EXPECT_EQ(preset[i].text, fixed[i].second);
        EXPECT_TRUE(preset[i].isCommand);
    }
    EXPECT_TRUE(preset[4].separator);
    EXPECT_EQ(preset[5].id, 1000);
    EXPECT_EQ(preset[5].text.length(), 63);

    // Empty lists: the fixed items alone, no separator; no style items at all.
    bar.GetSongTitlesValue() = List({});
    // A void value, not an empty array, must also count as having no entries.
    bar.GetStyleNamesValue() = juce::var();
    EXPECT_EQ(Items(bar.BuildSongMenu()).size(), 2u);
    EXPECT_TRUE(Items(bar.BuildStyleMenu()).empty());
}

TEST(MenuBar, ChoicesReachEveryListenerLastAddedFirst)
{
    Commands commands;
    MenuBar bar(commands.manager);
    std::vector<std::string> log;
    RecordingListener first(log, "first"), second(log, "second");
    bar.AddListener(&first);
    bar.AddListener(&second);
    // Neither the repeated add nor the null may have an effect: the log below has two lines per
    // choice, and "first" is still called after "second".
    bar.AddListener(&first);
    bar.AddListener(nullptr);

    // The handlers take menu ids and pass on list indices: 1002 becomes 2. Ids below 1000 are not
    // list entries and reach no listener.
    bar.HandleSongMenuItem(1002);
    bar.HandleStyleMenuItem(1000);
    bar.HandlePresetMenuItem(1005);
    bar.HandleSongMenuItem(0);   // dismissed
    bar.HandlePresetMenuItem(23); // a command item: the command manager ran it
    EXPECT_EQ(log, (std::vector<std::string>{"second song 2", "first song 2", "second style 0", "first style 0",
                                             "second preset 5", "first preset 5"}));
}

TEST(TopBar, ProjectMenuOffersTheProjectCommandsAndTheRecentFolders)
{
    Commands commands;
    TopBar bar(commands.manager);

    auto items = Items(bar.BuildProjectMenu());
    ASSERT_EQ(items.size(), 5u);
    const std::pair<int, const char*> expected[] = {{1, "New"}, {2, "Open..."}, {0, "Open Recent"}, {13, "Save"},
                                                    {14, "Save As..."}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(items[i].text, expected[i].second);
        // The 0 in the table marks the submenu entry, whose id is not compared.
        if (expected[i].first != 0)
        {
            EXPECT_EQ(items[i].id, expected[i].first);
        }
    }

    // The submenu is there without a list, and lists the recent folders from id 3.
    auto submenuOf = [](const juce::PopupMenu& menu) -> const juce::PopupMenu* {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == "Open Recent")
                return it.getItem().subMenu.get();
        return nullptr;
    };
    // The menu owns its submenu, so it is kept in a variable while the returned pointer is in use.
    auto menu = bar.BuildProjectMenu();
    ASSERT_NE(submenuOf(menu), nullptr);
    EXPECT_TRUE(Items(*submenuOf(menu)).empty());

    juce::RecentlyOpenedFilesList recent;
    recent.addFile(juce::File("/nowhere/First.qdrp"));
    recent.addFile(juce::File("/nowhere/Second.qdrp"));
    bar.SetRecentFiles(&recent);
    // A menu is a picture of the moment it was built, so the new list shows only in a fresh one.
    // Replacing the old menu also ends the earlier submenu pointer, which is why it is looked up
    // again.
    menu = bar.BuildProjectMenu();
    const auto recentItems = Items(*submenuOf(menu));
    ASSERT_EQ(recentItems.size(), 2u);
    EXPECT_EQ(recentItems[0].id, 3);
    EXPECT_EQ(recentItems[0].text, "Second.qdrp") << "newest first, without the path, kept though missing";
    EXPECT_EQ(recentItems[1].id, 4);

    // A recent entry runs its command later; other results run nothing.
    bar.HandleProjectMenuItem(4);
    bar.HandleProjectMenuItem(0);
    // Save is a command item that the menu runs through the manager itself; running it here as
    // well would perform it twice.
    bar.HandleProjectMenuItem(13);
    EXPECT_TRUE(commands.target.performed.empty()) << "invoked asynchronously";
    // The command is delivered by the message loop. Only id 4, the second recent entry, may
    // arrive.
    Pump(100);
    EXPECT_EQ(commands.target.performed, std::vector<int>{4});
}

TEST(Bars, BoundsAndImagesAtBothSizes)
{
    Commands commands;
    struct Case
    {
        int resolution;
        juce::Rectangle<int> project, exportButton, waveform, chain, settings, info;
        juce::Rectangle<int> song, style, preset;
        juce::Rectangle<int> time, rewind, play, loop, mode;
        float timeFont;
        // Used only in failure messages, to tell which size failed.
        const char* suffix;
    };
    const Case cases[] = {
        {GUIResolution::scStandard, {6, 4, 132, 36}, {146, 4, 132, 36}, {636, 4, 132, 36}, {776, 4, 132, 36},
         {916, 5, 32, 33}, {960, 7, 15, 28}, {56, 3, 279, 29}, {399, 3, 279, 29}, {743, 3, 279, 29},
         {10, 9, 161, 36}, {382, 10, 77, 36}, {474, 10, 77, 36}, {565, 10, 77, 36}, {893, 10, 116, 36}, 28.0f, ""},
        {GUIResolution::scSmall, {5, 4, 113, 31}, {125, 4, 113, 31}, {547, 4, 113, 31}, {667, 4, 113, 31},
         {787, 5, 27, 28}, {825, 6, 13, 24}, {48, 3, 240, 25}, {343, 3, 240, 25}, {638, 3, 240, 25},
         {9, 8, 138, 31}, {328, 9, 66, 31}, {407, 9, 66, 31}, {486, 9, 66, 31}, {767, 9, 100, 31}, 24.0f, "13Inch"},
    };
    for (const auto& c : cases)
    {
        // Set before the bars are built, so they start at this size, and restored only after they
        // are destroyed at the end of the pass.
        ScopedResolution resolution(c.resolution);
        TopBar top(commands.manager);
        MenuBar menu(commands.manager);
        BottomBar bottom(commands.manager);
        // The bars get the same size in both cases, so the different bounds come from the
        // resolution and not from the width of the bar.
        top.setSize(1024, 44);
        menu.setSize(1024, 36);
        bottom.setSize(1024, 55);
        top.resized();
        menu.resized();
        bottom.resized();

        EXPECT_EQ(top.GetProjectButton().getBounds(), c.project);
        EXPECT_EQ(top.GetExportButton().getBounds(), c.exportButton);
        EXPECT_EQ(top.GetWaveformButton().getBounds(), c.waveform);
        EXPECT_EQ(top.GetChainButton().getBounds(), c.chain);
        EXPECT_EQ(top.GetSettingsButton().getBounds(), c.settings);
        EXPECT_EQ(top.GetInfoButton().getBounds(), c.info);
        EXPECT_EQ(menu.GetSongButton().getBounds(), c.song);
        EXPECT_EQ(menu.GetStyleButton().getBounds(), c.style);
        EXPECT_EQ(menu.GetPresetButton().getBounds(), c.preset);
        EXPECT_EQ(bottom.GetTimeLabel().getBounds(), c.time);
        EXPECT_FLOAT_EQ(bottom.GetTimeLabel().getFont().getHeight(), c.timeFont);
        EXPECT_EQ(bottom.GetRewindButton().getBounds(), c.rewind);
        EXPECT_EQ(bottom.GetPlayButton().getBounds(), c.play);
        EXPECT_EQ(bottom.GetLoopButton().getBounds(), c.loop);
        EXPECT_EQ(bottom.GetAutomationModeButton().getBounds(), c.mode);

        // Each button has the image of its size, the size of its bounds.
        const std::pair<juce::ImageButton*, const char*> images[] = {
            {&top.GetProjectButton(), "ProjectOff"}, {&top.GetExportButton(), "ExportOff"},
            {&top.GetWaveformButton(), "WaveformOff"}, {&top.GetChainButton(), "ChainOff"},
            {&top.GetSettingsButton(), "SettingsOff"}, {&top.GetInfoButton(), "InfoOff"},
            {&bottom.GetRewindButton(), "RewindOff"}, {&bottom.GetPlayButton(), "PlayOff"},
            {&bottom.GetLoopButton(), "LoopOff"}};
        for (const auto& [button, name] : images)
        {
            const auto expected = SkinImages::Load(name, c.resolution);
            EXPECT_TRUE(SameImage(button->getNormalImage(), expected)) << name << c.suffix;
            // Equal sizes mean that the image fills the button without being scaled.
            EXPECT_EQ(expected.getBounds(), button->getLocalBounds()) << name << c.suffix;
        }
        EXPECT_TRUE(SameImage(top.GetChainButton().getDownImage(), SkinImages::Load("ChainOn", c.resolution)));
        EXPECT_TRUE(SameImage(bottom.GetPlayButton().getDownImage(), SkinImages::Load("PlayOn", c.resolution)));
        EXPECT_EQ(bottom.GetAutomationModeButton().mStates.size(), 4u);
    }
}

TEST(Bars, ClicksRunTheCommandsAndToggleTheViews)
{
    // The clicks below are real pointer events on the screen, so without a display or the tool
    // nothing could be tested.
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    ScopedResolution resolution(GUIResolution::scStandard);
    Commands commands;

    // Declared before the bars it will hold, so that they are destroyed first. Stacked, they take
    // 44 + 36 + 55 = 135 of its 140 pixels in height.
    juce::Component window;
    TopBar top(commands.manager);
    MenuBar menu(commands.manager);
    BottomBar bottom(commands.manager);
    window.setSize(1024, 140);
    top.setBounds(0, 0, 1024, 44);
    menu.setBounds(0, 44, 1024, 36);
    bottom.setBounds(0, 80, 1024, 55);
    for (auto* child : std::initializer_list<juce::Component*>{&top, &menu, &bottom})
        window.addAndMakeVisible(child);
    QuellanTest::ShowAt(window);

    // Each button's toggle state is tied to an outside value, so a click changes the value and a
    // change of the value moves the button.
    juce::Value waveVisible(false), chainVisible(false), playing(false);
    top.GetWaveformButton().getToggleStateValue().referTo(waveVisible);
    top.GetChainButton().getToggleStateValue().referTo(chainVisible);
    bottom.GetPlayButton().getToggleStateValue().referTo(playing);

    QuellanTest::Click(top.GetSettingsButton());
    QuellanTest::Click(top.GetInfoButton());
    QuellanTest::Click(top.GetExportButton());
    QuellanTest::Click(bottom.GetRewindButton());
    // The ids come in the order of the clicks: settings, info, export, rewind.
    EXPECT_EQ(commands.target.performed, (std::vector<int>{20, 19, 17, 22}));

    QuellanTest::Click(top.GetWaveformButton());
    EXPECT_TRUE(static_cast<bool>(waveVisible.getValue()));
    QuellanTest::Click(top.GetChainButton());
    EXPECT_TRUE(static_cast<bool>(chainVisible.getValue())) << "the bar itself does not make them exclusive";
    QuellanTest::Click(top.GetWaveformButton());
    EXPECT_FALSE(static_cast<bool>(waveVisible.getValue()));

    QuellanTest::Click(bottom.GetPlayButton());
    EXPECT_TRUE(static_cast<bool>(playing.getValue()));
    playing = false; // playback stopped elsewhere: the button follows
    // The button learns of the assignment through the message loop, so its state is only current
    // after this.
    QuellanTest::Pump(100);
    EXPECT_FALSE(bottom.GetPlayButton().getToggleState());

    // The song menu opens under its button; picking its first title reaches the listener.
    std::vector<std::string> log;
    RecordingListener listener(log, "content");
    menu.AddListener(&listener);
    menu.GetSongTitlesValue() = List({"Intro", "Ballad"});
    menu.GetSelectedSongValue() = 0;
    QuellanTest::Click(menu.GetSongButton());
    QuellanTest::SaveScreenshot(window, "bars-standard.png");
    // The open menu is the modal component. Its bounds are needed below, so the test cannot go on
    // without it.
    auto* menuWindow = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(menuWindow, nullptr) << "the song menu did not open";
    // Add..., Delete, separator, then the titles: the fourth row is "Ballad".
    const auto area = menuWindow->getScreenBounds();
    EXPECT_GE(area.getWidth(), menu.GetSongButton().getWidth());
    // Aiming 15 pixels above the bottom edge hits the last row, whatever the height of the rows
    // above it.
    QuellanTest::ClickAt({area.getCentreX(), area.getBottom() - 15});
    // The choice arrives after the menu closes, so the loop must run first. "Ballad" has id 1001,
    // which the listener sees as index 1.
    QuellanTest::Pump(300);
    EXPECT_EQ(log, std::vector<std::string>{"content song 1"});
}

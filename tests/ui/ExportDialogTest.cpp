// The export dialog: layout, texts, the choices and their rules, the file
// names, the settings it reads and writes, and real exports through it in a
// real window.
#include "DialogTestSupport.h"

#include "model/ModelTestSupport.h"
#include "model/Project.h"
#include "model/Styles.h"
#include "ui/app/StaticData.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;
using QuellanTest::PumpUntil;

namespace juce
{
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of File
// itself. With it, a failed comparison of two files prints their paths instead of raw bytes.
inline void PrintTo(const File& f, std::ostream* os) { *os << f.getFullPathName(); }
} // namespace juce

namespace
{
// Counts how often the dialog closes its window.
class CountingWindow : public ExportDialogWindow
{
public:
    using ExportDialogWindow::ExportDialogWindow;
    // The count goes up before the base class acts, so a test waiting for closes to change sees
    // the call whatever the base then does with the window. The fixture still owns the window
    // after it has closed, which is why tests may read the count then.
    void closeButtonPressed() override
    {
        ++closes;
        ExportDialogWindow::closeButtonPressed();
    }
    int closes = 0;
};

// A test adds songs, stores the settings it wants read, and then calls Open, which builds the
// window over the shared project and settings. Rules are checked off screen through the dialog's
// accessors; tests that click need Open(true) and a display.
class ExportDialogTest : public ::testing::Test
{
protected:
    // The look and feel is in place before any dialog exists, and the stored export folder is a
    // temporary one, so a test that sets no other destination exports there and not to the
    // Desktop.
    ExportDialogTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&DialogLookAndFeel::GetInstance());
        settings.User().setValue("lastExportPath", Exports().getFullPathName());
    }
    // The window is deleted here, while the project and settings it was given still exist and
    // before the default look and feel is taken away. Passing null makes JUCE go back to its
    // built-in one.
    ~ExportDialogTest() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    juce::File Exports() const { return QuellanTest::ToFile(exportFolder.path); }

    // Songs of the given titles and length; the first becomes current.
    void AddSongs(const juce::StringArray& titles, double seconds = 0.2)
    {
        // The ASSERT lines below return from this helper and not from the calling test, which
        // carries on with the failure recorded.
        for (const auto& title : titles)
        {
            // A numbered folder per song keeps songs of the same title from overwriting one
            // another. The counter runs on across calls: Intro and Theme are written as
            // 0/Intro.wav and 1/Theme.wav, and a song added by a later call goes into folder 2.
            auto folder = QuellanTest::ToFile(sources.path).getChildFile(juce::String(next++));
            folder.createDirectory();
            const auto file = folder.getChildFile(title + ".wav");
            ASSERT_TRUE(QuellanTest::WriteTestAudio(file, "wav", 2, 16, 44100.0, static_cast<int>(seconds * 44100)));
            ASSERT_TRUE(project.AddSong(file, styles.GetStyle(0)).wasOk()) << title;
        }
        project.GetCurrentSongValue() = 0;
    }

    // Replaces the window of an earlier call, so a dialog reference obtained before is dangling
    // afterwards. The new window is built before the old one is destroyed; settings and project
    // values it should start from must be stored before the call.
    ExportDialog& Open(bool onScreen = false)
    {
        window = std::make_unique<CountingWindow>(&project, settings.properties);
        if (onScreen)
        {
            // Taken on the first opening on screen and then held until the fixture is destroyed,
            // also when a test opens a second window.
            if (pointer == nullptr)
                pointer = std::make_unique<QuellanTest::ScopedPointerLock>();
            window->setOpaque(true);
            QuellanTest::ShowAtBottomLeft(*window);
            // Being modal here matters to the Browse test, which checks that the state is left
            // while the chooser is open and entered again afterwards.
            window->enterModalState(true);
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
            // be used in a function that returns a reference.
            EXPECT_TRUE(PumpUntil([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        }
        Pump(50); // the boxes' change notifications
        return *window->GetDialog();
    }

    // Synchronous notification runs the box's listeners before this returns, so a test can check
    // the effect of a choice on the next line without pumping messages.
    static void Choose(juce::ComboBox& box, int id) { box.setSelectedId(id, juce::sendNotificationSync); }

    // The click goes to a position on the screen, so the component has to be showing, which means
    // Open(true). Its effect arrives through the message loop and is awaited with PumpUntil.
    static void Click(juce::Component& c) { QuellanTest::ClickAt(QuellanTest::ScreenCentreOf(c)); }

    // Looks through the top-level windows on the desktop, since the alert is not a child of the
    // dialog. Returns null when none is visible. Tests ask again each time instead of keeping the
    // pointer, which dies with the alert.
    static juce::AlertWindow* OpenAlert()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
                if (alert->isVisible())
                    return alert;
        return nullptr;
    }

    // triggerClick posts the click as a message, so nothing has happened yet when this returns and
    // the caller must pump. A missing button is recorded as a failure but does not stop the test.
    static void PressAlertButton(juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
                return button->triggerClick();
        ADD_FAILURE() << "no button " << text;
    }

    // Members are destroyed from the last to the first, so this order is part of the design: the
    // window goes before the project and settings it uses, and the environment outlives the
    // project built on it.
    QuellanTest::TestEnvironment environment;
    Styles styles;
    Project project{environment};
    QuellanTest::TestSettings settings;
    QuellanTest::TempFolder sources;
    QuellanTest::TempFolder exportFolder;
    int next = 0;
    // Stays empty in tests that never open the window on screen.
    std::unique_ptr<QuellanTest::ScopedPointerLock> pointer;
    std::unique_ptr<CountingWindow> window;
};

// Depth-first search below parent, which is not tested itself. A child is tried before its own
// children and the first match wins; null means there was none. Callers name T explicitly, which
// lets them pass a plain lambda as the condition.
template <typename T>
T* FindIn(juce::Component& parent, const std::function<bool(T&)>& matches = [](T&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && matches(*t))
            return t;
        if (auto* found = FindIn<T>(*child, matches))
            return found;
    }
    return nullptr;
}

// Finds the framework's own chooser, which is a JUCE window on the desktop; a native chooser would
// not appear in this list and the result would stay null.
juce::FileChooserDialogBox* OpenChooser()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(juce::Desktop::getInstance().getComponent(i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

struct SoundFile
{
    // These values stand for a file that could not be read. Minus one frame cannot be mistaken for
    // an empty but valid file, and zero channels makes a check for two channels fail.
    int frames = -1, channels = 0, rate = 0, format = 0;
};

// Takes the facts from the file's header without reading samples. A file that libsndfile cannot
// open, such as the plain text some tests put in place of an earlier export, gives the defaults of
// SoundFile.
SoundFile ReadWithLibsndfile(const juce::File& file)
{
    // Zeroed because libsndfile wants the format field to be 0 when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return {};
    sf_close(handle);
    return {static_cast<int>(info.frames), info.channels, info.samplerate, info.format};
}
} // namespace

TEST_F(ExportDialogTest, WindowLayoutAndTextsFollowTheRules)
{
    AddSongs({"Intro"});
    auto& dialog = Open();
    EXPECT_EQ(window->getName(), "Export");
    EXPECT_FALSE(window->isUsingNativeTitleBar());
    EXPECT_EQ(window->getTitleBarHeight(), 26);
    EXPECT_EQ(window->getDesktopWindowStyleFlags(),
              juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    EXPECT_EQ(window->getBackgroundColour(), DialogLookAndFeel::gcDialogBackgroundColor);
    EXPECT_EQ(&window->getLookAndFeel(), &DialogLookAndFeel::GetInstance());
    EXPECT_EQ(dialog.getWidth(), 650);
    EXPECT_EQ(dialog.getHeight(), 230);
    EXPECT_EQ(window->getWidth(), 650 + window->getBorderThickness().getLeftAndRight());

    // c = 162, b = 30, e = 462, f = 20.
    struct Row
    {
        const char* text;
        // Null for a label the dialog has no accessor for; the loop then finds it by its text.
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // The label rows start at y = 10 and are 30 apart: Bit Depth is the fifth, so 10 + 4 * 30 =
    // 130. Boxes start 5 right of the 162 wide label column and 5 below their row's top, hence 167
    // and 135. Browse ends at 559 + 70 = 629, the same right edge as the render type box, 167 +
    // 462.
    const Row rows[] = {
        {"Destination", &dialog.GetStatusLine(), {0, 10, 162, 30}},
        {"Render Type", nullptr, {0, 40, 162, 30}},
        {"Format", nullptr, {0, 70, 162, 30}},
        {"Project Sample Rate", nullptr, {0, 100, 162, 30}},
        {"Bit Depth", nullptr, {0, 130, 162, 30}},
        {"Dithering", &dialog.GetDitheringLabel(), {0, 160, 162, 30}},
        {"", &dialog.GetPathLabel(), {167, 10, 382, 30}},
        {"Browse...", &dialog.GetBrowseButton(), {559, 15, 70, 20}},
        {"", &dialog.GetRenderTypeBox(), {167, 45, 462, 20}},
        {"", &dialog.GetFormatBox(), {167, 75, 100, 20}},
        {"", &dialog.GetSampleRateBox(), {167, 105, 100, 20}},
        {"", &dialog.GetBitDepthBox(), {167, 135, 100, 20}},
        {"", &dialog.GetDitheringToggle(), {164, 165, 20, 20}},
        {"Export", &dialog.GetExportButton(), {550, 195, 80, 21}},
        {"Cancel", &dialog.GetCancelButton(), {450, 195, 80, 21}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        juce::Component* c = row.component;
        if (c == nullptr)
            for (auto* child : dialog.getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getText() == row.text)
                    c = label;
        // Stops the test before the null pointer is used if no label had the row's text.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getBounds(), row.bounds);
        EXPECT_TRUE(c->isVisible());
        // The path label is left out because its text is the export path, which changes with the
        // temporary folder, and its row has no text to compare.
        if (auto* label = dynamic_cast<juce::Label*>(c); label != nullptr && c != &dialog.GetPathLabel())
        {
            EXPECT_EQ(label->getText(), row.text);
            EXPECT_EQ(label->getJustificationType().getFlags(), juce::Justification::centredRight);
            EXPECT_FLOAT_EQ(label->getFont().getHeight(), 16.0f);
        }
        if (auto* button = dynamic_cast<juce::TextButton*>(c))
        {
            EXPECT_EQ(button->getButtonText(), row.text);
        }
    }
    // At a scale of 1 the label does not squeeze its text to fit. A long path therefore has to be
    // shortened by the dialog itself, which LongPathIsShortenedFromTheLeft measures.
    EXPECT_FLOAT_EQ(dialog.GetPathLabel().getMinimumHorizontalScale(), 1.0f);
    EXPECT_FALSE(dialog.GetProgressBar().isVisible());

    // Joins each item's text and id into one string, so a single comparison covers order, wording
    // and ids.
    auto items = [](juce::ComboBox& box) {
        juce::StringArray list;
        for (int i = 0; i < box.getNumItems(); ++i)
            list.add(box.getItemText(i) + "=" + juce::String(box.getItemId(i)));
        return list.joinIntoString(", ");
    };
    EXPECT_EQ(items(dialog.GetRenderTypeBox()), "CURRENT SONG=1, PROCESS ALL SONGS IN PROJECT=2");
    EXPECT_EQ(items(dialog.GetFormatBox()), "WAV=1, AIFF=2");
    // The ids of the bit depth and sample rate boxes are the values themselves, so Choose can be
    // given 24 or 48000 directly. Render type and format use 1 and 2.
    EXPECT_EQ(items(dialog.GetBitDepthBox()), "16 bit=16, 24 bit=24, 32 bit=32");
    EXPECT_EQ(items(dialog.GetSampleRateBox()), "44100=44100, 48000=48000, 88200=88200, 96000=96000");
    EXPECT_NE(dynamic_cast<DialogComboBox*>(&dialog.GetFormatBox()), nullptr);
    EXPECT_EQ(juce::String(gcExportDefaultFileSuffix), "Master");
    EXPECT_EQ(juce::String(gcExportDefaultProjectSuffix), "NewProject");
}

TEST_F(ExportDialogTest, DefaultsForASongIntro)
{
    AddSongs({"Intro"});
    auto& dialog = Open();
    // The name is the song's title, an underscore, the default suffix Master and the format's
    // extension.
    EXPECT_EQ(dialog.GetExportPath(), Exports().getChildFile("Intro_Master.wav").getFullPathName());
    EXPECT_EQ(dialog.GetRenderTypeBox().getText(), "CURRENT SONG");
    EXPECT_EQ(dialog.GetFormatBox().getText(), "WAV");
    EXPECT_EQ(dialog.GetSampleRateBox().getText(), "44100");
    EXPECT_EQ(dialog.GetBitDepthBox().getText(), "16 bit");
    EXPECT_FALSE(dialog.GetDitheringToggle().getToggleState());
    EXPECT_TRUE(dialog.GetDitheringToggle().isEnabled());
    EXPECT_TRUE(dialog.GetExportButton().isEnabled());

    // Without a stored folder: the Desktop, or the home folder on a machine
    // without one, never a file named after either.
    settings.User().removeValue("lastExportPath");
    // The dialog reference above is dangling from here on, because Open has replaced its window.
    auto& fresh = Open();
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    const auto folder = desktop.isDirectory() ? desktop
                                              : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    EXPECT_EQ(fresh.GetExportPath(), folder.getChildFile("Intro_Master.wav").getFullPathName());
}

TEST_F(ExportDialogTest, BitDepthFormatAndDitheringRules)
{
    AddSongs({"Intro"});
    auto& dialog = Open();
    auto& dither = dialog.GetDitheringToggle();
    // Switched on first, so that the checks below can tell dithering being turned off from
    // dithering that was never on.
    dither.setToggleState(true, juce::sendNotificationSync);

    Choose(dialog.GetBitDepthBox(), 24);
    EXPECT_FALSE(dither.getToggleState());
    EXPECT_FALSE(dither.isEnabled());
    EXPECT_FALSE(dialog.GetDitheringLabel().isEnabled());
    Choose(dialog.GetBitDepthBox(), 16);
    EXPECT_TRUE(dither.isEnabled());
    EXPECT_TRUE(dialog.GetDitheringLabel().isEnabled());
    // Going back to 16 bits makes the toggle available again but does not bring back the earlier
    // tick.
    EXPECT_FALSE(dither.getToggleState());

    // WAV at 32 bits switched to AIFF: 16 bit (AIFF has no 32), dithering back.
    Choose(dialog.GetBitDepthBox(), 32);
    EXPECT_FALSE(dither.isEnabled());
    Choose(dialog.GetFormatBox(), 2);
    EXPECT_EQ(dialog.GetBitDepthBox().getText(), "16 bit");
    // The 32 bit entry is gone, leaving 16 and 24.
    EXPECT_EQ(dialog.GetBitDepthBox().getNumItems(), 2);
    EXPECT_TRUE(dither.isEnabled());
    EXPECT_TRUE(dialog.GetExportPath().endsWith("Intro_Master.aiff"));
    // 24 bits survive the way back to WAV.
    Choose(dialog.GetBitDepthBox(), 24);
    Choose(dialog.GetFormatBox(), 1);
    EXPECT_EQ(dialog.GetBitDepthBox().getText(), "24 bit");
    EXPECT_TRUE(dialog.GetExportPath().endsWith("Intro_Master.wav"));
}

TEST_F(ExportDialogTest, FileNamesFollowRenderTypeDestinationAndFormat)
{
    AddSongs({"Intro", "Theme"});
    const auto other = Exports().getChildFile("elsewhere");
    other.createDirectory();
    struct Case
    {
        const char* what;
        const char* projectTitle;
        int renderType;
        int format;
        juce::File chosen; // a Browse result, or none
        juce::File expected;
    };
    // For all songs the project's title takes the place of Master, or NewProject if the title is
    // empty. A chosen file's own name takes that place in turn: Final.aiff with WAV selected gives
    // Intro_Final.wav. For a single song the chosen name is kept and just its extension changes.
    const Case cases[] = {
        {"current song to a folder", "Live", 1, 1, {}, Exports().getChildFile("Intro_Master.wav")},
        {"all songs, titled project", "Live", 2, 1, {}, Exports().getChildFile("Intro_Live.wav")},
        {"all songs, untitled project", "", 2, 2, {}, Exports().getChildFile("Intro_NewProject.aiff")},
        {"a chosen file takes the format's extension", "Live", 1, 1, other.getChildFile("Final.aiff"),
         other.getChildFile("Final.wav")},
        {"all songs to a chosen file", "Live", 2, 1, other.getChildFile("Final.aiff"),
         other.getChildFile("Intro_Final.wav")},
        {"a chosen folder", "Live", 1, 2, other, other.getChildFile("Intro_Master.aiff")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before Open, so the dialog is built with this case's title. Opening a new dialog per
        // case also keeps one case's chosen destination out of the next.
        project.GetTitleValue() = juce::String(c.projectTitle);
        auto& dialog = Open();
        Choose(dialog.GetRenderTypeBox(), c.renderType);
        Choose(dialog.GetFormatBox(), c.format);
        // A default File stands for a case in which Browse is not used.
        if (c.chosen != juce::File())
            dialog.DestinationChosen(c.chosen);
        EXPECT_EQ(juce::File(dialog.GetExportPath()), c.expected);
    }

    // Every song's file of an export of all songs, named as the engine does.
    auto& dialog = Open();
    Choose(dialog.GetRenderTypeBox(), 2);
    const auto targets = dialog.GetTargetFiles();
    ASSERT_EQ(targets.size(), 2);
    // The project's title is still Live here, left by the last case of the loop.
    EXPECT_EQ(targets[0], Exports().getChildFile("Intro_Live.wav"));
    EXPECT_EQ(targets[1], Exports().getChildFile("Theme_Live.wav"));
    EXPECT_EQ(juce::File(dialog.GetExportPath()), targets[0]) << "the path shown is the current song's own file";
}

TEST_F(ExportDialogTest, WithoutACurrentSongOnlyCancelWorks)
{
    AddSongs({"Intro"});
    // An index of -1 means that no song is current.
    project.GetCurrentSongValue() = -1;
    auto& dialog = Open();
    // The slash in the expected ending shows that the name is Master alone, with neither a title
    // nor an underscore in front.
    EXPECT_TRUE(dialog.GetExportPath().endsWith("/Master.wav"));
    // The list's type is written out because the pointers are to different component classes, from
    // which a braced list cannot deduce a common one.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &dialog.GetExportButton(), &dialog.GetRenderTypeBox(), &dialog.GetFormatBox(), &dialog.GetBitDepthBox(),
             &dialog.GetSampleRateBox(), &dialog.GetBrowseButton(), &dialog.GetPathLabel(),
             &dialog.GetDitheringToggle()})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(dialog.GetCancelButton().isEnabled());
}

TEST_F(ExportDialogTest, LongPathIsShortenedFromTheLeft)
{
    AddSongs({"Intro"});
    auto deep = Exports();
    for (int i = 0; i < 8; ++i)
        deep = deep.getChildFile("a rather long folder name " + juce::String(i));
    // Eight names of 27 characters plus their separators make 224 characters, far more than the
    // 382 pixel wide label can show.
    ASSERT_TRUE(deep.createDirectory().wasOk());
    settings.User().setValue("lastExportPath", deep.getFullPathName());
    auto& dialog = Open();
    auto& label = dialog.GetPathLabel();
    const auto text = label.getText();
    EXPECT_TRUE(text.startsWith("..."));
    EXPECT_TRUE(text.endsWith("a rather long folder name 7/Intro_Master.wav"));
    // The width left for text once the label's border is taken off.
    const auto room = static_cast<float>(label.getWidth() - label.getBorderSize().getLeftAndRight());
    EXPECT_LT(label.getFont().getStringWidthFloat(text), room);
    // The longest such tail: one more character would not fit.
    const auto full = dialog.GetExportPath();
    // The three dots are not part of the path: a text of 40 characters shows the last 37 of the
    // path, and this builds the same text with 38. It must reach the full room or more, as a tail
    // exactly as wide as the room counts as not fitting.
    const auto longer = "..." + full.substring(full.length() - (text.length() - 3) - 1);
    EXPECT_GE(label.getFont().getStringWidthFloat(longer), room);

    // A short path is shown whole.
    settings.User().setValue("lastExportPath", Exports().getFullPathName());
    auto& shortOne = Open();
    EXPECT_EQ(shortOne.GetPathLabel().getText(), shortOne.GetExportPath());
}

TEST_F(ExportDialogTest, ChoicesAreReadAtOpenAndWrittenAtClose)
{
    AddSongs({"Intro"});
    // Format, bit depth and rate all differ from the defaults, so a dialog that ignored the stored
    // values would be noticed.
    settings.User().setValue("lastExportFormat", 2);
    settings.User().setValue("lastBitRes", 24);
    settings.User().setValue("lastSamplerate", 96000);
    settings.User().setValue("lastDithering", false);
    auto& dialog = Open();
    EXPECT_EQ(dialog.GetFormatBox().getText(), "AIFF");
    EXPECT_EQ(dialog.GetBitDepthBox().getText(), "24 bit");
    EXPECT_EQ(dialog.GetSampleRateBox().getText(), "96000");
    EXPECT_TRUE(dialog.GetExportPath().endsWith(".aiff"));

    const auto other = Exports().getChildFile("other");
    other.createDirectory();
    dialog.DestinationChosen(other.getChildFile("Take.wav"));
    Choose(dialog.GetFormatBox(), 1);
    Choose(dialog.GetBitDepthBox(), 16);
    Choose(dialog.GetSampleRateBox(), 48000);
    dialog.GetDitheringToggle().setToggleState(true, juce::sendNotificationSync);
    // The click is posted as a message, so the close is awaited before anything stored is checked.
    dialog.GetCancelButton().triggerClick();
    ASSERT_TRUE(PumpUntil([&] { return window->closes == 1; }));
    EXPECT_FALSE(window->isOnDesktop());

    // Reads the file and not the values in memory. TestSettings saves on its own timer 3000 ms
    // after a change, so what is found here soon after the close was saved by the closing dialog.
    auto stored = [&](const char* key) { return settings.OnDisk(key); };
    // The folder is stored without the chosen file name Take.
    EXPECT_EQ(stored("lastExportPath"), other.getFullPathName());
    EXPECT_EQ(stored("lastExportFormat"), "1");
    EXPECT_EQ(stored("lastBitRes"), "16");
    EXPECT_EQ(stored("lastSamplerate"), "48000");
    EXPECT_EQ(stored("lastDithering"), "1");

    // A rate or format edited into the file by hand falls back to the defaults.
    settings.User().setValue("lastSamplerate", 12345);
    settings.User().setValue("lastExportFormat", 7);
    auto& fresh = Open();
    EXPECT_EQ(fresh.GetSampleRateBox().getText(), "44100");
    EXPECT_EQ(fresh.GetFormatBox().getText(), "WAV");
}

TEST_F(ExportDialogTest, OverwriteQuestionTexts)
{
    const juce::File a("/music/Intro_Master.wav"), b("/music/Theme_Master.wav");
    // Called without a dialog and with paths made up for the test. The folder /music does not
    // appear in the expected text, just the file's name.
    EXPECT_EQ(ExportDialog::GetOverwriteQuestion({a}),
              "File Intro_Master.wav already exists, export will overwrite it." + juce::String::repeatedString(" ", 72)
                  + "\nDo you want to proceed?");
    const auto both = ExportDialog::GetOverwriteQuestion({a, b});
    // With more than one file, the names are listed on lines of their own.
    EXPECT_TRUE(both.contains("\nIntro_Master.wav\nTheme_Master.wav\n"));
    EXPECT_TRUE(both.endsWith("\nDo you want to proceed?"));
}

// This machine has no native chooser, so the framework's own one opens.
TEST_F(ExportDialogTest, BrowseLeavesTheModalStateAndTheChosenFileBecomesTheDestination)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro"});
    const auto other = Exports().getChildFile("chosen");
    other.createDirectory();
    auto& dialog = Open(true);
    ASSERT_TRUE(window->isCurrentlyModal());

    Click(dialog.GetBrowseButton());
    ASSERT_TRUE(PumpUntil([] { return OpenChooser() != nullptr; }));
    // A modal JUCE window keeps input from the application's other windows, so the chooser could
    // not be used if the export window stayed modal.
    EXPECT_FALSE(window->isCurrentlyModal());
    auto* chooser = OpenChooser();
    EXPECT_EQ(chooser->getName(), "Export Audio File");
    auto* browser = FindIn<juce::FileBrowserComponent>(*chooser);
    ASSERT_NE(browser, nullptr);
    // It starts at the current song's file.
    EXPECT_EQ(browser->getRoot(), Exports());
    browser->setRoot(other);
    // The extension is deliberately at odds with the selected WAV format: the destination checked
    // at the end is Final.wav.
    browser->setFileName("Final.aiff");
    Pump(100);
    auto* save = FindIn<juce::TextButton>(*chooser, [](juce::TextButton& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE(save, nullptr);
    // Like the alert's buttons, this click is delivered later by the message loop; the waits below
    // see first the chooser go and then the modal state return.
    save->triggerClick();
    ASSERT_TRUE(PumpUntil([] { return OpenChooser() == nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return window->isCurrentlyModal(); }));
    EXPECT_EQ(juce::File(dialog.GetExportPath()), other.getChildFile("Final.wav"));
    EXPECT_TRUE(dialog.GetPathLabel().getText().endsWith("Final.wav"));
}

//==============================================================================
// Real exports through the dialog, driven with clicks.

TEST_F(ExportDialogTest, ExportCompletesAndTheWindowClosesAfterASecond)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    // The source is written at 44100 and exported at 48000, so the sample rate conversion is
    // covered as well.
    AddSongs({"Intro"}, 1.0);
    auto& dialog = Open(true);
    Choose(dialog.GetBitDepthBox(), 24);
    Choose(dialog.GetSampleRateBox(), 48000);
    QuellanTest::SaveScreenshot(*window, "export-dialog.png");

    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCancelButton().getButtonText() == "Done"; }, 20000));
    // Taken when the test notices the Done button, which can be a little after the dialog started
    // its timer. The measured time may therefore fall short of 1000 ms, and the lower bound of 950
    // allows for that.
    const auto ended = juce::Time::getMillisecondCounter();
    // The status line is the label that read Destination before the export; its text, font and
    // alignment have changed.
    EXPECT_EQ(dialog.GetStatusLine().getText(), "Export completed");
    EXPECT_EQ(dialog.GetStatusLine().getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_FLOAT_EQ(dialog.GetStatusLine().getFont().getHeight(), 18.0f);
    EXPECT_TRUE(dialog.GetProgressBar().isVisible());
    EXPECT_EQ(dialog.GetProgressBar().getBounds(), juce::Rectangle<int>(20, 85, 610, 40));
    EXPECT_EQ(dialog.GetCancelButton().getBounds(), juce::Rectangle<int>(550, 190, 80, 30));
    EXPECT_FALSE(dialog.GetExportButton().isVisible());
    Pump(100);
    QuellanTest::SaveScreenshot(*window, "export-dialog-completed.png");

    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }, 3000));
    const auto closedAfter = juce::Time::getMillisecondCounter() - ended;
    // A one-second timer; a loaded machine may run it late, never early.
    EXPECT_GE(closedAfter, 950u);
    EXPECT_LE(closedAfter, 2500u);
    EXPECT_EQ(window->closes, 1);
    EXPECT_FALSE(window->isOnDesktop());

    const auto file = Exports().getChildFile("Intro_Master.wav");
    const auto read = ReadWithLibsndfile(file);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.rate, 48000);
    // libsndfile packs the container and the sample type into one number, so each is masked out
    // before it is compared.
    EXPECT_EQ(read.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(read.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    // One second at the chosen rate, the last block rounded up to 16 frames.
    EXPECT_GE(read.frames, 48000);
    EXPECT_LT(read.frames, 48000 + 16);
    // A completed export stores the choices too, not just a cancelled dialog.
    EXPECT_EQ(settings.User().getIntValue("lastBitRes"), 24);
    EXPECT_EQ(settings.User().getIntValue("lastSamplerate"), 48000);
    EXPECT_EQ(settings.User().getValue("lastExportPath"), Exports().getFullPathName());
}

// What the bar shows, not what it is told: a song long enough for the bar's
// animation to fall behind the export, and the bar full as soon as it says
// Complete.
TEST_F(ExportDialogTest, TheBarIsFullWhenItSaysComplete)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Long"}, 40.0);
    auto& dialog = Open(true);
    Click(dialog.GetExportButton());
    auto& bar = dialog.GetProgressBar();
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetCancelButton().getButtonText() == "Done"; }, 60000));
    Pump(70); // two ticks of the bar's own timer: far less than its animation takes
    const juce::Image shown = bar.createComponentSnapshot(bar.getLocalBounds());
    // The fill's gradient runs top to bottom: along a row, a full bar is one
    // colour from its left end to its right end.
    const int y = shown.getHeight() / 2;
    const juce::Colour filled = shown.getPixelAt(4, y);
    // An empty bar would also have one colour along the row and pass the next check. Comparing
    // with the corner pixel, which lies outside the fill, rules that out.
    EXPECT_NE(filled, shown.getPixelAt(0, 0)) << "the bar's left end is filled";
    EXPECT_EQ(shown.getPixelAt(shown.getWidth() - 4, y).toDisplayString(true), filled.toDisplayString(true))
        << "the bar is not full";
    QuellanTest::SaveScreenshot(*window, "export-dialog-complete-bar.png");
}

TEST_F(ExportDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro"});
    const auto file = Exports().getChildFile("Intro_Master.wav");
    // Plain text serves as the old export because it can be compared exactly and libsndfile cannot
    // read it: two channels at the end prove that a real export took its place.
    ASSERT_TRUE(file.replaceWithText("an earlier export"));
    auto& dialog = Open(true);

    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() != nullptr; }));
    EXPECT_EQ(OpenAlert()->getName(), "Export File Exists");
    Pump(100);
    EXPECT_TRUE(QuellanTest::SaveScreen("export-overwrite-question.png", OpenAlert()->getScreenBounds()));
    PressAlertButton(*OpenAlert(), "Cancel");
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() == nullptr; }));
    // Gives an export that started in spite of the refusal time to show itself.
    Pump(100);
    EXPECT_FALSE(dialog.IsExporting());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_EQ(file.loadFileAsString(), "an earlier export");

    Click(dialog.GetExportButton());
    // The question comes again, so the earlier refusal was not remembered.
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() != nullptr; }));
    // The old file is still there while the question is open.
    EXPECT_EQ(file.loadFileAsString(), "an earlier export");
    PressAlertButton(*OpenAlert(), "OK");
    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }, 20000));
    EXPECT_EQ(ReadWithLibsndfile(file).channels, 2);
}

TEST_F(ExportDialogTest, ExportOfAllSongsAsksOnceForEveryFileItReplaces)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro", "Theme", "Outro"});
    project.GetTitleValue() = juce::String("Live");
    // Only the second and third songs' files exist: the current song's file
    // alone would not have been asked about.
    for (const char* name : {"Theme_Live.wav", "Outro_Live.wav"})
        ASSERT_TRUE(Exports().getChildFile(name).replaceWithText("old"));
    auto& dialog = Open(true);
    Choose(dialog.GetRenderTypeBox(), 2);

    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() != nullptr; }));
    // Two of the three targets exist, hence the plural title.
    EXPECT_EQ(OpenAlert()->getName(), "Export Files Exist");
    PressAlertButton(*OpenAlert(), "OK");
    // A second question would hold up the export, and the window would not close within the time
    // allowed.
    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }, 30000));
    EXPECT_EQ(OpenAlert(), nullptr); // one question only
    for (const char* name : {"Intro_Live.wav", "Theme_Live.wav", "Outro_Live.wav"})
        EXPECT_EQ(ReadWithLibsndfile(Exports().getChildFile(name)).channels, 2) << name;
}

TEST_F(ExportDialogTest, CancelMidExportKeepsTheExistingFileAndClosesOnce)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    // Two minutes of audio, so that the export is still running when Cancel is clicked.
    AddSongs({"Intro"}, 120.0);
    const auto file = Exports().getChildFile("Intro_Master.wav");
    ASSERT_TRUE(file.replaceWithText("an earlier export"));
    auto& dialog = Open(true);
    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() != nullptr; }));
    PressAlertButton(*OpenAlert(), "OK");

    // Waits until progress has passed 2 per cent and not merely until the bar appears, so the
    // cancel lands in the middle of the work.
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetProgressBar().isVisible() && dialog.GetExportEngine().GetProgress() > 0.02; },
                          20000));
    Pump(100);
    EXPECT_EQ(dialog.GetStatusLine().getText(), "Exporting Intro_Master.wav");
    QuellanTest::SaveScreenshot(*window, "export-dialog-progress.png");

    Click(dialog.GetCancelButton());
    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }));
    // The window may close before the engine's thread has ended. The folder is examined after the
    // thread has stopped, when it can no longer write or remove files.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.GetExportEngine().isThreadRunning(); }, 5000));
    // Leaves time for a second close, such as one from a late completion message, to be counted.
    Pump(300);
    EXPECT_EQ(window->closes, 1);
    EXPECT_EQ(file.loadFileAsString(), "an earlier export");
    // Nothing but the old file is left: no partial or temporary file of the cancelled export.
    EXPECT_EQ(QuellanTest::FilesIn(Exports()), juce::StringArray{"Intro_Master.wav"});
    EXPECT_TRUE(settings.User().containsKey("lastBitRes"));
}

TEST_F(ExportDialogTest, AFailedExportSaysSoAndWhy)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro"});
    auto& dialog = Open(true);
    // A folder that does not exist cannot take the file.
    dialog.DestinationChosen(Exports().getChildFile("missing").getChildFile("Final.wav"));
    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetStatusLine().getText() == "Export failed"; }, 20000));
    Pump(100);
    EXPECT_TRUE(window->isOnDesktop());
    // After a failure the window stays open so that the reason can be read, unlike the close one
    // second after a success.
    EXPECT_EQ(window->closes, 0);
    EXPECT_TRUE(dialog.GetFailureLabel().isVisible());
    EXPECT_TRUE(dialog.GetFailureLabel().getText().isNotEmpty());
    EXPECT_FALSE(dialog.GetProgressBar().isVisible());
    // The same button reads Cancel before and during the export, Done after a success and Close
    // after a failure.
    EXPECT_EQ(dialog.GetCancelButton().getButtonText(), "Close");
    QuellanTest::SaveScreenshot(*window, "export-dialog-failed.png");

    Click(dialog.GetCancelButton());
    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }));
    EXPECT_EQ(window->closes, 1);
    // The export does not create the missing destination folder.
    EXPECT_FALSE(Exports().getChildFile("missing").exists());
}

// Browse may name a song's own copy in the project: the export refuses it,
// even after the user agreed to replace it, and the copy stays as it was.
TEST_F(ExportDialogTest, ASongsCopyIsNeverReplacedByItsExport)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro"});
    const juce::File copy = project.GetWavFile(0);
    // The dialog gives a chosen file the format's extension, and the format is WAV here. A copy
    // with another extension would turn into a different path, and the test would no longer aim at
    // the copy.
    ASSERT_TRUE(copy.hasFileExtension("wav"));
    juce::MemoryBlock before, after;
    ASSERT_TRUE(copy.loadFileAsData(before));
    auto& dialog = Open(true);
    dialog.DestinationChosen(copy);
    Click(dialog.GetExportButton());
    ASSERT_TRUE(PumpUntil([] { return OpenAlert() != nullptr; }));
    PressAlertButton(*OpenAlert(), "OK");
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetStatusLine().getText() == "Export failed"; }, 20000));
    // The reason names the song whose copy was chosen, which tells this refusal from other
    // failures.
    EXPECT_TRUE(dialog.GetFailureLabel().getText().contains("song \"Intro\"")) << dialog.GetFailureLabel().getText();
    ASSERT_TRUE(copy.loadFileAsData(after));
    // Compares the copy byte for byte with its state before the export.
    EXPECT_TRUE(before == after);
    QuellanTest::SaveScreenshot(*window, "export-dialog-song-copy.png");
    Click(dialog.GetCancelButton());
    ASSERT_TRUE(PumpUntil([&] { return window->closes > 0; }));
}

TEST_F(ExportDialogTest, DeletingTheWindowDuringAnExportEndsWithinTwoSeconds)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    AddSongs({"Intro"}, 120.0);
    auto& dialog = Open(true);
    Click(dialog.GetExportButton());
    // Makes sure that the engine is at work before the window is deleted; otherwise the time
    // measured would say nothing about stopping it.
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetExportEngine().GetProgress() > 0.01; }, 20000));
    const auto start = juce::Time::getMillisecondCounter();
    // The deletion runs inside this call with no message loop turning, so the export has to be
    // stopped without help from messages. The dialog reference is dangling afterwards.
    window.reset(); // as when the application quits, or a new export replaces it
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);
    // Runs messages that were still queued when the window was deleted, so that one reaching for
    // the deleted dialog would show up in this test.
    Pump(200);
    EXPECT_FALSE(Exports().getChildFile("Intro_Master.wav").existsAsFile());
}

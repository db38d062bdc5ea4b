// The main window's content in a real window: its commands, layout, the view
// toggles, song, style and preset selection, the play-state rules, dropped
// files and the question before unsaved changes are lost.
#include "model/Presets.h"
#include "model/Project.h"
#include "model/Song.h"
#include "ui/app/Application.h"
#include "ui/skin/GUIResolution.h"
#include "support/ui/JackServer.h"
#include "ui/app/MainWindowContent.h"
#include "support/ui/ScopedConfigHome.h"
#include "support/ui/ModalWindows.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/bars/MultipleStatesButton.h"
#include "ui/chain/ChainPanel.h"
#include "ui/commands/ProjectCommandTarget.h"
#include "ui/waveform/WaveformPanel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <algorithm>
#include <functional>

using namespace QuellanMasteringDesktop;
using QuellanTest::AlertSeen;
using QuellanTest::AnswerAlert;
using QuellanTest::ModalScript;

namespace
{
// A short stereo sine as a 16-bit WAV file.
juce::File WriteSong(const juce::File& folder, const juce::String& name, double seconds = 1.0)
{
    const auto file = folder.getChildFile(name);
    // A FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream. It completes the WAV header when it is destroyed on
    // return, so callers get a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 16, {}, 0));
    const int frames = static_cast<int>(seconds * 44100.0);
    juce::AudioBuffer<float> buffer(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, 0.25f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * i / 44100.0f));
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}

// The application object and a main window of its own in this process; the
// window is not named like the application, which the start-up test looks for.
struct ContentFixture
{
    // The preset list and the resolution are shared by the whole process, so each fixture puts
    // them into a known state before the window is built and reads them.
    ContentFixture()
    {
        Presets::mPresets.clear();
        GUIResolution::GetInstance().SetResolution(false);
        window = std::make_unique<Application::MainWindow>("Content under test");
        window->setTopLeftPosition(20, 20);
        // Lets the message loop show the window and deliver pending notifications before a test
        // looks at it.
        QuellanTest::Pump(200);
    }
    ~ContentFixture()
    {
        // The window goes first, while the application, the config home and the presets it works
        // with still exist.
        window.reset();
        Presets::mPresets.clear();
    }

    MainWindowContent& Content() { return *window->GetContent(); }
    Project& GetProject() { return Content().GetModel().GetProject(); }
    juce::File Folder() const { return juce::File(juce::String(home.Path().string())); }

    // The order of these members matters: the config home must be in place before the application
    // and the window are made, and it must outlast both.
    QuellanTest::ScopedConfigHome home;
    Application app;
    std::unique_ptr<Application::MainWindow> window;
};

Style const& StyleWithIdentifier(MainWindowContent& content, int identifier)
{
    // An identifier is not a position in the list. GetStyle and the style menu take positions, so
    // the identifier is translated first; it has to be one that the list contains.
    auto& styles = content.GetModel().GetStyles();
    return styles.GetStyle(styles.IndexOfIdentifier(identifier));
}

// A 1 kHz tone through the processor, in device-sized blocks.
void ProcessTone(AudioControlsProcessor& processor, float amplitude, int blocks)
{
    // 512 frames is also the block size the callers give to prepareToPlay. Processing overwrites
    // the buffer, so it is filled anew for each block.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The phase runs on from block to block, since a restart would put a jump into the tone at the
    // block edges. 86 blocks are 44032 frames, about one second; an amplitude of 0 gives silence.
    double phase = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < 512; ++i, phase += juce::MathConstants<double>::twoPi * 1000.0 / 44100.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, amplitude * static_cast<float>(std::sin(phase)));
        processor.processBlock(buffer, midi);
    }
}
} // namespace

TEST(MainWindowContent, StartsWithNoViewNoSongAndModeOff)
{
    ContentFixture f;
    auto& content = f.Content();
    EXPECT_EQ(content.GetViewSwitcher().GetComponent(), nullptr);
    EXPECT_EQ(content.GetCurrentSong(), nullptr);
    // Mode 1 is Off.
    EXPECT_EQ(static_cast<int>(content.GetAutomationModeValue().getValue()), 1);
    EXPECT_FALSE(static_cast<bool>(content.GetWaveViewVisibleValue().getValue()));
    EXPECT_FALSE(static_cast<bool>(content.GetChainViewVisibleValue().getValue()));
    for (auto* button : {&content.GetMenuBar().GetSongButton(), &content.GetMenuBar().GetPresetButton()})
        EXPECT_EQ(button->getButtonText(), "--");

    EXPECT_EQ(MainWindowContent::TitleFor(""), "Quellan");
    EXPECT_EQ(MainWindowContent::TitleFor("Live"), "Live - Quellan");

    // Comparing arrays compares the order as well, so a new command has to be added here at the
    // place where the content lists it.
    juce::Array<juce::CommandID> ids;
    content.getAllCommands(ids);
    EXPECT_EQ(ids, (juce::Array<juce::CommandID>{21, 22, 1, 2, 13, 14, 15, 16, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                 23, 24, 25, 26, 19, 20}));
    const std::pair<int, const char*> own[] = {{19, "Show info"}, {20, "Show settings"}};
    for (const auto& [id, name] : own)
    {
        juce::ApplicationCommandInfo info(id);
        content.getCommandInfo(id, info);
        EXPECT_EQ(info.shortName, name);
        EXPECT_EQ(info.categoryName, "Application");
    }
    // Commands 13 and 26 are not among the content's own two, yet asking the content for them must
    // still give their names.
    juce::ApplicationCommandInfo save(13);
    content.getCommandInfo(13, save);
    EXPECT_EQ(save.shortName, "Save project");
    juce::ApplicationCommandInfo rename(26);
    content.getCommandInfo(26, rename);
    EXPECT_EQ(rename.shortName, "Rename preset");
}

TEST(MainWindowContent, LayoutAtBothSizes)
{
    ContentFixture f;
    auto& content = f.Content();
    // The y positions are spelled out and not summed from the heights, because rows may overlap:
    // at the standard size the menu bar ends at 44 + 36 = 80 while the view starts at 79. At the
    // small size 38 + 30 = 68 meets it exactly.
    struct Case
    {
        bool small;
        int width, height;
        int menuY, menuH, viewY, viewH, bottomY, bottomH;
    };
    const Case cases[] = {{false, 1024, 768, 44, 36, 79, 301, 713, 55}, {true, 880, 660, 38, 30, 68, 258, 613, 47}};
    for (const auto& c : cases)
    {
        GUIResolution::GetInstance().SetResolution(c.small);
        // Nothing is pumped between the switch and these checks, so the content has to resize and
        // lay itself out within SetResolution.
        EXPECT_EQ(content.getWidth(), c.width);
        EXPECT_EQ(content.getHeight(), c.height);
        // The top bar starts at 0, so its height is the y position of the menu bar.
        EXPECT_EQ(content.GetTopBar().getBounds(), juce::Rectangle<int>(0, 0, c.width, c.menuY));
        EXPECT_EQ(content.GetMenuBar().getBounds(), juce::Rectangle<int>(0, c.menuY, c.width, c.menuH));
        EXPECT_EQ(content.GetViewSwitcher().getBounds(), juce::Rectangle<int>(0, c.viewY, c.width, c.viewH));
        EXPECT_EQ(content.GetBottomBar().getBounds(), juce::Rectangle<int>(0, c.bottomY, c.width, c.bottomH));
        QuellanTest::Pump(300);
        QuellanTest::SaveScreenshot(content, c.small ? "content-small.png" : "content-standard.png");
    }
    // The resolution outlives this fixture, so the standard size is put back for whatever runs
    // next.
    GUIResolution::GetInstance().SetResolution(false);
}

TEST(MainWindowContent, ViewButtonsAreAPairOfWhichAtMostOneIsOn)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    ContentFixture f;
    auto& content = f.Content();
    // These are references to the content's own values, so each getValue below reads the state
    // after the latest click.
    auto& wave = content.GetWaveViewVisibleValue();
    auto& chain = content.GetChainViewVisibleValue();

    QuellanTest::Click(content.GetTopBar().GetChainButton());
    EXPECT_TRUE(static_cast<bool>(chain.getValue()));
    QuellanTest::Click(content.GetTopBar().GetWaveformButton());
    EXPECT_TRUE(static_cast<bool>(wave.getValue()));
    EXPECT_FALSE(static_cast<bool>(chain.getValue())) << "the waveform view replaces the chain view";
    EXPECT_FALSE(content.GetTopBar().GetChainButton().getToggleState());
    // The swap has to work in this direction too; the second click on the same button then
    // switches the view off and leaves none.
    QuellanTest::Click(content.GetTopBar().GetChainButton());
    EXPECT_FALSE(static_cast<bool>(wave.getValue()));
    QuellanTest::Click(content.GetTopBar().GetChainButton());
    EXPECT_FALSE(static_cast<bool>(chain.getValue()));
    EXPECT_EQ(content.GetViewSwitcher().GetComponent(), nullptr);
}

TEST(MainWindowContent, SongsKeepTheirOwnSettingsAndStylesAndPresetsFollowTheMenus)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& project = f.GetProject();
    auto& processor = content.GetProcessor();
    auto& styles = content.GetModel().GetStyles();
    auto& presets = content.GetModel().GetPresets();
    const auto& defaultStyle = StyleWithIdentifier(content, Styles::scDefaultIdentifier);

    ASSERT_TRUE(project.AddSong(WriteSong(f.Folder(), "Intro.wav"), defaultStyle).wasOk());
    ASSERT_TRUE(project.AddSong(WriteSong(f.Folder(), "Ballad.wav"), defaultStyle).wasOk());
    // Value listeners are called from the message loop, so the menus need a moment to follow the
    // project.
    QuellanTest::Pump(100);
    ASSERT_NE(content.GetCurrentSong(), nullptr);
    // Which of the two songs is current is asked of the project; the checks below only need
    // everything to agree on it.
    const int current = project.GetCurrentSongIndex();
    EXPECT_EQ(content.GetCurrentSong(), project.GetSong(current));
    EXPECT_EQ(content.GetFileValue().toString(), project.GetWavFile(current).getFullPathName());
    EXPECT_EQ(content.GetMenuBar().GetSongButton().getButtonText(), project.GetSong(current)->title.toString());
    EXPECT_EQ(static_cast<int>(styles.GetCurrentStyleValue().getValue()),
              styles.IndexOfIdentifier(Styles::scDefaultIdentifier));
    EXPECT_EQ(content.GetMenuBar().GetStyleButton().getButtonText(), defaultStyle.name);

    // Turn a knob on song 0, go to song 1 and back: song 0 has its own setting again.
    content.MenuBarSongSelected(0);
    // This pointer is good only while the song is in the project, so it is not used after
    // RemoveSong below.
    auto* intro = content.GetCurrentSong();
    // Parameters take normalised values. The gain runs from -34 to 34, so 0.9 becomes 0.9 * 68 -
    // 34 = 27.2 in the song's settings.
    processor.GetParameter(Param60Hz).setValue(0.9f);
    content.MenuBarSongSelected(1);
    EXPECT_FLOAT_EQ(intro->lastSettings.Gain60Hz, 0.9f * 68.0f - 34.0f) << "the setting went into the song";
    // Song 1 was added with the default style and brings its own gain, which shows that the knob
    // followed the switch of songs.
    EXPECT_NE(processor.GetParameter(Param60Hz).getValue(), 0.9f);
    content.MenuBarSongSelected(0);
    EXPECT_NEAR(processor.GetParameter(Param60Hz).getValue(), 0.9f, 1e-6f);

    // A style changes neither the preset selection nor the song's preset title.
    const int otherStyle = styles.IndexOfIdentifier(Styles::scDefaultIdentifier) == 0 ? 1 : 0;
    content.MenuBarStyleSelected(otherStyle);
    EXPECT_EQ(content.GetMenuBar().GetStyleButton().getButtonText(), styles.GetStyle(otherStyle).name);
    // The style also sets what the knob resets to, in normalised form: a gain of 0 would give 34 /
    // 68 = 0.5.
    EXPECT_EQ(processor.GetParameter(Param60Hz).getDefaultValue(), (styles.GetStyle(otherStyle).Gain60Hz + 34.0f) / 68.0f);
    // -1 stands for no preset selected.
    EXPECT_EQ(static_cast<int>(presets.GetCurrentPresetValue().getValue()), -1);
    EXPECT_EQ(intro->lastPresetTitle, "");

    // A preset shows its style in the style menu and names itself in the song.
    Preset mine = PresetFromStyle(defaultStyle);
    mine.name = "Mine";
    ASSERT_TRUE(presets.AddPreset(mine).wasOk());
    // The fixture emptied the shared list, so the preset just added is at position 0.
    content.MenuBarPresetSelected(0);
    EXPECT_EQ(content.GetMenuBar().GetPresetButton().getButtonText(), "Mine");
    // The other style was chosen before, so the default style's name can only have come back
    // through the preset.
    EXPECT_EQ(content.GetMenuBar().GetStyleButton().getButtonText(), defaultStyle.name);
    EXPECT_EQ(intro->lastPresetTitle, "Mine");

    // Removing the current song stores nothing into it and leaves no song current.
    project.RemoveSong(0);
    EXPECT_EQ(content.GetCurrentSong(), nullptr);
    EXPECT_EQ(content.GetFileValue().toString(), "");
    EXPECT_EQ(static_cast<int>(content.GetEngine().GetAutomationMode()), 1);
}

TEST(MainWindowContent, StoppingOrSeekingWhileWritingSwitchesToTouch)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& mode = content.GetAutomationModeValue();
    mode = 4;
    // No messages are pumped after the assignment, so the engine has to be told directly and not
    // through a later notification.
    EXPECT_EQ(content.GetEngine().GetAutomationMode(), 4) << "the engine follows the mode at once";
    content.HandlePositionChange();
    EXPECT_EQ(static_cast<int>(mode.getValue()), 4) << "a seek while stopped keeps Write";
    // The handler is called by hand. The transport has never been started, so it finds a stopped
    // engine and ends the writing: 4 (Write) becomes 3 (Touch).
    content.EnginePlayStateChanged(); // stopped
    EXPECT_EQ(static_cast<int>(mode.getValue()), 3);
    EXPECT_EQ(content.GetEngine().GetAutomationMode(), 3);
    mode = 2;
    content.EnginePlayStateChanged();
    EXPECT_EQ(static_cast<int>(mode.getValue()), 2) << "only Write turns into Touch";
}

TEST(MainWindowContent, AcceptsOneDroppedAudioFile)
{
    ContentFixture f;
    auto& content = f.Content();
    // None of these paths exists. While dragging, only the number of files and the extension
    // count.
    EXPECT_TRUE(content.isInterestedInFileDrag({"/music/Song.WAV"})) << "case is ignored";
    EXPECT_TRUE(content.isInterestedInFileDrag({"/music/Song.flac"}));
    EXPECT_FALSE(content.isInterestedInFileDrag({"/music/a.wav", "/music/b.wav"}));
    EXPECT_FALSE(content.isInterestedInFileDrag({"/music/notes.txt"}));
    EXPECT_FALSE(content.isInterestedInFileDrag({}));

    // The extension alone would be accepted, so this reaches the check for existence that is made
    // at the drop.
    content.filesDropped({f.Folder().getChildFile("gone.wav").getFullPathName()}, 0, 0);
    EXPECT_EQ(f.GetProject().GetNumSongs(), 0) << "a path that is gone at the drop is ignored";
    content.filesDropped({WriteSong(f.Folder(), "Dropped.wav").getFullPathName()}, 10, 10);
    ASSERT_EQ(f.GetProject().GetNumSongs(), 1);
    // A dropped song becomes the current one and starts from the default style.
    EXPECT_EQ(content.GetCurrentSong(), f.GetProject().GetSong(0));
    EXPECT_EQ(content.GetCurrentSong()->lastSettings.styleid, Styles::scDefaultIdentifier);
}

TEST(MainWindowContent, AsksBeforeUnsavedChangesAreLost)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    ContentFixture f;
    auto& content = f.Content();
    EXPECT_TRUE(content.AuthorizedToClose()) << "nothing to lose: no question";

    f.GetProject().GetModifiedValue() = true;
    // The scripted answers record each alert here, so the number of entries tells how often the
    // question was asked.
    std::vector<AlertSeen> seen;
    {
        // AuthorizedToClose does not return until the question is answered, so the answers have to
        // be lined up beforehand. They are used in order: Escape refuses the first call, Return
        // allows the second.
        ModalScript script({AnswerAlert(seen, std::nullopt, "Escape"), AnswerAlert(seen, std::nullopt, "Return")});
        EXPECT_FALSE(content.AuthorizedToClose());
        EXPECT_TRUE(content.AuthorizedToClose());
    }
    // Asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Warning");
    EXPECT_EQ(seen[0].description, "Warning. Changes to the project will be lost, are you sure you want to proceed?");

    // Control+N on the window asks the same question; Cancel keeps the project.
    seen.clear();
    {
        // The script has to stay alive while the key is handled, since the question comes up
        // during the wait inside Keys.
        ModalScript script({AnswerAlert(seen, std::nullopt, "Escape")});
        QuellanTest::FocusWindow(*f.window);
        QuellanTest::Keys("ctrl+n", 1500);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Warning");
    // Still being modified shows that Cancel stopped the command before it replaced the project.
    EXPECT_TRUE(static_cast<bool>(f.GetProject().GetModifiedValue().getValue()));
}

TEST(MainWindowContent, AProjectJustOpenedOrNewHasNoUnsavedChanges)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& project = f.GetProject();
    const auto& defaultStyle = StyleWithIdentifier(content, Styles::scDefaultIdentifier);
    ASSERT_TRUE(project.AddSong(WriteSong(f.Folder(), "Intro.wav"), defaultStyle).wasOk());
    // Moves a setting off its style value, so that opening the project has something to restore.
    content.GetProcessor().GetParameter(ParamPush).setValue(0.8f);
    const auto folder = f.Folder().getChildFile("Live.qdrp");
    content.GetProjectCommandTarget().SaveProject(folder);
    ASSERT_FALSE(static_cast<bool>(project.GetModifiedValue().getValue()));

    // Opening writes the stored settings into the processor's parameters. Those writes must not
    // count as changes made by the user.
    content.GetProjectCommandTarget().OpenProject(folder);
    // The wait comes before the checks so that a late notification marking the project as modified
    // would be caught.
    QuellanTest::Pump(300); // the processor's value refresh included
    ASSERT_NE(content.GetCurrentSong(), nullptr);
    EXPECT_NEAR(content.GetProcessor().GetParameter(ParamPush).getValue(), 0.8f, 1e-6f);
    EXPECT_FALSE(static_cast<bool>(project.GetModifiedValue().getValue()));
    EXPECT_TRUE(content.AuthorizedToClose()) << "quitting right after opening asks nothing";

    // No answers are scripted here, so this relies on the project being unmodified and New asking
    // nothing.
    content.GetProjectCommandTarget().HandleNewProject();
    QuellanTest::Pump(300);
    EXPECT_EQ(project.GetNumSongs(), 0);
    EXPECT_FALSE(static_cast<bool>(project.GetModifiedValue().getValue()));
}

TEST(MainWindowContent, ShowsTheInformationAndSetupWindows)
{
    ContentFixture f;
    auto& content = f.Content();
    QuellanTest::Pump(300);

    // The commands are performed directly on the content, so this test needs neither key presses
    // nor a focused window.
    EXPECT_TRUE(content.perform(juce::ApplicationCommandTarget::InvocationInfo(MainWindowContent::scShowInfoCommand)));
    auto* info = content.GetInformationWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getParentComponent(), &content);
    EXPECT_EQ(info->getX(), (content.getWidth() - info->getWidth()) / 2) << "centred in the content";
    EXPECT_EQ(info->getY(), (content.getHeight() - info->getHeight()) / 2);
    EXPECT_TRUE(info->isShowing());
    EXPECT_TRUE(info->isCurrentlyModal()) << "shown first, then modal";
    QuellanTest::Pump(300);
    QuellanTest::SaveScreenshot(content, "content-info.png");
    // Stands in for the window reporting that it was closed. The content then lets go of it, so
    // the info pointer must not be used from here on.
    content.SplashScreenWindowClosed();
    EXPECT_EQ(content.GetInformationWindow(), nullptr);

    EXPECT_TRUE(content.perform(juce::ApplicationCommandTarget::InvocationInfo(MainWindowContent::scShowSettingsCommand)));
    auto* setup = content.GetSetupWindow();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isCurrentlyModal());
    QuellanTest::Pump(300);
    // Takes the picture from the screen, whereas the information window is a child of the content
    // and appears in the content's own picture.
    QuellanTest::SaveScreen("content-setup.png");
    // Ends the modal state, which would otherwise still block input when the fixture takes the
    // window down.
    setup->exitModalState(0);
}

namespace
{
// The settings file of a config home, written before the application reads it.
void WriteSettings(const QuellanTest::ScopedConfigHome& home, const juce::String& values)
{
    // The folder has to match the place where the application looks for its settings, or it starts
    // with its defaults and the file goes unnoticed.
    const auto folder = juce::File(juce::String(home.Path().string())).getChildFile("Orvane/Quellan");
    folder.createDirectory();
    // The values are pasted in as they are, so they must already be well-formed XML elements.
    folder.getChildFile("settings.properties")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
}

// Searches depth first, testing the root before its children, and returns the first component of
// type T that the filter accepts. An empty filter accepts each T; with no match the result is
// null.
template <typename T>
T* FindChild(juce::Component& root, const std::function<bool(T&)>& wanted = {})
{
    if (auto* c = dynamic_cast<T*>(&root); c != nullptr && (!wanted || wanted(*c)))
        return c;
    for (auto* child : root.getChildren())
        if (auto* found = FindChild<T>(*child, wanted))
            return found;
    return nullptr;
}
} // namespace

TEST(MainWindowContent, ReturnRewindsAndSpacePlaysWhicheverControlWasClickedLast)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd is not installed";
    // The server has to run before the application opens its audio device. The shared fixture does
    // not fit here, because it makes the application before a settings file could be written.
    QuellanTest::JackServer jack;
    ASSERT_TRUE(jack.IsRunning());
    QuellanTest::ScopedConfigHome home;
    // The output channels are a bit mask written in binary: 11 turns on the first two. Naming the
    // device here makes the application open the JACK output at start-up.
    WriteSettings(home, "  <VALUE name=\"lowResolution\" val=\"0\"/>\n"
                        "  <VALUE name=\"audioDeviceState\">\n"
                        "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                        "audioInputDeviceName=\"\" audioDeviceRate=\"44100.0\" audioDeviceOutChans=\"11\"/>\n"
                        "  </VALUE>\n");
    Presets::mPresets.clear();
    GUIResolution::GetInstance().SetResolution(false);
    Application app;
    auto window = std::make_unique<Application::MainWindow>("Keys under test");
    window->setTopLeftPosition(20, 20);
    QuellanTest::Pump(300);
    auto& content = *window->GetContent();
    // Playback is driven by the device, so without one the position would not advance and the
    // checks on Space would fail for the wrong reason.
    ASSERT_NE(content.GetDeviceManager().getCurrentAudioDevice(), nullptr) << "the JACK server is the device";

    auto& project = content.GetModel().GetProject();
    const auto folder = juce::File(juce::String(home.Path().string()));
    // Six seconds leave room to start from 3.0 and to play for a while without reaching the end.
    ASSERT_TRUE(project.AddSong(WriteSong(folder, "Long.wav", 6.0), StyleWithIdentifier(content, Styles::scDefaultIdentifier))
                    .wasOk());
    // The ruler clicked below belongs to the waveform view, so that view has to be open.
    content.GetWaveViewVisibleValue() = true;
    QuellanTest::Pump(300);
    auto* panel = dynamic_cast<WaveformPanel*>(content.GetViewSwitcher().GetComponent());
    ASSERT_NE(panel, nullptr);
    auto& transport = content.GetEngine().GetTransport();
    QuellanTest::FocusWindow(*window);

    // The keys go to the window as a user presses them, wherever the focus went.
    const auto returnRewindsAndSpacePlays = [&](const char* after) {
        SCOPED_TRACE(after);
        // Starts away from 0 so that a rewind can be seen. An assertion that fails in here leaves
        // only this helper, and the test goes on with the next control.
        transport.setPosition(3.0);
        QuellanTest::Pump(100);
        ASSERT_NEAR(transport.getCurrentPosition(), 3.0, 0.1);
        QuellanTest::Keys("Return", 300);
        EXPECT_LT(transport.getCurrentPosition(), 0.1) << "Return rewinds";
        QuellanTest::Keys("space", 600);
        EXPECT_TRUE(transport.isPlaying()) << "Space plays";
        EXPECT_GT(transport.getCurrentPosition(), 0.1);
        // The second press also leaves the transport stopped, which the next round needs to begin
        // from a resting position.
        QuellanTest::Keys("space", 400);
        EXPECT_FALSE(transport.isPlaying()) << "Space stops";
    };

    returnRewindsAndSpacePlays("nothing clicked yet");
    // Each click below starts from a window whose focus no control holds.
    const auto unfocus = [&] {
        // Otherwise the focus left by the control before could decide the outcome, and the click
        // under test would prove nothing.
        juce::Component::unfocusAllComponents();
        QuellanTest::FocusWindow(*window);
        QuellanTest::Pump(100);
    };

    // A click on the ruler seeks there.
    unfocus();
    auto& ruler = panel->GetTimeline();
    // The middle of the ruler lies well beyond the first second of the song.
    QuellanTest::Click(ruler, {ruler.getWidth() / 2, ruler.getHeight() / 2}, 400);
    EXPECT_GT(transport.getCurrentPosition(), 1.0) << "the click seeks";
    returnRewindsAndSpacePlays("a click on the ruler");

    // A mode picked from the automation-mode menu (a modal menu of its own).
    unfocus();
    auto& modeButton = content.GetBottomBar().GetAutomationModeButton();
    {
        // The menu is modal, so what happens inside it is scripted before the click that opens it.
        // The entry is found by its item id, which does not depend on its position or its picture.
        QuellanTest::ModalScript script({[](juce::Component& menu, bool) {
            auto* read = FindChild<StateButton>(menu, std::function<bool(StateButton&)>([](StateButton& b) {
                return b.getItem() != nullptr && b.getItem()->itemID == AutomationModeRead;
            }));
            if (read != nullptr)
                QuellanTest::ClickAt(read->getScreenBounds().getCentre());
        }});
        QuellanTest::Click(modeButton.GetCurrentStateButton(), {-1, -1}, 1500);
    }
    QuellanTest::Pump(300);
    // Confirms that the pick went through; if the entry had not been found, nothing would have
    // been clicked and the keys would be tried after the wrong event.
    EXPECT_EQ(static_cast<int>(content.GetAutomationModeValue().getValue()), AutomationModeRead);
    returnRewindsAndSpacePlays("a pick from the automation-mode menu");

    // The preset menu closed with Escape.
    unfocus();
    QuellanTest::Click(content.GetMenuBar().GetPresetButton(), {-1, -1}, 600);
    // Without this check a menu that never opened would pass, since Escape would then have nothing
    // to close.
    EXPECT_NE(juce::Component::getCurrentlyModalComponent(), nullptr) << "the preset menu is open";
    QuellanTest::Keys("Escape", 400);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    returnRewindsAndSpacePlays("the preset menu closed with Escape");

    // A click on a knob.
    unfocus();
    QuellanTest::Click(content.GetControlPanel().GetBandKnob(2), {-1, -1}, 300);
    returnRewindsAndSpacePlays("a click on a knob");
    // Same order as in the fixture: the window first, then the shared presets. The references to
    // its content and transport are dead after this.
    window.reset();
    Presets::mPresets.clear();
}

TEST(MainWindowContent, TheChainViewFlashShowsTheNewDefaultInTheConvertersWords)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& styles = content.GetModel().GetStyles();
    content.GetChainViewVisibleValue() = true;
    QuellanTest::Pump(100);
    auto* panel = dynamic_cast<ChainPanel*>(content.GetViewSwitcher().GetComponent());
    ASSERT_NE(panel, nullptr);

    // A slider's text box is a Label among its children. The result is null when the slider shows
    // none.
    const auto textBoxOf = [](juce::Slider& slider) -> juce::Label* {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label;
        return nullptr;
    };
    // Every style change that moves a dynamics default flashes the preview
    // slider, whose text is the processor's own ("-19.7dB"), never the raw value.
    int flashes = 0;
    for (int i = 0; i < styles.GetNumStyles(); ++i)
    {
        SCOPED_TRACE(styles.GetStyle(i).name);
        // A flash is recognised by the preview slider taking a new value, so the value before the
        // style change is kept for comparison.
        const double before = panel->mPreviewSlider.getValue();
        content.MenuBarStyleSelected(i);
        // Kept short: long enough for the change to arrive, and the preview is then read soon
        // after it was set.
        QuellanTest::Pump(20);
        for (auto* slider : {&panel->mPloverThresholdSlider, &panel->mRobinThresholdSlider, &panel->mRobinMakeUpSlider})
        {
            ASSERT_NE(textBoxOf(*slider), nullptr);
            EXPECT_TRUE(textBoxOf(*slider)->getText().endsWith("dB")) << textBoxOf(*slider)->getText();
        }
        // Styles that leave the preview value as it was have no new text to check.
        if (panel->mPreviewSlider.getValue() == before)
            continue;
        ++flashes;
        auto* preview = textBoxOf(panel->mPreviewSlider);
        ASSERT_NE(preview, nullptr);
        const double shown = panel->mPreviewSlider.getValue();
        // One preview slider serves several parameters and does not tell which one it shows. Its
        // text must therefore equal what one of the three converters makes of the same normalised
        // value.
        const juce::String expected[] = {AudioControlsProcessor::PloverThresholdTextFromNorm(shown),
                                         AudioControlsProcessor::RobinThresholdTextFromNorm(shown),
                                         AudioControlsProcessor::RobinMakeUpTextFromNorm(shown)};
        EXPECT_TRUE(std::find(std::begin(expected), std::end(expected), preview->getText()) != std::end(expected))
            << "the flash reads " << preview->getText();
        EXPECT_TRUE(preview->getText().endsWith("dB")) << preview->getText();
    }
    // Without this the test would pass even if no style ever caused a flash and the checks above
    // were all skipped.
    EXPECT_GT(flashes, 0) << "some style changes a dynamics default";
}

TEST(MainWindowContent, AfterNewTheStyleBoxShowsTheDefaultStyleThatWasLoaded)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& styles = content.GetModel().GetStyles();
    auto& project = f.GetProject();
    const int defaultStyle = styles.IndexOfIdentifier(Styles::scDefaultIdentifier);
    // Both the style and the preset are moved away from the default, so that New has to reset each
    // of them and cannot pass by leaving things alone.
    const int other = defaultStyle == 0 ? 1 : 0;
    ASSERT_TRUE(project.AddSong(WriteSong(f.Folder(), "Intro.wav"), styles.GetStyle(defaultStyle)).wasOk());
    content.MenuBarStyleSelected(other);
    Preset mine = PresetFromStyle(styles.GetStyle(other));
    mine.name = "Mine";
    ASSERT_TRUE(content.GetModel().GetPresets().AddPreset(mine).wasOk());
    content.MenuBarPresetSelected(0);
    ASSERT_EQ(content.GetMenuBar().GetStyleButton().getButtonText(), styles.GetStyle(other).name);
    // With unsaved changes New would first ask, and nothing here answers the question.
    project.GetModifiedValue() = false;

    // PROJECT -> New, as the menu invokes it.
    ASSERT_TRUE(content.perform(juce::ApplicationCommandTarget::InvocationInfo(ProjectCommandTarget::scNewProjectCommand)));
    QuellanTest::Pump(100);
    EXPECT_EQ(project.GetNumSongs(), 0);
    EXPECT_EQ(static_cast<int>(styles.GetCurrentStyleValue().getValue()), defaultStyle);
    EXPECT_EQ(content.GetMenuBar().GetStyleButton().getButtonText(), styles.GetStyle(defaultStyle).name);
    EXPECT_EQ(content.GetMenuBar().GetPresetButton().getButtonText(), "--") << "no user preset is loaded";
    // The knobs reset to the loaded style's values.
    const auto& style = styles.GetStyle(defaultStyle);
    auto& processor = content.GetProcessor();
    // The default and the current value are both checked, as loading a style has to move the knob
    // as well as the point it resets to. A gain of -34 maps to 0 and one of 34 to 1.
    EXPECT_FLOAT_EQ(processor.GetParameter(Param60Hz).getDefaultValue(), (style.Gain60Hz + 34.0f) / 68.0f);
    EXPECT_FLOAT_EQ(processor.GetParameter(Param60Hz).getValue(), (style.Gain60Hz + 34.0f) / 68.0f);
    EXPECT_FALSE(static_cast<bool>(project.GetModifiedValue().getValue()));
}

TEST(MainWindowContent, TheNeedlesFallBackToRestWhenTheSongGoes)
{
    ContentFixture f;
    auto& content = f.Content();
    auto& panel = content.GetControlPanel();
    auto& processor = content.GetProcessor();
    auto& project = f.GetProject();
    ASSERT_TRUE(project.AddSong(WriteSong(f.Folder(), "Tone.wav"), StyleWithIdentifier(content, Styles::scDefaultIdentifier))
                    .wasOk());
    ASSERT_TRUE(content.GetEngine().IsFileOpen());
    // With the timer stopped, the needles move only in the timerCallback calls below, so the
    // result does not depend on how fast the machine is.
    panel.stopTimer(); // ticks by hand
    // The chain is driven by hand below: no device may run it meanwhile.
    content.GetDeviceManager().closeAudioDevice();

    // The chain's meters read a loud tone, as while the song plays.
    processor.prepareToPlay(44100.0, 512);
    processor.GetParameter(ParamBypass).setValue(1.0f);
    ProcessTone(processor, 0.5f, 86);
    // The needles follow their reading gradually, so it takes a run of ticks before they stand
    // clear of rest.
    for (int tick = 0; tick < 120; ++tick)
        panel.timerCallback();
    ASSERT_GT(panel.GetMeter(0).GetValue(), 0.1f);
    ASSERT_GT(panel.GetMeter(1).GetValue(), 0.1f);

    // The song is removed: the chain runs no more and its meters keep their
    // reading, but the needles go back to rest.
    project.RemoveSong(0);
    ASSERT_FALSE(content.GetEngine().IsFileOpen());
    // The reading is still high, so needles that kept following the chain would stay up. They can
    // only fall because the panel notices that no file is open.
    ASSERT_GT(processor.GetChain().MeterOutL(), 9.0f) << "the chain holds its last reading";
    for (int tick = 0; tick < 180; ++tick)
        panel.timerCallback();
    // Compared exactly: the fall has to end at 0 and not just come near it, since only then does
    // the panel count as idle.
    EXPECT_EQ(panel.GetMeter(0).GetValue(), 0.0f);
    EXPECT_EQ(panel.GetMeter(1).GetValue(), 0.0f);
    EXPECT_TRUE(panel.AreMetersIdle()) << "at rest, the needles are left alone";
}

namespace
{
// Counts the paints of whatever lies under it: laid in front of a control,
// it is painted whenever that control repaints.
struct PaintProbe : juce::Component
{
    // The control must already have a parent, because the probe is added as its sibling. Its
    // bounds are copied once, so it does not follow a control that moves later.
    explicit PaintProbe(juce::Component& over)
    {
        // Clicks go through to the control, so the probe does not change how the window behaves.
        setInterceptsMouseClicks(false, false);
        over.getParentComponent()->addAndMakeVisible(this);
        setBounds(over.getBounds());
        // In front, but without taking the keyboard focus.
        toFront(false);
    }
    ~PaintProbe() override
    {
        // The parent does not own the probe, so the probe takes itself out. If the parent has gone
        // first, there is nothing to leave.
        if (auto* parent = getParentComponent())
            parent->removeChildComponent(this);
    }
    void paint(juce::Graphics&) override { ++paints; }
    int paints = 0;
};
} // namespace

TEST(MainWindowContent, StoppedWithNothingChangingNothingRepaints)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server";
    ContentFixture f;
    auto& content = f.Content();
    auto& processor = content.GetProcessor();
    ASSERT_TRUE(f.GetProject()
                    .AddSong(WriteSong(f.Folder(), "Tone.wav"), StyleWithIdentifier(content, Styles::scDefaultIdentifier))
                    .wasOk());
    content.GetChainViewVisibleValue() = true;
    QuellanTest::Pump(100);
    auto* chain = dynamic_cast<ChainPanel*>(content.GetViewSwitcher().GetComponent());
    ASSERT_NE(chain, nullptr);
    auto& panel = content.GetControlPanel();

    // A song plays loud (the meters and the compressor move), then stops: the
    // device keeps running the chain on silence, as it does while stopped.
    // The test plays the device's part, so none may run the chain meanwhile.
    content.GetDeviceManager().closeAudioDevice();
    // From here the test alone calls the processor, in the same format that ProcessTone uses.
    processor.prepareToPlay(44100.0, 512);
    ProcessTone(processor, 0.9f, 86);
    // The panel's own timer runs in this test, so the needles rise in real time while messages are
    // pumped.
    QuellanTest::Pump(500);
    EXPECT_FALSE(panel.AreMetersIdle()) << "moving needles tick at the full rate";
    EXPECT_GT(panel.GetMeter(0).GetValue(), 0.1f);
    // 860 blocks are about ten seconds of silence for the chain, processed in one go, so its
    // readings have decayed before the wait begins.
    ProcessTone(processor, 0.0f, 860);
    QuellanTest::Pump(6000); // the needles and the gain-reduction bars come to rest
    EXPECT_TRUE(panel.AreMetersIdle());
    // Idle means slower, not stopped: the panel has to keep looking at the readings to notice when
    // the signal returns.
    EXPECT_EQ(panel.getTimerInterval(), 1000 / AudioControlsEditor::scIdleMeterHz);
    EXPECT_TRUE(content.IsTimerIdle()) << "the transport timer slows down while stopped";
    // These meters go further and stop their timers completely once the bar shows its value.
    for (auto* meter : {&chain->mOspreyMeter, &chain->mKestrelMeter, &chain->mPloverMeter, &chain->mRobinMeter})
        EXPECT_FALSE(meter->isTimerRunning()) << "a gain-reduction meter showing its value stops";

    // Over two seconds of that nothing is painted again.
    std::vector<std::unique_ptr<PaintProbe>> probes;
    // The list names its element type because the controls are of different classes and meet only
    // in Component.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &panel.GetMeter(0), &panel.GetMeter(1), &content.GetBottomBar().GetTimeLabel(), &chain->mOspreyMeter,
             &chain->mKestrelMeter, &chain->mPloverMeter, &chain->mRobinMeter})
        if (c->isShowing())
            probes.push_back(std::make_unique<PaintProbe>(*c));
    QuellanTest::Pump(300); // the probes' own first paint
    // Reset only after the wait, so that the paints caused by adding the probes are not counted.
    for (auto& probe : probes)
        probe->paints = 0;
    QuellanTest::Pump(2000);
    for (auto& probe : probes)
        EXPECT_EQ(probe->paints, 0) << "repainted while nothing changed: " << probe->getBounds().toString();

    // A new reading wakes the needles at once.
    ProcessTone(processor, 0.9f, 20);
    QuellanTest::Pump(400);
    EXPECT_FALSE(panel.AreMetersIdle());
    // The left-most entry of the list, meter 0, has the first probe. Its count was 0 a moment ago,
    // so this also shows that the probes do register repaints.
    EXPECT_GT(probes.front()->paints, 0);
}

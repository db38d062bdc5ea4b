// The whole application driven only by clicks and key presses from outside,
// as a user would: add a song, pick a style and a preset, turn a knob, play,
// save, quit, start again, open the project from Open Recent and export it.
// Screenshots of each step are left in the artefacts folder.
#include "model/Crypt.h"
#include "support/TempFolder.h"
#include "support/ui/TestDisplay.h"
#include "support/ui/ApplicationProcess.h"
#include "support/ui/JackServer.h"
#include "support/ui/ModalWindows.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ebur128.h>
#include <sndfile.h>

#include <cmath>

using namespace QuellanTest;

namespace
{
juce::Image LoadShot(const std::string& name)
{
    return juce::ImageFileFormat::loadFrom(juce::File((ArtefactsFolder() / name).string()));
}

// Pixels that differ between two screenshots inside an area of the screen.
int DifferentPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++count;
    return count;
}

// The framework's own file chooser: the path typed into its file name box, then Return.
void AnswerChooser(const std::string& id, const std::string& path)
{
    const auto r = WindowGeometry(id);
    ClickAt({r.getX() + r.getWidth() / 2, r.getBottom() - 63});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RunCommand("xdotool key ctrl+a BackSpace type --delay 5 '" + path + "'");
    RunCommand("xdotool key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!WaitForVisibleWindows(juce::String(Lines(RunCommand("xdotool getwindowname " + id)).front()).toStdString(),
                               std::chrono::milliseconds(100))
             .empty())
        RunCommand("xdotool key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

void WriteSong(const fs::path& file, double seconds)
{
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream(juce::File(file.string()));
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream, 44100.0, 2, 16, {}, 0));
    const int frames = static_cast<int>(seconds * 44100.0);
    juce::AudioBuffer<float> buffer(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, 0.3f * std::sin(2.0f * juce::MathConstants<float>::pi * (220.0f + 110.0f * c) * i / 44100.0f));
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}
} // namespace

TEST(EndToEnd, AddStylePresetKnobPlaySaveReopenExport)
{
    // The application's windows, the pointer and the focus are this test's alone.
    PrivateDisplay display;
    if (std::getenv("DISPLAY") == nullptr || RunCommand("command -v xdotool").empty())
        GTEST_SKIP() << "needs an X server and xdotool";
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(fs::exists(kApplication)) << kApplication;

    JackServer jack;
    ASSERT_TRUE(jack.IsRunning());
    TempFolder temp;
    const auto home = temp.path / "home";
    const auto config = temp.path / "config";
    const auto settings = config / "Orvane" / "Quellan";
    fs::create_directories(home / "Desktop");
    // Standard size, DDM (inter-sample peak limiting) on, the JACK server as device.
    WriteSettings(settings, "  <VALUE name=\"lowResolution\" val=\"0\"/>\n"
                            "  <VALUE name=\"masteredForiTunes\" val=\"1\"/>\n"
                            "  <VALUE name=\"audioDeviceState\">\n"
                            "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                            "audioInputDeviceName=\"\" audioDeviceRate=\"44100.0\" audioDeviceOutChans=\"11\"/>\n"
                            "  </VALUE>\n");
    const auto song = home / "Tone.wav";
    WriteSong(song, 8.0);
    const auto projectFolder = home / "Live.qdrp";

    {
        ApplicationProcess app(home, config);
        ASSERT_TRUE(app.Started());
        ApplicationWindow window("Quellan");
        ASSERT_TRUE(window.Find()) << "no main window";
        SaveScreen("e2e-01-start.png");

        // Add a song: the song menu's "Add...", then the chooser.
        window.Click(196, 61);
        SaveScreen("e2e-02-song-menu.png");
        window.Keys("Down Return");
        const auto chooser = WaitForDialog("Please select the song file...");
        ASSERT_FALSE(chooser.empty()) << "the add dialog did not open";
        SaveScreen("e2e-03-add-chooser.png");
        AnswerChooser(chooser, song.string());
        SaveScreen("e2e-04-song-added.png");
        ASSERT_TRUE(WaitForVisibleWindows("Please select the song file...", std::chrono::milliseconds(200)).empty());

        // Menu items are picked with the menus' own keys: the third style.
        window.Click(539, 61);
        window.Keys("Down Down Down Return");
        SaveScreen("e2e-05-style.png");

        // Save the setting as a preset, then pick it from the preset menu.
        window.Click(883, 61);
        SaveScreen("e2e-06-preset-menu.png");
        window.Keys("Down Down Return");
        const auto presetDialog = WaitForDialog("Save Preset");
        ASSERT_FALSE(presetDialog.empty()) << "Save As... did not ask for a name";
        SaveScreen("e2e-07-save-preset.png");
        const auto nameBox = WindowGeometry(presetDialog);
        ClickAt({nameBox.getCentreX(), nameBox.getY() + 101}); // into the name editor
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        RunCommand("xdotool key ctrl+a BackSpace type --delay 5 'Live Master'");
        RunCommand("xdotool key Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        window.Click(883, 61);
        SaveScreen("e2e-08-preset-list.png");
        window.Keys("Down Down Down Down Down Return");

        // Turn the push knob up.
        window.Drag(895, 547, 0, -80);
        SaveScreen("e2e-08-knob.png");

        // Play for three seconds: the time display moves on.
        window.Keys("space", 3500);
        SaveScreen("e2e-09-playing.png");
        window.Keys("space");
        const auto before = LoadShot("e2e-08-knob.png");
        const auto playing = LoadShot("e2e-09-playing.png");
        ASSERT_TRUE(before.isValid() && playing.isValid());
        const auto origin = WindowGeometry(window.Id()).getPosition();
        EXPECT_GT(DifferentPixels(before, playing, juce::Rectangle<int>(10, 713 + 9, 161, 36) + origin), 20)
            << "the time display did not change while playing";

        // The chain and waveform views.
        window.Click(842, 22, 900);
        SaveScreen("e2e-10-chain-view.png");
        window.Click(702, 22, 900);
        SaveScreen("e2e-11-waveform-view.png");

        // Draw an input-drive point: open the tool bar, pick INPUT (DRAW is
        // on from the start), take the curve at the lane's middle and pull it up.
        window.Click(999, 348, 900);
        window.Click(532, 348);
        window.Drag(600, 236, 0, -80);
        SaveScreen("e2e-11b-point-drawn.png");

        // Save as Live.qdrp: the title follows.
        window.Keys("ctrl+s");
        const auto saveChooser = WaitForDialog("Please select the project folder...");
        ASSERT_FALSE(saveChooser.empty()) << "Ctrl+S did not ask where to save";
        AnswerChooser(saveChooser, projectFolder.string());
        EXPECT_EQ(WaitForVisibleWindows("Live - Quellan", std::chrono::seconds(5)).size(), 1u);
        SaveScreen("e2e-12-saved.png");
        ASSERT_TRUE(fs::exists(projectFolder / "contents.qdrc"));

        window.Keys("ctrl+q", 200);
        const auto exitCode = app.WaitForExit(std::chrono::seconds(15));
        ASSERT_TRUE(exitCode.has_value()) << "Control+Q did not end the application";
        EXPECT_EQ(*exitCode, 0);
    }

    // What was saved: the song with its preset title, style and knob.
    juce::var songData;
    for (const auto& entry : fs::directory_iterator(projectFolder))
    {
        if (entry.path().extension() == ".wav" || entry.path().filename() == "contents.qdrc")
            continue;
        juce::FileInputStream stream(juce::File(entry.path().string()));
        const auto data = QuellanMasteringDesktop::Crypt::Decode(&stream);
        if (data.hasProperty("lastsettings"))
            songData = data;
    }
    ASSERT_TRUE(songData.isObject()) << "no song file in the project";
    EXPECT_EQ(songData["title"].toString(), "Tone");
    EXPECT_EQ(songData["lastpresettitle"].toString(), "Live Master");
    const auto parameters = songData["lastsettings"]["parameters"];
    float push = 0.0f;
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]["param"].toString() == "PushKnob")
            push = static_cast<float>(parameters[i]["value"]);
    EXPECT_GT(push, 1.0f) << "the knob turn was not kept";
    const int styleId = static_cast<int>(songData["lastsettings"]["styleid"]);
    EXPECT_NE(styleId, 0);
    // Both curves reach the song's end; the input drive has the drawn point
    // between, above neutral (0 dB).
    const auto curves = songData["automations"];
    ASSERT_EQ(curves.size(), 2);
    ASSERT_EQ(curves[0].size(), curves[1].size() + 1) << "the drawn input-drive point was not kept";
    EXPECT_GT(static_cast<double>(curves[0][1][1]), 0.0);

    // Start again and open the project from Open Recent: its title comes back;
    // then export the song.
    {
        ApplicationProcess app(home, config);
        ASSERT_TRUE(app.Started());
        ApplicationWindow window("Quellan");
        ASSERT_TRUE(window.Find()) << "no main window on the second start";
        // A menu window mapped late can miss a click: the user would click again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt)
        {
            window.Click(72, 22);
            window.Click(72, 117, 1000); // "Open Recent" opens its submenu
            SaveScreen("e2e-13-open-recent.png");
            window.Click(202, 117, 1500); // its first entry
            opened = WaitForVisibleWindows("Live - Quellan", std::chrono::seconds(4)).size() == 1;
            if (!opened)
                window.Keys("Escape Escape", 400);
        }
        ASSERT_TRUE(opened) << "Open Recent did not open Live.qdrp";
        ApplicationWindow reopened("Live - Quellan");
        ASSERT_TRUE(reopened.Find());
        SaveScreen("e2e-14-reopened.png");

        reopened.Click(212, 22);
        const auto exportDialog = WaitForDialog("Export");
        ASSERT_FALSE(exportDialog.empty()) << "EXPORT did not open the export dialog";
        SaveScreen("e2e-15-export-dialog.png");
        const auto r = WindowGeometry(exportDialog);
        ClickAt({r.getRight() - 100 + 40, r.getBottom() - 35 + 10}); // Export
        for (int i = 0; i < 120 && !WaitForVisibleWindows("Export", std::chrono::milliseconds(100)).empty(); ++i)
        {
            if (i == 4)
                SaveScreen("e2e-16-exporting.png");
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        reopened.Keys("ctrl+q", 200);
        const auto exitCode = app.WaitForExit(std::chrono::seconds(15));
        ASSERT_TRUE(exitCode.has_value());
    }

    // The exported file: the song's length and rate, finite loudness, no true peak above 0 dBTP.
    fs::path exported;
    for (const auto& entry : fs::recursive_directory_iterator(home / "Desktop"))
        if (entry.path().extension() == ".wav")
            exported = entry.path();
    ASSERT_FALSE(exported.empty()) << "no exported file on the desktop";
    SF_INFO info{};
    SNDFILE* file = sf_open(exported.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NEAR(static_cast<double>(info.frames), 8.0 * 44100.0, 16.0);
    std::vector<float> samples(static_cast<size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    ebur128_state* meter = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ASSERT_NE(meter, nullptr);
    ebur128_add_frames_float(meter, samples.data(), static_cast<size_t>(info.frames));
    double loudness = 0.0, peakL = 0.0, peakR = 0.0;
    ebur128_loudness_global(meter, &loudness);
    ebur128_true_peak(meter, 0, &peakL);
    ebur128_true_peak(meter, 1, &peakR);
    ebur128_destroy(&meter);
    EXPECT_TRUE(std::isfinite(loudness)) << loudness;
    // The meter's 4x interpolation is not the limiter's own detector: 0.05 dB of slack for the difference.
    EXPECT_LE(20.0 * std::log10(std::max(peakL, peakR)), 0.0 + 0.05) << "true peak above 0 dBTP with DDM on";
}

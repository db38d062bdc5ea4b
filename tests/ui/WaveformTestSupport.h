#pragma once

// What the waveform panel tests share: a real song imported through the
// model from a WAV written for the test, and the panel in a real window with
// the transport Values a device host would bind; the mouse (UserMouse),
// message loop and screenshots are the window tests' own.
#include "model/ModelTestSupport.h"
#include "support/ui/MessageLoop.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"

#include <model/Project.h>
#include <model/Song.h>
#include <model/Styles.h>
#include <ui/waveform/WaveformPanel.h>

#include <gtest/gtest.h>


namespace QuellanTest
{
// Stereo, 16 bits: seeded noise under a slow swell (0.675 to 0.9 peak) on
// both channels for the loud part, then silence.
inline bool WriteLoudThenSilentWav(const juce::File& file, double rate, int loudFrames, int silentFrames)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> buffer(2, std::max(loudFrames + silentFrames, 1));
    buffer.clear();
    juce::Random random(20);
    for (int i = 0; i < loudFrames; ++i)
    {
        const double swell = 0.875 + 0.125 * std::sin(2.0 * juce::MathConstants<double>::pi * 1.5 * i / rate);
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, static_cast<float>(0.9 * swell * (2.0 * random.nextDouble() - 1.0)));
    }
    return writer->writeFromAudioSampleBuffer(buffer, 0, loudFrames + silentFrames);
}

// A project in a temporary folder with one song imported from a WAV of the
// given lengths (2 s loud, 2 s silent unless told otherwise).
struct SongFixture
{
    explicit SongFixture(int loudFrames = 88200, int silentFrames = 88200)
    {
        written = WriteLoudThenSilentWav(source, 44100.0, loudFrames, silentFrames);
        const auto& style = styles.GetStyle(styles.IndexOfIdentifier(QuellanMasteringDesktop::Styles::scDefaultIdentifier));
        imported = written && project.AddSong(source, style).wasOk();
    }

    QuellanMasteringDesktop::Song& GetSong() { return *project.GetSong(0); }
    QuellanMasteringDesktop::Automations& GetAutomations() { return *GetSong().automations; }
    juce::String GetWavPath() { return project.GetWavFile(0).getFullPathName(); }

    TestEnvironment environment;
    juce::File source = ToFile(environment.folder.path).getChildFile("Mix.wav");
    QuellanMasteringDesktop::Styles styles;
    QuellanMasteringDesktop::Project project{environment};
    bool written = false;
    bool imported = false;
};

// The transport Values of a device host, and a window holding a panel bound
// to them the way the main window content binds it.
struct PanelWindow
{
    PanelWindow(QuellanMasteringDesktop::AutomationModel* inputDrive, QuellanMasteringDesktop::AutomationModel* push,
                int width = 1024, int height = 301)
        : panel(inputDrive, push)
    {
        window.setOpaque(true);
        window.addAndMakeVisible(panel);
        window.setBounds(20, 20, width, height);
        panel.setBounds(window.getLocalBounds());
        panel.GetFileValue().referTo(file);
        panel.GetSeekValue().referTo(seek);
        panel.GetPositionValue().referTo(position);
        panel.GetLoopStartValue().referTo(loopStart);
        panel.GetLoopEndValue().referTo(loopEnd);
        panel.GetLoopOnValue().referTo(loop);
        panel.GetPlayValue().referTo(play);
        panel.GetAutomationModeValue().referTo(automationMode);
        window.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        window.setVisible(true);
        Pump(50);
    }
    ~PanelWindow() { window.removeFromDesktop(); }

    juce::Component window;
    QuellanMasteringDesktop::WaveformPanel panel;
    juce::Value file, seek{0.0}, position{0.0}, loopStart{0.0}, loopEnd{0.0}, loop{0.0}, play{juce::var(0)},
        automationMode{QuellanMasteringDesktop::AutomationModeOff};
};

// A panel in a window on a fresh 4 s song (2 s loud, 2 s silent), shown
// whole: 1012 pixels wide for the time-based children, 253 per second.
class PanelOnASong : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(song.imported);
        window = std::make_unique<PanelWindow>(&song.GetAutomations().GetInputDriveModel(),
                                               &song.GetAutomations().GetPushModel());
        window->file = song.GetWavPath();
        Pump(50);
        ASSERT_DOUBLE_EQ(Panel().GetTimeline().GetVisibleEnd(), 4.0);
        mouse = std::make_unique<UserMouse>(window->window);
    }

    QuellanMasteringDesktop::WaveformPanel& Panel() { return window->panel; }

    static constexpr double scPixelsPerSecond = 253.0;

    SongFixture song;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<UserMouse> mouse;
};

} // namespace QuellanTest

/*
 * Drives the audio host without a sound device: each test builds a host over a scratch settings
 * store and command manager, closes its device and prepares it by hand. Tests that need sound or a
 * timeline load a two-tone song through the bound file value, start it through the play value and
 * pump the message loop until the engine reports playing. Blocks are then pulled through the
 * channel remapper, so what is measured is what a device would have received. Saved settings are
 * written before the host is built, because it reads them while being constructed or prepared.
 */
#include "EngineTestSupport.h"

#include <engine/AudioAppComponent.h>
#include <engine/ExportEngine.h>

#include <support/SignalTools.h>

#include <cstdlib>
#include <limits>
#include <string>

using namespace QuellanMasteringDesktop;

namespace
{
constexpr double scRate = 44100.0;
constexpr int scBlock = 512;

// Seconds are cut, not rounded: 59.999 stays at 00:59 and 125.7 gives 2 * 60 + 5. Minutes are not
// wrapped into hours, so 6000 seconds show as 100:00. Negative and NaN positions both read as
// zero.
TEST(GetTimeStrShort, MinutesAndSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "00:00"},  {125.7, "02:05"}, {6000.0, "100:00"}, {59.999, "00:59"},
        {-4.0, "00:00"}, {std::numeric_limits<double>::quiet_NaN(), "00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(GetTimeStrShort(seconds), juce::String(text)) << seconds;
}

// A host without a device, whose blocks the test pulls itself: a test JACK
// server of the test script is hidden behind a server name nobody runs.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name is copied into a string because the setenv below may invalidate the pointer
        // getenv returned.
        if (const char* server = std::getenv("JACK_DEFAULT_SERVER"))
            savedServer = server;
        setenv("JACK_DEFAULT_SERVER", "quellan-no-server", 1);
    }
    void TearDown() override
    {
        if (savedServer.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    }

    // The song is written once for the whole suite, since the tests only read it. The folder must
    // exist before the song path is formed from it.
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<QuellanTest::TempFolder>();
        sSong = QuellanTest::ToFile(sFolder->path).getChildFile("tones.wav");
        // 440 Hz on the left, 1 kHz on the right.
        QuellanTest::WriteWav(sSong, scRate, 24, static_cast<juce::int64>(4 * scRate), [](int c, juce::int64 i) {
            // A different tone per channel lets a test tell which song channel reached which
            // output, even when both are summed into one.
            const double f = c == 0 ? 440.0 : 1000.0;
            return static_cast<float>(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * f * i / scRate));
        });
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    // The device is closed straight after construction, so no audio thread pulls blocks while a
    // test pulls its own.
    std::unique_ptr<AudioAppComponent> MakeHost()
    {
        auto host = std::make_unique<AudioAppComponent>(environment);
        host->GetDeviceManager().closeAudioDevice();
        return host;
    }

    // Both the remapper and the host must know the block size and rate before blocks are pulled;
    // Pull uses the same block size.
    static void Prepare(AudioAppComponent& host)
    {
        host.GetRemapper().prepareToPlay(scBlock, scRate);
        host.prepareToPlay(scBlock, scRate);
    }

    // Pulls blocks through the remapper as the device would; returns the
    // last second of both buffer channels.
    static std::array<std::vector<float>, 2> Pull(AudioAppComponent& host, int blocks)
    {
        juce::AudioBuffer<float> buffer(2, scBlock);
        std::array<std::vector<float>, 2> out;
        for (int b = 0; b < blocks; ++b)
        {
            // Cleared before each pull, so a channel the remapper leaves unwritten counts as
            // silence and not as the previous block.
            buffer.clear();
            juce::AudioSourceChannelInfo info(&buffer, 0, scBlock);
            host.GetRemapper().getNextAudioBlock(info);
            // 86 blocks of 512 samples are 44032, just under one second at 44.1 kHz. Earlier
            // blocks are dropped, which keeps the start of playback out of the tone measurement.
            if (b >= blocks - 86)
                for (int c = 0; c < 2; ++c)
                    out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), buffer.getReadPointer(c),
                                                       buffer.getReadPointer(c) + scBlock);
        }
        return out;
    }

    static std::unique_ptr<QuellanTest::TempFolder> sFolder;
    static juce::File sSong;
    // Declaration order matters: environment holds pointers to the settings and the commands, so
    // it is built after them and destroyed before them.
    QuellanTest::TestSettings settings;
    juce::ApplicationCommandManager commands;
    QuellanTest::EngineTestHost environment{&settings.properties, &commands};
    std::string savedServer;
};

std::unique_ptr<QuellanTest::TempFolder> HostTest::sFolder;
juce::File HostTest::sSong;

// The buffer always has two channels, whatever device channels are chosen. Outputs 2 and 5
// therefore give the same result as 0 and 1: only the order of the two numbers, or their being
// equal, decides where each tone lands.
TEST_F(HostTest, ChannelMappingOnARealBuffer)
{
    struct
    {
        int left, right;
        // amplitude of 440 Hz and 1 kHz expected in buffer channels 0 and 1
        bool tone440In0, tone1kIn0, tone440In1, tone1kIn1;
    } const cases[] = {
        {0, 1, true, false, false, true},
        {1, 0, false, true, true, false},  // right below left: swapped
        {1, 1, true, true, false, false},  // equal: both summed into one output
        {2, 5, true, false, false, true},
    };
    for (const auto& c : cases)
    {
        auto host = MakeHost();
        Prepare(*host);
        host->mLeftOutputChannel = c.left;
        host->mRightOutputChannel = c.right;
        host->UpdateOutputChannelsMapping();
        // With the chain bypassed, the tones are not shaped by the mastering settings before they
        // are measured.
        host->GetProcessor().GetParameter(ParamBypass).setValue(1.0f);
        host->GetFileValue() = sSong.getFullPathName();
        host->GetPlayValue() = true;
        ASSERT_TRUE(QuellanTest::PumpUntil([&] { return host->GetEngine().GetPlayState() == Engine::StatePlaying; }));
        // 200 blocks are about 2.3 seconds, well inside the four-second song, so the measured last
        // second still holds tone.
        const auto out = Pull(*host, 200);
        auto present = [&](int channel, double frequency) {
            const auto& x = out[static_cast<size_t>(channel)];
            // The tones are written at amplitude 0.25; 0.05 separates a present tone from leakage
            // of the other one.
            return QuellanTest::ToneAmplitude(x.data(), x.size(), frequency, scRate) > 0.05;
        };
        const std::string name = std::to_string(c.left) + "/" + std::to_string(c.right);
        EXPECT_EQ(present(0, 440.0), c.tone440In0) << name;
        EXPECT_EQ(present(0, 1000.0), c.tone1kIn0) << name;
        EXPECT_EQ(present(1, 440.0), c.tone440In1) << name;
        EXPECT_EQ(present(1, 1000.0), c.tone1kIn1) << name;
    }
}

TEST_F(HostTest, SavedChannelsTheDeviceLacksFallBack)
{
    // Stored before the host exists, since its constructor picks the channels. Neither -3 nor 7 is
    // usable, so each side falls back to its own default, left 0 and right 1.
    settings.Settings().setValue("leftOutputChannel", -3);
    settings.Settings().setValue("rightOutputChannel", 7);
    auto host = MakeHost();
    EXPECT_EQ(host->mLeftOutputChannel, 0);
    EXPECT_EQ(host->mRightOutputChannel, 1);

    // A swapped pair is a valid choice and must be saved as it is, not sorted.
    host->mLeftOutputChannel = 1;
    host->mRightOutputChannel = 0;
    host->SaveChannelsMapping(settings.properties);
    EXPECT_EQ(settings.Settings().getIntValue("leftOutputChannel"), 1);
    EXPECT_EQ(settings.Settings().getIntValue("rightOutputChannel"), 0);
}

TEST_F(HostTest, PlayWithLoopStartsAtTheLoopStart)
{
    auto host = MakeHost();
    Prepare(*host);
    host->GetFileValue() = sSong.getFullPathName();
    ASSERT_TRUE(host->GetEngine().IsFileOpen());
    host->GetLoopStartValue() = 1.5;
    host->GetLoopEndValue() = 2.5;
    host->GetLoopValue() = true;
    // Lets pending value changes be delivered, so the loop is in force before play is requested.
    QuellanTest::Pump(20);
    host->GetPlayValue() = true;
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return host->GetEngine().GetPlayState() == Engine::StatePlaying; }));
    // The tolerance is one sample: play must jump to the loop start itself, not merely close to
    // it.
    EXPECT_NEAR(host->GetEngine().GetTransport().getCurrentPosition(), 1.5, 1.0 / scRate);
    EXPECT_TRUE(host->GetEngine().IsLooping());

    // The file is closed only after the engine has reached the stopped state; an empty path is the
    // way to close it.
    host->GetPlayValue() = false;
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return host->GetEngine().GetPlayState() == Engine::StateStopped; }));
    host->GetFileValue() = juce::String();
    EXPECT_FALSE(host->GetEngine().IsFileOpen());
}

TEST_F(HostTest, CommandsToggleAndRewind)
{
    auto host = MakeHost();
    Prepare(*host);
    host->GetFileValue() = sSong.getFullPathName();

    juce::ApplicationCommandInfo info(AudioAppComponent::CommandPlayStop);
    host->getCommandInfo(AudioAppComponent::CommandPlayStop, info);
    EXPECT_EQ(info.shortName, "Play/Stop");
    EXPECT_EQ(info.categoryName, "Transport");
    EXPECT_EQ(commands.getKeyMappings()->findCommandForKeyPress(juce::KeyPress(juce::KeyPress::spaceKey)),
              AudioAppComponent::CommandPlayStop);
    EXPECT_EQ(commands.getKeyMappings()->findCommandForKeyPress(juce::KeyPress(juce::KeyPress::returnKey)),
              AudioAppComponent::CommandRewind);

    EXPECT_TRUE(host->perform(juce::ApplicationCommandTarget::InvocationInfo(AudioAppComponent::CommandPlayStop)));
    EXPECT_TRUE(static_cast<bool>(host->GetPlayValue().getValue()));
    // Moves away from zero first, as otherwise the rewind check would pass without any rewind.
    host->GetEngine().GetTransport().setPosition(2.0);
    EXPECT_TRUE(host->perform(juce::ApplicationCommandTarget::InvocationInfo(AudioAppComponent::CommandRewind)));
    EXPECT_EQ(host->GetEngine().GetTransport().getCurrentPosition(), 0.0);
    EXPECT_FALSE(host->perform(juce::ApplicationCommandTarget::InvocationInfo(99)));
}

// No application object here: what the engine needs of one comes from the
// environment it is given.
TEST_F(HostTest, SettingsCommandsAndEditorComeFromTheEnvironment)
{
    auto host = MakeHost();
    EXPECT_EQ(host->getNextCommandTarget(), nullptr);
    struct Next : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands(juce::Array<juce::CommandID>&) override {}
        void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform(const InvocationInfo&) override { return false; }
    } next;
    environment.nextTarget = &next;
    EXPECT_EQ(host->getNextCommandTarget(), &next);
    EXPECT_NE(commands.getCommandForID(AudioAppComponent::CommandPlayStop), nullptr);

    // The processor asks the environment for its editor. This environment returns none but counts
    // the request, so the null result and the count together prove the route.
    EXPECT_EQ(host->GetProcessor().createEditor(), nullptr);
    EXPECT_EQ(environment.editorsMade, 1);

    for (const bool highQuality : {true, false})
    {
        settings.Settings().setValue("highQuality", highQuality);
        ExportEngine exporter(environment);
        EXPECT_EQ(exporter.mHighQuality, highQuality);
    }
    // An environment without settings gives plain quality instead of failing.
    QuellanTest::EngineTestHost none;
    EXPECT_FALSE(ExportEngine(none).mHighQuality);
}

// Update calls made before preparation leave the processor alone; preparing then applies the
// stored settings. From then on an update takes effect at once, as the switch back to false shows.
TEST_F(HostTest, SettingsApplyOnlyOncePrepared)
{
    settings.Settings().setValue("highQuality", true);
    settings.Settings().setValue("masteredForiTunes", true);
    auto host = MakeHost();
    host->UpdateOversampling();
    host->UpdateMasteredForiTunes();
    EXPECT_FALSE(host->GetProcessor().GetOversampleState());
    EXPECT_FALSE(host->GetProcessor().GetMastered4iTunesState());
    Prepare(*host);
    EXPECT_TRUE(host->GetProcessor().GetOversampleState());
    EXPECT_TRUE(host->GetProcessor().GetMastered4iTunesState());
    settings.Settings().setValue("highQuality", false);
    host->UpdateOversampling();
    EXPECT_FALSE(host->GetProcessor().GetOversampleState());
}

TEST_F(HostTest, TimerPublishesPositionAndZeroReductionWhenBypassed)
{
    auto host = MakeHost();
    Prepare(*host);
    host->GetFileValue() = sSong.getFullPathName();
    host->GetEngine().GetTransport().setPosition(3.25);
    host->GetProcessor().GetParameter(ParamBypass).setValue(1.0f);
    // Called directly rather than awaited, so the published values belong to the position just
    // set. The text drops the fraction: 3.25 seconds show as 00:03.
    host->timerCallback();
    EXPECT_NEAR(static_cast<double>(host->GetPositionValue().getValue()), 3.25, 1.0e-3);
    EXPECT_EQ(host->GetPositionTextValue().toString(), "00:03");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<double>(host->GetGainReductionValue(i).getValue()), 0.0);
}
} // namespace

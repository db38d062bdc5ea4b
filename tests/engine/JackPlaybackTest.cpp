// Real playback on a JACK server's dummy backend, which paces in real time
// and needs no sound card. scripts/test.sh starts one; without a server
// these tests skip.
#include "EngineTestSupport.h"

#include <engine/AudioAppComponent.h>

#include <cmath>
#include <iostream>

using namespace QuellanMasteringDesktop;

namespace
{
bool JackServerRuns()
{
    std::unique_ptr<juce::AudioIODeviceType> type(juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (type == nullptr)
        return false;
    type->scanForDevices();
    return !type->getDeviceNames(false).isEmpty();
}

// Cycles the server's log (its path in QUELLAN_JACKD_LOG) blames on a client.
// When the whole machine stalls (a virtual machine's host, say), the
// server's own timer wakes late too and says so on the line before: those
// cycles are the machine's doing, not the client's, and are left out. A
// client that overruns a cycle the server started on time is counted.
struct Xruns
{
    int client = 0;
    int machine = 0; // the server's timer late too
};

Xruns ServerLogXruns()
{
    Xruns xruns;
    const juce::String path = juce::SystemStats::getEnvironmentVariable("QUELLAN_JACKD_LOG", {});
    if (path.isEmpty())
        return xruns;
    juce::StringArray lines;
    juce::File(path).readLines(lines);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains("was not finished"))
            ++(i > 0 && lines[i - 1].contains("JackTimedDriver::Process XRun") ? xruns.machine : xruns.client);
    return xruns;
}

const char* const scJackState = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                "audioInputDeviceName=\"\" audioDeviceRate=\"44100.0\" audioDeviceOutChans=\"11\"/>";

class JackPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!JackServerRuns())
            GTEST_SKIP() << "no JACK server (scripts/test.sh starts one)";
        settings.Settings().setValue("audioDeviceState", juce::XmlDocument::parse(scJackState).get());
    }

    QuellanTest::TempFolder folder;
    QuellanTest::TestSettings settings;
    juce::ApplicationCommandManager commands;
    QuellanTest::EngineTestHost environment{&settings.properties, &commands};
};

TEST_F(JackPlaybackTest, SavedJackStateOpensTheServer)
{
    AudioAppComponent host(environment);
    auto* device = host.GetDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), "JACK");
    EXPECT_TRUE(device->isPlaying());
}

TEST_F(JackPlaybackTest, MissingSavedDeviceFallsBackToTheDefault)
{
    settings.Settings().setValue(
        "audioDeviceState",
        juce::XmlDocument::parse("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"gone\" "
                                 "audioInputDeviceName=\"\" audioDeviceRate=\"44100.0\"/>")
            .get());
    AudioAppComponent host(environment);
    EXPECT_NE(host.GetDeviceManager().getCurrentAudioDevice(), nullptr);
}

// A whole minute in real time: automation played and recorded while the
// message thread moves controls, with no xrun and the position on time.
TEST_F(JackPlaybackTest, PlaysAMinuteWithAutomationInRealTime)
{
    constexpr double rate = 44100.0;
    constexpr double seconds = 60.0;
    const juce::File song = QuellanTest::ToFile(folder.path).getChildFile("minute.wav");
    QuellanTest::WriteWav(song, rate, 24, static_cast<juce::int64>(seconds * rate), [](int c, juce::int64 i) {
        const double f = c == 0 ? 220.0 : 330.0;
        return static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * f * i / rate));
    });

    AudioAppComponent host(environment);
    auto* device = host.GetDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getTypeName(), "JACK");
    auto& engine = host.GetEngine();
    auto& processor = host.GetProcessor();

    // Input drive plays a drawn ramp; push is held and recorded (Touch).
    Automations::Ptr automations(new Automations(UndoManager::Ptr(new UndoManager(30000, 30))));
    auto& drive = automations->GetInputDriveModel();
    drive.BeginUpdate();
    drive.UpdatePoint(0, {0.0f, 0.2f});
    drive.InsertPoint({static_cast<float>(seconds), 0.8f});
    drive.EndUpdate();
    engine.SetAutomations(automations);
    engine.SetAutomationMode(AutomationModeTouch);

    host.GetFileValue() = song.getFullPathName();
    ASSERT_TRUE(engine.IsFileOpen());
    const int xrunsBefore = device->getXRunCount();
    const Xruns logBefore = ServerLogXruns();
    host.GetPlayValue() = true;
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return engine.GetPlayState() == Engine::StatePlaying; }));

    auto& push = processor.GetParameter(ParamPush);
    auto pushAt = [](double t) { return static_cast<float>(0.5 + 0.4 * std::sin(t * 0.5)); };
    push.beginChangeGesture();
    const double startPosition = engine.GetTransport().getCurrentPosition();
    const double startTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    double worstDrive = 0.0;
    for (int tick = 0;; ++tick)
    {
        const double t = engine.GetTransport().getCurrentPosition();
        if (t >= seconds - 2.0)
            break;
        push.setValueNotifyingHost(pushAt(t));
        // Other controls move from this thread while the audio thread plays.
        processor.GetParameter(Param60Hz).GetValueObject() = 0.5 + 0.2 * std::sin(tick * 0.1);
        processor.GetParameter(ParamPloverThreshold).GetValueObject() = 0.5 + 0.3 * std::cos(tick * 0.07);
        const float expected = drive.GetValueAt(static_cast<float>(t));
        if (tick >= 10) // once the first blocks have played the curve
            worstDrive = std::max(worstDrive, static_cast<double>(std::abs(
                                              processor.GetParameter(ParamInputDriveL).getValue() - expected)));
        QuellanTest::Pump(20);
    }
    const double elapsed = juce::Time::getMillisecondCounterHiRes() * 0.001 - startTime;
    const double advanced = engine.GetTransport().getCurrentPosition() - startPosition;
    push.endChangeGesture();
    host.GetPlayValue() = false;
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return engine.GetPlayState() == Engine::StateStopped; }));

    EXPECT_NEAR(advanced / elapsed, 1.0, 0.01) << advanced << " s of song in " << elapsed << " s";
    const Xruns logAfter = ServerLogXruns();
    EXPECT_EQ(logAfter.client - logBefore.client, 0);
    std::cout << "xruns reported by the device: " << device->getXRunCount() - xrunsBefore
              << ", of them cycles the machine stalled: " << logAfter.machine - logBefore.machine << "\n";
    // The drawn ramp moves 0.01 per second; a block and a timer tick late at most.
    EXPECT_LT(worstDrive, 0.002);

    // The recorded push curve follows what was moved, to within the 0.1 s grid.
    const auto& pushCurve = automations->GetPushModel();
    double worstPush = 0.0;
    for (double t = 1.0; t < seconds - 3.0; t += 0.25)
        worstPush = std::max(worstPush, static_cast<double>(std::abs(pushCurve.GetValueAt(static_cast<float>(t))
                                                                     - pushAt(t))));
    EXPECT_LT(worstPush, 0.03);
    EXPECT_GT(pushCurve.GetPoints().size(), 50);
}
} // namespace

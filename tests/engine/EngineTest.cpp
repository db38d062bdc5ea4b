/*
 * Runs an engine built with a null device by calling its block callback, timer callback and
 * transport by hand, then checks positions, events, parameters and curves. A rendered block
 * advances a playing transport, jumps at the loop end and, in the modes that play curves, writes
 * curve values into the parameters. The timer callback works the other way: it copies parameter
 * values into a curve's record and takes back the flag left by a loop jump. Since nothing else
 * drives the engine, the order of render, timer and position calls within a test decides its
 * result. Play state changes arrive later, so tests that need them pump until they do.
 */
#include "EngineTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <limits>

using namespace QuellanMasteringDesktop;

namespace
{
// The sample positions in the loop tests are worked out from this rate: 10 s is 441000 and 20 s is
// 882000. Changing it means recalculating them.
constexpr double scRate = 44100.0;
constexpr int scBlock = 512;

// Keeps the engine's notifications in order of arrival, so a test can compare the whole sequence
// and not just whether something was reported.
class RecordingListener : public Engine::Listener
{
public:
    void EngineFileOpened() override { events.add("opened"); }
    void EngineFileClosed() override { events.add("closed"); }
    void EnginePlayStateChanged() override { events.add("state"); }
    juce::StringArray events;
};

class EngineTest : public ::testing::Test
{
protected:
    // The song is written once and shared, so tests must not alter it. The fixed seed gives the
    // same noise on every run.
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<QuellanTest::TempFolder>();
        sSong = QuellanTest::ToFile(sFolder->path).getChildFile("song.wav");
        // 25 s of quiet noise: long enough for a loop from 10 s to 20 s.
        juce::Random random(7);
        QuellanTest::WriteWav(sSong, scRate, 16, static_cast<juce::int64>(25 * scRate),
                              [&](int, juce::int64) { return 0.1f * (random.nextFloat() * 2.0f - 1.0f); });
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    void SetUp() override
    {
        engine = std::make_unique<Engine>(nullptr);
        QuellanTest::PrepareEngine(*engine, scRate, scBlock);
        engine->AddListener(&listener);
    }

    void TearDown() override
    {
        // The engine goes while the listener it was given still exists. Left to the destructor,
        // the members would go in reverse order, the listener before the engine.
        engine->CloseAudioFile();
        engine.reset();
    }

    // Must keep returning void, which the ASSERT macros need. A failed assertion leaves only this
    // helper, not the test that called it.
    void OpenAndPlay()
    {
        engine->OpenAudioFile(sSong.getFullPathName());
        ASSERT_TRUE(engine->IsFileOpen());
        engine->StartPlayback();
        // StartPlayback only requests the start; the state turns to playing later, once messages
        // have been pumped.
        ASSERT_TRUE(QuellanTest::PumpUntil([&] { return engine->GetPlayState() == Engine::StatePlaying; }));
    }

    // Each block overwrites the buffer, so after several blocks only the last can be examined.
    // While playing without a loop jump, a block moves the read position on by 512 samples, about
    // 11.6 ms.
    void Render(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioSourceChannelInfo info(&buffer, 0, scBlock);
            engine->GetNextAudioBlock(info);
        }
    }

    // The drive and push curves of a new set already hold a point at index 0, which the tests
    // update, move or count from.
    Automations::Ptr MakeAutomations()
    {
        return Automations::Ptr(new Automations(UndoManager::Ptr(new UndoManager(30000, 30))));
    }

    static std::unique_ptr<QuellanTest::TempFolder> sFolder;
    static juce::File sSong;

    std::unique_ptr<Engine> engine;
    RecordingListener listener;
    juce::AudioBuffer<float> buffer{2, scBlock};
};

std::unique_ptr<QuellanTest::TempFolder> EngineTest::sFolder;
juce::File EngineTest::sSong;

TEST_F(EngineTest, WithoutFileBlocksAreSilentAndMarkedClear)
{
    buffer.clear();
    // Writing samples drops the buffer's cleared mark, so both the silence and the mark checked
    // below have to come from the engine.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < scBlock; ++i)
            buffer.setSample(c, i, 0.5f);
    Render();
    EXPECT_EQ(buffer.getMagnitude(0, scBlock), 0.0f);
    EXPECT_TRUE(buffer.hasBeenCleared());
}

TEST_F(EngineTest, UnreadableFileLeavesNoFile)
{
    const juce::File bad = QuellanTest::ToFile(sFolder->path).getChildFile("bad.wav");
    bad.replaceWithText("not audio");
    // An existing file with no audio in it, a path that is not absolute, and an empty path. The
    // file path must be empty afterwards too, so a failed open does not keep the name it was
    // given.
    for (const juce::String& path : {bad.getFullPathName(), juce::String("relative.wav"), juce::String()})
    {
        engine->OpenAudioFile(path);
        EXPECT_FALSE(engine->IsFileOpen()) << path;
        EXPECT_TRUE(engine->GetFilePath().isEmpty());
    }
}

// One row of the loop table. The loop range is in seconds, as SetLoopRange takes it, while the
// positions are in samples.
struct LoopCase
{
    const char* name;
    bool looping;
    double start, end; // seconds
    juce::int64 readPosition;
    juce::int64 expectedNext; // after one block of 512
    bool wraps;
};

TEST_F(EngineTest, LoopSplitsTheBlockAtTheLoopEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The loop end is sample 882000. From 881900 a block reads 100 samples, jumps to 441000 and
    // reads the other 412. Starting on the end itself, it jumps first and takes all 512 from the
    // start. A block that finishes exactly on the end does not wrap. Ranges that are empty,
    // reversed, not finite or shorter than a sample (20.00001 s is still sample 882000) play on as
    // if looping were off.
    const LoopCase cases[] = {
        {"end inside the block", true, 10.0, 20.0, 881900, 441000 + 412, true},
        {"end at the read position", true, 10.0, 20.0, 882000, 441000 + 512, true},
        {"end just past the block", true, 10.0, 20.0, 882000 - 512, 882000, false},
        {"loop off", false, 10.0, 20.0, 881900, 881900 + 512, false},
        {"start equal to end", true, 20.0, 20.0, 881900, 881900 + 512, false},
        {"range within one sample", true, 20.0, 20.00001, 881900, 881900 + 512, false},
        {"damaged range", true, nan, 1.0e300, 881900, 881900 + 512, false},
        {"end before the start", true, 20.0, 10.0, 881900, 881900 + 512, false},
        // Reading on past the end keeps going: the loop end is not in this block.
        {"past the loop end", true, 10.0, 20.0, 883000, 883000 + 512, false},
    };
    OpenAndPlay();
    for (const auto& c : cases)
    {
        // One engine serves all the rows, so looping, range and position are each set again and
        // nothing carries over.
        engine->SetLooping(c.looping);
        engine->SetLoopRange(c.start, c.end);
        engine->GetTransport().setNextReadPosition(c.readPosition);
        // Take back a flag left by an earlier case.
        engine->timerCallback();
        Render();
        EXPECT_EQ(engine->GetTransport().getNextReadPosition(), c.expectedNext) << c.name;
        EXPECT_EQ(engine->HasLoopWrapped(), c.wraps) << c.name;
        EXPECT_TRUE(QuellanTest::AllFinite(buffer.getReadPointer(0), scBlock)) << c.name;
    }
}

// The block has to be filled by repeated jumps. With a single jump it would read 100 samples, then
// 412 more, and end at 44100 + 412.
TEST_F(EngineTest, ShortLoopWrapsSeveralTimesInOneBlock)
{
    OpenAndPlay();
    engine->SetLooping(true);
    // 100 samples long: a 512 block wraps five times and ends 12 in.
    engine->SetLoopRange(1.0, 1.0 + 100.0 / scRate);
    engine->GetTransport().setNextReadPosition(44100);
    Render();
    EXPECT_EQ(engine->GetTransport().getNextReadPosition(), 44100 + 12);
    EXPECT_TRUE(engine->HasLoopWrapped());
}

// Same range and position as the first row of the loop table, which wraps when playing. Stopped,
// the position must not move at all.
TEST_F(EngineTest, StoppedTransportIsNotLooped)
{
    engine->OpenAudioFile(sSong.getFullPathName());
    engine->SetLooping(true);
    engine->SetLoopRange(10.0, 20.0);
    engine->GetTransport().setNextReadPosition(881900);
    Render();
    EXPECT_EQ(engine->GetTransport().getNextReadPosition(), 881900);
    EXPECT_FALSE(engine->HasLoopWrapped());
}

TEST_F(EngineTest, CloseWhilePlayingStopsFirst)
{
    OpenAndPlay();
    // Drops the events from opening and starting, leaving only those caused by the close.
    listener.events.clear();
    engine->CloseAudioFile();
    EXPECT_EQ(listener.events, juce::StringArray({"state", "closed"}));
    EXPECT_FALSE(engine->IsFileOpen());
    EXPECT_TRUE(QuellanTest::PumpUntil([&] { return engine->GetPlayState() == Engine::StateStopped; }));
}

// Opening a file switches looping off, even when it was set beforehand, so a caller has to set it
// again after each open.
TEST_F(EngineTest, OpenReportsAndDoesNotWrapUntilLoopingIsSetAgain)
{
    engine->SetLooping(true);
    listener.events.clear();
    engine->OpenAudioFile(sSong.getFullPathName());
    // Opening closes first and reports it, even though no file was open here.
    EXPECT_EQ(listener.events, juce::StringArray({"closed", "opened"}));
    EXPECT_FALSE(engine->GetTransport().isLooping());
    engine->SetLooping(true);
    EXPECT_TRUE(engine->GetTransport().isLooping());
}

TEST_F(EngineTest, SeekClampsItsTarget)
{
    OpenAndPlay();
    const double length = engine->GetTransport().getLengthInSeconds();
    const std::pair<double, double> cases[] = {
        {5.0, 5.0}, {-3.0, 0.0}, {1.0e300, length}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& [target, expected] : cases)
    {
        engine->Seek(target);
        // No block is rendered between the seeks, so the playing transport stays where it was put.
        // The tolerance is one sample, about 23 microseconds.
        EXPECT_NEAR(engine->GetTransport().getCurrentPosition(), expected, 1.0 / scRate) << target;
    }
}

TEST_F(EngineTest, PlaybackAllocatesNothing)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    automations->GetPushModel().InsertPoint({10.0f, 0.9f});
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeRead);
    engine->SetLooping(true);
    // The loop is 4410 samples, under nine blocks, so the 200 measured blocks go through the jump
    // about twenty times while a curve is playing.
    engine->SetLoopRange(0.5, 0.6);
    Render(40); // the chain's first blocks and the transport's buffers
    EXPECT_NO_ALLOCATION(Render(200));
    EXPECT_TRUE(QuellanTest::AllFinite(buffer.getReadPointer(0), scBlock));
}

//==============================================================================
// Automation playback and recording.

TEST_F(EngineTest, ReadModeSetsTheParametersFromTheCurvesAtTheBlockTime)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    // Drive climbs from 0.2 at 0 s to 0.8 at 10 s, so it is near 0.5 at 5 s; push stays at 0.3
    // throughout.
    automations->GetInputDriveModel().UpdatePoint(0, {0.0f, 0.2f});
    automations->GetInputDriveModel().InsertPoint({10.0f, 0.8f});
    automations->GetPushModel().UpdatePoint(0, {0.0f, 0.3f});
    engine->SetAutomations(automations);

    struct
    {
        int mode;
        bool plays;
    } const modes[] = {{AutomationModeRead, true}, {AutomationModeTouch, true}, {AutomationModeOff, false},
                       {AutomationModeWrite, false}, {0, false}, {5, false}};
    for (const auto& m : modes)
    {
        engine->SetAutomationMode(m.mode);
        auto& drive = engine->GetProcessor().GetParameter(ParamInputDriveL);
        auto& push = engine->GetProcessor().GetParameter(ParamPush);
        // 0.55 matches neither curve at 5 s, so a parameter left alone can be told from one that
        // was played.
        drive.setValue(0.55f);
        push.setValue(0.55f);
        engine->GetTransport().setPosition(5.0);
        // Taken before rendering because the curves are read at the block's start. Afterwards the
        // position would be 512 samples on and the exact comparison of drive would fail.
        const float t = static_cast<float>(engine->GetTransport().getCurrentPosition());
        Render();
        const float expectedDrive = m.plays ? automations->GetInputDriveModel().GetValueAt(t) : 0.55f;
        EXPECT_FLOAT_EQ(drive.getValue(), expectedDrive) << "mode " << m.mode;
        EXPECT_FLOAT_EQ(push.getValue(), m.plays ? 0.3f : 0.55f) << "mode " << m.mode;
    }
    // The loop above compares against GetValueAt itself; this ties it to a value worked by hand:
    // 0.2 + 0.6 * 5 / 10 = 0.5.
    EXPECT_NEAR(automations->GetInputDriveModel().GetValueAt(5.0f), 0.5f, 0.01f);
}

TEST_F(EngineTest, ReadModeMovesAnUneditedCurveWithItsHeldControl)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeRead);
    auto& drive = engine->GetProcessor().GetParameter(ParamInputDriveL);
    drive.beginChangeGesture();
    drive.setValueNotifyingHost(0.7f);
    drive.endChangeGesture();
    // The gesture moved the single point instead of adding a second one, so the next block plays
    // back 0.7 and the control does not jump.
    ASSERT_EQ(automations->GetInputDriveModel().GetPoints().size(), 1);
    EXPECT_FLOAT_EQ(automations->GetInputDriveModel().GetPoints()[0].value, 0.7f);
    Render();
    EXPECT_FLOAT_EQ(drive.getValue(), 0.7f);

    // With a second point the curve wins again once the control is released.
    automations->GetInputDriveModel().InsertPoint({20.0f, 0.1f});
    // The gesture marks the control as held. Until it ends, the curve may not overwrite the value,
    // even in Read mode.
    drive.beginChangeGesture();
    drive.setValueNotifyingHost(0.9f);
    Render();
    EXPECT_FLOAT_EQ(drive.getValue(), 0.9f) << "a held control keeps its value";
    drive.endChangeGesture();
    Render();
    // Read after the block, so slightly later than the time the curve was played at. The curve
    // falls so slowly that the difference is far inside the tolerance.
    const float t = static_cast<float>(engine->GetTransport().getCurrentPosition());
    EXPECT_NEAR(drive.getValue(), automations->GetInputDriveModel().GetValueAt(t), 0.01f);
}

TEST_F(EngineTest, TouchRecordsOnlyTheHeldControlAndMergesOnRelease)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeTouch);
    auto& push = engine->GetProcessor().GetParameter(ParamPush);

    engine->GetTransport().setPosition(2.0);
    push.beginChangeGesture();
    for (int step = 0; step < 10; ++step)
    {
        // No blocks are rendered here, so the position is moved by hand to give each timer call
        // its own time, from 2.0 to 2.9 s.
        engine->GetTransport().setPosition(2.0 + 0.1 * step);
        push.setValueNotifyingHost(0.9f);
        engine->timerCallback();
    }
    EXPECT_FALSE(automations->GetPushModel().GetRecord().isEmpty());
    EXPECT_TRUE(automations->GetInputDriveModel().GetRecord().isEmpty());
    push.endChangeGesture();

    EXPECT_TRUE(automations->GetPushModel().GetRecord().isEmpty()) << "merged on release";
    EXPECT_NEAR(automations->GetPushModel().GetValueAt(2.5f), 0.9f, 1.0e-6f);
    EXPECT_EQ(automations->GetInputDriveModel().GetPoints().size(), 1);
    // Playback of the push curve resumes.
    engine->GetTransport().setPosition(2.5);
    // Moves the parameter away from the recorded 0.9, so that only curve playback can bring it
    // back.
    push.setValue(0.1f);
    Render();
    EXPECT_NEAR(push.getValue(), 0.9f, 1.0e-6f);
}

// Write needs no gesture: both parameters are set plainly and both are recorded. The points stay
// in the record until the stop merges them.
TEST_F(EngineTest, WriteRecordsBothAndMergesAtStop)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeWrite);
    auto& drive = engine->GetProcessor().GetParameter(ParamInputDriveL);
    auto& push = engine->GetProcessor().GetParameter(ParamPush);
    drive.setValue(0.8f);
    push.setValue(0.2f);
    for (int step = 0; step < 10; ++step)
    {
        engine->GetTransport().setPosition(1.0 + 0.1 * step);
        engine->timerCallback();
        Render();
        EXPECT_FLOAT_EQ(drive.getValue(), 0.8f) << "Write plays no curve";
    }
    EXPECT_EQ(automations->GetInputDriveModel().GetPoints().size(), 1) << "nothing merged before the stop";
    engine->StopPlayback();
    // Checked without pumping, so the merge has to happen within StopPlayback and not when the
    // stopped state arrives.
    EXPECT_NEAR(automations->GetInputDriveModel().GetValueAt(1.5f), 0.8f, 1.0e-6f);
    EXPECT_NEAR(automations->GetPushModel().GetValueAt(1.5f), 0.2f, 1.0e-6f);
    EXPECT_NEAR(automations->GetPushModel().GetValueAt(5.0f), 0.5f, 1.0e-6f) << "unchanged after the pass";
}

TEST_F(EngineTest, LoopJumpDuringWriteMergesAndStartsANewPass)
{
    OpenAndPlay();
    auto automations = MakeAutomations();
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeWrite);
    engine->SetLooping(true);
    engine->SetLoopRange(1.0, 2.0);
    auto& push = engine->GetProcessor().GetParameter(ParamPush);
    push.setValue(0.9f);
    // Records from 1.2 to 1.9 s. The limit lies between two steps so that rounding in the repeated
    // addition cannot add or lose one.
    for (double t = 1.2; t < 1.95; t += 0.1)
    {
        engine->GetTransport().setPosition(t);
        engine->timerCallback();
    }
    // The next block crosses the loop end and jumps back.
    engine->GetTransport().setNextReadPosition(static_cast<juce::int64>(2.0 * scRate) - 100);
    Render();
    ASSERT_TRUE(engine->HasLoopWrapped());
    // Changed after the jump but before the timer runs. Were the timer to record before merging,
    // this 0.1 would end up in the first pass.
    push.setValue(0.1f);
    engine->timerCallback(); // merges the first pass, then records the new one
    EXPECT_FALSE(engine->HasLoopWrapped());
    EXPECT_NEAR(automations->GetPushModel().GetValueAt(1.5f), 0.9f, 1.0e-6f);
    ASSERT_EQ(automations->GetPushModel().GetRecord().size(), 1);
    // The block read 100 samples up to the loop end and 412 after the jump, so the new pass begins
    // at about 1.009 s.
    EXPECT_NEAR(automations->GetPushModel().GetRecord()[0].time, 1.0f, 0.051f);
}

TEST_F(EngineTest, NothingIsRecordedBeforeThePlayStateArrives)
{
    engine->OpenAudioFile(sSong.getFullPathName());
    auto automations = MakeAutomations();
    engine->SetAutomations(automations);
    engine->SetAutomationMode(AutomationModeWrite);
    engine->StartPlayback();
    // Messages are deliberately not pumped, which holds the engine between request and playing. A
    // timer call in that gap must record nothing, even in Write mode with a changed parameter.
    ASSERT_EQ(engine->GetPlayState(), Engine::StateStartRequested);
    engine->GetProcessor().GetParameter(ParamPush).setValueNotifyingHost(0.9f);
    engine->timerCallback();
    EXPECT_TRUE(automations->GetPushModel().GetRecord().isEmpty());
}
} // namespace

// The engine's rest while stopped: a chain that has rung out is not run, and
// the output is what running it would have given.
#include "EngineTestSupport.h"

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace QuellanMasteringDesktop;

namespace
{
constexpr double scRate = 44100.0;
constexpr int scBlock = 512;
constexpr int scBlocksPerSecond = static_cast<int>(scRate / scBlock);
// Silence long enough that a stopped engine must be resting by its end: the
// wait, and the few seconds the chain takes to settle after a reset or a
// loud passage.
constexpr int scRestBlocks = static_cast<int>((Engine::scRestAfterSeconds + 10.0) * scRate / scBlock);

// An engine as the device host drives it, with its output kept.
struct Player
{
    explicit Player(bool rest)
    {
        engine.SetRestWhenIdle(rest);
        QuellanTest::PrepareEngine(engine, scRate, scBlock);
    }

    void Render(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioSourceChannelInfo info(&buffer, 0, scBlock);
            engine.GetNextAudioBlock(info);
            for (int c = 0; c < 2; ++c)
                output[c].insert(output[c].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + scBlock);
            restedBlocks += engine.IsResting() ? 1 : 0;
        }
    }

    void Play()
    {
        engine.StartPlayback(false);
        ASSERT_TRUE(QuellanTest::PumpUntil([&] { return engine.GetPlayState() == Engine::StatePlaying; }));
    }

    void Stop()
    {
        engine.StopPlayback();
        ASSERT_TRUE(QuellanTest::PumpUntil([&] { return engine.GetPlayState() == Engine::StateStopped; }));
    }

    void SetParameter(int index, float value) { engine.GetProcessor().GetParameter(index).setValue(value); }

    void WithChain(const std::function<void(Orv::Dax::FX::Quellan::Chain::Module&)>& f)
    {
        const juce::ScopedLock lock(engine.GetProcessor().GetProcessLock());
        f(engine.GetProcessor().GetChain());
    }

    Engine engine{nullptr};
    juce::AudioBuffer<float> buffer{2, scBlock};
    std::vector<float> output[2];
    int restedBlocks = 0;
};

class EngineRestTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sFolder = std::make_unique<QuellanTest::TempFolder>();
        sSong = QuellanTest::ToFile(sFolder->path).getChildFile("loud.wav");
        // Loud noise with a strong low tone: every limiter and compressor of
        // the chain is deep in gain reduction when the transport stops.
        juce::Random random(11);
        QuellanTest::WriteWav(sSong, scRate, 24, static_cast<juce::int64>(8 * scRate), [&](int, juce::int64 i) {
            const double tone = 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 80.0 * double(i) / scRate);
            return static_cast<float>(tone) + 0.45f * (random.nextFloat() * 2.0f - 1.0f);
        });
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    // Both players through the same steps.
    template <typename Step>
    void Both(Step step)
    {
        step(resting);
        step(running);
    }

    static std::unique_ptr<QuellanTest::TempFolder> sFolder;
    static juce::File sSong;

    Player resting{true};
    Player running{false};
};

std::unique_ptr<QuellanTest::TempFolder> EngineRestTest::sFolder;
juce::File EngineRestTest::sSong;

// What a resting engine leaves out is the chain's residue below its floor
// (-200 dBFS); measured differences are about 3e-12.
constexpr double scTolerance = 2.0 * Engine::scRestFloor;

TEST_F(EngineRestTest, OutputIsTheRunningChainsThroughPlayStopWaitControlAndPlay)
{
    // Each flow, the tube limiter with the slowest time constant of the
    // factory styles among them.
    const Styles& styles = resting.engine.GetProcessor().GetStyles();
    std::vector<const Style*> picks;
    for (auto [flow, timeConstant] : {std::pair{0.0f, 1.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}})
        for (int i = 0; i < styles.GetNumStyles(); ++i)
            if (styles.GetStyle(i).Flow == flow && (flow != 0.0f || styles.GetStyle(i).OspreyTimeConstant == timeConstant))
            {
                picks.push_back(&styles.GetStyle(i));
                break;
            }
    ASSERT_EQ(picks.size(), 3u);

    for (const Style* style : picks)
    {
        SCOPED_TRACE(style->name.toStdString());
        Player rest(true), run(false);
        const auto both = [&](const std::function<void(Player&)>& step) {
            step(rest);
            step(run);
        };
        both([&](Player& p) {
            p.engine.GetProcessor().LoadStyle(*style);
            p.engine.OpenAudioFile(sSong.getFullPathName());
            p.Render(4);
            p.Play();
            p.Render(2 * scBlocksPerSecond);
            p.Stop();
            p.Render(scRestBlocks);
        });
        ASSERT_TRUE(rest.engine.IsResting());
        EXPECT_GT(rest.restedBlocks, 0);
        EXPECT_EQ(run.restedBlocks, 0);

        // A control moved while resting reaches the chain, whose drive ramp
        // runs on silence; play again at once.
        both([](Player& p) { p.SetParameter(ParamInputDriveL, 0.8f); });
        both([](Player& p) { p.Render(1); });
        EXPECT_FALSE(rest.engine.IsResting());
        both([](Player& p) {
            p.Render(3);
            p.Play();
            p.Render(2 * scBlocksPerSecond);
            p.Stop();
            p.Render(scRestBlocks);
        });
        ASSERT_TRUE(rest.engine.IsResting());
        // Controls moved during a rest, a second rest, then play.
        both([](Player& p) {
            p.SetParameter(Param3kHz, 0.2f);
            p.SetParameter(ParamRobinMakeUp, 0.9f);
            p.Render(scRestBlocks);
            p.Play();
            p.Render(2 * scBlocksPerSecond);
        });
        EXPECT_FALSE(rest.engine.IsResting());

        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ(rest.output[c].size(), run.output[c].size());
            EXPECT_GT(QuellanTest::Peak(run.output[c]), 0.1f) << "the song plays";
            EXPECT_LE(QuellanTest::MaxAbsDiff(rest.output[c], run.output[c]), scTolerance) << "channel " << c;
        }
    }
}

TEST_F(EngineRestTest, EveryChangeEndsTheRestAtOnce)
{
    const juce::String song = sSong.getFullPathName();
    struct Case
    {
        const char* what;
        std::function<void(Player&)> change;
    };
    const Case cases[] = {
        {"start", [](Player& p) { p.engine.StartPlayback(false); }},
        {"file", [&](Player& p) { p.engine.OpenAudioFile(song); }},
        {"control", [](Player& p) { p.SetParameter(ParamPloverThreshold, 0.3f); }},
        {"bypass", [](Player& p) { p.SetParameter(ParamBypass, 1.0f); }},
        {"oversampling", [](Player& p) { p.WithChain([](auto& chain) { chain.Oversample(1); }); }},
        {"distribution-safe", [](Player& p) { p.WithChain([](auto& chain) { chain.Mastered4iTunes(1); }); }},
        {"reset", [](Player& p) { p.engine.GetProcessor().prepareToPlay(scRate, scBlock); }},
    };
    for (const auto& c : cases)
    {
        Player p(true);
        p.engine.OpenAudioFile(song);
        p.Render(scRestBlocks);
        ASSERT_TRUE(p.engine.IsResting()) << c.what;
        c.change(p);
        p.Render(1);
        EXPECT_FALSE(p.engine.IsResting()) << c.what;
        if (p.engine.GetTransport().isPlaying())
            p.Stop();
    }
}

TEST_F(EngineRestTest, AChainThatNeverFallsSilentNeverRests)
{
    // Dither runs on silence: its noise is the output, so running and
    // resting must give the same noise throughout.
    Both([](Player& p) {
        p.engine.OpenAudioFile(sSong.getFullPathName());
        p.WithChain([](auto& chain) { chain.Dithering(true); });
        p.Render(scRestBlocks);
    });
    EXPECT_EQ(resting.restedBlocks, 0);
    EXPECT_GT(QuellanTest::Peak(resting.output[0]), 0.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(resting.output[c], running.output[c]);
}

TEST_F(EngineRestTest, RestingAllocatesNothingAndTheExportsEngineNeverRests)
{
    resting.engine.OpenAudioFile(sSong.getFullPathName());
    resting.Render(scRestBlocks);
    ASSERT_TRUE(resting.engine.IsResting());
    EXPECT_NO_ALLOCATION(resting.Render(50));
    resting.SetParameter(ParamInputDriveL, 0.1f);
    EXPECT_NO_ALLOCATION(resting.Render(50));

    // An engine without a device renders for the export: it never rests.
    Engine exportEngine(nullptr);
    QuellanTest::PrepareEngine(exportEngine, scRate, scBlock);
    exportEngine.OpenAudioFile(sSong.getFullPathName());
    juce::AudioBuffer<float> buffer(2, scBlock);
    for (int b = 0; b < scRestBlocks; ++b)
    {
        juce::AudioSourceChannelInfo info(&buffer, 0, scBlock);
        exportEngine.GetNextAudioBlock(info);
        ASSERT_FALSE(exportEngine.IsResting());
    }
    exportEngine.CloseAudioFile();
}
} // namespace

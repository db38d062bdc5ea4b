// Exports of real songs into real files, read back with libsndfile and
// measured with libebur128 and sox: independent of the framework's readers.
#include "EngineTestSupport.h"

#include <engine/ExportEngine.h>
#include <engine/ExportFileNames.h>
#include <model/Project.h>
#include <model/Styles.h>
#include <toolkit/core/CpuFeatures.h>

#include <support/SignalTools.h>

#if QUELLAN_HAVE_SNDFILE
#include <ebur128.h>
#include <sndfile.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace QuellanMasteringDesktop;

#if QUELLAN_HAVE_SNDFILE
namespace
{
using QuellanTest::ResultListener;

// The export limiter's fixed gain on a signal below its ceiling: +2 dB in,
// then the -0.2 dB ceiling as full scale.
constexpr double scLimiterGain = 1.2302688;

// A decoded file with up to two channels split apart. It stays all zero when the file could not be
// opened, so the rate and frame checks of the tests fail instead of reading stale data.
struct Decoded
{
    // format is libsndfile's combined value: the container and the sample type sit under separate
    // masks, which EveryFormatDepthAndRate applies one at a time.
    int rate = 0, channels = 0, format = 0;
    std::array<std::vector<float>, 2> samples;
    // Channel 0 stands for the length; for a stereo file both vectors grow together in Decode.
    size_t Frames() const { return samples[0].size(); }
};

// Reads the whole file in one call and separates the channels. libsndfile scales integer samples
// to full scale 1.0, so a 16-bit step reads as 1/32768, while float files keep values beyond 1.0.
Decoded Decode(const juce::File& file)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return d;
    d.rate = info.samplerate;
    d.channels = info.channels;
    d.format = info.format;
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    // Frame i of channel c sits at i * channels + c. A mono file fills samples[0] alone, and
    // channels past the second are dropped.
    for (int c = 0; c < std::min(2, info.channels); ++c)
        for (sf_count_t i = 0; i < info.frames; ++i)
            d.samples[static_cast<size_t>(c)].push_back(interleaved[static_cast<size_t>(i * info.channels + c)]);
    return d;
}

// Gives each test a project of its own in temporary folders, and the two steps most tests share:
// MakeExport configures an engine, Run drives it to its report. Engines are created in the test
// bodies, so they are gone before the listener, host and project they point to.
class ExportEngineTest : public ::testing::Test
{
protected:
    // A song imported into the project from a generated source file.
    Song* AddSong(const juce::String& title, double rate, double seconds,
                  const std::function<float(int, juce::int64)>& sample, int style = 0)
    {
        // The counter gives each source its own name (source0.wav, source1.wav), so a second song
        // does not overwrite the first. None of these names contains "out", which the searches for
        // leftover files rely on.
        const juce::File source = Folder().getChildFile("source" + juce::String(songs++) + ".wav");
        QuellanTest::WriteWav(source, rate, 24, static_cast<juce::int64>(seconds * rate), sample);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(project.AddSong(source, styles.GetStyle(style)).wasOk());
        Song* song = project.GetSong(project.GetNumSongs() - 1);
        song->title = title;
        // An export of a single song takes the project's current one, so the song added last is
        // what MakeExport's engine writes unless a test moves this value.
        project.GetCurrentSongValue() = project.GetNumSongs() - 1;
        return song;
    }

    // Uniform noise between -amplitude and +amplitude, the same sequence for the same seed.
    // WriteWav asks for up to 4096 frames of channel 0 and then of channel 1, so the two channels
    // get different stretches of the sequence.
    static std::function<float(int, juce::int64)> Noise(float amplitude, int seed = 1)
    {
        // Shared, because std::function copies its target: copies of the lambda go on drawing from
        // one generator instead of each restarting the sequence.
        auto random = std::make_shared<juce::Random>(seed);
        return [random, amplitude](int, juce::int64) { return amplitude * (random->nextFloat() * 2.0f - 1.0f); };
    }

    juce::File Folder() const { return QuellanTest::ToFile(folder.path); }

    // An engine for the current song with high quality off. Tests set what differs (mDither,
    // mInterSample, mExportAll) between this call and the start. The engine holds plain pointers
    // to the fixture's listener and project.
    std::unique_ptr<ExportEngine> MakeExport(const juce::File& target, const juce::String& extension, int bits,
                                             int rate)
    {
        auto e = std::make_unique<ExportEngine>(host);
        e->mListener = &listener;
        e->mProject = &project;
        e->mOutputPath = target.getFullPathName();
        e->mExtension = extension;
        e->mBitsPerSample = bits;
        e->mOutputSampleRate = rate;
        e->mHighQuality = false;
        return e;
    }

    // Starts the export and pumps the message loop until the listener hears of an end or a
    // failure; true means it ended well. Start is expected to succeed even in the tests of bad
    // choices: those failures must come through the listener.
    bool Run(ExportEngine& e)
    {
        // Clears the last report, so one engine can be run again, as
        // NothingToExportSucceedsWithoutAFile does.
        listener = ResultListener();
        EXPECT_TRUE(e.Start());
        EXPECT_TRUE(QuellanTest::PumpUntil([&] { return listener.ended || listener.failed; }, 120000));
        // The report does not prove that the thread is over, so this waits for it too; after that
        // the caller may change or delete the engine and look at the files.
        EXPECT_TRUE(QuellanTest::PumpUntil([&] { return !e.isThreadRunning(); }));
        EXPECT_FALSE(e.IsRunning());
        return listener.ended;
    }

    QuellanTest::TempFolder folder;
    QuellanTest::EngineTestEnvironment environment;
    QuellanTest::EngineTestHost host;
    // Built from the environment, so it has to be declared after it; members are destroyed in
    // reverse order, which ends the project before the environment's temporary folder goes.
    Project project{environment};
    Styles styles;
    ResultListener listener;
    int songs = 0;
};

// The table covers equality, the gaps and both ends: 44100 stays, 44101 is already above it and
// moves to 48000, 64000 moves to 88200. 192000 lies above the highest working rate and gets 96000.
TEST_F(ExportEngineTest, WorkingRateIsTheFirstNotBelowTheSongRate)
{
    const std::pair<double, int> cases[] = {{22050, 44100}, {44100, 44100}, {44101, 48000}, {48000, 48000},
                                            {64000, 88200}, {88200, 88200}, {96000, 96000}, {192000, 96000}};
    for (const auto& [song, working] : cases)
        EXPECT_EQ(ExportEngine::WorkingRateFor(song), working) << song;
}

// Twenty exports of one song, five formats at four rates. They go to out.wav or out.aiff over the
// previous result, so replacing an existing file is exercised as well.
TEST_F(ExportEngineTest, EveryFormatDepthAndRate)
{
    constexpr double seconds = 0.5;
    AddSong("Song", 44100, seconds, Noise(0.05f));
    struct Format
    {
        const char* extension;
        int bits;
        int subtype;
    } const formats[] = {{".wav", 16, SF_FORMAT_PCM_16}, {".wav", 24, SF_FORMAT_PCM_24},
                         {".wav", 32, SF_FORMAT_FLOAT},  {".aiff", 16, SF_FORMAT_PCM_16},
                         {".aiff", 24, SF_FORMAT_PCM_24}};
    for (const auto& format : formats)
        for (int rate : {44100, 48000, 88200, 96000})
        {
            const std::string name = std::string(format.extension) + " " + std::to_string(format.bits) + " bits "
                                     + std::to_string(rate);
            const juce::File target = Folder().getChildFile("out" + juce::String(format.extension));
            auto e = MakeExport(target, format.extension, format.bits, rate);
            ASSERT_TRUE(Run(*e)) << name << ": " << listener.reason << listener.failed << listener.ended;
            const Decoded d = Decode(target);
            EXPECT_EQ(d.rate, rate) << name;
            EXPECT_EQ(d.channels, 2) << name;
            // The bit depth is checked by the stored sample type: 32 bits has to be float, not
            // 32-bit integer.
            EXPECT_EQ(d.format & SF_FORMAT_SUBMASK, format.subtype) << name;
            EXPECT_EQ(d.format & SF_FORMAT_TYPEMASK, juce::String(format.extension) == ".aiff" ? SF_FORMAT_AIFF
                                                                                           : SF_FORMAT_WAV)
                << name;
            // Half a second: 22050 frames at 44100, 48000 at 96000. The file may be up to 15
            // frames longer but never shorter, so a cut ending fails.
            const auto expected = static_cast<size_t>(rate * seconds);
            EXPECT_GE(d.Frames(), expected) << name;
            EXPECT_LT(d.Frames(), expected + 16) << name;
            EXPECT_TRUE(QuellanTest::AllFinite(d.samples[0])) << name;
        }
}

// The unsupported pair of container and depth is reported through the listener after a successful
// start, and must leave nothing behind in the target folder.
TEST_F(ExportEngineTest, Aiff32FailsAndLeavesNoFile)
{
    AddSong("Song", 44100, 0.2, Noise(0.05f));
    const juce::File target = Folder().getChildFile("out.aiff");
    auto e = MakeExport(target, ".aiff", 32, 44100);
    EXPECT_FALSE(Run(*e));
    EXPECT_TRUE(listener.failed);
    EXPECT_FALSE(target.exists());
    // Two searches, because the first skips hidden files: it finds names such as out.aiff, the
    // second finds names that begin with a dot.
    EXPECT_EQ(Folder().getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "out*"), 0);
    EXPECT_EQ(Folder().findChildFiles(juce::File::findFiles, false, ".out*").size(), 0);
}

// A bypassed export at the song's rate is the song times the limiter's gain,
// sample for sample from the first frame: nothing cut, nothing muted.
TEST_F(ExportEngineTest, BypassedExportStartsWithTheSongsFirstFrame)
{
    Song* song = AddSong("Song", 44100, 2.0, Noise(0.03f, 5));
    song->lastSettings.MasterBypass = 1.0f;
    // Compared with the WAV the project holds rather than with the generated floats, so the
    // rounding of the import is already part of the reference.
    const Decoded source = Decode(project.GetWavFile(0));
    // Distribution-safe adds the true-peak guard, whose delay is dropped too;
    // the signal stays under its ceiling, so it passes unchanged.
    for (bool distributionSafe : {false, true})
    {
        const std::string name = distributionSafe ? "distribution-safe" : "plain";
        const juce::File target = Folder().getChildFile("out.wav");
        auto e = MakeExport(target, ".wav", 24, 44100);
        e->mInterSample = distributionSafe;
        ASSERT_TRUE(Run(*e)) << listener.reason;

        const Decoded out = Decode(target);
        // Fatal, because the loop below indexes the export up to the song's last frame.
        ASSERT_GE(out.Frames(), source.Frames());
        // The chain fades in over its first milliseconds after a reset.
        const size_t settled = 4410;
        // Both files are rounded to 24 bits (a step each), and the chain's
        // bypassed path has a gain of 0.99998 (-0.0001 dB).
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = settled; i < source.Frames(); ++i)
            {
                const double expected = scLimiterGain * source.samples[c][i];
                // For a sample of 0.03 the expected value is about 0.0369, and the tolerance about
                // 2.4e-7 for the two roundings plus 7.4e-7 for the gain, near 1e-6 in all. The
                // error is kept as a share of it, so one figure covers quiet and loud samples.
                const double tolerance = 2.0 / 8388608.0 + 2.0e-5 * std::abs(expected);
                worst = std::max(worst, std::abs(out.samples[c][i] - expected) / tolerance);
            }
        EXPECT_LE(worst, 1.0) << name << ": worst error as a share of the tolerance";
        // The first 1024 frames carry the song (fading in), not silence.
        const double headRms = QuellanTest::Rms(out.samples[0].data(), 1024);
        EXPECT_GT(headRms, 0.2 * QuellanTest::Rms(source.samples[0].data(), 1024)) << name;
        // and the file ends with the song: what is past its end is silence.
        EXPECT_LT(QuellanTest::Peak(out.samples[0].data() + source.Frames(), out.Frames() - source.Frames()), 1.0e-4f)
            << name;
    }
}

// From 96 kHz to 44.1 kHz the export lines up with the toolkit's resampler
// applied to the song directly.
TEST_F(ExportEngineTest, ResampledExportLinesUpWithTheToolkitResampler)
{
    // All three tones lie below 22050 Hz, so they survive the conversion. The 9 kHz one makes the
    // test sensitive to timing: a frame at 44.1 kHz turns its phase by about 73 degrees, that of
    // 440 Hz by under 4.
    Song* song = AddSong("Song", 96000, 1.0, [](int c, juce::int64 i) {
        const double t = static_cast<double>(i) / 96000.0;
        return static_cast<float>(0.02 * std::sin(2 * M_PI * (c == 0 ? 440.0 : 2500.0) * t)
                                  + 0.01 * std::sin(2 * M_PI * 9000.0 * t));
    });
    song->lastSettings.MasterBypass = 1.0f;
    const juce::File target = Folder().getChildFile("out.wav");
    auto e = MakeExport(target, ".wav", 32, 44100);
    ASSERT_TRUE(Run(*e)) << listener.reason;
    const Decoded out = Decode(target);
    const Decoded source = Decode(project.GetWavFile(0));

    // The reference: the same converter, its own delay dropped.
    struct Feed : VoResampler::Source
    {
        // Has to be set before the resampler first pulls; the source it points to must outlive the
        // processing loop.
        const Decoded* d;
        size_t at = 0;
        // Called by the resampler whenever it needs input. The position runs on from call to call
        // and moves once per frame, not per channel. Past the end it gives zeros, which push the
        // song's last frames out of the filter.
        void ResamplerRead(VoResampler*, float** ch, int n) override
        {
            for (int i = 0; i < n; ++i, ++at)
                for (int c = 0; c < 2; ++c)
                    ch[c][i] = at < d->Frames() ? d->samples[static_cast<size_t>(c)][at] : 0.0f;
        }
    } feed;
    feed.d = &source;
    VoResampler reference;
    reference.SetSource(&feed);
    reference.Setup(96000, 44100, 1024, true);
    reference.Reset();
    // Counted in output frames: it is added to the index into the converted signal below, and as
    // many extra frames are produced so that the comparison has enough to read.
    const int delay = reference.GetLatency(1);
    std::array<std::vector<float>, 2> expected;
    std::vector<float> block[2] = {std::vector<float>(1024), std::vector<float>(1024)};
    float* channels[2] = {block[0].data(), block[1].data()};
    while (expected[0].size() < out.Frames() + static_cast<size_t>(delay))
    {
        reference.Process(channels, 1024);
        for (int c = 0; c < 2; ++c)
            expected[static_cast<size_t>(c)].insert(expected[static_cast<size_t>(c)].end(), block[c].begin(),
                                                    block[c].end());
    }
    // Leaves out the first tenth of a second, where the chain fades in, and the last part of the
    // 44100 frames, where the end of the song meets the filter.
    const size_t settled = 4410, end = 40000;
    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<float> a(out.samples[c].begin() + settled, out.samples[c].begin() + end);
        // Starts later than the slice above by the reference's delay, so equal indices mean the
        // same moment of the song. The export gets no such shift: its delay must already be gone.
        std::vector<float> b(expected[c].begin() + delay + settled, expected[c].begin() + delay + end);
        for (auto& x : b)
            x = static_cast<float>(x * scLimiterGain);
        // One frame off would leave about -20 dB at 9 kHz; what remains is
        // single-precision rounding through the bypassed chain and limiter.
        EXPECT_LT(QuellanTest::ResidualDb(a, b), -90.0) << "channel " << c;
    }
}

// The song is digital silence, so a sample that is not zero can come from dither alone. The third
// case asks for dither at 24 bits and still expects pure zeros.
TEST_F(ExportEngineTest, DitherOnlyAt16BitsWhenChosen)
{
    AddSong("Silence", 44100, 1.0, [](int, juce::int64) { return 0.0f; });
    struct
    {
        int bits;
        bool dither;
        bool expectNoise;
    } const cases[] = {{16, true, true}, {16, false, false}, {24, true, false}};
    for (const auto& c : cases)
    {
        const juce::File target = Folder().getChildFile("out.wav");
        auto e = MakeExport(target, ".wav", c.bits, 44100);
        e->mDither = c.dither;
        ASSERT_TRUE(Run(*e)) << listener.reason;
        const Decoded d = Decode(target);
        const auto& x = d.samples[0];
        const double lsb = 1.0 / 32768.0;
        size_t nonZero = 0;
        double sum = 0.0;
        // Skips the first tenth of a second, as the other tests do; the peak check below still
        // covers the whole file.
        for (size_t i = 4410; i < x.size(); ++i)
        {
            nonZero += x[i] != 0.0f ? 1 : 0;
            sum += x[i];
        }
        const size_t n = x.size() - 4410;
        const std::string name = std::to_string(c.bits) + (c.dither ? " dither" : " plain");
        if (c.expectNoise)
        {
            // Of about 39700 samples at least some 9900 must differ from zero. The mean has to
            // stay within a tenth of a 16-bit step and the peak within four steps, about 0.00012.
            EXPECT_GT(nonZero, n / 4) << name;
            EXPECT_LT(std::abs(sum / static_cast<double>(n)), 0.1 * lsb) << name << ": no offset";
            EXPECT_LE(QuellanTest::Peak(x), 4.0 * lsb) << name << ": a few steps at most";
        }
        else
        {
            EXPECT_EQ(nonZero, 0u) << name;
        }
    }
}

// sox's 16x true peak: its resampler clips at full scale, hence the halving.
double SoxTruePeakDb(const juce::File& file)
{
    juce::ChildProcess sox;
    // NaN is returned when sox cannot be started, and also when its output lacks the peak line.
    // Comparisons with NaN are false, so the EXPECT_LE checks then fail instead of passing
    // unmeasured.
    if (!sox.start(juce::StringArray{"sox", file.getFullPathName(), "-n", "vol", "0.5", "rate", "-v", "-L",
                                     "705600", "stats"}))
        return std::nan("");
    // sox prints its statistics on the error stream; ChildProcess captures that along with
    // standard output by default.
    const juce::String text = sox.readAllProcessOutput();
    for (const auto& line : juce::StringArray::fromLines(text))
        if (line.startsWith("Pk lev dB"))
            return line.fromFirstOccurrenceOf("Pk lev dB", false, false).trim().getDoubleValue() + 6.0206;
    return std::nan("");
}

// Integrated loudness (LUFS) and true peak (dBTP, 4x) by libebur128.
std::pair<double, double> LoudnessAndTruePeak(const Decoded& d)
{
    // Both mode flags are needed, one for each of the two queries below. The state is set up for
    // two channels whatever the file holds, so callers must pass a stereo file.
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(d.rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved;
    for (size_t i = 0; i < d.Frames(); ++i)
        for (size_t c = 0; c < 2; ++c)
            interleaved.push_back(d.samples[c][i]);
    ebur128_add_frames_float(state, interleaved.data(), d.Frames());
    double peak = 0.0, loudness = 0.0;
    for (unsigned c = 0; c < 2; ++c)
    {
        double p = 0.0;
        ebur128_true_peak(state, c, &p);
        // The louder channel counts. The value is linear and is turned into decibels on return, so
        // silence gives minus infinity.
        peak = std::max(peak, p);
    }
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return {loudness, 20.0 * std::log10(peak)};
}

double TruePeakDb(const Decoded& d) { return LoudnessAndTruePeak(d).second; }

// The worst-case tone: with distribution-safe mastering the true peak comes
// down from well over full scale to the guarantee, and no sample ever exceeds
// full scale either way.
TEST_F(ExportEngineTest, LoudExportStaysWithinFullScaleAndTruePeakComesDown)
{
    // With amplitude 0.9 the left samples are all about 0.64 in size. The right channel is a
    // radian further on, so its samples fall elsewhere on the wave.
    Song* song = AddSong("Loud", 44100, 3.0, [](int c, juce::int64 i) {
        // A quarter of the rate with a 45-degree phase: the samples lie 3 dB
        // below the peaks between them.
        return static_cast<float>(0.9 * std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0 + c));
    });
    song->lastSettings.InputDriveL = 12.0f;
    song->lastSettings.InputDriveR = 12.0f;
    double truePeak[2] = {};
    for (bool interSample : {false, true})
    {
        const juce::File target = Folder().getChildFile(interSample ? "safe.wav" : "loud.wav");
        // 32-bit float, because integer samples could not show a value above full scale: they
        // would have been clipped on writing.
        auto e = MakeExport(target, ".wav", 32, 44100);
        e->mInterSample = interSample;
        ASSERT_TRUE(Run(*e)) << listener.reason;
        const Decoded d = Decode(target);
        const float samplePeak = std::max(QuellanTest::Peak(d.samples[0]), QuellanTest::Peak(d.samples[1]));
        EXPECT_LE(samplePeak, 1.0f);
        // Indexed by the flag: 0 is sample-peak detection, 1 inter-sample detection. The second
        // has to be more than 1 dB lower, besides meeting the absolute limit.
        truePeak[interSample] = TruePeakDb(d);
        std::cout << (interSample ? "inter-sample detection" : "sample-peak detection") << ": sample peak "
                  << QuellanTest::ToDb(samplePeak) << " dBFS, true peak " << truePeak[interSample]
                  << " dBTP (libebur128), " << SoxTruePeakDb(target) << " dBTP (sox 16x)\n";
    }
    EXPECT_LT(truePeak[1], truePeak[0] - 1.0);
    EXPECT_LE(truePeak[1], -0.1) << "distribution-safe is true-peak safe";
    EXPECT_LE(SoxTruePeakDb(Folder().getChildFile("safe.wav")), -0.1);
}

// Loud, dense material: band-limited noise with drum-like hits.
float DenseSample(int c, juce::int64 i)
{
    // The state lives on between calls, so frames must be asked for in rising order per channel,
    // as WriteWav does. A later song continues the sequence instead of repeating the earlier one.
    static thread_local juce::Random random(77);
    static thread_local float low[2] = {}, lower[2] = {};
    // Two one-pole low-pass stages in a row, each moving 40 percent of the way to its input per
    // sample; the states are kept per channel.
    low[c] += 0.4f * (random.nextFloat() * 2.0f - 1.0f - low[c]);
    lower[c] += 0.4f * (low[c] - lower[c]);
    // The pattern repeats every 22050 frames, half a second. The low hit falls in pitch while it
    // dies away, to about 8 percent of its level after 0.1 s.
    const double t = static_cast<double>(i % 22050) / 44100.0;
    const double kick = 0.6 * std::exp(-t * 25.0) * std::sin(2.0 * M_PI * 55.0 * t * (1.0 + 2.0 * std::exp(-t * 40.0)));
    // Shifted by half a period: at i = 11025 j is 0 and the noise burst starts, midway between two
    // low hits. It decays with a time constant of 10 ms and is cut off after 0.1 s.
    const juce::int64 j = (i + 11025) % 22050;
    const double snare = (j < 4410 ? 0.5 * std::exp(-static_cast<double>(j) / 441.0) : 0.0)
                         * (random.nextFloat() * 2.0f - 1.0f);
    return static_cast<float>(0.8 * lower[c] + kick + snare);
}

// Distribution-safe exports stay at or under -0.1 dBTP by libebur128 (4x)
// and by sox at 16x, at both rates and depths, on loud material in styles of
// different flows and on the worst-case tone; what the guard costs in
// loudness is printed.
TEST_F(ExportEngineTest, DistributionSafeExportsAreTruePeakSafe)
{
    // Holds style indices, not flow values. A style is taken if its Flow equals none of those
    // chosen so far, until there are three; one that shares its Flow with an earlier pick is
    // skipped.
    std::vector<int> flows;
    for (int i = 0; i < styles.GetNumStyles() && flows.size() < 3; ++i)
    {
        const float flow = styles.GetStyle(i).Flow;
        if (std::none_of(flows.begin(), flows.end(), [&](int s) { return styles.GetStyle(s).Flow == flow; }))
            flows.push_back(i);
    }
    ASSERT_EQ(flows.size(), 3u);
    for (int style : flows)
    {
        Song* song = AddSong("Dense " + styles.GetStyle(style).name, 44100, 4.0, DenseSample, style);
        song->lastSettings.InputDriveL = song->lastSettings.InputDriveR = 6.0f;
    }
    // The same samples in both channels, unlike the tone in the loud export test, so both sit at
    // the worst-case phase.
    Song* tone = AddSong("Tone", 44100, 3.0, [](int, juce::int64 i) {
        return static_cast<float>(0.9 * std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    });
    tone->lastSettings.InputDriveL = tone->lastSettings.InputDriveR = 12.0f;

    struct
    {
        int rate, bits;
    } const formats[] = {{44100, 16}, {44100, 24}, {48000, 16}, {48000, 24}};
    for (int index = 0; index < project.GetNumSongs(); ++index)
    {
        // Each export writes the current song, so this is what selects the material for the runs
        // below.
        project.GetCurrentSongValue() = index;
        const juce::String title = project.GetSong(index)->title.toString();
        for (const auto& f : formats)
        {
            const std::string name = title.toStdString() + ", " + std::to_string(f.rate) + " Hz, "
                                     + std::to_string(f.bits) + " bits";
            double loudness[2] = {}, peak[2] = {}, sox[2] = {};
            // Inter-sample detection stays on in both runs, so their difference is the guard
            // alone. The results are indexed by the flag; limits are asserted for the guarded run,
            // while the other serves the loudness comparison and the printout.
            for (bool guard : {false, true})
            {
                const juce::File target = Folder().getChildFile(guard ? "safe.wav" : "unguarded.wav");
                auto e = MakeExport(target, ".wav", f.bits, f.rate);
                e->mInterSample = true;
                e->mDither = true; // used at 16 bits only
                e->mUseTruePeakGuard = guard;
                ASSERT_TRUE(Run(*e)) << name << ": " << listener.reason;
                std::tie(loudness[guard], peak[guard]) = LoudnessAndTruePeak(Decode(target));
                sox[guard] = SoxTruePeakDb(target);
            }
            EXPECT_LE(peak[1], -0.1) << name << " (libebur128)";
            EXPECT_LE(sox[1], -0.1) << name << " (sox 16x)";
            // A guarded file at -10.5 LUFS against -10.0 without the guard costs 0.5 LU; 1 LU or
            // more fails.
            EXPECT_LT(loudness[0] - loudness[1], 1.0) << name << ": the guard's loudness cost";
            std::printf("%-34s %6.2f LUFS, true peak %+.2f dBTP (16x %+.2f), without the guard %+.2f dBTP "
                        "(16x %+.2f): costs %.2f LU\n",
                        name.c_str(), loudness[1], peak[1], sox[1], peak[0], sox[0], loudness[0] - loudness[1]);
        }
    }
}

// The mono switch is for monitoring: a song saved with it on exports in stereo.
TEST_F(ExportEngineTest, MonoMonitoringIsNotBakedIntoTheMaster)
{
    Song* song = AddSong("Wide", 44100, 2.0, [](int c, juce::int64 i) {
        return static_cast<float>(0.2 * std::sin(2.0 * M_PI * (c == 0 ? 440.0 : 1250.0) * static_cast<double>(i) / 44100.0));
    });
    song->lastSettings.MonitoringStereo = 0.0f;
    // The chain has to be active, so the switch is tested on the normal path and not merely
    // skipped by the bypass.
    song->lastSettings.MasterBypass = 0.0f;
    const juce::File target = Folder().getChildFile("out.wav");
    auto e = MakeExport(target, ".wav", 32, 44100);
    ASSERT_TRUE(Run(*e)) << listener.reason;
    const Decoded out = Decode(target);
    // One second after the start-up, which holds whole cycles of both tones (440 and 1250), so one
    // does not leak into the measurement of the other.
    const size_t from = 4410, count = 44100;
    auto level = [&](int c, double hz) {
        return QuellanTest::ToDb(QuellanTest::ToneAmplitude(out.samples[static_cast<size_t>(c)].data() + from, count, hz, 44100.0));
    };
    // Each tone stays in its own channel; folded to mono both would carry both.
    EXPECT_GT(level(0, 440.0) - level(1, 440.0), 40.0);
    // Folding to mono would put each tone into both channels at the same level, a difference near
    // 0 dB instead of more than 40.
    EXPECT_GT(level(1, 1250.0) - level(0, 1250.0), 40.0);
    EXPECT_EQ(song->lastSettings.MonitoringStereo, 0.0f) << "the song keeps its switch";
}

// 64-bit FNV-1a over the decoded samples' bits, channel by channel.
std::uint64_t SampleHash(const Decoded& d)
{
    // The starting value, the multiplier and the order of channels and bytes are all part of the
    // stored hashes; a change to any of them makes every stored figure useless.
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto& channel : d.samples)
        for (float v : channel)
        {
            std::uint32_t bits = 0;
            // Copies the bits, since reading a float through an integer pointer is undefined.
            // Equality is therefore exact: even 0.0 and -0.0 hash differently.
            std::memcpy(&bits, &v, sizeof bits);
            // Takes the lowest byte first by shifting, so the result does not depend on the
            // machine's byte order.
            for (int b = 0; b < 4; ++b, bits >>= 8)
                hash = (hash ^ (bits & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

// With distribution-safe mastering off the export is what it was before the
// true-peak guard came in: the hashes were taken from that build's files
// (QUELLAN_GOLDEN=1 prints them instead of comparing). The chain runs its
// portable kernels here, so the figures depend neither on the processor nor
// on the build (optimised or sanitised).
TEST_F(ExportEngineTest, WithoutDistributionSafeTheFileIsUnchanged)
{
    // A named local, so that it stays in place until the last export of the test is done.
    const Orv::Dax::TK::Cpu::ForceLevel portable(Orv::Dax::TK::Cpu::Level::Baseline);
    Song* song = AddSong("Loud", 44100, 2.0, Noise(0.5f, 21));
    song->lastSettings.InputDriveL = 6.0f;
    song->lastSettings.InputDriveR = 6.0f;
    // The hashes hold for this song, seed and drive only; changing any of these means taking new
    // ones. The 16-bit case includes dither, so the dither noise has to repeat exactly from run to
    // run.
    struct
    {
        int bits, rate;
        bool dither;
        std::uint64_t hash;
    } const cases[] = {{16, 44100, true, 0xb160ebcc4c10db45ull},
                       {24, 48000, false, 0xdd3001f5b0c2a5acull},
                       {32, 44100, false, 0xe6f5210cedf48074ull}};
    // Setting the variable to anything, even to nothing, switches to printing, and the hashes are
    // then not checked.
    const bool print = std::getenv("QUELLAN_GOLDEN") != nullptr;
    for (const auto& c : cases)
    {
        const juce::File target = Folder().getChildFile("off.wav");
        auto e = MakeExport(target, ".wav", c.bits, c.rate);
        e->mDither = c.dither;
        e->mInterSample = false;
        ASSERT_TRUE(Run(*e)) << listener.reason;
        const std::uint64_t hash = SampleHash(Decode(target));
        if (print)
            std::printf("%d bits %d Hz%s: 0x%016llxull\n", c.bits, c.rate, c.dither ? " dithered" : "",
                        static_cast<unsigned long long>(hash));
        else
            EXPECT_EQ(hash, c.hash) << c.bits << " bits " << c.rate;
    }
}

// Does not use Run, which would wait for the end. A minute of audio in high quality leaves time to
// cancel while the export is under way.
TEST_F(ExportEngineTest, CancelKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    AddSong("Long", 44100, 60.0, Noise(0.1f));
    const juce::File target = Folder().getChildFile("out.wav");
    // Plain text in place of audio: if it reads back unchanged, the export never touched the
    // target before it was complete.
    target.replaceWithText("an earlier export");
    auto e = MakeExport(target, ".wav", 24, 44100);
    e->mHighQuality = true;
    listener = ResultListener();
    ASSERT_TRUE(e->Start());
    // Also stops waiting when the thread has ended, so an export that quits early does not use up
    // the whole timeout.
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return e->GetProgress() > 0.05 || !e->isThreadRunning(); }, 60000));
    EXPECT_EQ(e->GetCurrentFileName(), "out.wav");
    e->Cancel();
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return listener.failed || listener.ended; }, 30000));
    // Cancelling is reported as a failure, not as an end, so a listener always hears that no file
    // was made.
    EXPECT_TRUE(listener.failed);
    EXPECT_TRUE(QuellanTest::PumpUntil([&] { return !e->isThreadRunning(); }));
    EXPECT_EQ(target.loadFileAsString(), "an earlier export");
    // The one match is out.wav itself; a second would be a leftover. Hidden files are included
    // here because the flags do not exclude them.
    EXPECT_EQ(Folder().findChildFiles(juce::File::findFiles, false, "*out*;.quellan-*").size(), 1) << "no temporary file";
}

// The dialog deleted mid-export: the thread gives up waiting for the
// message thread (which is busy deleting it), tells nobody and keeps the
// old file.
TEST_F(ExportEngineTest, DeletingTheEngineMidExportNeitherHangsNorReports)
{
    AddSong("Long", 44100, 60.0, Noise(0.1f));
    const juce::File target = Folder().getChildFile("out.wav");
    target.replaceWithText("an earlier export");
    auto e = MakeExport(target, ".wav", 24, 44100);
    listener = ResultListener();
    ASSERT_TRUE(e->Start());
    ASSERT_TRUE(QuellanTest::PumpUntil([&] { return e->GetProgress() > 0.02; }, 60000));
    const auto before = juce::Time::getMillisecondCounter();
    // Destroys the engine on the message thread while its own thread is still exporting; the time
    // limit catches a destructor that waits for a message which cannot be delivered.
    e.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - before, 4000u);
    // Lets messages already queued be delivered, so a late report to the listener would show up in
    // the next check.
    QuellanTest::Pump(50);
    EXPECT_FALSE(listener.ended || listener.failed);
    EXPECT_EQ(target.loadFileAsString(), "an earlier export");
    EXPECT_EQ(Folder().findChildFiles(juce::File::findFiles, false, "*out*;.quellan-*").size(), 1) << "no temporary file";
}

TEST_F(ExportEngineTest, UnreadableSongCopyFailsAndKeepsTheOldFile)
{
    AddSong("Song", 44100, 0.5, Noise(0.05f));
    // Damaged after the import, so the song is still in the project and the trouble appears when
    // the export opens it. The reason has to name the song by its title.
    ASSERT_TRUE(project.GetWavFile(0).replaceWithText("damaged"));
    const juce::File target = Folder().getChildFile("out.wav");
    target.replaceWithText("an earlier export");
    auto e = MakeExport(target, ".wav", 24, 44100);
    EXPECT_FALSE(Run(*e));
    EXPECT_TRUE(listener.reason.contains("Song")) << listener.reason;
    EXPECT_EQ(target.loadFileAsString(), "an earlier export");
}

// Covers what could make names collide or escape: two equal titles, and one with path separators
// and a parent folder in it. The path given to the engine supplies the folder and the base name.
TEST_F(ExportEngineTest, ExportAllWritesOneLegalFilePerSong)
{
    AddSong("Same", 44100, 0.3, Noise(0.05f, 1));
    AddSong("Same", 44100, 0.3, Noise(0.05f, 2));
    AddSong("../Up/and away", 44100, 0.3, Noise(0.05f, 3));
    const juce::File out = Folder().getChildFile("mix");
    ASSERT_TRUE(out.createDirectory());
    auto e = MakeExport(out.getChildFile("Master.wav"), ".wav", 16, 44100);
    e->mExportAll = true;
    ASSERT_TRUE(Run(*e)) << listener.reason;
    // Not recursive, so a song written into a subfolder would be missing from the count of three.
    const auto files = out.findChildFiles(juce::File::findFiles, false);
    EXPECT_EQ(files.size(), 3);
    for (const auto& file : files)
        EXPECT_EQ(Decode(file).rate, 44100) << file.getFullPathName();
    // Named by the one rule (its own test holds the names).
    for (const auto& file : GetExportTargetFiles(out.getChildFile("Master.wav"), true, ".wav",
                                                 {"Same", "Same", "../Up/and away"}))
        EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // Taken literally, the third title would lead from mix up into this folder.
    EXPECT_FALSE(Folder().getChildFile("Up").exists());
}

// An empty project counts as success both for the current song and for all songs, with no file
// written. A missing project is a failure.
TEST_F(ExportEngineTest, NothingToExportSucceedsWithoutAFile)
{
    const juce::File target = Folder().getChildFile("out.wav");
    auto e = MakeExport(target, ".wav", 24, 44100);
    EXPECT_TRUE(Run(*e)) << "no current song";
    e->mExportAll = true;
    EXPECT_TRUE(Run(*e)) << "a project without songs";
    EXPECT_FALSE(target.exists());

    e->mProject = nullptr;
    EXPECT_FALSE(Run(*e));
}

TEST_F(ExportEngineTest, ChoicesOutsideTheDialogsFailBeforeAnyFile)
{
    AddSong("Song", 44100, 0.2, Noise(0.05f));
    const juce::File target = Folder().getChildFile("out.wav");
    // Each case spoils a single choice: the depth, the rate (too low, then zero), a path that is
    // not absolute, and a folder that does not exist. Each must give a reason.
    struct
    {
        juce::String path;
        int bits, rate;
    } const cases[] = {{target.getFullPathName(), 8, 44100},
                       {target.getFullPathName(), 24, 22050},
                       {target.getFullPathName(), 24, 0},
                       {"relative.wav", 24, 44100},
                       {Folder().getChildFile("missing/out.wav").getFullPathName(), 24, 44100}};
    for (const auto& c : cases)
    {
        auto e = MakeExport(target, ".wav", c.bits, c.rate);
        e->mOutputPath = c.path;
        EXPECT_FALSE(Run(*e)) << c.path << " " << c.bits << " " << c.rate;
        EXPECT_TRUE(listener.reason.isNotEmpty());
        EXPECT_FALSE(target.exists());
    }
}

TEST_F(ExportEngineTest, ExportsPlayTheCurvesOfReadAndTouchOnly)
{
    Song* song = AddSong("Curves", 44100, 2.0, Noise(0.02f, 9));
    song->lastSettings.MasterBypass = 0.0f;
    // Input drive far up from 1 s on.
    auto& drive = song->automations->GetInputDriveModel();
    drive.InsertPoint({1.0f, 1.0f});
    // Exports the same song in the given mode to a file of its own and returns the left channel's
    // RMS, taken after the curve's point at 1 s.
    auto level = [&](int mode) {
        song->automationMode = mode;
        const juce::File target = Folder().getChildFile("mode" + juce::String(mode) + ".wav");
        auto e = MakeExport(target, ".wav", 32, 44100);
        EXPECT_TRUE(Run(*e)) << listener.reason;
        const Decoded d = Decode(target);
        return QuellanTest::Rms(d.samples[0].data() + 66150, 11025); // 1.5 s to 1.75 s
    };
    const double read = level(AutomationModeRead), touch = level(AutomationModeTouch);
    const double off = level(AutomationModeOff), write = level(AutomationModeWrite);
    // The modes must match in pairs, read with touch and off with write. More than 3 dB between
    // the pairs means the RMS grows by over 1.41 times where the curve is played.
    EXPECT_NEAR(QuellanTest::ToDb(read / touch), 0.0, 0.1);
    EXPECT_NEAR(QuellanTest::ToDb(off / write), 0.0, 0.1);
    EXPECT_GT(QuellanTest::ToDb(read / off), 3.0) << "the curve drives the song";
    EXPECT_EQ(drive.GetPoints().size(), 2) << "the song's curve is untouched";
}
} // namespace
#endif

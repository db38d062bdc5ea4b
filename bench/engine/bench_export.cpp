// The whole export of a generated 3-minute 44.1 kHz song (file read, render,
// file write; 24-bit WAV at 44.1 kHz) with HD off and on, each also with
// distribution-safe mastering (DDM) on, as "x real time"
// (seconds of song per second of wall clock: the export runs on its own
// thread). Targets: 40x with HD, 80x without. The same file through the
// ffmpeg reference chain of shared/bench/ffmpeg-peer.sh (the shared folder
// beside the source tree, or the script QUELLAN_FFMPEG_PEER names) is timed
// in the same run, in rounds with an export with HD off and one with it on,
// and the ratios of the best times printed; peak
// memory is printed after the exports of a 1-minute and the 3-minute song,
// which must not differ by the song's size (the export streams).
#include "RenderJob.h"

#include "BenchSong.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <toolkit/core/CpuFeatures.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kSeconds = 180.0;

juce::File sFolder;
std::unique_ptr<QuellanRender::Session> sSession;
juce::File sSong;
constexpr int kRatioRounds = 3;

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QuellanRender::Options ExportOptions(bool hd, bool ddm)
{
    QuellanRender::Options options;
    options.highQuality = hd;
    options.interSample = ddm;
    options.bits = 24;
    options.rate = 44100;
    return options;
}

// One export of the song, timed.
juce::Result TimedExport(bool hd, bool ddm, double& seconds)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto result = sSession->Export(sFolder.getChildFile("master.wav"), ExportOptions(hd, ddm));
    seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
    return result;
}

void BM_Export3Minutes44k(benchmark::State& state)
{
    const bool hd = state.range(0) != 0;
    const bool ddm = state.range(1) != 0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        const auto result = TimedExport(hd, ddm, seconds);
        if (result.failed())
        {
            state.SkipWithError(result.getErrorMessage().toRawUTF8());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(hd ? "HD on" : "HD off") + (ddm ? ", DDM on" : ""));
}
BENCHMARK(BM_Export3Minutes44k)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double FfmpegPeerSeconds()
{
    const char* script = std::getenv("QUELLAN_FFMPEG_PEER");
    if (script == nullptr)
        script = QUELLAN_FFMPEG_PEER_SCRIPT;
    if (!juce::File(script).existsAsFile())
        return 0.0;
    juce::ChildProcess peer;
    const juce::File out = sFolder.getChildFile("peer.wav");
    if (!peer.start(juce::StringArray{"bash", script, sSong.getFullPathName(), out.getFullPathName()},
                    juce::ChildProcess::wantStdOut))
        return 0.0;
    const juce::String text = peer.readAllProcessOutput().trim();
    return peer.getExitCode() == 0 ? juce::StringArray::fromLines(text)[0].getDoubleValue() : 0.0;
}
} // namespace

int main(int argc, char** argv)
{
    // As the application exports (toolkit/core/CpuFeatures.h).
    Orv::Dax::TK::Cpu::SetFastKernels(true);
    const juce::ScopedJuceInitialiser_GUI juce;
    sFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("quellan-bench", "");
    sFolder.createDirectory();

    // Peak memory after a 1-minute export, then the 3-minute one below.
    {
        const juce::File minute = sFolder.getChildFile("minute.wav");
        QuellanBench::WriteSong(minute, kRate, 60.0);
        QuellanRender::Options options;
        options.bits = 24;
        options.rate = 44100;
        QuellanRender::Render(minute, sFolder.getChildFile("minute-master.wav"), options);
    }
    const long rssAfterMinute = PeakRssKiB();

    sSong = sFolder.getChildFile("song.wav");
    QuellanBench::WriteSong(sSong, kRate, kSeconds);
    sSession = std::make_unique<QuellanRender::Session>();
    if (const auto imported = sSession->Import(sSong, "Pop Rock"); imported.failed())
    {
        std::fprintf(stderr, "import failed: %s\n", imported.getErrorMessage().toRawUTF8());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("peak memory: %ld KiB after a 1-minute export, %ld KiB after the 3-minute ones\n", rssAfterMinute,
                PeakRssKiB());
    // The ratios from rounds of the reference chain and both exports in turn,
    // the best time of each: on a machine whose speed drifts from minute to
    // minute, a round slows all three alike.
    double peer = 0.0;
    double best[2] = {0.0, 0.0};
    for (int round = 0; round < kRatioRounds; ++round)
    {
        const double seconds = FfmpegPeerSeconds();
        if (seconds <= 0.0)
        {
            peer = 0.0;
            break;
        }
        peer = peer == 0.0 ? seconds : std::min(peer, seconds);
        for (int hd = 0; hd < 2; ++hd)
        {
            double exported = 0.0;
            if (TimedExport(hd != 0, false, exported).wasOk())
                best[hd] = best[hd] == 0.0 ? exported : std::min(best[hd], exported);
        }
    }
    if (peer > 0.0)
    {
        std::printf("ffmpeg reference chain: %.3f s, %.1fx real time (best of %d, in turn with the exports)\n", peer,
                    kSeconds / peer, kRatioRounds);
        for (int hd = 0; hd < 2; ++hd)
            if (best[hd] > 0.0)
                std::printf("export with HD %s: %.1fx real time, %.2f times the ffmpeg chain's speed\n",
                            hd ? "on" : "off", kSeconds / best[hd], peer / best[hd]);
    }
    else
    {
        std::printf("ffmpeg reference chain not run (needs ffmpeg, sox and shared/bench/ffmpeg-peer.sh)\n");
    }
    sSession.reset();
    sFolder.deleteRecursively();
    return 0;
}

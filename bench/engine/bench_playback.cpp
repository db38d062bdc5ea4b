// Playback's cost as a share of one core at 44.1 kHz with HD off and on: the
// engine's device block (512 frames) read from a song file, automation
// played, processed by the processor and the chain. Target: at most 3 % of a
// core without HD.
#include <engine/Engine.h>

#include "BenchSong.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <toolkit/core/CpuFeatures.h>

#include <cmath>
#include <memory>

namespace
{
using namespace QuellanMasteringDesktop;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

juce::File sSong;

void BM_Playback44k(benchmark::State& state)
{
    const bool hd = state.range(0) != 0;
    Engine engine(nullptr);
    engine.PrepareToPlay(kBlock, kRate);
    auto& processor = engine.GetProcessor();
    processor.setPlayConfigDetails(2, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    processor.SetOversampleState(hd);
    processor.GetChain().Oversample(hd ? 1u : 0u);
    engine.OpenAudioFile(sSong.getFullPathName());
    Automations::Ptr automations(new Automations(nullptr));
    automations->GetPushModel().InsertPoint({5.0f, 0.8f});
    engine.SetAutomations(automations);
    engine.SetAutomationMode(AutomationModeRead);
    engine.SetLooping(true);
    engine.SetLoopRange(0.0, 9.0);
    engine.StartPlayback(false);

    juce::AudioBuffer<float> buffer(2, kBlock);
    constexpr int blocksPerSecond = static_cast<int>(kRate / kBlock);
    for (auto _ : state)
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            engine.GetNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, kBlock));
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
    // CPU seconds per second of audio, as a percentage of one core.
    const double audioSeconds = blocksPerSecond * kBlock / kRate;
    state.counters["core_percent"] = benchmark::Counter(
        audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(hd ? "HD on" : "HD off");
    engine.CloseAudioFile();
}
BENCHMARK(BM_Playback44k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // As the application plays (toolkit/core/CpuFeatures.h).
    Orv::Dax::TK::Cpu::SetFastKernels(true);
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile song(".wav");
    sSong = song.getFile();
    QuellanBench::WriteSong(sSong, kRate, 10.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole mastering chain at 44.1 kHz, stereo, with the default style, with
// and without 2x oversampling, with the fast kernels off (the reference) and
// on (as the application runs), as "x real time" (seconds of audio per CPU
// second). Targets: 40x with oversampling, 80x without. Also the cost of the
// response rebuild that a style change makes on the audio thread (target
// under 5 ms), which must not run the FFT planner.
#include <FactoryStyles.h>

#include <chain/ChainModule.h>

#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/FloatingPointMode.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
namespace Chain = Orv::Dax::FX::Quellan::Chain;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;
constexpr int kSeconds = 1;

// Programme-like material: seeded noise through a gentle low-pass plus a
// bass tone, peaking around -6 dBFS, so the dynamics units do real work.
std::vector<float> Material(std::size_t n, std::uint32_t seed)
{
    std::vector<float> out(n);
    std::uint32_t r = seed;
    float lp = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        r = r * 1664525u + 1013904223u;
        const float white = float(r >> 8) / 8388608.0f - 1.0f;
        lp += 0.2f * (white - lp);
        out[i] = 0.35f * lp + 0.2f * float(std::sin(2.0 * 3.141592653589793 * 55.0 * double(i) / kRate));
    }
    return out;
}

std::unique_ptr<Chain::Module> PreparedChain(bool hd, const char* style = "Pop Rock")
{
    auto chain = std::make_unique<Chain::Module>();
    chain->Initialize();
    chain->SetSampleRate(kRate);
    chain->SetMaxBufferSize(kBlock);
    chain->Reset();
    chain->CompensateLatency(1);
    chain->ConvZeroLatency(0);
    chain->Oversample(hd ? 1 : 0);
    Chain::ApplyStyle(*chain, FactoryStyles::Find(style)->settings);
    chain->Reset();
    return chain;
}

void RunChainStereo44k(benchmark::State& state, const char* style)
{
    const bool hd = state.range(0) != 0;
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    auto chain = PreparedChain(hd, style);
    const std::size_t n = std::size_t(kRate) * kSeconds / kBlock * kBlock;
    const std::vector<float> source[2] = {Material(n, 1), Material(n, 2)};
    std::vector<float> work[2] = {source[0], source[1]};
    // The application's process adapter sets flush-to-zero around every block.
    const Orv::Dax::TK::FloatingPointMode::ScopedFlushToZero flushToZero;
    for (auto _ : state)
    {
        state.PauseTiming();
        work[0] = source[0];
        work[1] = source[1];
        state.ResumeTiming();
        for (std::size_t pos = 0; pos < n; pos += kBlock)
        {
            float* ch[2] = {work[0].data() + pos, work[1].data() + pos};
            chain->Process(ch, kBlock);
        }
        benchmark::DoNotOptimize(work[0].data());
        benchmark::DoNotOptimize(work[1].data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(double(n) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    chain->Deinitialize();
}

void BM_ChainStereo44k(benchmark::State& state)
{
    RunChainStereo44k(state, "Pop Rock");
}

// The first style of flow 0, the tube limiter's flow.
void BM_ChainStereo44kFlow0(benchmark::State& state)
{
    RunChainStereo44k(state, "Americana Loose");
}

// One style change: Flow rebuilds both channels' responses (conversion from
// 96 kHz, partitioning, new engines).
void BM_StyleChangeRebuild44k(benchmark::State& state)
{
    const bool hd = state.range(0) != 0;
    auto chain = PreparedChain(hd);
    unsigned flow = 0;
    for (auto _ : state)
    {
        chain->Flow(flow);
        flow = (flow + 1) % 3;
    }
    chain->Deinitialize();
}
} // namespace

BENCHMARK(BM_ChainStereo44k)->ArgNames({"HD", "Fast"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainStereo44kFlow0)->ArgNames({"HD", "Fast"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleChangeRebuild44k)->ArgName("HD")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

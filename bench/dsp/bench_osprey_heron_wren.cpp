// Cost of the tube limiter, the tube equaliser and the bus compressor per
// stereo block at the chain's working rates, as "x real time" (seconds of
// stereo audio processed per second of CPU). Targets: each unit 50x at
// 96 kHz, the three in series 20x.
#include <units/Heron/HeronModule.h>
#include <units/Osprey/OspreyModule.h>
#include <units/WrenBusComp/WrenBusCompModule.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/FloatingPointMode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 512;

// Programme-like input: two detuned tones and noise, loud enough to make the
// dynamics units work.
struct Signal
{
    explicit Signal(float rate) : left(kBlock), right(kBlock), workL(kBlock), workR(kBlock)
    {
        std::uint32_t seed = 12345u;
        for (int n = 0; n < kBlock; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 8) / float(1u << 24) - 0.5f;
            const float t = float(n) / rate;
            left[std::size_t(n)] = 0.6f * std::sin(6.2831853f * 220.0f * t) + 0.2f * noise;
            right[std::size_t(n)] = 0.6f * std::sin(6.2831853f * 331.0f * t) - 0.2f * noise;
        }
    }
    float** Fresh()
    {
        workL = left;
        workR = right;
        channels[0] = workL.data();
        channels[1] = workR.data();
        return channels;
    }
    std::vector<float> left, right, workL, workR;
    float* channels[2] = {nullptr, nullptr};
};

std::unique_ptr<Orv::Dax::FX::Sable::Osprey::Module> MakeOsprey(float rate)
{
    auto unit = std::make_unique<Orv::Dax::FX::Sable::Osprey::Module>();
    unit->Initialize();
    unit->timeConstantL = unit->timeConstantR = 0;
    unit->SetKMethodL();
    unit->SetKMethodR();
    unit->sideChainGainL = unit->sideChainGainR = unit->thresholdScale * 0.36f;
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(kBlock);
    unit->Reset();
    return unit;
}

// The chain's set-up of the unit in the factory styles that run it: time
// constant 0, input -3 dB, output -5.7 dB, threshold 2.65.
std::unique_ptr<Orv::Dax::FX::Sable::Osprey::Module> MakeOspreyAsInChain(float rate)
{
    auto unit = MakeOsprey(rate);
    unit->inputGainL = unit->inputGainR = 3.16f * std::pow(10.0f, -3.0f / 20.0f);
    const float output = std::pow(10.0f, -5.7f / 20.0f);
    unit->outputGainL = unit->outputTrimL * output;
    unit->outputGainR = unit->outputTrimR * output;
    unit->sideChainGainL = unit->sideChainGainR = unit->thresholdScale * (0.1f * 2.65f);
    return unit;
}

void ScaleBlock(float* x, int n, float g)
{
    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

std::unique_ptr<Orv::Dax::FX::Sable::Heron::Module> MakeHeron(float rate)
{
    auto unit = std::make_unique<Orv::Dax::FX::Sable::Heron::Module>();
    unit->Initialize();
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(kBlock);
    unit->Reset();
    return unit;
}

std::unique_ptr<Orv::Dax::FX::Sable::WrenBusComp::Module> MakeWren(float rate)
{
    auto unit = std::make_unique<Orv::Dax::FX::Sable::WrenBusComp::Module>();
    unit->Initialize();
    for (int ch = 0; ch < 2; ++ch)
    {
        unit->SetAttack(ch, 5);
        unit->SetRelease(ch, 0, false);
        unit->SetRatio(ch, 1);
        unit->SetInputHighPass(ch, 1.0f);
    }
    unit->SetThreshold(9.6f);
    unit->SetMakeUp(4.35f);
    unit->SetSampleRate(rate);
    unit->SetMaxBufferSize(kBlock);
    unit->Reset();
    return unit;
}

void Report(benchmark::State& state, float rate)
{
    state.counters["x_real_time"] =
        benchmark::Counter(double(kBlock) / double(rate) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One unit at the rate of the benchmark's argument, with flush-to-zero on as
// the application's process adapter sets it.
template <class Make, class Step>
void RunUnit(benchmark::State& state, Make&& make, Step&& step)
{
    const Orv::Dax::TK::FloatingPointMode::ScopedFlushToZero flushToZero;
    const float rate = float(state.range(0));
    auto unit = make(rate);
    Signal signal(rate);
    for (auto _ : state)
    {
        float** ch = signal.Fresh();
        step(*unit, ch);
        benchmark::DoNotOptimize(ch[0][0]);
    }
    Report(state, rate);
}

void BM_Osprey(benchmark::State& state)
{
    RunUnit(state, MakeOsprey, [](auto& unit, float** ch) { unit.ProcessCore(ch, kBlock); });
}

// As the chain runs it: input gains, the core, output gains.
void BM_OspreyAsInChain(benchmark::State& state)
{
    RunUnit(state, MakeOspreyAsInChain, [](auto& unit, float** ch) {
        ScaleBlock(ch[0], kBlock, unit.inputGainL);
        ScaleBlock(ch[1], kBlock, unit.inputGainR);
        unit.ProcessCore(ch, kBlock);
        ScaleBlock(ch[0], kBlock, unit.outputGainL);
        ScaleBlock(ch[1], kBlock, unit.outputGainR);
    });
}

// Second argument: the fast kernels (the networks in blocks) off or on.
void BM_Heron(benchmark::State& state)
{
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    RunUnit(state, MakeHeron, [](auto& unit, float** ch) { unit.Process(ch, kBlock); });
}

void BM_WrenBusComp(benchmark::State& state)
{
    RunUnit(state, MakeWren, [](auto& unit, float** ch) { unit.ProcessInternal(ch, kBlock); });
}

// Programme as the chain's earlier stages hand it on: low-passed noise over a
// bass tone, about -14 dBFS RMS, one second played through in blocks, so
// that the detector sees fresh material in every block (the guesses of its
// feedback loop, and their misses, depend on it).
void BM_WrenBusCompProgramme(benchmark::State& state)
{
    const Orv::Dax::TK::FloatingPointMode::ScopedFlushToZero flushToZero;
    const float rate = float(state.range(0));
    auto unit = MakeWren(rate);
    const int blocks = int(rate) / kBlock;
    std::vector<float> source[2];
    for (int c = 0; c < 2; ++c)
    {
        source[c].resize(std::size_t(blocks) * kBlock);
        std::uint32_t seed = 1u + std::uint32_t(c);
        float lowPassed = 0.0f;
        for (std::size_t n = 0; n < source[c].size(); ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float white = float(seed >> 8) / 8388608.0f - 1.0f;
            lowPassed += 0.2f * (white - lowPassed);
            source[c][n] = 0.45f * lowPassed + 0.26f * std::sin(6.2831853f * 55.0f * float(n) / rate);
        }
    }
    std::vector<float> work[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    int block = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(source[c].begin() + std::ptrdiff_t(block) * kBlock, kBlock, work[c].begin());
        float* ch[2] = {work[0].data(), work[1].data()};
        unit->ProcessInternal(ch, kBlock);
        benchmark::DoNotOptimize(ch[0][0]);
        block = block + 1 < blocks ? block + 1 : 0;
    }
    Report(state, rate);
}

void BM_ThreeInSeries(benchmark::State& state)
{
    const Orv::Dax::TK::FloatingPointMode::ScopedFlushToZero flushToZero;
    const float rate = float(state.range(0));
    auto heron = MakeHeron(rate);
    auto osprey = MakeOsprey(rate);
    auto wren = MakeWren(rate);
    Signal signal(rate);
    for (auto _ : state)
    {
        float** ch = signal.Fresh();
        heron->Process(ch, kBlock);
        osprey->ProcessCore(ch, kBlock);
        wren->ProcessInternal(ch, kBlock);
        benchmark::DoNotOptimize(ch[0][0]);
    }
    Report(state, rate);
}

// Control path: the chain recomputes both equaliser networks on every band
// change (five bands per block).
void BM_HeronUpdateEQ(benchmark::State& state)
{
    auto unit = MakeHeron(96000.0f);
    float position = 0.3f;
    for (auto _ : state)
    {
        position = position > 0.7f ? 0.3f : position + 0.01f;
        unit->SetBandPosition(2, 0, position);
        unit->UpdateEQ(0);
        benchmark::DoNotOptimize(unit->GetNetwork(0).D[0]);
    }
}
} // namespace

BENCHMARK(BM_Osprey)->Arg(88200)->Arg(96000);
BENCHMARK(BM_OspreyAsInChain)->Arg(44100)->Arg(88200);
BENCHMARK(BM_Heron)->ArgNames({"rate", "fast"})->ArgsProduct({{44100, 88200, 96000}, {0, 1}});
BENCHMARK(BM_WrenBusComp)->Arg(44100)->Arg(88200)->Arg(96000);
BENCHMARK(BM_WrenBusCompProgramme)->Arg(44100)->Arg(88200);
BENCHMARK(BM_ThreeInSeries)->Arg(88200)->Arg(96000);
BENCHMARK(BM_HeronUpdateEQ);

BENCHMARK_MAIN();

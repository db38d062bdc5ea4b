// Cost of the de-esser, the second tube limiter (with its compressor) and the
// final limiter per stereo frame at the rates they run at while the chain
// oversamples (the final limiter also at 44.1 kHz, the host rate it usually
// gets), as "x real time". Target: at least 50x (2% of one core).
#include <units/KestrelQDR/FinchCompModule.h>
#include <units/KestrelQDR/KestrelQDRModule.h>
#include <units/Plover/PloverModule.h>
#include <units/Tern/TernModule.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/FloatingPointMode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512;

// Programme-like material: a few tones plus noise, peaking near full scale,
// so the dynamics stages actually work.
struct Signal
{
    explicit Signal(float rate)
    {
        std::uint32_t seed = 12345u;
        for (int c = 0; c < 2; ++c)
        {
            data[c].resize(std::size_t(kBlock) * 64);
            for (std::size_t i = 0; i < data[c].size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
                const float t = float(i) / rate;
                data[c][i] = 0.4f * std::sin(6.2831853f * 110.0f * t) + 0.2f * std::sin(6.2831853f * 7000.0f * t + float(c)) +
                             0.3f * noise;
            }
        }
    }
    std::vector<float> data[2];
};

// Runs blocks of the signal through process(float** ch, int n), copying each
// block into a work buffer so the unit always sees programme material. The
// application processes with flush-to-zero on (the process adapter sets it),
// so the benchmark does too.
template <class Process>
void Run(benchmark::State& state, float rate, Process&& process)
{
    const Orv::Dax::TK::FloatingPointMode::ScopedFlushToZero flushToZero;
    Signal signal(rate);
    std::vector<float> work[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* ch[2] = {work[0].data(), work[1].data()};
    std::size_t pos = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n(signal.data[c].begin() + long(pos), kBlock, work[c].begin());
        pos = (pos + kBlock) % signal.data[0].size();
        process(ch, kBlock);
        benchmark::DoNotOptimize(work[0].data());
        benchmark::DoNotOptimize(work[1].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// range(1): threshold in dB (-20 the unit's default, -21 the chain's in the
// "Pop Rock" styles).
void BM_Plover(benchmark::State& state)
{
    const float rate = float(state.range(0));
    const float thresholdDb = float(state.range(1));
    Orv::Dax::FX::Sable::Plover::Module unit;
    unit.Initialize();
    unit.SetSampleRate(rate);
    unit.SetMaxBufferSize(kBlock);
    unit.Reset();
    unit.SetThreshold(std::pow(10.0f, thresholdDb / 20.0f));
    Run(state, rate, [&](float** ch, int n) { unit.Process(const_cast<float const**>(ch), ch, n); });
}

void BM_FinchComp(benchmark::State& state)
{
    const float rate = float(state.range(0));
    Orv::Dax::FX::Sable::FinchComp::Module unit;
    unit.Initialize();
    unit.SetSampleRate(rate);
    unit.Reset();
    Run(state, rate, [&](float** ch, int n) { unit.Process(const_cast<float const**>(ch), ch, n); });
}

// Second argument: the fast kernels (the tube curves without tables) off or on.
void BM_KestrelQDR(benchmark::State& state)
{
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    const float rate = float(state.range(0));
    Orv::Dax::FX::Sable::KestrelQDR::Module unit;
    unit.Initialize();
    unit.SetSampleRate(rate);
    unit.Reset();
    Run(state, rate, [&](float** ch, int n) { unit.Process(ch, n); });
}
// range(1): 0 sample-peak detection (with the latency compensation the
// application keeps on), 1 inter-sample detection on the 2x up-sampled copy.
void BM_Tern(benchmark::State& state)
{
    const float rate = float(state.range(0));
    Orv::Dax::FX::Sable::Tern::Module unit;
    unit.Initialize();
    unit.SetSampleRate(rate);
    unit.SetMaxBufferSize(kBlock);
    unit.Reset();
    unit.CompensateLatency(true);
    unit.LimitIntersample(state.range(1) != 0);
    Run(state, rate, [&](float** ch, int n) { unit.Process(ch, n); });
}
} // namespace

BENCHMARK(BM_Plover)->Args({88200, -20})->Args({96000, -20})->Args({44100, -21})->Args({88200, -21});
BENCHMARK(BM_FinchComp)->Arg(44100)->Arg(88200)->Arg(96000);
BENCHMARK(BM_KestrelQDR)->ArgNames({"rate", "fast"})->ArgsProduct({{44100, 88200, 96000}, {0, 1}});
BENCHMARK(BM_Tern)->ArgsProduct({{44100, 88200, 96000}, {0, 1}});

// After the usual table: ns per stereo frame and x real time, read from the
// rate in each benchmark's name.
class RealTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
        {
            const std::string name = r.benchmark_name();
            const auto slash = name.rfind('/');
            const bool spread = r.aggregate_name == "stddev" || r.aggregate_name == "cv";
            if (slash == std::string::npos || r.iterations == 0 || spread)
                continue;
            // The rate is the first argument: "BM_Tern/96000/1" or "BM_Plover/96000".
            const auto first = name.find('/');
            const double rate = std::atof(name.c_str() + first + 1);
            const double secondsPerBlock = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            const double nsPerFrame = secondsPerBlock / kBlock * 1e9;
            char line[160];
            std::snprintf(line, sizeof line, "%-22s %8.1f ns per stereo frame  %7.1fx real time", name.c_str(),
                          nsPerFrame, (kBlock / rate) / secondsPerBlock);
            lines.emplace_back(line);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nPer stereo frame (target: at least 50x real time):\n");
        for (const auto& l : lines)
            std::printf("  %s\n", l.c_str());
    }

private:
    std::vector<std::string> lines;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

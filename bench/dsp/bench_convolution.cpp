// Convolution and oversampling cost per sample per channel, beside a direct
// FIR of the same response measured in the same run.
//
// Targets (one channel): at most 150 ns per sample on average, at most 50 us
// for the worst 64-sample block of the 9600-tap response at 96 kHz; the
// oversampler's up+down at most 250 ns per base-rate sample. "x real time" is
// seconds of one channel processed per CPU second.
//
// The worst block is the slowest single Process call seen; on a shared machine
// it also catches pre-emption. So two steadier figures are printed beside it:
// the 99.9th percentile, and the schedule's worst block: the median time of
// each block position within the longest period of the transform schedule
// (64 blocks), maximised over the positions.
#include <chain/ChainFoldedResponse.h>
#include <toolkit/convolution/ConvModule.h>
#include <toolkit/core/CpuFeatures.h>
#include <toolkit/filters/FilterLinearPhaseLP.h>
#include <toolkit/resampling/OversampleSinc2X.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 64;

std::vector<float> Noise(std::size_t n, unsigned seed, float amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& s : v)
        s = dist(gen);
    return v;
}

// A response shaped like the chain's: decaying noise.
std::vector<float> Response(int taps)
{
    std::vector<float> h = Noise(std::size_t(taps), 7u, 1.0f);
    for (int k = 0; k < taps; ++k)
        h[std::size_t(k)] *= float(std::exp(-6.9 * k / taps));
    return h;
}

// The obvious way: a dot product over a linear history per output sample.
class DirectFIR
{
public:
    explicit DirectFIR(const std::vector<float>& h) : reversed(h.rbegin(), h.rend()), taps(int(h.size()))
    {
        history.assign(std::size_t(taps - 1 + kBlock), 0.0f);
    }
    void Process(const float* in, float* out, int n)
    {
        std::copy(in, in + n, history.begin() + (taps - 1));
        for (int i = 0; i < n; ++i)
        {
            const float* x = history.data() + i;
            float sum = 0.0f;
            for (int k = 0; k < taps; ++k)
                sum += reversed[std::size_t(k)] * x[k];
            out[i] = sum;
        }
        std::copy(history.begin() + n, history.begin() + n + (taps - 1), history.begin());
    }

private:
    std::vector<float> reversed;
    std::vector<float> history;
    int taps;
};

struct Timing
{
    static constexpr std::size_t scSchedulePeriod = 64;
    std::vector<double> blockNs;

    double ScheduleWorst() const
    {
        double worst = 0.0;
        for (std::size_t phase = 0; phase < scSchedulePeriod; ++phase)
        {
            std::vector<double> at;
            for (std::size_t i = phase; i < blockNs.size(); i += scSchedulePeriod)
                at.push_back(blockNs[i]);
            if (at.empty())
                continue;
            std::nth_element(at.begin(), at.begin() + long(at.size() / 2), at.end());
            worst = std::max(worst, at[at.size() / 2]);
        }
        return worst;
    }

    void Report(benchmark::State& state, double rate, int samplesPerBlock)
    {
        state.counters["schedule_worst_us"] = ScheduleWorst() * 1e-3;
        std::sort(blockNs.begin(), blockNs.end());
        const double worst = blockNs.empty() ? 0.0 : blockNs.back();
        const double p999 = blockNs.empty() ? 0.0 : blockNs[std::size_t(double(blockNs.size() - 1) * 0.999)];
        state.counters["worst_block_us"] = worst * 1e-3;
        state.counters["p999_block_us"] = p999 * 1e-3;
        state.counters["ns_per_sample"] = benchmark::Counter(double(samplesPerBlock),
                                                             benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
        state.counters["x_real_time"] =
            benchmark::Counter(double(samplesPerBlock) / rate, benchmark::Counter::kIsIterationInvariantRate);
    }
};

template <class Body>
void TimedBlocks(benchmark::State& state, Timing& timing, Body&& body)
{
    timing.blockNs.reserve(1 << 20);
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        if (timing.blockNs.size() < timing.blockNs.capacity())
            timing.blockNs.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
}

// Times body(in) once per block over a loop of seeded noise of the given
// length, in blocks of `call` samples, and reports the figures per block.
template <class Body>
void TimeOverNoise(benchmark::State& state, double rate, int call, std::size_t length, unsigned seed, Body&& body)
{
    const std::vector<float> input = Noise(length, seed, 0.5f);
    std::size_t pos = 0;
    Timing timing;
    TimedBlocks(state, timing, [&] {
        body(input.data() + pos);
        pos = (pos + std::size_t(call)) % input.size();
    });
    timing.Report(state, rate, call);
}

// args: taps, rate, zero latency
void BM_ConvModule(benchmark::State& state)
{
    const int taps = int(state.range(0));
    const double rate = double(state.range(1));
    const bool zeroLatency = state.range(2) != 0;
    const std::vector<float> h = Response(taps);
    Orv::Dax::TK::Conv::IR ir(h.data(), taps, zeroLatency, kBlock);
    Orv::Dax::TK::Conv::Module module;
    module.Initialize();
    module.SetMaxBufferSize(kBlock);
    module.SetIR(&ir);
    std::vector<float> out(kBlock);
    TimeOverNoise(state, rate, kBlock, std::size_t(kBlock) * 1024, 3u, [&](const float* in) {
        module.Process(in, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetLabel(std::string(ir.GetKind() == 1 || ir.GetKind() == 3 ? "multi-segmented" : "uniform") +
                   (zeroLatency ? ", zero latency" : ", latency 64"));
}

// args: taps, rate, call size, fast kernels. The chain's set-up: latency
// mode, engine block 64; an export at 2x calls with 2048 samples.
void BM_ConvChainCalls(benchmark::State& state)
{
    const int kCall = int(state.range(2));
    const int taps = int(state.range(0));
    const double rate = double(state.range(1));
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(3) != 0);
    const std::vector<float> h = Response(taps);
    Orv::Dax::TK::Conv::IR ir(h.data(), taps, false, kBlock);
    Orv::Dax::TK::Conv::Module module;
    module.Initialize();
    module.SetMaxBufferSize(2 * kCall);
    module.SetIR(&ir);
    std::vector<float> out(kCall);
    TimeOverNoise(state, rate, kCall, std::size_t(kCall) * 128, 3u, [&](const float* in) {
        module.Process(in, out.data(), kCall);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetLabel("chain: latency 64, calls of " + std::to_string(kCall) + (state.range(3) ? ", fast" : ""));
}

// args: base-rate call, form. The HD chain's up-sampling and its 8,820-tap
// response at 88.2 kHz, per base-rate sample: the up-sampler then the 2x
// convolution (form 0, fast kernels on), or the response folded with the
// up-sampler's kernel (form 1).
void BM_UpsampledResponse(benchmark::State& state)
{
    namespace TK = Orv::Dax::TK;
    const int call = int(state.range(0));
    const bool folded = state.range(1) != 0;
    const TK::Cpu::ForceFastKernels fast(true);
    const int taps = 8820;
    const std::vector<float> h = Response(taps);
    TK::Conv::IR ir(h.data(), taps, false, kBlock);
    TK::OversampleSinc2X up;
    up.Initialize();
    up.SetMaxBufferSize(call);
    TK::Conv::Module module;
    module.Initialize();
    module.SetMaxBufferSize(2 * call);
    module.SetIR(&ir);
    std::vector<float> kernel(TK::OversampleSinc2X::scTaps);
    up.UpKernel(kernel.data());
    Orv::Dax::FX::Quellan::Chain::FoldedResponse response;
    response.Prepare(h.data(), taps, ir.GetLatency(), 1.0f, kernel.data(), int(kernel.size()), call);
    std::vector<float> stream(2 * std::size_t(call)), out(2 * std::size_t(call));
    TimeOverNoise(state, 44100.0, call, std::size_t(call) * 128, 3u, [&](const float* in) {
        if (folded)
            response.Process(in, out.data(), call);
        else
        {
            up.Upsample(in, stream.data(), call);
            module.Process(stream.data(), out.data(), 2 * call);
        }
        benchmark::DoNotOptimize(out.data());
    });
    state.SetLabel(std::string(folded ? "folded" : "up-sampler, 2x convolution") + ", calls of " +
                   std::to_string(call));
}

void BM_DirectFIR(benchmark::State& state)
{
    const int taps = int(state.range(0));
    const double rate = double(state.range(1));
    DirectFIR fir(Response(taps));
    std::vector<float> out(kBlock);
    TimeOverNoise(state, rate, kBlock, std::size_t(kBlock) * 1024, 3u, [&](const float* in) {
        fir.Process(in, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    });
}

// args: base rate, fast kernels. Up then down, one channel, 64 base-rate
// samples a block.
void BM_OversampleUpDown(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    Orv::Dax::TK::OversampleSinc2X os;
    os.Initialize();
    os.SetMaxBufferSize(kBlock);
    os.Reset();
    std::vector<float> up(2 * kBlock), out(kBlock);
    TimeOverNoise(state, rate, kBlock, std::size_t(kBlock) * 1024, 5u, [&](const float* in) {
        os.Upsample(in, up.data(), kBlock);
        os.Downsample(up.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    });
}

// args: base rate. Up only, as the limiter's inter-sample detection runs it.
// args: base rate, fast kernels.
void BM_OversampleUp(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    Orv::Dax::TK::OversampleSinc2X os;
    os.Initialize();
    os.SetMaxBufferSize(kBlock);
    os.Reset();
    std::vector<float> up(2 * kBlock);
    TimeOverNoise(state, rate, kBlock, std::size_t(kBlock) * 1024, 5u, [&](const float* in) {
        os.Upsample(in, up.data(), kBlock);
        benchmark::DoNotOptimize(up.data());
    });
}

// args: base-rate call, fast kernels. Down only, in the export's calls.
void BM_OversampleDown(benchmark::State& state)
{
    const int call = int(state.range(0));
    const Orv::Dax::TK::Cpu::ForceFastKernels fast(state.range(1) != 0);
    Orv::Dax::TK::OversampleSinc2X os;
    os.Initialize();
    os.SetMaxBufferSize(call);
    os.Reset();
    const std::vector<float> x2 = Noise(2 * std::size_t(call), 9u, 0.5f);
    std::vector<float> out(std::size_t(call), 0.0f);
    TimeOverNoise(state, 44100.0, call, std::size_t(call) * 128, 5u, [&](const float*) {
        os.Downsample(x2.data(), out.data(), call);
        benchmark::DoNotOptimize(out.data());
    });
}

// args: taps. The linear-phase low-pass as the export resampler runs it
// (128 taps at 48 kHz, 256 at 96 kHz), one channel, 64 samples a block.
void BM_LinearPhaseLP(benchmark::State& state)
{
    const int taps = int(state.range(0));
    const double rate = double(state.range(1));
    Orv::Dax::TK::Filter::FilterLinearPhaseLP filter;
    filter.Initialize();
    filter.SetTaps(taps);
    filter.SetCutoff(20286.0f);
    filter.SetSampleRate(float(rate));
    filter.SetMaxBufferSize(kBlock);
    filter.UpdateFilter();
    std::vector<float> out(kBlock);
    TimeOverNoise(state, rate, kBlock, std::size_t(kBlock) * 1024, 7u, [&](const float* in) {
        filter.Process(in, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    });
}
} // namespace

BENCHMARK(BM_ConvModule)->Args({9600, 96000, 0})->Args({9600, 96000, 1})->Args({4410, 44100, 0})->Args({4410, 44100, 1});
BENCHMARK(BM_ConvChainCalls)
    ->ArgNames({"taps", "rate", "call", "fast"})
    ->ArgsProduct({{4410}, {44100}, {256, 384, 512, 1024}, {0, 1}})
    ->ArgsProduct({{8820}, {88200}, {512, 2048}, {0, 1}});
BENCHMARK(BM_UpsampledResponse)->ArgNames({"call", "form"})->ArgsProduct({{512, 1024}, {0, 1}});
BENCHMARK(BM_DirectFIR)->Args({9600, 96000})->Args({4410, 44100});
BENCHMARK(BM_OversampleUpDown)->ArgNames({"rate", "fast"})->ArgsProduct({{44100, 96000}, {0, 1}});
BENCHMARK(BM_OversampleUp)->ArgNames({"rate", "fast"})->Args({96000, 0})->Args({96000, 1});
BENCHMARK(BM_OversampleDown)->ArgNames({"call", "fast"})->ArgsProduct({{512, 1024}, {0, 1}});
BENCHMARK(BM_LinearPhaseLP)->Args({128, 48000})->Args({256, 96000})->Args({512, 96000});

// After the usual table, a summary against the targets.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
        {
            auto get = [&](const char* key) {
                auto it = r.counters.find(key);
                return it == r.counters.end() ? 0.0 : double(it->second);
            };
            Row row{r.benchmark_name(), r.report_label, get("ns_per_sample") * 1e9, get("worst_block_us"),
                    get("p999_block_us"), get("schedule_worst_us")};
            rows.push_back(row);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nPer sample per channel (targets: convolution <= 150 ns, worst 64-block <= 50 us at 96 kHz;"
                    " oversampler up+down <= 250 ns):\n");
        for (const auto& r : rows)
            std::printf("  %-30s %-30s %7.1f ns/sample   worst block %8.2f us   p99.9 %7.2f us   schedule worst %7.2f us\n",
                        r.name.c_str(), r.label.c_str(), r.nsPerSample, r.worstUs, r.p999Us, r.scheduleWorstUs);
    }

private:
    struct Row
    {
        std::string name, label;
        double nsPerSample, worstUs, p999Us, scheduleWorstUs;
    };
    std::vector<Row> rows;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Resampler throughput in "x real time": seconds of stereo audio converted
// per second of CPU, in blocks of 1024 output frames. Target for the export
// path: at least 100x real time per core.
#include <toolkit/resampling/ResamplerSincBuffered.h>
#include <toolkit/resampling/UlmoRaskResampler.h>
#include <toolkit/resampling/VoResampler.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 1024;

// The wave depends on the sample index alone, so it is the same data at any rate; the two sines
// together stay within 0.75 of zero.
std::vector<float> Signal(std::size_t n)
{
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = 0.5f * std::sin(0.031f * float(i)) + 0.25f * std::sin(0.57f * float(i));
    return s;
}

// The library multiplies this value by the iteration count and divides by CPU time, so it holds
// only while an iteration yields exactly kBlock output frames. At 44.1 kHz that is 1024 / 44100 =
// 23.2 ms of audio, and an iteration costing 0.232 ms shows as 100.
void SetRealTime(benchmark::State& state, double outRate)
{
    // Audio seconds per CPU second.
    state.counters["x_real_time"] =
        benchmark::Counter(double(kBlock) / outRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The export engine's source renders its frames; here it copies a stored
// signal, so the figure is the resampler's own cost.
class SignalSource : public VoResampler::Source
{
public:
    explicit SignalSource(std::size_t n) : signal(Signal(n)) {}
    // Each call copies from the start of the signal and keeps no read position, so numFrames must
    // not exceed the length given to the constructor.
    void ResamplerRead(VoResampler*, float** channels, int numFrames) override
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy(signal.begin(), signal.begin() + numFrames, channels[ch]);
    }

private:
    std::vector<float> signal;
};

// The export path: Setup(source, target, 1024, high quality).
void BM_VoResamplerExport(benchmark::State& state)
{
    const int in = int(state.range(0));
    const int out = int(state.range(1));
    // Room for the input of two output blocks plus 64 frames. The product is taken before the
    // division because in / out alone would truncate to a whole number: 96000 to 44100 gives 2048
    // * 96000 / 44100 = 4458, and 4522 with the margin.
    SignalSource source(std::size_t(2 * kBlock * in / out) + 64);
    VoResampler resampler;
    resampler.SetSource(&source);
    resampler.Setup(in, out, kBlock, true);
    resampler.Reset();
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        resampler.Process(channels, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    SetRealTime(state, double(out));
}

void BM_SincBufferedStereo(benchmark::State& state)
{
    const float in = float(state.range(0));
    const float out = float(state.range(1));
    Orv::Dax::TK::ResamplerSincBuffered left, right;
    left.Initialize(in, out, kBlock, 64);
    right.Initialize(in, out, kBlock, 64);
    left.Reset();
    right.Reset();
    // Process receives no input length, so this buffer has to cover what one block reads: 96000 to
    // 44100 averages 2229 frames, and 8 are added as margin.
    const auto input = Signal(std::size_t(kBlock * in / out) + 8);
    std::vector<float> outL(kBlock), outR(kBlock);
    for (auto _ : state)
    {
        left.PrepareBlock(kBlock);
        right.PrepareBlock(kBlock);
        left.Process(input.data(), outL.data());
        right.Process(input.data(), outR.data());
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    SetRealTime(state, out);
}

void BM_CubicStereo(benchmark::State& state)
{
    const double in = double(state.range(0));
    const double out = double(state.range(1));
    Orv::Dax::FX::Ulmo::Rask::Resampler left, right;
    // No rates are passed to this resampler; the ratio reaches it as the two frame counts.
    // Truncation shifts it slightly: 48000 to 44100 gives 1114 input frames where the exact figure
    // is 1114.56.
    const int inCount = int(kBlock * in / out);
    const auto input = Signal(std::size_t(inCount));
    std::vector<float> outL(kBlock), outR(kBlock);
    for (auto _ : state)
    {
        left.Process(input.data(), inCount, outL.data(), kBlock);
        right.Process(input.data(), inCount, outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    SetRealTime(state, out);
}
} // namespace

BENCHMARK(BM_VoResamplerExport)->Args({48000, 44100})->Args({96000, 44100})->Args({88200, 44100})->Args({44100, 48000});
BENCHMARK(BM_SincBufferedStereo)->Args({48000, 44100})->Args({96000, 44100})->Args({44100, 48000});
BENCHMARK(BM_CubicStereo)->Args({48000, 44100})->Args({96000, 44100});
BENCHMARK_MAIN();

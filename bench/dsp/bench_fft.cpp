// FFT::OneShot, SplitReal and SplitRealByHalf Forward+Inverse against raw FFTW
// r2c+c2r of the same size and planning flags; the ratios show what the
// packing and sign passes cost, and what the half-size complex form saves.
#include <toolkit/core/FFT.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
void BM_OneShot(benchmark::State& state)
{
    const int n = int(state.range(0));
    Orv::Dax::TK::FFT::OneShot fft(n);
    float* data = fftwf_alloc_real(size_t(n + 2));
    for (int i = 0; i < n; ++i)
        data[i] = float(i % 17) * 0.01f;
    for (auto _ : state)
    {
        fft.Forward(data);
        fft.Inverse(data);
        benchmark::DoNotOptimize(data);
    }
    fftwf_free(data);
    state.SetItemsProcessed(state.iterations());
}

void BM_RawFFTW(benchmark::State& state)
{
    const int n = int(state.range(0));
    float* real = fftwf_alloc_real(size_t(n));
    fftwf_complex* cplx = fftwf_alloc_complex(size_t(n / 2 + 1));
    fftwf_plan f = fftwf_plan_dft_r2c_1d(n, real, cplx, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    fftwf_plan b = fftwf_plan_dft_c2r_1d(n, cplx, real, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    for (int i = 0; i < n; ++i)
        real[i] = float(i % 17) * 0.01f;
    for (auto _ : state)
    {
        fftwf_execute_dft_r2c(f, real, cplx);
        fftwf_execute_dft_c2r(b, cplx, real);
        benchmark::DoNotOptimize(real);
    }
    fftwf_destroy_plan(f);
    fftwf_destroy_plan(b);
    fftwf_free(real);
    fftwf_free(cplx);
    state.SetItemsProcessed(state.iterations());
}

// The convolution engines' transform, FFTW into the split layout
// (SplitReal), and the fast kernels' form of it through FFTW's complex
// transform of half the size (SplitRealByHalf).
template <class Transform>
void BM_Split(benchmark::State& state)
{
    const int n = int(state.range(0));
    Transform fft(n);
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<float> x(count), spectrum(count), y(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = float(i % 17) * 0.01f;
    for (auto _ : state)
    {
        fft.Forward(x.data(), spectrum.data());
        fft.Inverse(spectrum.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace


// Prints each form's time over raw FFTW's per size after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
        {
            const std::string name = r.benchmark_name();
            const double t = r.GetAdjustedCPUTime();
            if (name.rfind("BM_OneShot/", 0) == 0)
                wrapper[std::atoi(name.c_str() + 11)] = t;
            else if (name.rfind("BM_RawFFTW/", 0) == 0)
                raw[std::atoi(name.c_str() + 11)] = t;
            else if (name.rfind("BM_SplitReal/", 0) == 0)
                split[std::atoi(name.c_str() + 13)] = t;
            else if (name.rfind("BM_SplitRealByHalf/", 0) == 0)
                byHalf[std::atoi(name.c_str() + 19)] = t;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nOneShot / raw FFTW (Forward+Inverse):\n");
        for (const auto& [size, t] : wrapper)
            if (raw.count(size))
                std::printf("  N = %-5d  %.2fx\n", size, t / raw[size]);
        std::printf("\nSplitReal / raw FFTW (Forward+Inverse):\n");
        for (const auto& [size, t] : split)
            if (raw.count(size))
                std::printf("  N = %-5d  %.2fx\n", size, t / raw[size]);
        std::printf("\nSplitRealByHalf / raw FFTW (Forward+Inverse):\n");
        for (const auto& [size, t] : byHalf)
            if (raw.count(size))
                std::printf("  N = %-5d  %.2fx\n", size, t / raw[size]);
    }

private:
    std::map<int, double> wrapper, raw, split, byHalf;
};

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Each size runs both sides back to back, so that a change in machine
    // load between runs shifts both. The wrapper runs first: the raw plans
    // then come from FFTW's wisdom and are the same algorithm.
    for (int n = 64; n <= 8192; n *= 2)
    {
        benchmark::RegisterBenchmark("BM_OneShot", BM_OneShot)->Arg(n);
        benchmark::RegisterBenchmark("BM_RawFFTW", BM_RawFFTW)->Arg(n);
        benchmark::RegisterBenchmark("BM_SplitReal", BM_Split<Orv::Dax::TK::FFT::SplitReal>)->Arg(n);
        benchmark::RegisterBenchmark("BM_SplitRealByHalf", BM_Split<Orv::Dax::TK::FFT::SplitRealByHalf>)->Arg(n);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#include <toolkit/core/CpuFeatures.h>
#include <toolkit/core/FFT.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

using Orv::Dax::TK::FFT::OneShot;

namespace
{
constexpr float kGuard = 12345.0f;

// N + 2 floats, 16-byte aligned, guard values in the two trailing floats.
struct Packed
{
    explicit Packed(int n) : n(n)
    {
        data = static_cast<float*>(std::aligned_alloc(16, sizeof(float) * std::size_t((n + 2 + 3) / 4 * 4)));
        for (int i = 0; i < n; ++i)
            data[i] = 0.0f;
        data[n] = kGuard;
        data[n + 1] = -kGuard;
    }
    ~Packed() { std::free(data); }
    bool GuardsIntact() const { return data[n] == kGuard && data[n + 1] == -kGuard; }
    int n;
    float* data;
};

class FFTSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(FFTSizes, ImpulseConstantAlternatingAndSine)
{
    const int n = GetParam();
    OneShot fft(n);
    Packed p(n);
    const float tol = 1e-6f * float(n);

    p.data[0] = 1.0f;
    fft.Forward(p.data);
    for (int i = 0; i < n; ++i)
    {
        const bool realPart = (i == 0 || i == 1 || i % 2 == 0);
        EXPECT_NEAR(p.data[i], realPart ? 1.0f : 0.0f, 1e-6f) << "impulse, index " << i;
    }

    for (int i = 0; i < n; ++i)
        p.data[i] = 0.25f;
    fft.Forward(p.data);
    EXPECT_NEAR(p.data[0], 0.25f * float(n), tol);
    for (int i = 1; i < n; ++i)
        EXPECT_NEAR(p.data[i], 0.0f, tol) << "constant, index " << i;

    for (int i = 0; i < n; ++i)
        p.data[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    fft.Forward(p.data);
    EXPECT_NEAR(p.data[1], float(n), tol);
    for (int i = 0; i < n; ++i)
    {
        if (i != 1)
        {
            EXPECT_NEAR(p.data[i], 0.0f, tol) << "alternating, index " << i;
        }
    }

    // The stored kernel is e^+: the imaginary part of bin 1 of a sine is +N/2.
    for (int i = 0; i < n; ++i)
        p.data[i] = float(std::sin(2.0 * M_PI * i / n));
    fft.Forward(p.data);
    EXPECT_NEAR(p.data[3], float(n) / 2.0f, tol);
    for (int i = 0; i < n; ++i)
    {
        if (i != 3)
        {
            EXPECT_NEAR(p.data[i], 0.0f, tol) << "sine, index " << i;
        }
    }

    EXPECT_TRUE(p.GuardsIntact());
}

TEST_P(FFTSizes, RoundTripRestoresRandomInputAndLeavesGuards)
{
    const int n = GetParam();
    OneShot fft(n);
    Packed p(n);
    const auto x = QuellanTest::Noise(std::size_t(n), 7u + unsigned(n));
    for (int i = 0; i < n; ++i)
        p.data[i] = x[std::size_t(i)];
    fft.Forward(p.data);
    fft.Inverse(p.data);
    double maxErr = 0.0;
    for (int i = 0; i < n; ++i)
        maxErr = std::max(maxErr, std::fabs(double(p.data[i]) - x[std::size_t(i)]));
    // Single-precision FFT error grows like log2 N; 1e-5 leaves a wide margin.
    EXPECT_LT(maxErr, 1e-5);
    EXPECT_TRUE(p.GuardsIntact());
}

TEST_P(FFTSizes, MatchesDirectTransformOnOffsetArrays)
{
    // A 16-byte offset from FFTW's preferred alignment may or may not share
    // its alignment class; a 4-byte offset never does and takes the staging
    // copy. Every path must agree with the direct sum.
    const int n = GetParam();
    OneShot fft(n);
    std::vector<float> storage(std::size_t(n + 32));
    auto base = reinterpret_cast<std::uintptr_t>(storage.data());
    float* aligned64 = reinterpret_cast<float*>((base + 63) & ~std::uintptr_t(63));
    for (float* data : {aligned64, aligned64 + 4, aligned64 + 1})
    {
        const auto x = QuellanTest::Noise(std::size_t(n), 99u);
        for (int i = 0; i < n; ++i)
            data[i] = x[std::size_t(i)];
        fft.Forward(data);
        for (int k : {0, 1, n / 4, n / 2 - 1, n / 2})
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                re += x[std::size_t(i)] * std::cos(2.0 * M_PI * double(k) * i / n);
                im += x[std::size_t(i)] * std::sin(2.0 * M_PI * double(k) * i / n);
            }
            const double tol = 2e-6 * n;
            if (k == 0)
                EXPECT_NEAR(data[0], re, tol);
            else if (k == n / 2)
                EXPECT_NEAR(data[1], re, tol);
            else
            {
                EXPECT_NEAR(data[2 * k], re, tol) << "bin " << k;
                EXPECT_NEAR(data[2 * k + 1], im, tol) << "bin " << k;
            }
        }
        fft.Inverse(data);
        EXPECT_BUFFERS_NEAR(std::vector<float>(data, data + n), x, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FFTSizes, ::testing::Values(64, 128, 256, 512, 1024, 2048, 4096, 8192));

TEST(FFT, TransformsAllocateNothing)
{
    OneShot fft(1024);
    Packed p(1024);
    EXPECT_NO_ALLOCATION(fft.Forward(p.data));
    EXPECT_NO_ALLOCATION(fft.Inverse(p.data));
}
} // namespace

namespace
{
// Plans are made on first use from whichever thread gets there: several
// threads building the same sizes at once must all get working transforms.
TEST(FFT, ConcurrentFirstUseFromSeveralThreadsGivesWorkingTransforms)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int n = 16384; n >= 64; n /= 2)
            {
                OneShot fft(n);
                Packed p(n);
                const auto x = QuellanTest::Noise(std::size_t(n), 1000u + unsigned(t));
                for (int i = 0; i < n; ++i)
                    p.data[i] = x[std::size_t(i)];
                fft.Forward(p.data);
                fft.Inverse(p.data);
                for (int i = 0; i < n; ++i)
                    if (std::fabs(p.data[i] - x[std::size_t(i)]) > 1e-5f)
                    {
                        ++failures;
                        break;
                    }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
} // namespace

namespace
{
using Orv::Dax::TK::FFT::SplitReal;
using Orv::Dax::TK::FFT::SplitRealByHalf;

// The engines' transform and its fast-kernel form through the half-size
// complex transform, whose passes also have AVX2 and portable builds: all
// must give the same layout, to rounding.
enum class Form
{
    Real,
    ByHalf,
    ByHalfAvx2,
    ByHalfPortable
};

// One interface over the forms for the tests; the lower builds keep the
// processor level forced down while they live.
struct AnySplitReal
{
    AnySplitReal(Form form, int n)
    {
        using Orv::Dax::TK::Cpu::Level;
        if (form == Form::ByHalfAvx2 || form == Form::ByHalfPortable)
            level = std::make_unique<Orv::Dax::TK::Cpu::ForceLevel>(form == Form::ByHalfAvx2 ? Level::Avx2
                                                                                             : Level::Baseline);
        if (form == Form::Real)
            real = std::make_unique<SplitReal>(n);
        else
            byHalf = std::make_unique<SplitRealByHalf>(n);
    }
    void Forward(const float* in, float* out) const { real ? real->Forward(in, out) : byHalf->Forward(in, out); }
    void ForwardHalf(const float* in, float* out) const
    {
        real ? real->ForwardHalf(in, out) : byHalf->ForwardHalf(in, out);
    }
    void Inverse(float* in, float* out) const { real ? real->Inverse(in, out) : byHalf->Inverse(in, out); }
    std::unique_ptr<Orv::Dax::TK::Cpu::ForceLevel> level;
    std::unique_ptr<SplitReal> real;
    std::unique_ptr<SplitRealByHalf> byHalf;
};

class SplitRealSizes : public ::testing::TestWithParam<std::tuple<Form, int>>
{
};

std::string FormAndSizeName(const ::testing::TestParamInfo<std::tuple<Form, int>>& info)
{
    static const char* const names[] = {"Real", "ByHalf", "ByHalfAvx2", "ByHalfPortable"};
    return names[int(std::get<0>(info.param))] + std::to_string(std::get<1>(info.param));
}

// Every bin, at its place in the layout, against the DFT in double
// precision, on an aligned and an offset array; then the inverse gives N
// times the input back, into an aligned and an offset array.
TEST_P(SplitRealSizes, MatchesDirectTransformAndRoundTrips)
{
    const auto [form, n] = GetParam();
    const int m = n / 2;
    AnySplitReal fft(form, n);
    const auto noise = QuellanTest::Noise(std::size_t(n), 31u + unsigned(n));
    for (const std::size_t offset : {std::size_t(0), std::size_t(1)})
    {
        std::vector<float> input(std::size_t(n) + offset);
        std::copy(noise.begin(), noise.end(), input.begin() + long(offset));
        const float* x = input.data() + offset;
        std::vector<float> spectrum(static_cast<std::size_t>(n));
        fft.Forward(x, spectrum.data());

        double errorEnergy = 0.0, energy = 0.0;
        for (int k = 0; k <= m; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double a = 2.0 * M_PI * double((long(k) * i) % n) / n;
                re += x[i] * std::cos(a);
                im -= x[i] * std::sin(a);
            }
            double gotRe, gotIm;
            if (k == 0 || k == m)
            {
                gotRe = k == 0 ? spectrum[0] : spectrum[std::size_t(m)];
                gotIm = 0.0;
            }
            else
            {
                gotRe = spectrum[std::size_t(k)];
                gotIm = spectrum[std::size_t(m + k)];
            }
            errorEnergy += (gotRe - re) * (gotRe - re) + (gotIm - im) * (gotIm - im);
            energy += re * re + im * im;
        }
        // Single-precision FFT rounding stays near -140 dB at these sizes.
        EXPECT_LT(10.0 * std::log10(errorEnergy / energy), -125.0) << "offset " << offset;

        std::vector<float> output(std::size_t(n) + offset);
        float* back = output.data() + offset;
        fft.Inverse(spectrum.data(), back);
        std::vector<float> restored(back, back + n);
        for (auto& v : restored)
            v /= float(n);
        EXPECT_LT(QuellanTest::ResidualDb(restored, noise), -125.0) << "offset " << offset;
    }
}

// A half-zero signal: the short form reads no further than its half and
// gives what the full transform of the zero-padded signal gives.
TEST_P(SplitRealSizes, HalfFormReadsOnlyItsHalf)
{
    const auto [form, n] = GetParam();
    AnySplitReal fft(form, n);
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<float> halfZero = QuellanTest::Noise(count, 77u + unsigned(n));
    std::fill(halfZero.begin() + long(n / 2), halfZero.end(), 0.0f);
    std::vector<float> poisoned(halfZero);
    std::fill(poisoned.begin() + long(n / 2), poisoned.end(), std::nanf(""));
    std::vector<float> a(count), b(count);
    fft.Forward(halfZero.data(), a.data());
    fft.ForwardHalf(poisoned.data(), b.data());
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(a[i], b[i]) << "position " << i;
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, SplitRealSizes,
                         ::testing::Combine(::testing::Values(Form::Real, Form::ByHalf, Form::ByHalfAvx2, Form::ByHalfPortable),
                                            ::testing::Values(64, 128, 256, 512, 1024, 2048, 4096, 8192)),
                         FormAndSizeName);

TEST(SplitReal, TransformsAllocateNothing)
{
    for (const Form form : {Form::Real, Form::ByHalf, Form::ByHalfAvx2, Form::ByHalfPortable})
    {
        AnySplitReal fft(form, 256);
        std::vector<float> x(256, 0.25f), s(256), y(256);
        EXPECT_NO_ALLOCATION(fft.Forward(x.data(), s.data()));
        EXPECT_NO_ALLOCATION(fft.ForwardHalf(x.data(), s.data()));
        EXPECT_NO_ALLOCATION(fft.Inverse(s.data(), y.data()));
    }
}
} // namespace

#include <toolkit/StateSpace.h>

#include <support/AllocationCounter.h>
#include <support/LinearSolve.h>
#include <support/SignalTools.h>

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using Model = Orv::Dax::TK::StateSpace::StateSpace64<10, 1, 1>;
using Complex = std::complex<double>;

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Continuous
{
    std::vector<double> a = std::vector<double>(100, 0.0);
    std::vector<double> b = std::vector<double>(10, 0.0);
    std::vector<double> c = std::vector<double>(10, 0.0);
    double d = 0.0;

    void WriteTo(Model& m) const
    {
        for (int i = 0; i < 100; ++i)
            m.A[i] = a[std::size_t(i)];
        for (int i = 0; i < 10; ++i)
        {
            m.B[i] = b[std::size_t(i)];
            m.C[i] = c[std::size_t(i)];
        }
        m.D[0] = d;
    }

    // C (sI - A)^-1 B + D.
    Complex Response(Complex s) const
    {
        std::vector<Complex> m(100), rhs(10);
        for (std::size_t r = 0; r < 10; ++r)
        {
            for (std::size_t k = 0; k < 10; ++k)
                m[r * 10 + k] = (r == k ? s : Complex(0.0)) - a[r * 10 + k];
            rhs[r] = b[r];
        }
        const auto x = QuellanTest::SolveLinear(m, rhs, 10);
        Complex y = d;
        for (std::size_t k = 0; k < 10; ++k)
            y += c[k] * x[k];
        return y;
    }
};

// A dense stable network: its symmetric part is negative definite (decay
// rates 1000 to 5000 per second), the skew part couples every state.
Continuous RandomStableNetwork(std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Continuous net;
    for (int r = 0; r < 10; ++r)
    {
        net.a[std::size_t(r * 11)] = -3000.0 - 2000.0 * unit(gen);
        for (int k = r + 1; k < 10; ++k)
        {
            const double w = 4000.0 * unit(gen);
            net.a[std::size_t(r * 10 + k)] = w;
            net.a[std::size_t(k * 10 + r)] = -w;
        }
        net.b[std::size_t(r)] = 1000.0 * unit(gen);
        net.c[std::size_t(r)] = unit(gen);
    }
    net.d = 0.3;
    return net;
}

void Discretize(Model& m, const Continuous& net, float rate)
{
    net.WriteTo(m);
    m.Bilinearize(rate);
    m.Reset();
}
} // namespace

TEST(StateSpace64, FeedThroughOnlyModelScalesAtAnyRate)
{
    Model m;
    m.Initialize();
    Continuous net;
    net.d = -2.5;
    for (float rate : {44100.0f, 96000.0f, 1.0f})
    {
        Discretize(m, net, rate);
        for (double u : {1.0, -0.25, 3.0, 0.0})
            EXPECT_EQ(m.ProcessSample(u), -2.5 * u) << rate;
    }
}

// One pole in the first state must be exactly the bilinear transform of
// cb / (s + a): y[n] = (cb (u[n] + u[n-1]) - (a - 2fs) y[n-1]) / (2fs + a).
TEST(StateSpace64, OnePoleReducesToTheBilinearTransform)
{
    const double a = 2.0 * kPi * 1000.0, b = 3.0, c = 0.5;
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
    {
        Model m;
        m.Initialize();
        Continuous net;
        net.a[0] = -a;
        net.b[0] = b;
        net.c[0] = c;
        Discretize(m, net, rate);

        const double k = 2.0 * double(rate);
        const auto u = QuellanTest::NoiseDouble(2000, 7);
        double yPrev = 0.0, uPrev = 0.0, worst = 0.0;
        for (double x : u)
        {
            const double y = (c * b * (x + uPrev) - (a - k) * yPrev) / (k + a);
            worst = std::max(worst, std::fabs(m.ProcessSample(x) - y));
            yPrev = y;
            uPrev = x;
        }
        EXPECT_LT(worst, 1e-12) << rate;

        // Steady state: DC gain cb / a, and nothing at the Nyquist frequency.
        m.Reset();
        double y = 0.0;
        for (int n = 0; n < 20000; ++n)
            y = m.ProcessSample(1.0);
        EXPECT_NEAR(y, c * b / a, 1e-12) << rate;
        for (int n = 0; n < 20000; ++n)
            y = m.ProcessSample(n % 2 == 0 ? 1.0 : -1.0);
        EXPECT_NEAR(y, 0.0, 1e-12) << rate;
    }
}

// The stepped model must follow a sinusoid with the continuous response taken
// at s = 2 fs (z - 1) / (z + 1), z = e^(jw), for a dense ten-state network.
TEST(StateSpace64, DenseTenStateNetworkFollowsTheWarpedContinuousResponse)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        const Continuous net = RandomStableNetwork(seed);
        for (float rate : {44100.0f, 96000.0f})
        {
            Model m;
            m.Initialize();
            Discretize(m, net, rate);
            // Dd is the continuous response at the real point s = 2 fs.
            EXPECT_NEAR(m.D[0], net.Response(Complex(2.0 * double(rate), 0.0)).real(), 1e-12);

            for (double hz : {0.0, 100.0, 1000.0, 5000.0, 15000.0})
            {
                const double w = 2.0 * kPi * hz / double(rate);
                const Complex z = std::polar(1.0, w);
                const Complex h = net.Response(2.0 * double(rate) * (z - 1.0) / (z + 1.0));
                m.Reset();
                // Decay of at least 1000 per second: 0.1 s settles to e^-100.
                const int settle = int(0.1 * double(rate));
                double worst = 0.0;
                for (int n = 0; n < settle + 500; ++n)
                {
                    const double y = m.ProcessSample(std::cos(w * n));
                    if (n >= settle)
                        worst = std::max(worst, std::fabs(y - (h * std::polar(1.0, w * n)).real()));
                }
                EXPECT_LT(worst, 1e-10 * std::max(1.0, std::abs(h)))
                    << "seed " << seed << ", " << hz << " Hz at " << rate << " Hz, |H| " << std::abs(h);
            }
        }
    }
}

TEST(StateSpace64, ResetAndRepeatedDiscretisation)
{
    const Continuous net = RandomStableNetwork(4);
    Model m;
    m.Initialize();
    Discretize(m, net, 48000.0f);
    for (int n = 0; n < 300; ++n)
        m.ProcessSample(std::sin(0.01 * n));

    m.Reset();
    EXPECT_EQ(m.ProcessSample(0.7), m.D[0] * 0.7);
    m.Reset();
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(m.ProcessSample(0.0), 0.0);

    // Discretising the discrete matrices again is not idempotent: the owner
    // must write the continuous model before every call.
    const double once = m.D[0];
    const double a00 = m.A(0, 0);
    m.Bilinearize(48000.0f);
    EXPECT_NE(m.D[0], once);
    EXPECT_NE(m.A(0, 0), a00);

    // Rewriting the continuous model first gives the single discretisation.
    net.WriteTo(m);
    m.Bilinearize(48000.0f);
    EXPECT_EQ(m.D[0], once);
    EXPECT_EQ(m.A(0, 0), a00);
}

TEST(StateSpace64, StepDiscretiseAndResetAllocateNothing)
{
    const Continuous net = RandomStableNetwork(5);
    Model m;
    m.Initialize();
    net.WriteTo(m);
    EXPECT_NO_ALLOCATION(m.Bilinearize(44100.0f));
    double sink = 0.0;
    EXPECT_NO_ALLOCATION(for (int n = 0; n < 1000; ++n) sink += m.ProcessSample(double(n % 7) - 3.0));
    EXPECT_NO_ALLOCATION(m.Reset());
    EXPECT_TRUE(std::isfinite(sink));
    m.Deinitialize();
    EXPECT_FALSE(m.IsInitialized());
    EXPECT_FALSE(m.A.IsAllocated());
}

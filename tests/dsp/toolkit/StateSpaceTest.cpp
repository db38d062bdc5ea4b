#include <toolkit/circuits/StateSpace.h>

#include <support/AllocationCounter.h>
#include <support/CpuLevels.h>
#include <support/LinearSolve.h>
#include <support/SignalTools.h>

#include <algorithm>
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

// Two random networks for a pair, and a twin of each to run another way.
struct TwinNetworks
{
    TwinNetworks(std::uint32_t seedA, std::uint32_t seedB, float rate)
    {
        for (Model* m : {&a, &b, &twinA, &twinB})
            m->Initialize();
        for (Model* m : {&a, &twinA})
            Discretize(*m, RandomStableNetwork(seedA), rate);
        for (Model* m : {&b, &twinB})
            Discretize(*m, RandomStableNetwork(seedB), rate);
    }
    Model a, b, twinA, twinB;
};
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

namespace
{
std::vector<float> StepAlone(Model& m, std::vector<float> x, const std::vector<std::size_t>& blocks)
{
    std::size_t at = 0;
    for (std::size_t i = 0; at < x.size(); ++i)
    {
        const std::size_t n = std::min(blocks[i % blocks.size()], x.size() - at);
        m.ProcessBlock(x.data() + at, int(n));
        at += n;
    }
    return x;
}
} // namespace

TEST(StateSpace64, BlockStepGivesTheSampleStepRoundedToFloat)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        const Continuous net = RandomStableNetwork(6);
        Model blockwise, samplewise;
        blockwise.Initialize();
        samplewise.Initialize();
        Discretize(blockwise, net, rate);
        Discretize(samplewise, net, rate);
        const std::vector<float> in = QuellanTest::Noise(6000, 11, 0.9f);
        const std::vector<float> out = StepAlone(blockwise, in, QuellanTest::RandomBlockSizes(in.size(), 700, 3));
        std::vector<float> expected(in.size());
        for (std::size_t n = 0; n < in.size(); ++n)
            expected[n] = float(samplewise.ProcessSample(double(in[n])));
        EXPECT_BUFFERS_NEAR(out, expected, 0.0) << rate;
    }
}

// Two networks stepped as a pair give, bit for bit, what each gives alone,
// through rediscretisation, a reset and steps taken alone in between.
TEST(StateSpace64Pair, EachModelGivesWhatItGivesAlone)
{
    using Pair = Orv::Dax::TK::StateSpace::StateSpace64Pair<10>;
    TwinNetworks networks(7, 8, 48000.0f);
    Model &a = networks.a, &b = networks.b, &aloneA = networks.twinA, &aloneB = networks.twinB;

    Pair pair;
    const std::vector<float> xa = QuellanTest::Noise(4000, 21, 0.8f), xb = QuellanTest::Noise(4000, 22, 0.5f);
    std::vector<float> pa = xa, pb = xb, ra = xa, rb = xb;
    const auto sizes = QuellanTest::RandomBlockSizes(xa.size(), 300, 5);
    std::size_t at = 0;
    for (std::size_t i = 0; at < xa.size(); ++i)
    {
        const int n = int(std::min(sizes[i % sizes.size()], xa.size() - at));
        switch (i % 6)
        {
        case 2: // the second model rediscretised: the pair must take the new matrix
            for (Model* m : {&b, &aloneB})
            {
                RandomStableNetwork(9).WriteTo(*m);
                m->Bilinearize(i % 4 == 2 ? 44100.0f : 48000.0f);
            }
            break;
        case 3:
            a.Reset();
            aloneA.Reset();
            break;
        case 4: // a block of the first model alone keeps its state for the pair
            a.ProcessBlock(pa.data() + at, n);
            aloneA.ProcessBlock(ra.data() + at, n);
            b.ProcessBlock(pb.data() + at, n);
            aloneB.ProcessBlock(rb.data() + at, n);
            at += std::size_t(n);
            continue;
        default: break;
        }
        // The pair in either order: the models swap lanes now and then.
        if ((i / 5) % 2 == 0)
            pair.ProcessBlock(a, b, pa.data() + at, pb.data() + at, n);
        else
            pair.ProcessBlock(b, a, pb.data() + at, pa.data() + at, n);
        aloneA.ProcessBlock(ra.data() + at, n);
        aloneB.ProcessBlock(rb.data() + at, n);
        at += std::size_t(n);
    }
    EXPECT_BUFFERS_NEAR(pa, ra, 0.0);
    EXPECT_BUFFERS_NEAR(pb, rb, 0.0);
    EXPECT_TRUE(QuellanTest::AllFinite(pa));
    EXPECT_GT(QuellanTest::Peak(pb), 0.01f);
}

// Every vector path gives the same bits as every other; the scalar path
// (processors without fused multiply-adds) differs from them at double
// rounding only, which the float output shows as one step of its last bit
// at most.
TEST(StateSpace64, VectorPathsRoundAlikeAndFollowTheScalarPath)
{
    namespace Impl = Orv::Dax::TK::StateSpace::Impl;
    constexpr int kLanes = Impl::PairLanes(10);

    // A pair matrix in the documented layout from two discretised networks.
    Model m[2];
    alignas(64) static double g[Impl::PairMatrixSize(10)];
    double d[2];
    for (int i = 0; i < 2; ++i)
    {
        m[i].Initialize();
        Discretize(m[i], RandomStableNetwork(10u + std::uint32_t(i)), 44100.0f);
        for (int k = 0; k <= 10; ++k)
        {
            double out = 0.0;
            for (int r = 0; r < 10; ++r)
            {
                const double entry = k < 10 ? m[i].A(r, k) : m[i].B[r];
                g[k * kLanes + 2 * r + i] = entry;
                out += m[i].C[r] * entry;
            }
            g[k * kLanes + kLanes - 2 + i] = out;
        }
        d[i] = m[i].D[0];
    }

    struct Run
    {
        std::vector<float> a, b;
        std::vector<double> state;
    };
    const std::vector<float> xa = QuellanTest::Noise(8000, 31, 1.0f), xb = QuellanTest::Noise(8000, 32, 0.1f);
    auto run = [&](QuellanTest::Cpu::Level level) {
        const QuellanTest::Cpu::ForceLevel force(level);
        alignas(64) double s[kLanes] = {};
        Run r{xa, xb, {}};
        for (std::size_t at = 0; at < xa.size(); at += 1000)
            Impl::StepPairBlock<10>(g, s, d, r.a.data() + at, r.b.data() + at, 1000);
        // The states and the previous inputs: double rounding shows here.
        r.state.assign(s, s + 22);
        return r;
    };
    const Run scalar = run(QuellanTest::Cpu::Level::Baseline);
    const float peaks[2] = {QuellanTest::Peak(scalar.a), QuellanTest::Peak(scalar.b)};
    ASSERT_GT(peaks[1], 1e-3f);

    std::vector<Run> vector;
    for (QuellanTest::Cpu::Level level : QuellanTest::RunnableLevels())
        if (level >= QuellanTest::Cpu::Level::Avx2) // the first with fused multiply-adds
            vector.push_back(run(level));
    for (const Run& r : vector)
    {
        EXPECT_BUFFERS_NEAR(r.a, vector.front().a, 0.0);
        EXPECT_BUFFERS_NEAR(r.b, vector.front().b, 0.0);
        EXPECT_EQ(r.state, vector.front().state);
        double largest = 0.0;
        for (double v : scalar.state)
            largest = std::max(largest, std::fabs(v));
        for (std::size_t i = 0; i < r.state.size(); ++i)
            EXPECT_NEAR(r.state[i], scalar.state[i], 1e-13 * largest) << i;
        const std::vector<float>* got[2] = {&r.a, &r.b};
        const std::vector<float>* want[2] = {&scalar.a, &scalar.b};
        for (int c = 0; c < 2; ++c)
            for (std::size_t n = 0; n < xa.size(); ++n)
            {
                const float w = (*want[c])[n];
                const float ulp = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
                ASSERT_LE(std::fabs((*got[c])[n] - w), std::max(ulp, 1e-12f * peaks[c])) << "lane " << c << ", " << n;
            }
    }
}

// The block form (a fast kernel) reaches the stepped form's outputs and state
// by other sums: within double rounding of them, through blocks that are not
// whole multiples of its own, a swap back to the stepped form in between and a
// rediscretisation.
TEST(StateSpace64Pair, BlockFormFollowsTheSteppedForm)
{
    using Pair = Orv::Dax::TK::StateSpace::StateSpace64Pair<10>;
    if (!Pair::BlockFormType::Available())
        GTEST_SKIP() << "the block form needs AVX-512";
    TwinNetworks networks(41, 42, 88200.0f);
    Model &a = networks.a, &b = networks.b, &steppedA = networks.twinA, &steppedB = networks.twinB;

    Pair blocked, stepped;
    const std::vector<float> xa = QuellanTest::Noise(9000, 43, 1.0f), xb = QuellanTest::Noise(9000, 44, 0.2f);
    std::vector<float> fa = xa, fb = xb, sa = xa, sb = xb;
    const auto sizes = QuellanTest::RandomBlockSizes(xa.size(), 900, 6);
    std::size_t at = 0;
    for (std::size_t i = 0; at < xa.size(); ++i)
    {
        const int n = int(std::min(sizes[i % sizes.size()], xa.size() - at));
        if (i == 4)
            for (Model* m : {&b, &steppedB})
            {
                RandomStableNetwork(45).WriteTo(*m);
                m->Bilinearize(88200.0f);
            }
        if (i % 5 == 3) // the stepped form takes over for a block
            blocked.ProcessBlock(a, b, fa.data() + at, fb.data() + at, n);
        else
        {
            const auto p = blocked.Begin(a, b);
            blocked.BlockForm().Process(p.state, p.matrix, p.feedThrough, fa.data() + at, fb.data() + at, n);
            blocked.End(a, b);
        }
        stepped.ProcessBlock(steppedA, steppedB, sa.data() + at, sb.data() + at, n);
        at += std::size_t(n);
    }
    const float peaks[2] = {QuellanTest::Peak(sa), QuellanTest::Peak(sb)};
    ASSERT_GT(peaks[1], 1e-3f);
    const std::vector<float>* got[2] = {&fa, &fb};
    const std::vector<float>* want[2] = {&sa, &sb};
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < xa.size(); ++n)
            worst = std::max(worst, double(std::fabs((*got[c])[n] - (*want[c])[n])) / peaks[c]);
    EXPECT_LE(worst, 1e-6) << "relative to the peak";
    const double* fs = blocked.Begin(a, b).state;
    const double* ss = stepped.Begin(steppedA, steppedB).state;
    double largest = 0.0;
    for (int i = 0; i < 22; ++i)
        largest = std::max(largest, std::fabs(ss[i]));
    for (int i = 0; i < 22; ++i) // the states and the previous inputs
        EXPECT_NEAR(fs[i], ss[i], 1e-12 * largest) << i;
}

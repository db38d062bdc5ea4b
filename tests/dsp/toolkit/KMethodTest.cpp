/*
 * Compares a single-precision state-space solver with a diode in the loop against an independent
 * double-precision solution of the same capacitor networks. A network is built once in continuous
 * form, loaded into the solver and discretised, after which the tabulated diode curve is shifted
 * by the resulting K. Solver and reference then take the same input sample by sample and their
 * capacitor voltages are compared. The discretisation must come before the shift and be followed
 * by a new shift whenever the rate changes.
 */
#include <toolkit/circuits/KMethod.h>

#include <support/AllocationCounter.h>
#include <support/LinearSolve.h>
#include <support/SignalTools.h>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::TK::LinearInterpCurveNotUniform;
using Orv::Dax::TK::KMethod::KMethod32;

namespace
{
// Diode law for the tests: a silicon-like exponential.
constexpr double kIs = 1e-8;  // A
constexpr double kVt = 0.05;  // V, emission coefficient times thermal voltage

// Float form of the law, used to fill the table. It shares its constants with DiodeLaw, which
// serves the reference; the two must stay the same function or the comparison measures their
// difference.
struct Diode
{
    float operator()(float v) const { return float(kIs) * (std::exp(v / float(kVt)) - 1.0f); }
};

double DiodeLaw(double v)
{
    return kIs * (std::exp(v / kVt) - 1.0);
}

// Continuous peak-detector networks: the input drives a diode and a series
// resistor into the first capacitor; the capacitors share charge through
// resistors and discharge to ground.
struct Network
{
    // The matrices describe x' = A x + B u + C i and v = D x + E u + F i, with x the capacitor
    // voltages, u the input, and i and v the diode current and voltage.
    int n;
    std::vector<double> a; // n x n
    std::vector<double> b; // n
    std::vector<double> c; // n
    std::vector<double> d; // n
    double e;
    double f;
};

Network MakeNetwork(int n)
{
    // The component tables hold three capacitors and two links, so n may be 1 to 3.
    const double seriesOhm = 150.0;
    const double capsFarad[3] = {2e-6, 6.8e-6, 1e-6};
    const double groundOhm[3] = {51.9e3, 1e6, 470e3};
    const double linkOhm[2] = {100e3, 220e3};
    // E = 1 and F = -150, with D set below, give v = u - x[0] - 150 i. B stays zero because the
    // input reaches the capacitors only through the diode.
    Network net{n, std::vector<double>(std::size_t(n * n)), std::vector<double>(std::size_t(n)),
                std::vector<double>(std::size_t(n)), std::vector<double>(std::size_t(n)), 1.0, -seriesOhm};
    for (int k = 0; k < n; ++k)
    {
        // Discharge to ground at rate 1 / (R C): 1 / (51.9e3 * 2e-6) = 9.63 per second for the
        // first capacitor.
        net.a[std::size_t(k * n + k)] -= 1.0 / (groundOhm[k] * capsFarad[k]);
        if (k + 1 < n)
        {
            // A link moves charge from one capacitor to the next, so it adds four terms. Each row
            // divides by its own capacitance: the first link gives 5 per second in row 0 but 1.47
            // in row 1.
            const double g = 1.0 / linkOhm[k];
            net.a[std::size_t(k * n + k)] -= g / capsFarad[k];
            net.a[std::size_t(k * n + k + 1)] += g / capsFarad[k];
            net.a[std::size_t((k + 1) * n + k + 1)] -= g / capsFarad[k + 1];
            net.a[std::size_t((k + 1) * n + k)] += g / capsFarad[k + 1];
        }
    }
    net.c[0] = 1.0 / capsFarad[0];
    net.d[0] = -1.0;
    return net;
}

template <int N>
void Load(KMethod32<N, 1, 1, 1>& solver, const Network& net)
{
    // Only the continuous matrices are filled, row by row in the same layout as the network; they
    // take effect through Bilinearize. N must equal net.n.
    for (int i = 0; i < N * N; ++i)
        solver.A[i] = float(net.a[std::size_t(i)]);
    for (int i = 0; i < N; ++i)
    {
        solver.B[i] = float(net.b[std::size_t(i)]);
        solver.C[i] = float(net.c[std::size_t(i)]);
        solver.D[i] = float(net.d[std::size_t(i)]);
    }
    solver.E[0] = float(net.e);
    solver.F[0] = float(net.f);
}

// Trapezoidal rule solved directly in double: (I - T/2 A) x[n] =
// (I + T/2 A) x[n-1] + T/2 (B (u + u') + C (i + i')), with the element's
// implicit equation solved by bisection each sample.
class Reference
{
public:
    // half is T/2 in seconds, about 1.134e-5 at 44.1 kHz. The state starts at zero, like that of
    // the solver.
    Reference(const Network& net, double rate) : net(net), half(0.5 / rate), x(std::size_t(net.n), 0.0) {}

    void Step(double u)
    {
        const std::size_t n = std::size_t(net.n);
        std::vector<double> lhs(n * n), rhs(n), unitC(n);
        for (std::size_t r = 0; r < n; ++r)
        {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k)
            {
                const double a = net.a[r * n + k];
                lhs[r * n + k] = (r == k ? 1.0 : 0.0) - half * a;
                // Reads the previous state, so x may be overwritten only after both linear solves.
                sum += ((r == k ? 1.0 : 0.0) + half * a) * x[k];
            }
            // The previous current is known and belongs here; the new one is still unknown, so its
            // column is solved separately as unitC.
            rhs[r] = sum + half * (net.b[r] * (u + uPrev) + net.c[r] * iPrev);
            unitC[r] = half * net.c[r];
        }
        // x[n] = base + slope * i, linear in the element current.
        const auto base = QuellanTest::SolveLinear(lhs, rhs, n);
        const auto slope = QuellanTest::SolveLinear(lhs, unitC, n);
        // Inserting x[n] into the voltage equation leaves v = p + k i, where p is the diode
        // voltage at zero current.
        double p = net.e * u, k = net.f;
        for (std::size_t r = 0; r < n; ++r)
        {
            p += net.d[r] * base[r];
            k += net.d[r] * slope[r];
        }
        // k is negative here, so the current lies between zero and what the diode would pass at
        // the full voltage p. The order of the bounds depends on the sign of p, hence min and max.
        double lo = std::min(0.0, DiodeLaw(p)), hi = std::max(0.0, DiodeLaw(p));
        for (int it = 0; it < 200; ++it)
        {
            // A positive residual means the trial current is too large, so the upper bound comes
            // down; otherwise the lower one goes up. The fixed number of halvings needs no
            // tolerance.
            const double mid = 0.5 * (lo + hi);
            (mid - DiodeLaw(p + k * mid) > 0.0 ? hi : lo) = mid;
        }
        const double i = 0.5 * (lo + hi);
        for (std::size_t r = 0; r < n; ++r)
            x[r] = base[r] + slope[r] * i;
        // Stored last, because the right-hand side above needs the values from the step before.
        uPrev = u;
        iPrev = i;
    }

    const std::vector<double>& State() const { return x; }

private:
    Network net;
    double half;
    std::vector<double> x;
    double uPrev = 0.0;
    double iPrev = 0.0;
};

template <int N>
struct Rig
{
    // The curve is kept beside its solver because its shift is valid only for that solver's
    // current K.
    KMethod32<N, 1, 1, 1> solver;
    LinearInterpCurveNotUniform curve;

    explicit Rig(const Network& net, float rate)
    {
        solver.Initialize();
        Load(solver, net);
        // 10001 points over 4 V are 4e-4 V apart, the step used again in the slope below. The odd
        // count puts a point at 0 V, where the current is zero.
        curve.SetGrid(10001, -2.0f, 2.0f);
        Diode law;
        curve.FillCurve(law, 0.0f, float((DiodeLaw(2.0) - DiodeLaw(2.0 - 4e-4)) / 4e-4));
        Rediscretize(rate);
    }
    void Rediscretize(float rate)
    {
        // K is computed here and read on the next line; in the other order the curve would be
        // shifted for the old rate.
        solver.Bilinearize(rate);
        curve.ShiftForKMethod(solver.K[0]);
    }
};

// Bursts of a 1 kHz tone at 1 V: the capacitors charge through the diode on
// the peaks and discharge between bursts.
std::vector<float> Bursts(std::size_t length, double rate)
{
    auto s = QuellanTest::Sine(length, 1000.0, rate, 1.0);
    // Blocks of 20 ms alternate between tone and silence, so the 0.2 s used by the comparison
    // holds five charge and discharge cycles.
    for (std::size_t n = 0; n < length; ++n)
        if ((n / std::size_t(rate * 0.02)) % 2 == 1)
            s[n] = 0.0f;
    return s;
}

template <int N>
void CompareWithReference(float rate)
{
    const Network net = MakeNetwork(N);
    Rig<N> rig(net, rate);
    Reference ref(net, rate);
    const auto input = Bursts(std::size_t(rate * 0.2), rate);
    double worst = 0.0, peak = 0.0;
    for (float u : input)
    {
        rig.solver.ProcessSample(u, rig.curve);
        ref.Step(u);
        for (int k = 0; k < N; ++k)
        {
            worst = std::max(worst, std::fabs(double(rig.solver.x[k]) - ref.State()[std::size_t(k)]));
            peak = std::max(peak, std::fabs(ref.State()[std::size_t(k)]));
        }
    }
    // Without real charging the diode would hardly conduct and agreement would prove little. A
    // fatal assertion returns from the function, which therefore has to return void.
    ASSERT_GT(peak, 0.2) << "the network must actually charge";
    // Single-precision coefficients close to 1 and the curve's linear
    // interpolation; the model error of a mis-discretisation is percent-sized.
    EXPECT_LT(worst, 2e-3 * peak) << N << " states at " << rate << " Hz";
}
} // namespace

TEST(KMethod32, OneStateDiscretisationMatchesTheWorkedExample)
{
    KMethod32<1, 1, 1, 1> solver;
    solver.Initialize();
    solver.A[0] = -9.625669f;
    solver.B[0] = 0.0f;
    solver.C[0] = 500000.0f;
    solver.D[0] = -1.0f;
    solver.E[0] = 1.0f;
    solver.F[0] = -150.0f;
    // With T/2 = 1/88200 the common factor is (T/2) / (1 + 9.625669 T/2) = 1.13366e-5. Times C
    // this gives Cd = 5.66832, and K = F + D Cd = -150 - 5.66832 = -155.66832.
    solver.Bilinearize(44100.0f);
    EXPECT_NEAR(solver.Cd[0], 5.6683159f, 5e-7f);
    EXPECT_NEAR(solver.Ad[0], 0.99978179f, 1e-7f);
    EXPECT_EQ(solver.Bd[0], 0.0f);
    EXPECT_NEAR(solver.K[0], -155.66832f, 2e-5f);
    EXPECT_NEAR(solver.Cd[0] / 500000.0f, 1.1336631e-5f, 1e-12f);
}

TEST(KMethod32, MatchesTrapezoidalReferenceForOneTwoAndThreeStates)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        CompareWithReference<1>(rate);
        CompareWithReference<2>(rate);
        CompareWithReference<3>(rate);
    }
}

TEST(KMethod32, RediscretisingKeepsTheStateAndResetClearsIt)
{
    Rig<3> rig(MakeNetwork(3), 48000.0f);
    for (int n = 0; n < 500; ++n)
        rig.solver.ProcessSample(0.8f, rig.curve);
    const float x0 = rig.solver.x[0], x2 = rig.solver.x[2];
    const float u = rig.solver.uPrev[0], v = rig.solver.v[0], i = rig.solver.iPrev[0];
    // The capacitor must be charged and the diode conducting, or the equalities below would only
    // compare zeros.
    ASSERT_GT(x0, 0.1f);
    ASSERT_GT(i, 0.0f);

    rig.Rediscretize(96000.0f);
    // A new rate replaces coefficients, not history, so the equality is exact: a jump in any of
    // these values would disturb the running signal.
    EXPECT_EQ(rig.solver.x[0], x0);
    EXPECT_EQ(rig.solver.x[2], x2);
    EXPECT_EQ(rig.solver.uPrev[0], u);
    EXPECT_EQ(rig.solver.v[0], v);
    EXPECT_EQ(rig.solver.iPrev[0], i);

    rig.solver.ResetState();
    // Silence after a reset must stay exactly zero, which also requires the shifted curve to give
    // no current at zero input.
    for (int n = 0; n < 100; ++n)
        rig.solver.ProcessSample(0.0f, rig.curve);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rig.solver.x[k], 0.0f);
    EXPECT_EQ(rig.solver.v[0], 0.0f);
    EXPECT_EQ(rig.solver.iPrev[0], 0.0f);
}

TEST(KMethod32, FiniteOnExtremeInputAndAllocatesNothing)
{
    Rig<2> rig(MakeNetwork(2), 44100.0f);
    // The large values lie far outside the table's range of -2 to 2 V, and 1e-38 is below the
    // smallest normal float. State carries over from one value to the next.
    const float inputs[] = {1e3f, -1e3f, 1e-38f, 0.0f, 20.0f, -20.0f};
    EXPECT_NO_ALLOCATION(for (float u : inputs) for (int n = 0; n < 200; ++n) rig.solver.ProcessSample(u, rig.curve));
    EXPECT_TRUE(std::isfinite(rig.solver.x[0]) && std::isfinite(rig.solver.x[1]));
    EXPECT_NO_ALLOCATION(rig.Rediscretize(88200.0f));
    EXPECT_NO_ALLOCATION(rig.solver.ResetState());
}

// Per-sample cost of the circuit solvers: the ten-state state-space step
// (double) and the K-method step (single, with the curve lookup) for one, two
// and three states. Times are per sample; targets: state-space <= 60 ns,
// K-method <= 40 ns.
#include <toolkit/circuits/KMethod.h>
#include <toolkit/circuits/StateSpace.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 4096;

// The level drops from 0.8 to 0.08 and back every 512 samples. A sine period is about 442 samples,
// so each loud or quiet stretch holds more than one full swing, and a nonlinear solver meets both
// large and small inputs.
std::vector<float> TestSignal()
{
    std::vector<float> s(kBlock);
    for (int n = 0; n < kBlock; ++n)
        s[std::size_t(n)] = 0.8f * std::sin(0.0142f * float(n)) * (n % 1024 < 512 ? 1.0f : 0.1f);
    return s;
}

using StateSpaceModel = Orv::Dax::TK::StateSpace::StateSpace64<10, 1, 1>;

// Fills the model with made-up coefficients, then discretises it. The diagonal runs from -2000 to
// -4700 and the off-diagonal pairs are equal and opposite, so the eigenvalues of A keep negative
// real parts whatever the coupling, and the signal cannot blow up during a long run.
void Discretize(StateSpaceModel& model, double coupling)
{
    model.Initialize();
    for (int r = 0; r < 10; ++r)
    {
        model.A(r, r) = -2000.0 - 300.0 * r;
        if (r + 1 < 10)
        {
            model.A(r, r + 1) = coupling;
            model.A(r + 1, r) = -coupling;
        }
        model.B[r] = 100.0 * (r + 1);
        model.C[r] = 1.0 / (r + 1);
    }
    model.D[0] = 0.1;
    // Has to follow the last coefficient, as it works from the values set above.
    model.Bilinearize(96000.0f);
    model.Reset();
}

void BM_StateSpace64Step(benchmark::State& state)
{
    StateSpaceModel model;
    Discretize(model, 800.0);
    const auto input = TestSignal();
    for (auto _ : state)
    {
        double sum = 0.0;
        // Summing the outputs gives every step a used result, so the compiler cannot drop the
        // loop.
        for (float u : input)
            sum += model.ProcessSample(double(u));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Inverting the rate turns samples per second into seconds per sample: an iteration of 245.76
    // us over 4096 samples comes out as 60 ns.
    state.counters["ns/sample"] = benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

// Two networks (a stereo unit's channels) stepped as a pair over a block; the
// time is per pair of samples.
void BM_StateSpace64PairBlock(benchmark::State& state)
{
    StateSpaceModel left, right;
    Discretize(left, 800.0);
    // A different coupling gives the two networks different coefficients, as two separately set
    // channels would have.
    Discretize(right, 700.0);
    Orv::Dax::TK::StateSpace::StateSpace64Pair<10> pair;
    const auto input = TestSignal();
    std::vector<float> a(input.size()), b(input.size());
    for (auto _ : state)
    {
        // The pair works in place, so both buffers are refilled each time; the copies are part of
        // the measured time.
        a = input;
        b = input;
        pair.ProcessBlock(left, right, a.data(), b.data(), kBlock);
        benchmark::DoNotOptimize(a[0]);
    }
    state.counters["ns/frame"] = benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}

struct Diode
{
    float operator()(float v) const { return 1e-8f * (std::exp(v / 0.05f) - 1.0f); }
};

// N is the number of states and can be at most 3, the number of entries in caps.
template <int N>
void BM_KMethod32Step(benchmark::State& state)
{
    Orv::Dax::TK::KMethod::KMethod32<N, 1, 1, 1> solver;
    Orv::Dax::TK::LinearInterpCurveNotUniform curve;
    solver.Initialize();
    const float caps[3] = {2e-6f, 6.8e-6f, 1e-6f};
    for (int k = 0; k < N; ++k)
    {
        solver.A(k, k) = -1.0f / (100e3f * caps[k]);
        if (k + 1 < N)
        {
            // Neighbouring states are linked through 220e3 against 100e3 on the diagonal. Even a
            // middle state with two neighbours has 2 / 220e3 < 1 / 100e3, so the diagonal
            // dominates in each row and the linear part decays.
            solver.A(k, k + 1) = 1.0f / (220e3f * caps[k]);
            solver.A(k + 1, k) = 1.0f / (220e3f * caps[k + 1]);
        }
    }
    solver.C[0] = 1.0f / caps[0];
    solver.D[0] = -1.0f;
    solver.E[0] = 1.0f;
    solver.F[0] = -150.0f;
    curve.SetGrid(10001, -2.0f, 2.0f);
    Diode law;
    curve.FillCurve(law, 0.0f, 0.07433396f);
    solver.Bilinearize(96000.0f);
    // Comes after FillCurve, which supplies the curve to shift, and after Bilinearize, since K[0]
    // is read from the solver and not set here.
    curve.ShiftForKMethod(solver.K[0]);
    const auto input = TestSignal();
    for (auto _ : state)
    {
        for (float u : input)
            solver.ProcessSample(u, curve);
        benchmark::DoNotOptimize(solver.x[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns/sample"] = benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_StateSpace64Step);
BENCHMARK(BM_StateSpace64PairBlock);
BENCHMARK_TEMPLATE(BM_KMethod32Step, 1);
BENCHMARK_TEMPLATE(BM_KMethod32Step, 2);
BENCHMARK_TEMPLATE(BM_KMethod32Step, 3);
BENCHMARK_MAIN();

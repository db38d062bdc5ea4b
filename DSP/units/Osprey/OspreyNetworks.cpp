// The tube limiter's timing networks: the diode law, the one-, two- and
// three-state RC networks the time-constant positions select, and their
// discretisation at the unit's rate.

#include "OspreyModule.h"

#include <cmath>

namespace Orv::Dax::FX::Sable::Osprey
{
namespace
{
// The timing networks' diode law is tabulated on this grid of diode voltages.
constexpr int kDiodeCurvePoints = 10001;
// The step is 4 V / 10000 = 0.4 mV, and the odd point count puts a grid point at 0 V.
constexpr float kDiodeCurveMinV = -2.0f;
constexpr float kDiodeCurveMaxV = 2.0f;
// About the slope of the law's last grid segment (A/V).
constexpr float kDiodeSlopeAbove = 0.07433396f;

// One-state timing networks by time-constant position: A (1/s) and C.
struct OneStateNetwork
{
    // x' = a x + c i, so -1/a is the discharge time and 1/c the capacitance: 250000 means 4 uF.
    float a, c;
};
constexpr OneStateNetwork kOneStateNetworks[4] = {
    {-9.625669f, 500000.0f},  // 0.104 s
    {-3.3365574f, 500000.0f}, // 0.300 s
    {-1.1363636f, 250000.0f}, // 0.880 s
    {-0.5681818f, 125000.0f}, // 1.760 s
};
// The diode sees v = D x + E u + F i: detector voltage less the capacitor's, less the drop over
// 150 ohm.
constexpr float kNetworkD = -1.0f;
constexpr float kNetworkE = 1.0f;
constexpr float kNetworkF = -150.0f; // ohm
} // namespace

// At 0 V this is exactly +0, which lets a discharged network rest. Reverse current levels off near
// -2e-10 A; over the tabulated range the second exponential underflows to 0.
float KMethodReferenceFunctor::operator()(float v) const
{
    const float h = 0.5f * v;
    return 2e-10f * (expf(h / 0.056940004f) - 1.0f) - 1.5e-5f * expf((h + 60.0f) / -0.026f);
}

void Module::InitializeNetworks()
{
    oneStateL.Initialize();
    oneStateR.Initialize();
    twoStateL.Initialize();
    twoStateR.Initialize();
    threeStateL.Initialize();
    threeStateR.Initialize();

    // Only these matrices are fixed. The one-state coefficients wait for SetKMethod.
    for (TwoState* s : {&twoStateL, &twoStateR})
    {
        // -7.272727 is -(5 + 2.272727): the flow to the second state plus the first one's own
        // leak.
        s->A(0, 0) = -7.272727f;
        s->A(0, 1) = 5.0f;
        s->A(1, 0) = 1.25f;
        s->A(1, 1) = -1.25f;
        s->C[0] = 500000.0f;
        // The diode charges the first state alone; the second fills through the matrix.
        s->C[1] = 0.0f;
        s->D[0] = kNetworkD;
        s->D[1] = 0.0f;
        s->E[0] = kNetworkE;
        s->F[0] = kNetworkF;
    }
    for (ThreeState* s : {&threeStateL, &threeStateR})
    {
        // Same leak with two side branches: 5 + 5 + 2.272728. They follow the first state at
        // 1.25/s and 0.5/s, so in 0.8 s and 2 s.
        const float a[3][3] = {{-12.272728f, 5.0f, 5.0f}, {1.25f, -1.25f, 0.0f}, {0.5f, 0.0f, -0.5f}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s->A(r, c) = a[r][c];
        s->C[0] = 500000.0f;
        s->C[1] = 0.0f;
        s->C[2] = 0.0f;
        s->D[0] = kNetworkD;
        s->D[1] = 0.0f;
        s->D[2] = 0.0f;
        s->E[0] = kNetworkE;
        s->F[0] = kNetworkF;
    }

    KMethodReferenceFunctor diode;
    for (Curve* c : {&oneStateCurveL, &oneStateCurveR, &twoStateCurveL, &twoStateCurveR, &threeStateCurveL,
                     &threeStateCurveR})
    {
        c->SetGrid(kDiodeCurvePoints, kDiodeCurveMinV, kDiodeCurveMaxV);
        c->FillCurve(diode, 0.0f, kDiodeSlopeAbove);
    }

    oneStateIndexL.Allocate(kDiodeCurvePoints);
    oneStateIndexR.Allocate(kDiodeCurvePoints);
    oneStateIndexL.Build(oneStateCurveL);
    oneStateIndexR.Build(oneStateCurveR);
}

// The order matters for each network: K depends on the rate, the curve is shifted by K, and the
// index is built from the shifted curve.
void Module::BilinearizeNetworks()
{
    oneStateL.Bilinearize(sampleRate);
    oneStateCurveL.ShiftForKMethod(oneStateL.K[0]);
    oneStateIndexL.Build(oneStateCurveL);
    oneStateR.Bilinearize(sampleRate);
    oneStateCurveR.ShiftForKMethod(oneStateR.K[0]);
    oneStateIndexR.Build(oneStateCurveR);
    twoStateL.Bilinearize(sampleRate);
    twoStateCurveL.ShiftForKMethod(twoStateL.K[0]);
    twoStateR.Bilinearize(sampleRate);
    twoStateCurveR.ShiftForKMethod(twoStateR.K[0]);
    threeStateL.Bilinearize(sampleRate);
    threeStateCurveL.ShiftForKMethod(threeStateL.K[0]);
    threeStateR.Bilinearize(sampleRate);
    threeStateCurveR.ShiftForKMethod(threeStateR.K[0]);
}

void Module::SetKMethod(int timeConstant, OneState& solver, Curve& curve, CurveIndex& index)
{
    // Positions 4 and 5 need nothing here, as their networks change only with the sample rate.
    if (!initialised || timeConstant < 0 || timeConstant > 3)
        return;
    const OneStateNetwork& n = kOneStateNetworks[timeConstant];
    solver.A[0] = n.a;
    solver.C[0] = n.c;
    solver.D[0] = kNetworkD;
    solver.E[0] = kNetworkE;
    solver.F[0] = kNetworkF;
    solver.Bilinearize(sampleRate);
    curve.ShiftForKMethod(solver.K[0]);
    // Without this the index would still describe the curve before the shift.
    index.Build(curve);
}

void Module::SetKMethodL()
{
    SetKMethod(timeConstantL, oneStateL, oneStateCurveL, oneStateIndexL);
}

void Module::SetKMethodR()
{
    SetKMethod(timeConstantR, oneStateR, oneStateCurveR, oneStateIndexR);
}

bool Module::RunsIndexed(int timeConstant, const OneState& solver, const Curve& curve, const CurveIndex& index) const
{
    // IndexedNetwork has D = -1, E = 1 and B = 0 built into its arithmetic, so other coefficients
    // must take the solver's own step.
    return indexedNetworks && timeConstant != 4 && timeConstant != 5 && solver.D[0] == -1.0f && solver.E[0] == 1.0f &&
           solver.Bd[0] == 0.0f && !std::signbit(solver.Bd[0]) && index.Matches(curve);
}
} // namespace Orv::Dax::FX::Sable::Osprey

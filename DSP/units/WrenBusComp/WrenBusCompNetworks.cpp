// The bus compressor's timing networks: the diode law, the attack resistor
// and release network each setting selects, and their discretisation at the
// unit's rate.

#include "WrenBusCompModule.h"

#include <algorithm>
#include <cmath>

namespace Orv::Dax::FX::Sable::WrenBusComp
{
namespace
{
// Attack and release resistors, ohm.
const float Ratt[Module::scAttackCount] = {820.0f, 2700.0f, 8200.0f, 27000.0f, 82000.0f, 270000.0f};
// With the 0.47 uF capacitor these give release time constants R * C of about 80, 117, 225 and 414
// ms.
const float Rrel[Module::scReleaseCount] = {170689.65625f, 249579.828125f, 478756.46875f, 880000.0f};

constexpr float kTimingFarad = 4.7e-7f;
constexpr float kTimingInverse = -2127659.5f;    // -1 / 0.47 uF
constexpr float kAutoSecondInverse = -147058.83f; // -1 / 6.8 uF
// Auto release: 0.47 uF in series with 6.8 uF, 91 kohm across the first,
// 750 kohm across the second, 3.3 Mohm across both.
constexpr float kAutoA[2][2] = {{-24.02562f, -0.64474535f}, {-0.044563279f, -0.24064171f}};

constexpr int kDiodeCurvePoints = 1001;
constexpr float kDiodeSlopeAbove = 192.28738f; // A/V, about the last segment's slope
} // namespace

float KMethodReferenceFunctor::operator()(float v) const
{
    // Zero volts gives exactly zero current and 0.5 V about 0.15 mA. Inside the curves' -1 to 1 V
    // the second exponent is near -38000, so expf underflows to 0 and the term vanishes.
    return (expf(v / 0.045500003f) - 1.0f) * 2.55e-9f - 9.86e-5f * expf((v + 1000.0f) / -0.026f);
}

void Module::BuildDiodeCurves()
{
    KMethodReferenceFunctor diode;
    for (Curve* c : {&releaseCurveL, &releaseCurveR, &autoReleaseCurveL, &autoReleaseCurveR})
    {
        c->SetGrid(kDiodeCurvePoints, -1.0f, 1.0f);
        c->FillCurve(diode, 0.0f, kDiodeSlopeAbove);
    }
    releaseGuessL.Allocate(kDiodeCurvePoints);
    autoReleaseGuessL.Allocate(kDiodeCurvePoints);
    releaseGuessL.Build(releaseCurveL);
    autoReleaseGuessL.Build(autoReleaseCurveL);
}

void Module::UpdateAttRel(int attackIndex, int releaseIndex, ReleaseNetwork& network, Curve& curve,
                          DiodeGuess* guess)
{
    if (sampleRate == 0.0f || !network.IsInitialized())
        return;
    const float rel = Rrel[std::clamp(releaseIndex, 0, scReleaseCount - 1)];
    network.A[0] = -1.0f / (rel * kTimingFarad);
    network.B[0] = 0.0f;
    network.C[0] = kTimingInverse;
    network.D[0] = 1.0f;
    network.E[0] = -1.0f;
    // The attack resistor is in series with the diode and takes voltage in proportion to its
    // current: 1 mA through 820 ohm drops 0.82 V.
    network.F[0] = -Ratt[std::clamp(attackIndex, 0, scAttackCount - 1)];
    network.ResetState();
    network.Bilinearize(workingRate);
    // K comes out of Bilinearize, which needs the matrices above. The shifted curve gives the
    // current against the predicted voltage p, the diode's own being p + K i, so the guess is
    // rebuilt from it afterwards.
    curve.ShiftForKMethod(network.K[0]);
    if (guess)
        guess->Build(curve);
}

void Module::UpdateAttRelAuto(int attackIndex, AutoReleaseNetwork& network, Curve& curve, DiodeGuess* guess)
{
    if (sampleRate == 0.0f || !network.IsInitialized())
        return;
    // The 3.3 Mohm resistor couples the two capacitors: the first entry is -(1/91k + 1/3.3M) /
    // 0.47 uF = -24.03, its neighbour -1 / (3.3M * 0.47 uF) = -0.645.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            network.A(r, c) = kAutoA[r][c];
    network.B[0] = 0.0f;
    network.B[1] = 0.0f;
    network.C[0] = kTimingInverse;
    network.C[1] = kAutoSecondInverse;
    network.D[0] = 1.0f;
    network.D[1] = 1.0f;
    network.E[0] = -1.0f;
    network.F[0] = -Ratt[std::clamp(attackIndex, 0, scAttackCount - 1)];
    network.Bilinearize(workingRate);
    curve.ShiftForKMethod(network.K[0]);
    if (guess)
        guess->Build(curve);
}

void Module::UpdateAttRelL()
{
    UpdateAttRel(attackIndexL, releaseIndexL, releaseL, releaseCurveL, &releaseGuessL);
}

void Module::UpdateAttRelR()
{
    UpdateAttRel(attackIndexR, releaseIndexR, releaseR, releaseCurveR, nullptr);
}

void Module::UpdateAttRelAutoL()
{
    UpdateAttRelAuto(attackIndexL, autoReleaseNetworkL, autoReleaseCurveL, &autoReleaseGuessL);
}

void Module::UpdateAttRelAutoR()
{
    UpdateAttRelAuto(attackIndexR, autoReleaseNetworkR, autoReleaseCurveR, nullptr);
}

// Rebuilds the network the channel uses now. The other one keeps its old resistors, so a change of
// release mode needs this call too.
void Module::UpdateChannelNetwork(int channel)
{
    if (channel > 0)
        autoReleaseR ? UpdateAttRelAutoR() : UpdateAttRelR();
    else
        autoReleaseL ? UpdateAttRelAutoL() : UpdateAttRelL();
}
} // namespace Orv::Dax::FX::Sable::WrenBusComp

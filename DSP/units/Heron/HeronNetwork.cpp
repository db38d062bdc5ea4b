#include "HeronNetwork.h"

#include "HeronComponents.h"

#include <algorithm>
#include <cmath>

namespace Orv::Dax::FX::Sable::Heron
{
void BuildContinuousModel(const float (&positions)[scBands], const int (&selectors)[scBands],
                          const float (&scales)[kScaleFactorCount], ContinuousModel& model)
{
    int sel[scBands];
    for (int b = 0; b < scBands; ++b)
        sel[b] = std::clamp(selectors[b], 0, scSelectorCount[b] - 1);

    const double l1 = gcL1[sel[0]] * double(scales[kScaleL1]);
    const double l3 = gcL3[sel[1]] * double(scales[kScaleL3]);
    const double l5 = gcL5[sel[2]] * double(scales[kScaleL5]);
    const double l7 = gcL7[sel[3]] * double(scales[kScaleL7]);
    const double c9 = gcC9[sel[4]] * double(scales[kScaleC9]);
    const double capacitance[6] = {gcC3[sel[1]], gcC5[sel[2]], gcC7[sel[3]], c9, kGroundLegFarad, kFeedbackFarad};
    const double inductance[4] = {l1, l3, l5, l7};
    const double track = kPotTrackOhm * double(scales[kScalePotTrack]);
    const double branchOhm = kBranchOhm * double(scales[kScaleBranch]);
    const double feedbackOhm = kFeedbackOhm * double(scales[kScaleFeedback]);
    const double invertingOhm = kInvertingOhm * double(scales[kScaleR4700]);

    // The amplifier holds P and Q at one voltage v, so both halves of each
    // potentiometer join its wiper to v: the wiper's voltage follows from v
    // and its branch alone. Each branch draws a current alpha w + beta from
    // its wiper (band 0: the inductor's current; bands 1 to 3: through the
    // branch resistor, the capacitor and the inductor's 10 Mohm shunt;
    // band 4: through the branch resistor into C9). KCL at P then gives v,
    // KCL at Q the current of the 470 uF capacitor, and the feedback
    // resistor the output.
    double lowerOhm[scBands], upperOhm[scBands], wiperG[scBands], alpha[scBands];
    for (int b = 0; b < scBands; ++b)
    {
        // Out-of-range or NaN positions would make a half negative or NaN.
        const float x = std::fmin(1.0f, std::fmax(0.0f, positions[b]));
        const float upper = 1.0f - x;
        lowerOhm[b] = double(x) * track + kPotEndOhm;
        upperOhm[b] = double(upper) * track + kPotEndOhm;
        wiperG[b] = 1.0 / lowerOhm[b] + 1.0 / upperOhm[b];
    }
    const double tunedOhm = branchOhm + kInductorShuntOhm;
    alpha[0] = 0.0;
    alpha[1] = alpha[2] = alpha[3] = 1.0 / tunedOhm;
    alpha[4] = 1.0 / branchOhm;

    double denominator[scBands];
    double vG = 1.0 / kSourceOhm;
    for (int b = 0; b < scBands; ++b)
    {
        denominator[b] = wiperG[b] + alpha[b];
        vG += alpha[b] / (lowerOhm[b] * denominator[b]);
    }

    // Column j for state j = 1 (j = 10: the input u = 1), all else 0.
    for (int j = 0; j <= scNetworkStates; ++j)
    {
        double x[scNetworkStates] = {};
        double u = 0.0;
        if (j < scNetworkStates)
            x[j] = 1.0;
        else
            u = 1.0;

        double beta[scBands];
        beta[0] = x[6];
        for (int k = 1; k <= 3; ++k)
            beta[k] = (kInductorShuntOhm * x[6 + k] - x[k - 1]) / tunedOhm;
        beta[4] = -x[3] / branchOhm;

        double vRhs = kSourceGain * u / kSourceOhm;
        for (int b = 0; b < scBands; ++b)
            vRhs -= beta[b] / (lowerOhm[b] * denominator[b]);
        const double v = vRhs / vG;

        double wiper[scBands], branchCurrent[scBands];
        double feedbackCurrent = (v - x[4]) / invertingOhm;
        for (int b = 0; b < scBands; ++b)
        {
            const double drawn = alpha[b] * v + beta[b];
            wiper[b] = v - drawn / denominator[b];
            branchCurrent[b] = alpha[b] * wiper[b] + beta[b];
            feedbackCurrent += drawn / (upperOhm[b] * denominator[b]);
        }

        double derivative[scNetworkStates];
        for (int k = 1; k <= 3; ++k)
        {
            derivative[k - 1] = branchCurrent[k] / capacitance[k - 1];
            // Voltage of the inductor's node: its shunt carries what the
            // capacitor brings in less what the inductor takes.
            derivative[6 + k] = kInductorShuntOhm * (branchCurrent[k] - x[6 + k]) / inductance[k];
        }
        derivative[3] = branchCurrent[4] / capacitance[3];
        derivative[4] = ((v - x[4]) / invertingOhm - x[4] / kGroundLegOhm) / capacitance[4];
        derivative[5] = feedbackCurrent / capacitance[5];
        derivative[6] = (wiper[0] - branchOhm * x[6]) / inductance[0];
        const double output = v + x[5] + feedbackOhm * feedbackCurrent;

        if (j < scNetworkStates)
        {
            for (int i = 0; i < scNetworkStates; ++i)
                model.A[i][j] = derivative[i];
            model.C[j] = output;
        }
        else
        {
            for (int i = 0; i < scNetworkStates; ++i)
                model.B[i] = derivative[i];
            model.D = output;
        }
    }
}
} // namespace Orv::Dax::FX::Sable::Heron

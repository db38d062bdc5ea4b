#pragma once

// Slow, obvious twin of the tube equaliser's closed-form network: a general
// modified nodal analysis of the whole circuit (every node, every source,
// the ideal amplifier as a nullor), solved by LU factorisation once per state.
#include <units/Heron/HeronComponents.h>
#include <units/Heron/HeronNetwork.h>

#include <algorithm>
#include <cmath>

namespace HeronTest
{
using namespace Orv::Dax::FX::Sable::Heron;

// Nodes of the nodal analysis (ground is the reference and has no row).
enum Node
{
    kS,
    kP,
    kQ,
    kW0,
    kA0 = kW0 + scBands,
    kJ1 = kA0 + scBands,
    kY = kJ1 + 3,
    kF,
    kP2,
    kNodeCount
};
// Voltage sources: the input source and one per capacitor (its state).
enum Source
{
    kSourceInput,
    kSourceC3,
    kSourceC5,
    kSourceC7,
    kSourceC9,
    kSourceC47p,
    kSourceC470u,
    kSourceCount
};
constexpr int kAmpCurrent = kNodeCount + kSourceCount; // amplifier output current
constexpr int kUnknowns = kAmpCurrent + 1;
constexpr int kGround = -1;

struct Nodal
{
    double m[kUnknowns][kUnknowns] = {};
    int pivot[kUnknowns] = {};

    void Conductance(int a, int b, double ohm)
    {
        const double g = 1.0 / ohm;
        if (a != kGround)
            m[a][a] += g;
        if (b != kGround)
            m[b][b] += g;
        if (a != kGround && b != kGround)
        {
            m[a][b] -= g;
            m[b][a] -= g;
        }
    }
    // Source k holds V(plus) - V(minus); its current flows from plus through
    // the source to minus, so it is the current entering the element at plus.
    void VoltageSource(int k, int plus, int minus)
    {
        const int row = kNodeCount + k;
        if (plus != kGround)
        {
            m[plus][row] += 1.0;
            m[row][plus] += 1.0;
        }
        if (minus != kGround)
        {
            m[minus][row] -= 1.0;
            m[row][minus] -= 1.0;
        }
    }

    // LU factorisation with partial pivoting, in place.
    void Factorise()
    {
        for (int col = 0; col < kUnknowns; ++col)
        {
            int best = col;
            for (int r = col + 1; r < kUnknowns; ++r)
                if (std::fabs(m[r][col]) > std::fabs(m[best][col]))
                    best = r;
            pivot[col] = best;
            if (best != col)
                for (int c = 0; c < kUnknowns; ++c)
                    std::swap(m[col][c], m[best][c]);
            const double inv = 1.0 / m[col][col];
            for (int r = col + 1; r < kUnknowns; ++r)
            {
                const double f = m[r][col] * inv;
                m[r][col] = f;
                if (f != 0.0)
                    for (int c = col + 1; c < kUnknowns; ++c)
                        m[r][c] -= f * m[col][c];
            }
        }
    }
    void Solve(double (&z)[kUnknowns]) const
    {
        // Whole rows (multipliers included) were swapped, so the row order
        // is applied first and the unit lower factor then runs in it.
        for (int col = 0; col < kUnknowns; ++col)
            std::swap(z[col], z[pivot[col]]);
        for (int col = 0; col < kUnknowns; ++col)
            for (int r = col + 1; r < kUnknowns; ++r)
                z[r] -= m[r][col] * z[col];
        for (int r = kUnknowns - 1; r >= 0; --r)
        {
            double sum = z[r];
            for (int c = r + 1; c < kUnknowns; ++c)
                sum -= m[r][c] * z[c];
            z[r] = sum / m[r][r];
        }
    }
};
inline void NodalReferenceModel(const float (&positions)[scBands], const int (&selectors)[scBands],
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

    Nodal nodal;
    nodal.Conductance(kS, kP, kSourceOhm);
    for (int b = 0; b < scBands; ++b)
    {
        // Out-of-range or NaN positions would make a half negative or NaN.
        const float x = std::fmin(1.0f, std::fmax(0.0f, positions[b]));
        const float upper = 1.0f - x;
        nodal.Conductance(kP, kW0 + b, double(x) * track + kPotEndOhm);
        nodal.Conductance(kW0 + b, kQ, double(upper) * track + kPotEndOhm);
        nodal.Conductance(kW0 + b, kA0 + b, kBranchOhm * double(scales[kScaleBranch]));
    }
    for (int j = 0; j < 3; ++j)
        nodal.Conductance(kJ1 + j, kGround, kInductorShuntOhm);
    nodal.Conductance(kY, kF, kFeedbackOhm * double(scales[kScaleFeedback]));
    nodal.Conductance(kQ, kP2, kInvertingOhm * double(scales[kScaleR4700]));
    nodal.Conductance(kP2, kGround, kGroundLegOhm);

    nodal.VoltageSource(kSourceInput, kS, kGround);
    nodal.VoltageSource(kSourceC3, kA0 + 1, kJ1 + 0);
    nodal.VoltageSource(kSourceC5, kA0 + 2, kJ1 + 1);
    nodal.VoltageSource(kSourceC7, kA0 + 3, kJ1 + 2);
    nodal.VoltageSource(kSourceC9, kA0 + 4, kGround);
    nodal.VoltageSource(kSourceC47p, kP2, kGround);
    nodal.VoltageSource(kSourceC470u, kF, kQ);

    // Ideal amplifier: V(P) = V(Q), no input current, output current free.
    nodal.m[kAmpCurrent][kP] = 1.0;
    nodal.m[kAmpCurrent][kQ] = -1.0;
    nodal.m[kY][kAmpCurrent] = -1.0;

    nodal.Factorise();

    // Inductor k's current leaves this node towards ground.
    const int inductorNode[4] = {kA0 + 0, kJ1 + 0, kJ1 + 1, kJ1 + 2};

    // Column j for state j = 1 (j = 10: the input u = 1), all else 0.
    for (int j = 0; j <= scNetworkStates; ++j)
    {
        double z[kUnknowns] = {};
        if (j < 6)
            z[kNodeCount + kSourceC3 + j] = 1.0;
        else if (j < scNetworkStates)
            z[inductorNode[j - 6]] = -1.0;
        else
            z[kNodeCount + kSourceInput] = kSourceGain;
        nodal.Solve(z);

        double derivative[scNetworkStates];
        for (int i = 0; i < 6; ++i)
            derivative[i] = z[kNodeCount + kSourceC3 + i] / capacitance[i];
        for (int i = 0; i < 4; ++i)
            derivative[6 + i] = z[inductorNode[i]] / inductance[i];

        if (j < scNetworkStates)
        {
            for (int i = 0; i < scNetworkStates; ++i)
                model.A[i][j] = derivative[i];
            model.C[j] = z[kY];
        }
        else
        {
            for (int i = 0; i < scNetworkStates; ++i)
                model.B[i] = derivative[i];
            model.D = z[kY];
        }
    }
}
} // namespace HeronTest

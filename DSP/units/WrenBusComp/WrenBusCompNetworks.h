#pragma once

// The bus compressor's timing networks as its detector loop steps them: the
// K-method solver's trapezoidal step with the matrices and state in locals.
// Products may fuse only where a caller asks for it (Fma), so the networks
// round alike on every processor otherwise. Private to the unit's sources.

#include "WrenBusCompModule.h"

#include <cmath>

namespace Orv::Dax::FX::Sable::WrenBusComp::Networks
{
// Internal linkage, as for the unit's other block-loop helpers: its one
// includer inlines and clones them as it sees fit.
namespace
{
template <bool Fma>
[[gnu::always_inline]] inline float MulAdd(float a, float b, float c)
{
    if constexpr (Fma)
        return std::fma(a, b, c);
    return a * b + c;
}
template <bool Fma>
[[gnu::always_inline]] inline double MulAdd(double a, double b, double c)
{
    if constexpr (Fma)
        return std::fma(a, b, c);
    return a * b + c;
}

// A timing network's trapezoidal step (the K-method solver's, same order of
// operations) with its matrices and state in locals for a block. Both
// networks have B = 0, D = 1 and E = -1 (UpdateAttRel and UpdateAttRelAuto
// set them): the input reaches the capacitors only through the diode, which
// sees the predicted capacitor voltage minus the rectifier's. Leaving out
// the zero input term and the unit products takes three dependent
// operations off the feedback path and changes no result.
template <int N>
struct NetworkBlock
{
    using Network = TK::KMethod::KMethod32<N, 1, 1, 1>;

    explicit NetworkBlock(const Network& net) : k0(net.K[0]), iPrev(net.iPrev[0]), uPrev(net.uPrev[0]), v(net.v[0])
    {
        for (int r = 0; r < N; ++r)
        {
            for (int c = 0; c < N; ++c)
                ad[r * N + c] = net.Ad[r * N + c];
            cd[r] = net.Cd[r];
            x[r] = net.x[r];
        }
    }

    void StoreTo(Network& net) const
    {
        for (int r = 0; r < N; ++r)
            net.x[r] = x[r];
        net.iPrev[0] = iPrev;
        net.uPrev[0] = uPrev;
        net.v[0] = v;
    }

    // The state's part of the next step, before the input is known.
    struct Prediction
    {
        float n[N];
        float predicted; // the diode's voltage less the input
    };
    inline Prediction Predict() const
    {
        Prediction pr;
        for (int r = 0; r < N; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += ad[r * N + k] * x[k];
            pr.n[r] = sum + cd[r] * iPrev;
        }
        float predicted = 0.0f;
        for (int k = 0; k < N; ++k)
            predicted += pr.n[k];
        pr.predicted = predicted;
        return pr;
    }

    // Completes the step with the diode's voltage p and current i; returns
    // the timing capacitors' voltage.
    template <bool Fma>
    inline float Finish(const Prediction& pr, float u, float p, float i)
    {
        for (int r = 0; r < N; ++r)
            x[r] = MulAdd<Fma>(cd[r], i, pr.n[r]);
        iPrev = i;
        uPrev = u;
        v = p + k0 * i;
        return N == 1 ? x[0] : x[0] + x[1];
    }

    // The capacitors' voltage gained per ampere of diode current in a step.
    float CurrentToVoltage() const
    {
        float sum = 0.0f;
        for (int r = 0; r < N; ++r)
            sum += cd[r];
        return sum;
    }

    float ad[N * N], cd[N], x[N];
    float k0, iPrev, uPrev, v;
};
} // namespace
} // namespace Orv::Dax::FX::Sable::WrenBusComp::Networks

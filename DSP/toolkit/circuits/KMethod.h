#pragma once

#include "toolkit/core/LinearInterpCurveNotUniform.h"
#include "Matrix.h"

#include <cassert>

// Non-iterative solver of a small network with one memoryless nonlinear
// element (K-method). Continuous model:
//   dx/dt = A x + B u + C i
//   the element sees D x + E u + F i and conducts i = f(that voltage).
// The trapezoidal rule makes the element's implicit equation i = f(p + K i),
// which the owner's curve solves ahead of time (ShiftForKMethod with K).
namespace Orv::Dax::TK::KMethod
{
template <int NumStates, int NumInputs, int NumElements, int NumOutputs>
class KMethod32
{
    static_assert(NumStates >= 1, "at least one state");
    static_assert(NumInputs == 1 && NumElements == 1 && NumOutputs == 1,
                  "one input, one nonlinear element and one output only");
    static constexpr int N = NumStates;

    template <int R, int C>
    using M = Matrix::Matrix32<R, C>;

public:
    // Continuous model, written by the owner before Bilinearize.
    M<N, N> A;
    M<N, 1> B;
    M<N, 1> C;
    M<1, N> D;
    M<1, 1> E;
    M<1, 1> F;
    // Discrete model, written by Bilinearize.
    M<N, 1> Cd;
    M<N, N> Ad;
    M<N, 1> Bd;
    M<1, 1> K;
    // Running state.
    M<N, 1> x;
    M<1, 1> uPrev;
    M<1, 1> v;
    M<1, 1> iPrev;

    KMethod32() = default;
    ~KMethod32()
    {
        if (initialized)
            Deinitialize();
    }
    KMethod32(const KMethod32&) = delete;
    KMethod32& operator=(const KMethod32&) = delete;

    void Initialize()
    {
        A.Allocate();
        B.Allocate();
        C.Allocate();
        D.Allocate();
        E.Allocate();
        F.Allocate();
        Cd.Allocate();
        Ad.Allocate();
        Bd.Allocate();
        K.Allocate();
        x.Allocate();
        uPrev.Allocate();
        v.Allocate();
        iPrev.Allocate();
        alphaI.Allocate();
        H.Allocate();
        alphaIPlusA.Allocate();
        initialized = true;
    }

    void Deinitialize()
    {
        A.Free();
        B.Free();
        C.Free();
        D.Free();
        E.Free();
        F.Free();
        Cd.Free();
        Ad.Free();
        Bd.Free();
        K.Free();
        x.Free();
        uPrev.Free();
        v.Free();
        iPrev.Free();
        alphaI.Free();
        H.Free();
        alphaIPlusA.Free();
        initialized = false;
    }

    bool IsInitialized() const { return initialized; }

    // Discretises for the given rate; the state is kept. The owner shifts
    // its curve by the new K before the next sample.
    void Bilinearize(float sampleRate)
    {
        const float alpha = sampleRate + sampleRate;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                alphaI(r, c) = r == c ? alpha : 0.0f;
        for (int i = 0; i < N * N; ++i)
            H[i] = alphaI[i] - A[i];

        if constexpr (N == 1)
        {
            // The networks in use are stable, so alpha - A is never 0; a zero
            // element is left as it is.
            assert(H[0] != 0.0f && "singular K-method network");
            if (H[0] != 0.0f)
                H[0] = 1.0f / H[0];
        }
        else
        {
            [[maybe_unused]] const bool inverted = Matrix::Matrix32Math::GaussJordan<N>(H);
            assert(inverted && "singular K-method network");
        }

        for (int r = 0; r < N; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += H(r, k) * C[k];
            Cd[r] = sum;
        }
        for (int i = 0; i < N * N; ++i)
            alphaIPlusA[i] = alphaI[i] + A[i];
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < N; ++k)
                    sum += H(r, k) * alphaIPlusA(k, c);
                Ad(r, c) = sum;
            }
        for (int r = 0; r < N; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += H(r, k) * B[k];
            Bd[r] = sum;
        }
        float dc = 0.0f;
        for (int k = 0; k < N; ++k)
            dc += D[k] * Cd[k];
        K[0] = dc + F[0];
    }

    // One trapezoidal step: x[n] = Ad x[n-1] + Bd (u[n] + u[n-1]) + Cd (i[n] + i[n-1]),
    // with i[n] read from the sheared curve instead of iterated.
    void ProcessSample(float u, const LinearInterpCurveNotUniform& curve)
    {
        float* const state = x.Data();
        const float* const ad = Ad.Data();
        const float* const bd = Bd.Data();
        const float* const cd = Cd.Data();
        const float* const d = D.Data();
        const float inputSum = uPrev[0] + u;
        const float currentPrev = iPrev[0];
        // Read before the state is written, which the compiler must assume
        // could alias them.
        const float e0 = E[0];
        const float k0 = K[0];

        float n[N];
        for (int r = 0; r < N; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k)
                sum += ad[r * N + k] * state[k];
            n[r] = sum + bd[r] * inputSum + cd[r] * currentPrev;
        }
        float p = 0.0f;
        for (int k = 0; k < N; ++k)
            p += d[k] * n[k];
        p += e0 * u;

        const float i = curve.GetValue(p);
        for (int r = 0; r < N; ++r)
            state[r] = n[r] + cd[r] * i;
        v[0] = p + k0 * i;
        iPrev[0] = i;
        uPrev[0] = u;
    }

    void ResetState()
    {
        x.Clear();
        uPrev[0] = 0.0f;
        v[0] = 0.0f;
        iPrev[0] = 0.0f;
    }

private:
    bool initialized = false;
    M<N, N> alphaI;
    M<N, N> H;
    M<N, N> alphaIPlusA;
};
} // namespace Orv::Dax::TK::KMethod

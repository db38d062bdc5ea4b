#pragma once

#include "Matrix.h"

#include <cassert>

// Linear state-space model of an analogue network in double precision,
// discretised with the bilinear transform (trapezoidal integration):
//   Ad = (I + hA)(I - hA)^-1, Bd = 2h (I - hA)^-1 B,
//   Cd = C (I - hA)^-1,       Dd = D + h C (I - hA)^-1 B,   h = 1 / (2 fs),
// stepped as w[n] = Ad w[n-1] + Bd u[n-1], y[n] = Cd w[n] + Dd u[n].
namespace Orv::Dax::TK::StateSpace
{
template <int NumStates, int NumInputs, int NumOutputs>
class StateSpace64
{
    static_assert(NumStates >= 1, "at least one state");
    static_assert(NumInputs == 1 && NumOutputs == 1, "one input and one output only");
    static constexpr int N = NumStates;

    template <int R, int C>
    using M = Matrix::Matrix64<R, C>;

public:
    // Continuous model, written by the owner; Bilinearize replaces them by the
    // discrete model, so the owner writes all four afresh before each call.
    M<N, N> A;
    M<N, 1> B;
    M<1, N> C;
    M<1, 1> D;

    StateSpace64() = default;
    ~StateSpace64()
    {
        if (initialized)
            Deinitialize();
    }
    StateSpace64(const StateSpace64&) = delete;
    StateSpace64& operator=(const StateSpace64&) = delete;

    void Initialize()
    {
        A.Allocate();
        B.Allocate();
        C.Allocate();
        D.Allocate();
        previousInput.Allocate();
        state0.Allocate();
        state1.Allocate();
        identity.Allocate();
        inverse.Allocate();
        work.Allocate();
        workRow.Allocate();
        workScalar.Allocate();
        workColumn.Allocate();
        transposedA.Allocate();
        for (int i = 0; i < N; ++i)
            identity(i, i) = 1.0;
        initialized = true;
    }

    void Deinitialize()
    {
        A.Free();
        B.Free();
        C.Free();
        D.Free();
        previousInput.Free();
        state0.Free();
        state1.Free();
        identity.Free();
        inverse.Free();
        work.Free();
        workRow.Free();
        workScalar.Free();
        workColumn.Free();
        transposedA.Free();
        initialized = false;
    }

    bool IsInitialized() const { return initialized; }

    void Bilinearize(float sampleRate)
    {
        const double h = 1.0 / (2.0 * double(sampleRate));
        for (int i = 0; i < N * N; ++i)
            work[i] = h * A[i];
        for (int i = 0; i < N * N; ++i)
            inverse[i] = identity[i] - work[i];

        // A stable network (eigenvalues with real part <= 0) keeps every
        // eigenvalue of I - hA at magnitude 1 or more, so this cannot fail.
        [[maybe_unused]] const bool inverted = Matrix::Matrix64Math::GaussJordan<N>(inverse);
        assert(inverted && "singular state-space network");

        for (int c = 0; c < N; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum += C[k] * inverse(k, c);
            workRow[c] = sum;
        }
        double dot = 0.0;
        for (int k = 0; k < N; ++k)
            dot += workRow[k] * B[k];
        workScalar[0] = h * dot;
        D[0] = D[0] + workScalar[0];

        for (int i = 0; i < N * N; ++i)
            work[i] = identity[i] + work[i];
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
            {
                double sum = 0.0;
                for (int k = 0; k < N; ++k)
                    sum += work(r, k) * inverse(k, c);
                A(r, c) = sum;
            }
        for (int c = 0; c < N; ++c)
            C[c] = workRow[c];
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                transposedA(c, r) = A(r, c);

        for (int i = 0; i < N * N; ++i)
            inverse[i] = 2.0 * inverse[i];
        for (int r = 0; r < N; ++r)
        {
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum += inverse(r, k) * B[k];
            workColumn[r] = sum;
        }
        for (int r = 0; r < N; ++r)
            B[r] = h * workColumn[r];
    }

    // One step of the model as discretised by the last Bilinearize.
    double ProcessSample(double u)
    {
        M<N, 1>* const old = current;
        current = next;
        next = old;

        const double* const at = transposedA.Data();
        const double* const b = B.Data();
        const double* const c = C.Data();
        const double* const oldState = old->Data();
        double* const newState = current->Data();
        const double uPrev = previousInput[0];

        // Column by column over the transposed matrix: each row's sum still
        // runs k = 0 .. N-1 in order, but the rows advance together in vector
        // registers instead of as ten serial dot products.
        double s[N];
        for (int k = 0; k < N; ++k)
            s[k] = oldState[k];
        double n[N] = {};
#pragma GCC unroll 16
        for (int k = 0; k < N; ++k)
        {
            const double sk = s[k];
#pragma GCC unroll 16
            for (int r = 0; r < N; ++r)
                n[r] += at[k * N + r] * sk;
        }
        for (int r = 0; r < N; ++r)
            n[r] += b[r] * uPrev;
        double y = 0.0;
        for (int k = 0; k < N; ++k)
        {
            newState[k] = n[k];
            y += c[k] * n[k];
        }
        previousInput[0] = u;
        return y + D[0] * u;
    }

    void Reset()
    {
        current->Clear();
        previousInput[0] = 0.0;
    }

private:
    M<1, 1> previousInput;
    bool initialized = false;
    M<N, 1> state0;
    M<N, 1> state1;
    M<N, 1>* current = &state0;
    M<N, 1>* next = &state1;
    M<N, N> identity;
    M<N, N> inverse;
    M<N, N> work;
    M<1, N> workRow;
    M<1, 1> workScalar;
    M<N, 1> workColumn;
    // The discrete A, transposed, for the column-wise step.
    M<N, N> transposedA;
};
} // namespace Orv::Dax::TK::StateSpace

#pragma once

#include "Matrix.h"
#include "StateSpaceStep.h"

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
        identity.Allocate();
        inverse.Allocate();
        work.Allocate();
        workRow.Allocate();
        workScalar.Allocate();
        workColumn.Allocate();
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
        identity.Free();
        inverse.Free();
        work.Free();
        workRow.Free();
        workScalar.Free();
        workColumn.Free();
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
        BuildStepMatrix();
    }

    // One step of the model as discretised by the last Bilinearize.
    double ProcessSample(double u)
    {
        return Impl::Step(stepMatrix, stepInput, stepOutput, N, scRows, D[0], u);
    }

    // ProcessSample over a block, in place.
    void ProcessBlock(float* x, int count)
    {
        Impl::StepBlock(stepMatrix, stepInput, stepOutput, N, scRows, D[0], x, count);
    }

    void Reset()
    {
        for (double& v : stepVectors)
            v = 0.0;
    }

private:
    static constexpr int scRows = Impl::RowsFor(N);

    // G of the step by columns: Ad's column and Cd Ad's entry for each state,
    // then Bd and Cd Bd for the previous input (Cd w[n] folded in, so the
    // output needs no second pass over the new state).
    void BuildStepMatrix()
    {
        for (double& g : stepMatrix)
            g = 0.0;
        for (int k = 0; k <= N; ++k)
        {
            double* column = stepMatrix + k * scRows;
            double output = 0.0;
            for (int r = 0; r < N; ++r)
            {
                column[r] = k < N ? A(r, k) : B[r];
                output += C[r] * column[r];
            }
            column[scRows - 1] = output;
        }
    }

    bool initialized = false;
    alignas(64) double stepMatrix[(N + 1) * scRows] = {};
    // The step's v and z, swapped every sample.
    alignas(64) double stepVectors[2 * scRows] = {};
    double* stepInput = stepVectors;
    double* stepOutput = stepVectors + scRows;
    M<N, N> identity;
    M<N, N> inverse;
    M<N, N> work;
    M<1, N> workRow;
    M<1, 1> workScalar;
    M<N, 1> workColumn;
};
} // namespace Orv::Dax::TK::StateSpace

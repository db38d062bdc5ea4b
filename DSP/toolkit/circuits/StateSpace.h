#pragma once

#include "Matrix.h"
#include "StateSpaceBlock.h"
#include "StateSpaceStep.h"

#include <cassert>
#include <cstdint>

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
    static_assert(Impl::IsCompiledSize(NumStates), "the step is compiled for this many states in StateSpaceStep.cpp");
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
        // The zero model until the first Bilinearize.
        BuildStepMatrix();
        Reset();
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
        const double in[2] = {u, u};
        double out[2];
        Impl::StepPair<N>(stepMatrix, stepState, stepFeedThrough, in, out);
        return out[0];
    }

    // ProcessSample over a block, in place.
    void ProcessBlock(float* x, int count)
    {
        Impl::StepPairBlock<N>(stepMatrix, stepState, stepFeedThrough, x, x, count);
    }

    void Reset()
    {
        for (double& v : stepState)
            v = 0.0;
    }

private:
    template <int>
    friend class StateSpace64Pair;
    static constexpr int scLanes = Impl::PairLanes(N);

    // G of the step by columns: Ad's column and Cd Ad's entry for each state,
    // then Bd and Cd Bd for the previous input (Cd w[n] folded in, so the
    // output needs no second pass over the new state), in both lanes: the
    // model steps as a pair of itself.
    void BuildStepMatrix()
    {
        constexpr int output = scLanes - 2;
        for (double& g : stepMatrix)
            g = 0.0;
        for (int k = 0; k <= N; ++k)
        {
            double* column = stepMatrix + k * scLanes;
            double out = 0.0;
            for (int r = 0; r < N; ++r)
            {
                const double entry = k < N ? A(r, k) : B[r];
                column[2 * r] = column[2 * r + 1] = entry;
                out += C[r] * entry;
            }
            column[output] = column[output + 1] = out;
        }
        stepFeedThrough[0] = stepFeedThrough[1] = D[0];
        stepStamp = Impl::NextStepStamp();
    }

    bool initialized = false;
    alignas(64) double stepMatrix[Impl::PairMatrixSize(N)] = {};
    // v of the step (the states, then the previous input) in both lanes.
    alignas(64) double stepState[scLanes] = {};
    double stepFeedThrough[2] = {};
    // Tells a pair when this model's step matrix was last written.
    std::uint64_t stepStamp = 0;
    M<N, N> identity;
    M<N, N> inverse;
    M<N, N> work;
    M<1, N> workRow;
    M<1, 1> workScalar;
    M<N, 1> workColumn;
};

// Two models of the same size stepped together, such as the two channels of a
// stereo unit: their products share every vector, and each model gives the
// output it gives alone. The models keep their state: it is read at the start
// of each block and written back at its end.
template <int NumStates>
class StateSpace64Pair
{
    static constexpr int N = NumStates;
    static constexpr int scLanes = Impl::PairLanes(N);

public:
    using Model = StateSpace64<NumStates, 1, 1>;
    using BlockFormType = Impl::PairBlockForm<NumStates>;

    // a over xa and b over xb, in place.
    void ProcessBlock(Model& a, Model& b, float* xa, float* xb, int count)
    {
        const Prepared p = Begin(a, b);
        Impl::StepPairBlock<N>(p.matrix, p.state, p.feedThrough, xa, xb, count);
        End(a, b);
    }

    // For a caller that runs the step itself (Impl): Begin gives the pair's
    // matrix, state and feed-throughs in the layout of StateSpaceStep.h; End
    // writes the state back to the models.
    struct Prepared
    {
        const double* matrix;
        double* state;
        const double* feedThrough;
    };

    Prepared Begin(Model& a, Model& b)
    {
        if (&a != sourceA || &b != sourceB || a.stepStamp != stampA || b.stepStamp != stampB)
            Gather(a, b);
        for (int i = 0; i < scLanes; i += 2)
        {
            state[i] = a.stepState[i];
            state[i + 1] = b.stepState[i];
        }
        return Prepared{matrix, state, feedThrough};
    }

    // The block form of the pair as Begin prepared it (a fast kernel, see
    // StateSpaceBlock.h): built again only after Begin found a new matrix.
    const Impl::PairBlockForm<N>& BlockForm()
    {
        if (blockFormStale)
        {
            blockForm.Build(matrix, feedThrough);
            blockFormStale = false;
        }
        return blockForm;
    }

    void End(Model& a, Model& b)
    {
        for (int i = 0; i < scLanes; i += 2)
        {
            a.stepState[i] = a.stepState[i + 1] = state[i];
            b.stepState[i] = b.stepState[i + 1] = state[i + 1];
        }
    }

private:
    // Interleaves the two step matrices: done again only after either model
    // was discretised (every discretisation is stamped afresh).
    void Gather(const Model& a, const Model& b)
    {
        for (int i = 0; i < Impl::PairMatrixSize(N); i += 2)
        {
            matrix[i] = a.stepMatrix[i];
            matrix[i + 1] = b.stepMatrix[i];
        }
        feedThrough[0] = a.stepFeedThrough[0];
        feedThrough[1] = b.stepFeedThrough[0];
        sourceA = &a;
        sourceB = &b;
        stampA = a.stepStamp;
        stampB = b.stepStamp;
        blockFormStale = true;
    }

    alignas(64) double matrix[Impl::PairMatrixSize(N)] = {};
    alignas(64) double state[scLanes] = {};
    double feedThrough[2] = {};
    const Model* sourceA = nullptr;
    const Model* sourceB = nullptr;
    std::uint64_t stampA = 0;
    std::uint64_t stampB = 0;
    Impl::PairBlockForm<N> blockForm;
    bool blockFormStale = true;
};
} // namespace Orv::Dax::TK::StateSpace

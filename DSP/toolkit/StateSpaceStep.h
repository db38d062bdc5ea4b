#pragma once

// The state-space step as one matrix-vector product in double precision:
// z = G v with v = [w[n-1]; u[n-1]], where G's first N rows are [Ad Bd] and
// its last row (rows - 1) is [Cd Ad  Cd Bd], so that z holds w[n] and
// Cd w[n] at once: y[n] = z[rows - 1] + Dd u[n]. z then becomes the next v
// (u[n] written at index N), so no copy lies between one step and the next.
// G is stored by columns of `rows` doubles, zero-padded: the rows advance
// together in the widest vectors the processor has. Every width rounds
// exactly alike (each row sums its columns in the same four interleaved
// partial sums, no fused multiply-add).
namespace Orv::Dax::TK::StateSpace::Impl
{
// N + 2 (states, previous input, output) rounded up to whole vectors.
constexpr int RowsFor(int states)
{
    return (states + 2 + 7) & ~7;
}

// One step; swaps v and z.
double Step(const double* g, double*& v, double*& z, int states, int rows, double d, double u);
// Steps a block in place, single precision in and out.
void StepBlock(const double* g, double*& v, double*& z, int states, int rows, double d, float* x, int count);
} // namespace Orv::Dax::TK::StateSpace::Impl

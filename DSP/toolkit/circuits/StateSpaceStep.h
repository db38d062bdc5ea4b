#pragma once

// The state-space step of two networks at once, as one matrix-vector product
// per network in double precision: z = G v with v = [w[n-1]; u[n-1]], where
// G's first N rows are [Ad Bd] and its output row is [Cd Ad  Cd Bd], so that
// z holds w[n] and Cd w[n] together: y[n] = z[output] + Dd u[n].
//
// The two networks share every vector: G is stored by columns (the N state
// columns, then the input column), each column holding its rows 0 .. N - 1,
// a zero row for the input slot, padding and, last, the output row, with the
// two networks' entries side by side (row r of network i at 2 r + i). The
// state holds the v of both networks in the same interleaved order. One
// network steps alone as a pair of itself.
//
// Each row sums its columns in four interleaved partial sums,
// ((p0 + p1) + (p2 + p3)) with column k in p(k mod 4), each partial sum
// starting from its first product. The vector paths fuse each later
// multiply-add; the scalar path, for processors without vectors of fused
// multiply-adds, differs from them at double rounding only. Every lane of
// every path rounds alike, so a network gives the same output alone, as
// either network of a pair, sample by sample or in blocks.
#include <cstdint>

namespace Orv::Dax::TK::StateSpace::Impl
{
// Rows per network: states, input slot and output, rounded up so that a
// column of both networks fills whole vectors of eight doubles.
constexpr int PairRows(int states)
{
    return (states + 2 + 3) & ~3;
}
constexpr int PairLanes(int states)
{
    return 2 * PairRows(states);
}
constexpr int PairMatrixSize(int states)
{
    return (states + 1) * PairLanes(states);
}

template <int States>
struct PairShape
{
    static constexpr int columns = States + 1; // the states, then the previous input
    static constexpr int rows = PairRows(States);
    static constexpr int lanes = PairLanes(States);
    static constexpr int input = 2 * States;      // lanes of the input slot
    static constexpr int output = 2 * (rows - 1); // lanes of the output row
};

// The state sizes the steps are compiled for.
constexpr bool IsCompiledSize(int states)
{
    return states == 10;
}

// A new value on every call, from any thread: marks a step matrix as
// rewritten.
std::uint64_t NextStepStamp();

// One step of both networks in double: u and y hold one sample of each; d
// holds each network's feed-through. g and s are aligned to 64 bytes.
template <int States>
void StepPair(const double* g, double* s, const double* d, const double* u, double* y);

// Steps both networks over a block, in place, single precision in and out:
// a through the first network, b through the second. a and b may be the same
// array when both networks are one (the lanes then write equal values).
template <int States>
void StepPairBlock(const double* g, double* s, const double* d, float* a, float* b, int count);
} // namespace Orv::Dax::TK::StateSpace::Impl

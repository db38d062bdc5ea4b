#pragma once

// The pair step of StateSpaceStep.h over whole blocks of samples at a time.
// A linear network's outputs over a block are one fixed linear function of
// its state at the start of the block and of the block's inputs, and so is
// its state at the end. A block then costs two dense matrix-vector products
// without any sample-to-sample path: about a third of the products of the
// stepped form, and none of its latency. The sums run in another order, so
// the outputs differ from the stepped form's at double rounding: this is a
// fast kernel (Cpu::FastKernels), and the stepped form stays the reference.
// The state it keeps is the stepped form's, in the same layout, so either
// may take over from the other between blocks.
#include "StateSpaceStep.h"

namespace Orv::Dax::TK::StateSpace::Impl
{
template <int States>
class PairBlockForm
{
public:
    static constexpr int kBlock = 16;

    // Whether this processor runs Process.
    static bool Available();

    // From the pair's step matrix and feed-throughs (layout of
    // StateSpaceStep.h). Allocates nothing.
    void Build(const double* g, const double* d);

    // count samples of a and b in place, on the pair state s; a tail shorter
    // than a block goes through the stepped form with g and d, the matrix and
    // feed-throughs Build was given. Only where Available().
    void Process(double* s, const double* g, const double* d, float* a, float* b, int count) const;

    using S = PairShape<States>;
    // Outputs of a block: two lanes (the networks) per sample.
    static constexpr int outputLanes = 2 * kBlock;
    // New state: two lanes per state, padded to whole vectors of eight.
    static constexpr int stateLanes = (2 * States + 7) & ~7;

    // By columns. Outputs: one column per state and one per input from the
    // previous block's last (index 0) to this block's last (index kBlock).
    // New state: one column per state and one per input from the previous
    // block's last to this block's last but one.
    alignas(64) double outputOfState[States][outputLanes] = {};
    alignas(64) double outputOfInput[kBlock + 1][outputLanes] = {};
    alignas(64) double stateOfState[States][stateLanes] = {};
    alignas(64) double stateOfInput[kBlock][stateLanes] = {};
};
} // namespace Orv::Dax::TK::StateSpace::Impl

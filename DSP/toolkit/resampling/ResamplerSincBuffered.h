#pragma once

#include "ResamplerSinc.h"

#include <cstdint>

// Streaming windowed-sinc converter: a ring of input history, an integer
// phase on the fine grid, and a fixed delay of T + 1 input samples. Each
// block is announced with PrepareBlock, which says how many inputs the next
// Process consumes; the count is a multiple of 4 that keeps between 0 and 4
// samples in hand beyond the exact need.
namespace Orv::Dax::TK
{
class ResamplerSincBuffered
{
public:
    ResamplerSincBuffered() = default;
    ~ResamplerSincBuffered();
    ResamplerSincBuffered(const ResamplerSincBuffered&) = delete;
    ResamplerSincBuffered& operator=(const ResamplerSincBuffered&) = delete;

    // maxBlock is the largest number of outputs per block.
    void Initialize(float inRate, float outRate, int maxBlock, int taps);
    void Deinitialize();
    bool IsInitialized() const { return initialized; }

    // Returns the number of inputs the next Process consumes.
    int PrepareBlock(int numOutputs);
    // Consumes the prepared input count and writes the prepared output count;
    // does nothing without a prepared block.
    void Process(const float* input, float* output);
    // Returns phase, ring position and carry to the start. The ring is also
    // silenced, so a reset stream starts from silence as a fresh one does.
    void Reset();

    int GetDelay() const { return delay; }
    int GetTaps() const { return taps; }
    const SincGrid& GetGrid() const { return grid; }
    const float* GetKernel() const { return table; }
    float GetCarry() const { return carry; }
    float GetExactInputNeed() const { return exactInputNeed; }

private:
    void Release();

    bool initialized = false;
    bool blockPending = false;
    int taps = 0;
    SincGrid grid;
    float inputRate = 0.0f;
    float outputRate = 0.0f;
    int outputCount = 0;
    int inputCount = 0;
    float exactInputNeed = 0.0f;
    float carry = 0.0f;
    std::int64_t carryGrid = 0; // the carry exactly, in grid steps
    int maximumBlock = 0;
    int ringSize = 0; // S
    int writeIndex = 0;
    int delay = 0;    // D = T + 1
    int phase = 0;    // 0 .. L x S - 1
    float* table = nullptr; // N kernel entries
    // The kernel rearranged per phase c = p mod L: rowLength coefficients in
    // the order of the taps k = L - c - N + m L, zero where |k| >= N, so that
    // one output is a contiguous dot product with the ring. Rows are stored
    // in visiting order (rowOfPhase).
    float* polyphase = nullptr;
    int rowLength = 0;
    int* rowOfPhase = nullptr; // phases in the order the outputs visit them
    // S samples plus a mirrored copy of the first rowLength, so that every
    // output reads rowLength consecutive samples without wrapping.
    float* ring = nullptr;
};
} // namespace Orv::Dax::TK

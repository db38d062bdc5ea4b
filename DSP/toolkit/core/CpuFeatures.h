#pragma once

// The instruction sets the kernels are built for, found once per process. Every
// choice between builds of a kernel asks Cpu::Has here and nowhere else, so a
// test can run the whole library at a lower level than the processor offers.

#include <atomic>

namespace Orv::Dax::TK::Cpu
{
// Each level includes those below it.
enum class Level : int
{
    Baseline = 0, // SSE2 on x86-64; the portable loops elsewhere
    Avx = 1,
    Avx2 = 2,   // with FMA
    Avx512 = 3, // F and VL, with AVX2 and FMA
};

namespace Detail
{
// The level the kernels run at; -1 until first asked.
extern std::atomic<int> gLevel;
// Detects the processor's level once, stores it and returns it.
int Init() noexcept;
} // namespace Detail

// The highest level this processor runs.
Level Detected() noexcept;

// "SSE2", "AVX", "AVX2" or "AVX-512", for messages and benchmark labels.
const char* Name(Level level) noexcept;

// Detected(), or lower while a test forces a level. One load: kernels with
// short calls ask on every call.
inline Level Current() noexcept
{
    int level = Detail::gLevel.load(std::memory_order_relaxed);
    if (__builtin_expect(level < 0, 0))
        level = Detail::Init();
    return static_cast<Level>(level);
}

inline bool Has(Level level) noexcept
{
    return static_cast<int>(Current()) >= static_cast<int>(level);
}

// Kernels that reach the result by other arithmetic than the portable path
// (a different order of sums, blocked recursions) and so differ from it at
// rounding level. Off unless the product turns them on; each such kernel has
// a twin test against the portable path with a stated tolerance, and the
// portable path stays the reference for every bit-exact test.
namespace Detail
{
extern std::atomic<bool> gFastKernels;
} // namespace Detail

inline bool FastKernels() noexcept
{
    return Detail::gFastKernels.load(std::memory_order_relaxed);
}

// Between blocks only: a kernel chosen before and after the switch may
// differ at rounding level, never in the state it keeps. The one form with a
// state of its own, the convolution's large blocks, is brought up to date from
// the input the module keeps whenever it takes over or hands back.
void SetFastKernels(bool on) noexcept;

// For tests: while alive, FastKernels() is `on`.
class ForceFastKernels
{
public:
    explicit ForceFastKernels(bool on) noexcept;
    ~ForceFastKernels();
    ForceFastKernels(const ForceFastKernels&) = delete;
    ForceFastKernels& operator=(const ForceFastKernels&) = delete;

private:
    bool previous;
};

// For tests: while alive, Current() is at most `level` (never above what the
// processor runs). Not for the product, and not while another thread
// processes audio: kernels chosen before and after it differ.
class ForceLevel
{
public:
    explicit ForceLevel(Level level) noexcept;
    ~ForceLevel();
    ForceLevel(const ForceLevel&) = delete;
    ForceLevel& operator=(const ForceLevel&) = delete;

private:
    Level previous;
};
} // namespace Orv::Dax::TK::Cpu

#pragma once

// The instruction sets the kernels are built for, found once per process. Every
// choice between builds of a kernel asks Cpu::Has here and nowhere else, so a
// test can run the whole library at a lower level than the processor offers.

#include <algorithm>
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
Level Detect() noexcept;
// The level a test forces; the highest while none does.
extern std::atomic<int> gCeiling;
} // namespace Detail

// The highest level this processor runs, found on the first call.
inline Level Detected() noexcept
{
    static const Level detected = Detail::Detect();
    return detected;
}

// "SSE2", "AVX", "AVX2" or "AVX-512", for messages and benchmark labels.
const char* Name(Level level) noexcept;

// Detected(), or lower while a test forces a level. Inline and cheap: the
// kernels ask per call.
inline Level Current() noexcept
{
    return static_cast<Level>(
        std::min(static_cast<int>(Detected()), Detail::gCeiling.load(std::memory_order_relaxed)));
}

inline bool Has(Level level) noexcept
{
    return static_cast<int>(Current()) >= static_cast<int>(level);
}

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
    int previous;
};
} // namespace Orv::Dax::TK::Cpu

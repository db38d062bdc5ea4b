/*
 * Probes the processor once and keeps two process-wide atomics, the running level and the
 * fast-kernel switch, which the header's inline queries read. The Force objects overwrite one and
 * restore the earlier value on destruction, so nested ones must end in reverse order.
 */
#include "CpuFeatures.h"

#include <algorithm>

namespace Orv::Dax::TK::Cpu
{
namespace
{
Level Detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // Needed if a static constructor asks before the runtime has filled in its feature data.
    __builtin_cpu_init();
    // AVX2 without FMA counts only as Avx.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return Level::Avx512;
    if (avx2)
        return Level::Avx2;
    if (__builtin_cpu_supports("avx"))
        return Level::Avx;
#endif
    return Level::Baseline;
}
} // namespace

namespace Detail
{
std::atomic<int> gLevel{-1};
std::atomic<bool> gFastKernels{false};

int Init() noexcept
{
    // Racing first callers store the same value, so relaxed order is enough.
    const int level = static_cast<int>(Detected());
    gLevel.store(level, std::memory_order_relaxed);
    return level;
}
} // namespace Detail

Level Detected() noexcept
{
    static const Level detected = Detect();
    return detected;
}

const char* Name(Level level) noexcept
{
    switch (level)
    {
    case Level::Baseline: return "SSE2";
    case Level::Avx: return "AVX";
    case Level::Avx2: return "AVX2";
    case Level::Avx512: return "AVX-512";
    }
    return "?";
}

void SetFastKernels(bool on) noexcept
{
    Detail::gFastKernels.store(on, std::memory_order_relaxed);
}

ForceFastKernels::ForceFastKernels(bool on) noexcept : previous(FastKernels())
{
    SetFastKernels(on);
}

ForceFastKernels::~ForceFastKernels()
{
    SetFastKernels(previous);
}

ForceLevel::ForceLevel(Level level) noexcept : previous(Current())
{
    // Capped by the processor, not by an enclosing ForceLevel: Avx512 (3) on an Avx2 (2) machine
    // stores 2.
    Detail::gLevel.store(std::min(static_cast<int>(level), static_cast<int>(Detected())), std::memory_order_relaxed);
}

ForceLevel::~ForceLevel()
{
    Detail::gLevel.store(static_cast<int>(previous), std::memory_order_relaxed);
}
} // namespace Orv::Dax::TK::Cpu

/*
 * Maps the processor's features to one Level and holds the ceiling that Current() applies to it.
 * ForceLevel lowers that ceiling for its lifetime and then puts the old one back.
 */
#include "CpuFeatures.h"

namespace Orv::Dax::TK::Cpu
{
namespace Detail
{
Level Detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // A processor with AVX2 but no FMA falls through to the AVX test.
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

std::atomic<int> gCeiling{static_cast<int>(Level::Avx512)};
} // namespace Detail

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

ForceLevel::ForceLevel(Level level) noexcept
    : previous(Detail::gCeiling.exchange(static_cast<int>(level), std::memory_order_relaxed))
{
}

ForceLevel::~ForceLevel()
{
    // Restoring the saved value lets nested scopes unwind, provided they end in reverse order.
    Detail::gCeiling.store(previous, std::memory_order_relaxed);
}
} // namespace Orv::Dax::TK::Cpu

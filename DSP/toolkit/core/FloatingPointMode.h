#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
#include <xmmintrin.h>
#define QUELLAN_FP_MODE_MXCSR 1
#elif defined(__aarch64__)
#define QUELLAN_FP_MODE_FPCR 1
#endif

// Flush-to-zero and denormals-are-zero around a block of processing. Subnormal
// arithmetic is up to a hundred times slower on many CPUs, and the decaying
// tails of recursive filters and followers produce it all the time. The mode
// is a per-thread register: enter and restore on the thread that processes.
namespace Orv::Dax::TK::FloatingPointMode
{
#if defined(QUELLAN_FP_MODE_FPCR)
using ControlWord = std::uint64_t;
#else
using ControlWord = std::uint32_t;
#endif

#if defined(QUELLAN_FP_MODE_MXCSR)
constexpr ControlWord kFlushToZero = 0x8000;     // MXCSR FTZ
constexpr ControlWord kDenormalsAreZero = 0x0040; // MXCSR DAZ
#elif defined(QUELLAN_FP_MODE_FPCR)
constexpr ControlWord kFlushToZero = ControlWord(1) << 24; // FPCR FZ: flushes inputs and results
constexpr ControlWord kDenormalsAreZero = 0;
#else
constexpr ControlWord kFlushToZero = 0;
constexpr ControlWord kDenormalsAreZero = 0;
#endif

inline ControlWord Read()
{
#if defined(QUELLAN_FP_MODE_MXCSR)
    return _mm_getcsr();
#elif defined(QUELLAN_FP_MODE_FPCR)
    ControlWord word;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(word));
    return word;
#else
    return 0;
#endif
}

inline void Write(ControlWord word)
{
#if defined(QUELLAN_FP_MODE_MXCSR)
    _mm_setcsr(word);
#elif defined(QUELLAN_FP_MODE_FPCR)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(word));
#else
    (void)word;
#endif
}

// Saves the current mode, switches subnormals off and returns the saved word
// for Write once the block is done.
inline ControlWord EnterFlushToZero()
{
    const ControlWord saved = Read();
    Write(saved | kFlushToZero | kDenormalsAreZero);
    return saved;
}

// Flush-to-zero for the lifetime of the object, as the process adapter sets
// it around each block; for offline loops that run the units directly.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() : saved(EnterFlushToZero()) {}
    ~ScopedFlushToZero() { Write(saved); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    ControlWord saved;
};
} // namespace Orv::Dax::TK::FloatingPointMode

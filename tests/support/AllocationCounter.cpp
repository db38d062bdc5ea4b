/*
 * Replaces the program's global new and delete so that a thread can count its own allocations.
 * Each operator new here goes through CountedAlloc, which adds to a per-thread total while that
 * thread has an AllocationScope open. A scope remembers the total at its start and Count gives the
 * difference, so it has to be read on the thread that made it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t tAllocations = 0;
// A depth and not a flag: the end of an inner scope leaves the outer one counting.
thread_local int tArmed = 0;

void* CountedAlloc(std::size_t size, std::size_t align)
{
    if (tArmed > 0)
        ++tAllocations;
    // malloc(0) may return null, which would pass for a failure below.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (align > alignof(std::max_align_t))
    {
        // Memory from posix_memalign is released with free, just like that from malloc, so the
        // deletes need not tell them apart.
        if (posix_memalign(&p, align, size) != 0)
            p = nullptr;
    }
    else
        p = std::malloc(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace QuellanTest
{
AllocationScope::AllocationScope() : start(tAllocations) { ++tArmed; }
AllocationScope::~AllocationScope() { --tArmed; }
std::size_t AllocationScope::Count() const { return tAllocations - start; }
} // namespace QuellanTest

void* operator new(std::size_t size) { return CountedAlloc(size, 0); }
void* operator new[](std::size_t size) { return CountedAlloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) { return CountedAlloc(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return CountedAlloc(size, std::size_t(al)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception that left a noexcept function would terminate the program.
    try { return CountedAlloc(size, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return CountedAlloc(size, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

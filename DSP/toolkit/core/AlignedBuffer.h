#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace Orv::Dax::TK
{
// Owning heap array whose storage is aligned for vector loads of four floats
// (and, generously, to a cache line). Resizing frees and reallocates: the
// contents are undefined until written.
template <typename T>
class AlignedBuffer
{
    static_assert(std::is_trivially_copyable_v<T>, "AlignedBuffer holds plain samples");

public:
    static constexpr std::size_t scAlignment = 64;

    AlignedBuffer() = default;
    explicit AlignedBuffer(int count) { Resize(count); }
    ~AlignedBuffer() { Free(); }

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept : data(other.data), size(other.size)
    {
        other.data = nullptr;
        other.size = 0;
    }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            data = other.data;
            size = other.size;
            other.data = nullptr;
            other.size = 0;
        }
        return *this;
    }

    void Resize(int count)
    {
        Free();
        if (count <= 0)
            return;
        // Rounded up to whole vectors so that a four-wide loop over the last
        // group never leaves the allocation.
        const std::size_t bytes = (std::size_t(count) * sizeof(T) + 15u) & ~std::size_t(15u);
        data = static_cast<T*>(::operator new(bytes, std::align_val_t(scAlignment)));
        size = count;
    }

    // Resize and zero.
    void ResizeCleared(int count)
    {
        Resize(count);
        Clear();
    }

    void Clear()
    {
        if (data != nullptr)
            std::memset(static_cast<void*>(data), 0, std::size_t(size) * sizeof(T));
    }

    void Free()
    {
        if (data != nullptr)
            ::operator delete(static_cast<void*>(data), std::align_val_t(scAlignment));
        data = nullptr;
        size = 0;
    }

    T* Data() { return data; }
    const T* Data() const { return data; }
    int Size() const { return size; }
    bool Empty() const { return size == 0; }
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }

private:
    T* data = nullptr;
    int size = 0;
};
} // namespace Orv::Dax::TK

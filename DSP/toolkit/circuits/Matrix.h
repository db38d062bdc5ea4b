#pragma once

#include <cmath>
#include <cstddef>

// Fixed-size row-major matrices for the circuit solvers, and their in-place
// Gauss-Jordan inversion. The storage is allocated by the owning solver in its
// Initialize, so construction and the sample path never touch the heap.
namespace Orv::Dax::TK::Matrix
{
template <typename T, int R, int C>
class MatrixStorage
{
public:
    static_assert(R > 0 && C > 0, "matrix dimensions must be positive");
    static constexpr int scRows = R;
    static constexpr int scCols = C;
    static constexpr int scSize = R * C;

    MatrixStorage() = default;
    ~MatrixStorage() { Free(); }
    MatrixStorage(const MatrixStorage&) = delete;
    MatrixStorage& operator=(const MatrixStorage&) = delete;

    // Allocates (once) and zeroes every element.
    void Allocate()
    {
        if (elements == nullptr)
            elements = new T[scSize];
        Clear();
    }
    void Free()
    {
        delete[] elements;
        elements = nullptr;
    }
    bool IsAllocated() const { return elements != nullptr; }
    void Clear()
    {
        for (int i = 0; i < scSize; ++i)
            elements[i] = T(0);
    }

    T* Data() { return elements; }
    const T* Data() const { return elements; }
    T& operator()(int r, int c) { return elements[r * C + c]; }
    const T& operator()(int r, int c) const { return elements[r * C + c]; }
    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }

private:
    T* elements = nullptr;
};

template <int R, int C>
using Matrix64 = MatrixStorage<double, R, C>;
template <int R, int C>
using Matrix32 = MatrixStorage<float, R, C>;

namespace Detail
{
// Full pivoting with a fixed scan order: rows and columns ascending, and a
// greater-or-equal test, so among equal magnitudes the last one met wins.
// The failure exits leave the matrix partly reduced, as the elimination left it.
template <typename T, int N>
bool GaussJordanInPlace(T* a)
{
    int pivotCount[N] = {};
    int pivotRow[N] = {};
    int pivotCol[N] = {};

    for (int pass = 0; pass < N; ++pass)
    {
        T largest = T(0);
        int row = 0;
        int col = 0;
        for (int r = 0; r < N; ++r)
        {
            if (pivotCount[r] == 1)
                continue;
            for (int c = 0; c < N; ++c)
            {
                if (pivotCount[c] == 0)
                {
                    const T magnitude = std::abs(a[r * N + c]);
                    if (magnitude >= largest)
                    {
                        largest = magnitude;
                        row = r;
                        col = c;
                    }
                }
                else if (pivotCount[c] > 1)
                {
                    return false;
                }
            }
        }

        ++pivotCount[col];
        if (row != col)
        {
            for (int j = 0; j < N; ++j)
            {
                const T t = a[row * N + j];
                a[row * N + j] = a[col * N + j];
                a[col * N + j] = t;
            }
        }
        pivotRow[pass] = row;
        pivotCol[pass] = col;

        T* pivotLine = a + col * N;
        if (pivotLine[col] == T(0))
            return false;
        const T reciprocal = T(1) / pivotLine[col];
        pivotLine[col] = T(1);
        for (int j = 0; j < N; ++j)
            pivotLine[j] *= reciprocal;

        for (int r = 0; r < N; ++r)
        {
            if (r == col)
                continue;
            T* line = a + r * N;
            const T d = line[col];
            line[col] = T(0);
            for (int j = 0; j < N; ++j)
                line[j] -= pivotLine[j] * d;
        }
    }

    // The row interchanges of the passes become column interchanges of the
    // inverse, undone last pass first.
    for (int pass = N - 1; pass >= 0; --pass)
    {
        const int r = pivotRow[pass];
        const int c = pivotCol[pass];
        if (r == c)
            continue;
        for (int k = 0; k < N; ++k)
        {
            const T t = a[k * N + r];
            a[k * N + r] = a[k * N + c];
            a[k * N + c] = t;
        }
    }
    return true;
}
} // namespace Detail

namespace Matrix64Math
{
// Replaces m by its inverse; false when m is found singular (m is then left
// partly reduced).
template <int N>
bool GaussJordan(Matrix64<N, N>& m)
{
    return Detail::GaussJordanInPlace<double, N>(m.Data());
}
} // namespace Matrix64Math

namespace Matrix32Math
{
template <int N>
bool GaussJordan(Matrix32<N, N>& m)
{
    return Detail::GaussJordanInPlace<float, N>(m.Data());
}
} // namespace Matrix32Math
} // namespace Orv::Dax::TK::Matrix

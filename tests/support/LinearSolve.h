#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

// Reference dense solver for tests: Gaussian elimination with partial
// pivoting, deliberately a different method from the library's in-place
// Gauss-Jordan. Works for double and std::complex<double>.
namespace QuellanTest
{
// Solves a x = b for an n x n row-major a; returns x.
template <typename T>
std::vector<T> SolveLinear(std::vector<T> a, std::vector<T> b, std::size_t n)
{
    for (std::size_t col = 0; col < n; ++col)
    {
        std::size_t best = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r * n + col]) > std::abs(a[best * n + col]))
                best = r;
        if (best != col)
        {
            for (std::size_t j = 0; j < n; ++j)
                std::swap(a[col * n + j], a[best * n + j]);
            std::swap(b[col], b[best]);
        }
        for (std::size_t r = col + 1; r < n; ++r)
        {
            const T f = a[r * n + col] / a[col * n + col];
            for (std::size_t j = col; j < n; ++j)
                a[r * n + j] -= f * a[col * n + j];
            b[r] -= f * b[col];
        }
    }
    std::vector<T> x(n);
    for (std::size_t i = n; i-- > 0;)
    {
        T sum = b[i];
        for (std::size_t j = i + 1; j < n; ++j)
            sum -= a[i * n + j] * x[j];
        x[i] = sum / a[i * n + i];
    }
    return x;
}
} // namespace QuellanTest

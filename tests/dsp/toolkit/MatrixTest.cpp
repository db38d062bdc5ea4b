/*
 * Checks in-place Gauss-Jordan inversion of square matrices in single and double precision. Small
 * cases are compared with known inverses, while random ones are multiplied back against the
 * original and judged by their distance from the identity. Because the inverse overwrites its
 * input, the tests that need the source values keep them in a flat double vector, which can feed
 * both precisions. A matrix is allocated before its elements are written, and the boolean result
 * tells an inverted matrix from a singular one.
 */
#include <toolkit/circuits/Matrix.h>

#include <support/AllocationCounter.h>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <type_traits>
#include <vector>

using namespace Orv::Dax::TK::Matrix;

namespace
{
// Allocates m and copies values in flat index order, converting each to the matrix's element type.
// values needs at least scSize entries, since the index is not checked.
template <typename MatrixType>
void Fill(MatrixType& m, const std::vector<double>& values)
{
    m.Allocate();
    for (int i = 0; i < MatrixType::scSize; ++i)
        m[i] = static_cast<std::remove_reference_t<decltype(m[0])>>(values[std::size_t(i)]);
}

// Largest |original x inverse - I| over every element.
template <int N>
double IdentityError(const std::vector<double>& original, const double* inverse)
{
    double worst = 0.0;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum += original[std::size_t(r * N + k)] * inverse[k * N + c];
            // Row r of the original times column c of the inverse should come to 1 on the diagonal
            // and 0 elsewhere.
            worst = std::max(worst, std::fabs(sum - (r == c ? 1.0 : 0.0)));
        }
    return worst;
}

// Widens the inverse to double first, so the measured error is that of the inversion and not of a
// single-precision product.
template <int N>
double IdentityError(const std::vector<double>& original, const float* inverse)
{
    std::vector<double> wide(inverse, inverse + N * N);
    return IdentityError<N>(original, wide.data());
}

struct SmallCase
{
    const char* name;
    std::vector<double> matrix;
    std::vector<double> inverse; // expected, exact where the values allow
};

} // namespace

// Known inverses through both element types. The off-diagonal case puts the
// largest element away from the diagonal, so the row swap and the final
// column swap both run; the tie case has every magnitude equal, so the pivot
// is the last element met in the scan.
TEST(GaussJordan, KnownInversesInBothPrecisions)
{
    // For {0, 3, 2, 1} the determinant is 0 * 1 - 3 * 2 = -6, so the inverse is {1, -3, -2, 0} /
    // -6 = {-1/6, 1/2, 1/3, 0}.
    const std::vector<SmallCase> cases2 = {
        {"identity", {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"diagonal 2 and 4", {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
        {"largest off the diagonal", {0, 3, 2, 1}, {-1.0 / 6.0, 0.5, 1.0 / 3.0, 0}},
        {"all magnitudes tie", {1, 1, 1, -1}, {0.5, 0.5, 0.5, -0.5}},
    };
    // The permutation's inverse holds the reciprocals at the transposed places: 2 at (0, 2)
    // becomes 0.5 at (2, 0), and 8 at (2, 1) becomes 0.125 at (1, 2).
    const std::vector<SmallCase> cases3 = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"permutation", {0, 0, 2, 4, 0, 0, 0, 8, 0}, {0, 0.25, 0, 0, 0, 0.125, 0.5, 0, 0}},
        {"dense", {2, -1, 0, -1, 2, -1, 0, -1, 2}, {0.75, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 0.75}},
    };

    for (const auto& c : cases2)
    {
        Matrix32<2, 2> f;
        Matrix64<2, 2> d;
        Fill(f, c.matrix);
        Fill(d, c.matrix);
        ASSERT_TRUE(Matrix32Math::GaussJordan<2>(f)) << c.name;
        ASSERT_TRUE(Matrix64Math::GaussJordan<2>(d)) << c.name;
        for (int i = 0; i < 4; ++i)
        {
            // Single precision: one rounding of a reciprocal and a product.
            EXPECT_NEAR(f[i], c.inverse[std::size_t(i)], 2e-7) << c.name << " float, element " << i;
            EXPECT_NEAR(d[i], c.inverse[std::size_t(i)], 1e-15) << c.name << " double, element " << i;
        }
    }
    for (const auto& c : cases3)
    {
        Matrix32<3, 3> f;
        Matrix64<3, 3> d;
        Fill(f, c.matrix);
        Fill(d, c.matrix);
        ASSERT_TRUE(Matrix32Math::GaussJordan<3>(f)) << c.name;
        ASSERT_TRUE(Matrix64Math::GaussJordan<3>(d)) << c.name;
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_NEAR(f[i], c.inverse[std::size_t(i)], 4e-7) << c.name << " float, element " << i;
            EXPECT_NEAR(d[i], c.inverse[std::size_t(i)], 1e-15) << c.name << " double, element " << i;
        }
    }
}

// The diagonal runs from 2^-5 to 2^4 and its reciprocals are powers of two as well, so equality
// can be exact: element (0, 0) goes from 1/32 to 32. The off-diagonal elements are not written
// here, so the test also relies on Allocate leaving them zero.
TEST(GaussJordan, IdentityAndPowersOfTwoComeBackExactly)
{
    Matrix64<10, 10> m;
    m.Allocate();
    for (int i = 0; i < 10; ++i)
        m(i, i) = std::ldexp(1.0, i - 5);
    ASSERT_TRUE(Matrix64Math::GaussJordan<10>(m));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(m(r, c), r == c ? std::ldexp(1.0, 5 - r) : 0.0) << r << "," << c;
}

// Random well-conditioned matrices, with and without a dominant permutation
// (which forces pivots off the diagonal in most passes).
TEST(GaussJordan, RandomTenByTenDoubleIsInvertedToMachinePrecision)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<int> perm(10);
        for (int i = 0; i < 10; ++i)
            perm[std::size_t(i)] = i;
        // Odd seeds shuffle too, though they ignore the result, so the permuted choice does not
        // shift the random draws that follow.
        std::shuffle(perm.begin(), perm.end(), gen);
        const bool permuted = seed % 2 == 0;

        std::vector<double> a(100);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
            {
                double value = dist(gen);
                const int strong = permuted ? perm[std::size_t(r)] : r;
                // Pushes one entry per row and column away from zero, to a magnitude of at least 6
                // while the others stay within 1: 0.3 becomes 6.3 and -0.3 becomes -6.3.
                if (c == strong)
                    value += 6.0 * (value < 0.0 ? -1.0 : 1.0);
                a[std::size_t(r * 10 + c)] = value;
            }

        Matrix64<10, 10> m;
        Fill(m, a);
        ASSERT_TRUE(Matrix64Math::GaussJordan<10>(m)) << "seed " << seed;
        EXPECT_LT(IdentityError<10>(a, m.Data()), 1e-12) << "seed " << seed;
    }
}

TEST(GaussJordan, RandomThreeByThreeSingle)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<double> a(9);
        // Indices 0, 4 and 8 are the diagonal, moved from [-1, 1) to [2, 4). The sum is formed in
        // double and Fill rounds it to float, so the error bound below has to cover that rounding
        // too.
        for (int i = 0; i < 9; ++i)
            a[std::size_t(i)] = double(dist(gen)) + (i % 4 == 0 ? 3.0 : 0.0);
        Matrix32<3, 3> m;
        Fill(m, a);
        ASSERT_TRUE(Matrix32Math::GaussJordan<3>(m)) << "seed " << seed;
        // Single-precision elimination of a matrix with condition number ~4.
        EXPECT_LT(IdentityError<3>(a, m.Data()), 2e-6) << "seed " << seed;
    }
}

// The first three matrices have rank 2, so elimination can find two pivots before it runs out,
// whereas the all-zero matrix has none from the start. The return value alone is checked, not what
// a failed inversion leaves in the matrix.
TEST(GaussJordan, SingularMatricesReportFalse)
{
    struct Case
    {
        const char* name;
        std::vector<double> matrix;
    };
    const std::vector<Case> cases = {
        {"zero row", {1, 2, 3, 0, 0, 0, 4, 5, 7}},
        {"zero column", {1, 0, 3, 2, 0, 5, 4, 0, 7}},
        {"two equal rows", {1, 2, 3, 1, 2, 3, 0, 0, 1}},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        Matrix32<3, 3> f;
        Matrix64<3, 3> d;
        Fill(f, c.matrix);
        Fill(d, c.matrix);
        EXPECT_FALSE(Matrix32Math::GaussJordan<3>(f)) << c.name;
        EXPECT_FALSE(Matrix64Math::GaussJordan<3>(d)) << c.name;
    }
}

TEST(GaussJordan, AllocatesNothing)
{
    Matrix64<10, 10> m;
    m.Allocate();
    for (int i = 0; i < 10; ++i)
        m(i, i) = 3.0;
    // Allocate stays outside the counted expression, so just the inversion is held to zero
    // allocations.
    EXPECT_NO_ALLOCATION(Matrix64Math::GaussJordan<10>(m));
    Matrix32<3, 3> f;
    f.Allocate();
    for (int i = 0; i < 3; ++i)
        f(i, i) = 3.0f;
    EXPECT_NO_ALLOCATION(Matrix32Math::GaussJordan<3>(f));
}

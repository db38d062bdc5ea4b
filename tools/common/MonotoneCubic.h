#pragma once

// Monotone piecewise-cubic Hermite interpolation (Fritsch-Carlson slopes with
// the three-point end rule), for filling product tables between the rows a
// datasheet or a measurement gives. Exact at every knot; between knots it
// never overshoots, so monotone data stays monotone.
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace QuellanTools
{
class MonotoneCubic
{
public:
    MonotoneCubic(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys))
    {
        const std::size_t n = x.size();
        if (n < 2 || y.size() != n)
            throw std::invalid_argument("MonotoneCubic needs two knots or more");
        std::vector<double> h(n - 1), delta(n - 1);
        for (std::size_t k = 0; k + 1 < n; ++k)
        {
            h[k] = x[k + 1] - x[k];
            if (!(h[k] > 0.0))
                throw std::invalid_argument("MonotoneCubic knots must ascend");
            delta[k] = (y[k + 1] - y[k]) / h[k];
        }
        d.assign(n, 0.0);
        if (n == 2)
        {
            d[0] = d[1] = delta[0];
            return;
        }
        for (std::size_t k = 1; k + 1 < n; ++k)
        {
            // Weighted harmonic mean; zero at a local extremum or a flat run.
            if (delta[k - 1] * delta[k] > 0.0)
            {
                const double w1 = 2.0 * h[k] + h[k - 1];
                const double w2 = h[k] + 2.0 * h[k - 1];
                d[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
            }
        }
        d[0] = EndSlope(h[0], h[1], delta[0], delta[1]);
        d[n - 1] = EndSlope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    }

    double operator()(double t) const
    {
        if (t <= x.front())
            return y.front();
        if (t >= x.back())
            return y.back();
        std::size_t k = 0;
        while (t >= x[k + 1])
            ++k;
        if (t == x[k])
            return y[k];
        const double h = x[k + 1] - x[k];
        const double s = (t - x[k]) / h;
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
        const double h10 = s3 - 2.0 * s2 + s;
        const double h01 = -2.0 * s3 + 3.0 * s2;
        const double h11 = s3 - s2;
        return h00 * y[k] + h10 * h * d[k] + h01 * y[k + 1] + h11 * h * d[k + 1];
    }

private:
    static double EndSlope(double h0, double h1, double delta0, double delta1)
    {
        double slope = ((2.0 * h0 + h1) * delta0 - h0 * delta1) / (h0 + h1);
        if (slope * delta0 <= 0.0)
            return 0.0;
        if (delta0 * delta1 <= 0.0 && std::fabs(slope) > 3.0 * std::fabs(delta0))
            return 3.0 * delta0;
        return slope;
    }

    std::vector<double> x, y, d;
};
} // namespace QuellanTools

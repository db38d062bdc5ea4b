#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace Orv::Dax::FX::Sable
{
// A function tabulated once on equally spaced points, read by linear
// interpolation with linear extrapolation outside [xMin, xMax]. The lookup
// is a direct index. Tabulate in Initialize: SetGrid allocates.
class UniformInterpCurve
{
public:
    struct Point
    {
        float x;
        float y;
        float slope; // towards the next point; 0 on the last
    };

    void SetGrid(int newCount, float newXMin, float newXMax)
    {
        if (points)
            Deinitialize();
        count = newCount;
        last = newCount - 1;
        scale = float(last) / (newXMax - newXMin);
        xMin = newXMin;
        xMax = newXMax;
        slopeBelow = 0.0f;
        slopeAbove = 0.0f;
        points.reset(new Point[std::size_t(count)]);
        const double span = double(xMax) - double(xMin);
        for (int i = 0; i < count; ++i)
            points[std::size_t(i)] = {float(double(i) / double(last) * span + double(xMin)), 0.0f, 0.0f};
        initialised = true;
    }

    // f maps x to y; it is called once per point, in order.
    template <typename F>
    void FillCurve(F&& f, float newSlopeBelow, float newSlopeAbove)
    {
        slopeBelow = newSlopeBelow;
        slopeAbove = newSlopeAbove;
        Point* p = points.get();
        p[0].y = float(f(p[0].x));
        for (int i = 1; i <= last; ++i)
        {
            p[i].y = float(f(p[i].x));
            p[i - 1].slope = (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
        }
        p[last].slope = 0.0f;
    }

    // Fills y of point i from table[i]; the table holds count values.
    void FillTable(const float* table, float newSlopeBelow, float newSlopeAbove)
    {
        int i = 0;
        FillCurve([&](float) { return table[i++]; }, newSlopeBelow, newSlopeAbove);
    }

    // The lookup's constants by value: a block loop holds one in locals, so
    // its stores cannot force the curve's members to be read again.
    struct View
    {
        const Point* p;
        int last;
        float scale, xMin, xMax, slopeBelow, slopeAbove;

        inline float GetValue(float x) const
        {
            if (x > xMin && x < xMax)
            {
                // Rounding of the index product may reach last just below
                // xMax; the last point's slope is 0, so that reads y_last.
                const int i = std::min(int((x - xMin) * scale), last);
                return (x - p[i].x) * p[i].slope + p[i].y;
            }
            if (x > xMin)
                return (x - xMax) * slopeAbove + p[last].y;
            return (x - xMin) * slopeBelow + p[0].y;
        }
    };

    View GetView() const { return View{points.get(), last, scale, xMin, xMax, slopeBelow, slopeAbove}; }

    inline float GetValue(float x) const { return GetView().GetValue(x); }

    void Deinitialize()
    {
        points.reset();
        initialised = false;
        count = 0;
        last = 0;
        scale = 0.0f;
        xMin = 0.0f;
        xMax = 0.0f;
        slopeBelow = 0.0f;
        slopeAbove = 0.0f;
    }

    bool initialised = false;
    int count = 0;
    int last = 0;
    float scale = 0.0f;
    float xMin = 0.0f;
    float xMax = 0.0f;
    float slopeBelow = 0.0f;
    float slopeAbove = 0.0f;
    std::unique_ptr<Point[]> points;
};
} // namespace Orv::Dax::FX::Sable

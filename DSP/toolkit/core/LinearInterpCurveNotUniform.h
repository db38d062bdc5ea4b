#pragma once

// Piecewise-linear lookup on abscissae that need not be evenly spaced. It
// carries the law i = f(v) of a K-method solver's nonlinear element: laid on
// an even voltage grid, then sheared by the solver's feedback K so that it
// maps the predicted voltage p straight to the current i that satisfies
// i = f(p + K i). The segment is found by bisection.
namespace Orv::Dax::TK
{
class LinearInterpCurveNotUniform
{
public:
    struct Point
    {
        float x;     // current abscissa (after the shear)
        float y;     // value
        float slope; // towards the next point; 0 for the last
        float gridX; // abscissa on the even grid, fixed after SetGrid
    };

    LinearInterpCurveNotUniform() = default;
    ~LinearInterpCurveNotUniform();
    LinearInterpCurveNotUniform(const LinearInterpCurveNotUniform&) = delete;
    LinearInterpCurveNotUniform& operator=(const LinearInterpCurveNotUniform&) = delete;

    // Allocates count points evenly on [gridMin, gridMax] with zero values.
    // A curve needs two points at least; a smaller count is raised to 2.
    void SetGrid(int count, float gridMin, float gridMax);

    // Fills the values from law(x) at every point's abscissa. The functor is
    // called as functor(float voltage) and returns the current as float.
    template <typename Functor>
    void FillCurve(Functor& functor, float slopeBelowIn, float slopeAboveIn)
    {
        slopeBelow = slopeBelowRaw = slopeBelowIn;
        slopeAbove = slopeAboveRaw = slopeAboveIn;
        points[0].y = static_cast<float>(functor(points[0].x));
        for (int k = 1; k <= last; ++k)
        {
            points[k].y = static_cast<float>(functor(points[k].x));
            points[k - 1].slope = (points[k].y - points[k - 1].y) / (points[k].x - points[k - 1].x);
        }
        points[last].slope = 0.0f;
    }

    // Shears the grid by K, always from the grid itself, so shifts never
    // accumulate.
    void ShiftForKMethod(float k);

    float GetValue(float p) const
    {
        const Point* pts = points;
        if (pts[0].x >= p)
            return (p - pts[0].x) * slopeBelow + pts[0].y;
        // Written so that NaN leaves here: the search below relies on
        // x[0] < p < x[last].
        if (!(p < pts[last].x))
            return (p - pts[last].x) * slopeAbove + pts[last].y;
        const int lo = ascending ? HuntSegment(p) : BisectSegment(p, 0, last);
        return (p - pts[lo].x) * pts[lo].slope + pts[lo].y;
    }

    // Frees the points and clears every field.
    void Release();

    bool IsInitialized() const { return initialized; }
    int GetCount() const { return count; }
    const Point* GetPoints() const { return points; }
    float GetSlopeBelow() const { return slopeBelow; }
    float GetSlopeAbove() const { return slopeAbove; }

private:
    // Bisection inside a bracket with x[lo] <= p < x[hi].
    int BisectSegment(float p, int lo, int hi) const
    {
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) >> 1;
            if (points[mid].x > p)
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }

    // The solvers' inputs move a few segments per sample, so the search
    // starts from the last segment and widens a bracket around it before
    // bisecting. With non-decreasing abscissae the segment with
    // x[lo] <= p < x[lo + 1] is unique, so the answer is the plain
    // bisection's; a non-monotone table takes the plain bisection.
    int HuntSegment(float p) const
    {
        // Neighbouring segments have nearly the same width, so the distance
        // from the last segment in its own widths is a close first guess. The
        // guess only picks where the search starts, so a reciprocal instead
        // of a division cannot change the segment found.
        int lo = hint;
        const float steps = (p - points[lo].x) * inverseWidths[lo];
        const float span = float(last);
        if (steps > -span && steps < span)
        {
            // Shifted to stay positive, so the truncation rounds down.
            lo += int(steps + span) - last;
            lo = lo < 0 ? 0 : (lo > last - 1 ? last - 1 : lo);
        }
        int hi;
        if (points[lo].x <= p)
        {
            int step = 1;
            hi = lo + 1;
            while (hi < last && points[hi].x <= p)
            {
                lo = hi;
                hi = lo + step;
                step += step;
                if (hi > last)
                    hi = last;
            }
        }
        else
        {
            hi = lo;
            int step = 1;
            lo = hi - 1;
            while (lo > 0 && points[lo].x > p)
            {
                hi = lo;
                lo = hi - step;
                step += step;
                if (lo < 0)
                    lo = 0;
            }
        }
        lo = BisectSegment(p, lo, hi);
        hint = lo;
        return lo;
    }

    void UpdateOrder();
    void UpdateInverseWidths();

    bool initialized = false;
    bool ascending = false;
    mutable int hint = 0; // last segment found; lookup cache only
    int count = 0;
    int last = 0;
    float slopeBelow = 0.0f;
    float slopeAbove = 0.0f;
    float slopeBelowRaw = 0.0f;
    float slopeAboveRaw = 0.0f;
    Point* points = nullptr;
    float* inverseWidths = nullptr; // 1 / (x[k + 1] - x[k]), for the first guess
};
} // namespace Orv::Dax::TK

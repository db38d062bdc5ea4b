#pragma once

// The arithmetic shared by the waveform panel's time-based children: time to
// pixels and back, the ruler's tick step, the zoom steps and the lanes'
// value axis. Plain C++ without JUCE, so the sanitizer builds test it. Every
// function accepts an empty range, a zero or negative width and non-finite
// input without dividing by zero or converting an out-of-range float.
#include <algorithm>
#include <cmath>
#include <climits>
#include <optional>
#include <utility>

namespace QuellanMasteringDesktop
{
namespace TimeAxis
{
// int(x), truncated toward zero, held within the int range; NaN gives 0.
inline int ToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

// A pixel position as an int, truncated toward zero and held far enough
// inside the int range that sums and differences of two cannot overflow.
inline int ToPixel(double x)
{
    constexpr double scLimit = 1 << 24;
    if (std::isnan(x))
        return 0;
    return static_cast<int>(std::clamp(x, -scLimit, scLimit));
}

// x of a time across an axis that starts at left and is width pixels wide.
// An empty range puts every time on the left edge.
inline double XOfTime(double t, double start, double end, double left, double width)
{
    const double w = std::max(width, 0.0);
    const double length = end - start;
    if (!(length != 0.0) || !std::isfinite(length))
        return left;
    return (t - start) * w / length + left;
}

// The time under x, clamped to the visible range; the start when the axis
// has no width.
inline double TimeOfX(double x, double start, double end, double left, double width)
{
    if (!(width > 0.0))
        return start;
    const double t = (x - left) * (end - start) / width + start;
    if (std::isnan(t))
        return start;
    return std::clamp(t, std::min(start, end), std::max(start, end));
}

// Seconds between two ruler ticks, about every 100 pixels or wider: whole
// seconds above half a second, else the smallest power of two of seconds
// not below the time 100 pixels span. 0 when nothing can be drawn.
inline double TickStep(double start, double end, double width)
{
    if (!(width > 0.0))
        return 0.0;
    const double k = 100.0 * (end - start) / width;
    if (!(k > 0.0) || !std::isfinite(k))
        return 0.0;
    if (k > 0.5)
        return std::ceil(k);
    return std::pow(2.0, std::ceil(std::log(k) / std::log(2.0)));
}

using Range = std::pair<double, double>; // start, end in seconds

// The time range a component shows across its width, written by the panel.
struct VisibleRange
{
    double start = 0.0, end = 0.0;

    // False when it already was this range; the owner repaints otherwise.
    bool Set(double newStart, double newEnd)
    {
        if (newStart == start && newEnd == end)
            return false;
        start = newStart;
        end = newEnd;
        return true;
    }
};

// Keeps a range's length and moves it into the total range; one at least as
// long as the total range becomes the total range.
inline Range Constrain(Range r, Range total)
{
    const double length = r.second - r.first;
    const double totalLength = total.second - total.first;
    if (!(length < totalLength))
        return total;
    const double s = std::clamp(r.first, total.first, total.second - length);
    return {s, s + length};
}

constexpr double scMinimumZoomSeconds = 1.0;
constexpr double scMinimumZoomInStep = 0.01;

// The range a zoom step animates to, or none when the step is refused: "+"
// halves the length about the centre, "-" doubles it; a result shorter than
// one second is refused whole.
inline std::optional<Range> ZoomTarget(bool zoomIn, Range current, Range total)
{
    const double length = current.second - current.first;
    Range next;
    if (zoomIn)
    {
        const double d = length * 0.25;
        if (!(d > scMinimumZoomInStep))
            return std::nullopt;
        next = {current.first + d, current.second - d};
    }
    else
    {
        const double d = length * 0.5;
        next = {current.first - d, current.second + d};
    }
    next = Constrain(next, total);
    if (!(next.second - next.first >= scMinimumZoomSeconds))
        return std::nullopt;
    return next;
}

// A lane's value axis: value 1 lies margin pixels below the top, value 0
// margin pixels above the bottom.
struct ValueAxis
{
    double top, bottom;

    static ValueAxis For(double y, double height, double margin)
    {
        const double top = y + margin;
        return {top, std::max(y + std::max(height - margin, 0.0), top)};
    }
    double YOfValue(double v) const { return (1.0 - v) * (bottom - top) + top; }
    double ValueOfY(double y) const
    {
        const double span = bottom - top;
        if (!(span > 0.0))
            return 0.5; // no axis to point at: neutral
        const double r = (y - top) / span;
        return 1.0 - (std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0));
    }
};
} // namespace TimeAxis
} // namespace QuellanMasteringDesktop

/*
 * Turns a reading series into one minimum/maximum pair per pixel column and picks round axis ticks
 * for a plot. A single loop serves both column functions: the one-member overload calls the
 * two-member one with a null second output. The tick function works on its own and shares no state
 * with them.
 */
#include "core/trend_columns.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN doubles as the mark of an empty column, so the first real value has to set both ends;
// std::min and std::max against NaN would not give a reliable result.
void Widen(ColumnRange& col, double v)
{
    if (std::isnan(v))
        return;
    if (std::isnan(col.min))
    {
        col.min = col.max = v;
        return;
    }
    col.min = std::min(col.min, v);
    col.max = std::max(col.max, v);
}
}  // namespace

void ReduceToColumns(const ReadingSeries& series, double from, double to, int columns,
                     double Reading::*first, std::vector<ColumnRange>* firstOut,
                     double Reading::*second, std::vector<ColumnRange>* secondOut)
{
    const size_t n = columns > 0 ? static_cast<size_t>(columns) : 0;
    firstOut->assign(n, ColumnRange{});
    if (secondOut)
        secondOut->assign(n, ColumnRange{});
    // The outputs already hold n empty columns here, so a caller can index them even for an empty
    // range. The negated comparison also catches NaN bounds.
    if (n == 0 || !(to > from))
        return;
    const double perPixel = columns / (to - from);
    // Starting at the lower bound and stopping at the first reading not before the end relies on
    // the series being in ascending time.
    for (size_t i = series.LowerBound(from); i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        if (r.monotonic >= to)
            break;
        // Rounding can lift a time just below the end to column n, one past the last; the minimum
        // keeps it in the last column.
        const size_t c = std::min(n - 1, static_cast<size_t>((r.monotonic - from) * perPixel));
        Widen((*firstOut)[c], r.*first);
        if (secondOut)
            Widen((*secondOut)[c], r.*second);
    }
}

std::vector<ColumnRange> ReduceToColumns(const ReadingSeries& series, double from, double to,
                                         int columns, double Reading::*value)
{
    std::vector<ColumnRange> out;
    ReduceToColumns(series, from, to, columns, value, &out, value, nullptr);
    return out;
}

AxisTicks RoundTicks(double lo, double hi, int maxTicks)
{
    AxisTicks t;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return t;
    if (hi < lo)
        std::swap(lo, hi);
    if (hi - lo < 1e-9)
    {
        // A flat reading still gets an axis around it.
        const double pad = std::max(1.0, std::fabs(lo) * 0.01);
        lo -= pad;
        hi += pad;
    }
    // At least two ticks, or the division by maxTicks - 1 below would be by zero.
    maxTicks = std::max(2, maxTicks);
    // For 400 to 1130 with 6 ticks raw is 146 and power 100; 1 x 100 is too small, 2 x 100 fits,
    // so the step is 200 and the axis runs from 400 to 1200.
    const double raw = (hi - lo) / (maxTicks - 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
        {
            step = m * power;
            break;
        }
    t.step = step;
    t.lo = std::floor(lo / step) * step;
    t.hi = std::ceil(hi / step) * step;
    return t;
}

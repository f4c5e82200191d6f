#include "core/trend_columns.h"

#include <algorithm>
#include <cmath>

std::vector<ColumnRange> ReduceToColumns(const ReadingSeries& series, double from, double to,
                                         int columns, double Reading::*value)
{
    std::vector<ColumnRange> out(columns > 0 ? static_cast<size_t>(columns) : 0);
    if (out.empty() || !(to > from))
        return out;
    const double perColumn = (to - from) / columns;
    for (size_t i = series.LowerBound(from); i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        if (r.monotonic >= to)
            break;
        const double v = r.*value;
        if (std::isnan(v))
            continue;
        const int c = std::min(columns - 1, static_cast<int>((r.monotonic - from) / perColumn));
        ColumnRange& col = out[static_cast<size_t>(c)];
        if (std::isnan(col.min))
        {
            col.min = col.max = v;
            continue;
        }
        col.min = std::min(col.min, v);
        col.max = std::max(col.max, v);
    }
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
    maxTicks = std::max(2, maxTicks);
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

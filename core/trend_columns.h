#pragma once
// What the trend plot draws, without a window: a long series reduced to one min/max pair per
// pixel column, and round axis ticks. Pure.

#include <vector>

#include "core/reading_series.h"

struct ColumnRange
{
    double min = NAN;  // NaN: no value falls into the column
    double max = NAN;
};

// The values of one member of Reading (e.g. &Reading::co2Avg) with monotonic time in
// [from, to), in `columns` equal slices of time; NaN values skipped. One pass over the part of
// the series inside the range.
std::vector<ColumnRange> ReduceToColumns(const ReadingSeries& series, double from, double to,
                                         int columns, double Reading::*value);

// Two members in one pass over the series (the plot's two CO2 traces).
void ReduceToColumns(const ReadingSeries& series, double from, double to, int columns,
                     double Reading::*first, std::vector<ColumnRange>* firstOut,
                     double Reading::*second, std::vector<ColumnRange>* secondOut);

// Round ticks for an axis from lo to hi: a step of 1, 2 or 5 times a power of ten that gives
// at most maxTicks ticks, and the range widened to whole steps. An empty or flat range is
// widened around its value first.
struct AxisTicks
{
    double lo = 0, hi = 1, step = 1;
};
AxisTicks RoundTicks(double lo, double hi, int maxTicks);

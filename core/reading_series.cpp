#include "core/reading_series.h"

#include <algorithm>

#include "core/transmitter_ui.h"

ReadingSeries::ReadingSeries(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {}

void ReadingSeries::Add(const Reading& r)
{
    if (m_ring.size() < m_capacity)
    {
        // Still growing (the oldest reading is at 0): the memory follows the readings, so a
        // short session (one brenta-cli run) does not set up room for a day. The last step
        // stops at the capacity, not at the next doubling.
        if (m_ring.size() == m_ring.capacity())
            m_ring.reserve(std::min(m_capacity, std::max<size_t>(64, 2 * m_ring.capacity())));
        m_ring.push_back(r);
        return;
    }
    // Full: the newest takes the place of the oldest.
    m_ring[m_start] = r;
    m_start = (m_start + 1) % m_ring.size();
}

void ReadingSeries::Add(double monotonic, double wall, const MeasuredValues& v)
{
    Reading r;
    r.monotonic = monotonic;
    r.wall = wall;
    r.humidity = v.humidity;
    r.temperature = v.temperature;
    r.co2Raw = v.co2Raw;
    r.co2Avg = v.co2Avg;
    Add(r);
}

void ReadingSeries::Clear()
{
    m_ring.clear();
    m_start = 0;
    m_lastChange = -INFINITY;
    m_transmitterFrom = -INFINITY;
}

void ReadingSeries::MarkChange(double monotonic)
{
    m_lastChange = std::max(m_lastChange, monotonic);
}

void ReadingSeries::MarkOtherTransmitter(double monotonic)
{
    MarkChange(monotonic);
    m_transmitterFrom = std::max(m_transmitterFrom, monotonic);
}

size_t ReadingSeries::LowerBound(double t) const
{
    // Readings are appended in time order.
    size_t lo = 0, hi = Size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (At(mid).monotonic < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

WindowStatistics ReadingSeries::Statistics(double from, double to) const
{
    WindowStatistics s;
    from = std::max(from, m_lastChange);
    // Two passes over the window: the mean first, then the sums about it, which keeps the
    // variance and slope exact for readings near 1000 ppm over hours of seconds.
    double sum = 0, sumT = 0;
    double prev = NAN;
    for (size_t i = LowerBound(from); i < Size(); ++i)
    {
        const Reading& r = At(i);
        if (r.monotonic > to)
            break;
        if (std::isnan(r.co2Avg))
            continue;
        if (s.count == 0)
        {
            s.first = r.monotonic;
            s.min = s.max = r.co2Avg;
        }
        else
        {
            s.maxGap = std::max(s.maxGap, r.monotonic - prev);
        }
        prev = r.monotonic;
        s.last = r.monotonic;
        s.min = std::min(s.min, r.co2Avg);
        s.max = std::max(s.max, r.co2Avg);
        sum += r.co2Avg;
        sumT += r.monotonic - from;
        ++s.count;
    }
    if (s.count == 0)
        return s;
    s.span = s.last - s.first;
    s.mean = sum / s.count;
    const double meanT = sumT / s.count;
    double sxx = 0, sxy = 0, syy = 0;
    for (size_t i = LowerBound(from); i < Size(); ++i)
    {
        const Reading& r = At(i);
        if (r.monotonic > to)
            break;
        if (std::isnan(r.co2Avg))
            continue;
        const double dt = r.monotonic - from - meanT;
        const double dy = r.co2Avg - s.mean;
        sxx += dt * dt;
        sxy += dt * dy;
        syy += dy * dy;
    }
    s.sd = s.count > 1 ? std::sqrt(syy / (s.count - 1)) : 0.0;
    if (s.count > 1 && sxx > 0)
        s.slope = sxy / sxx * 60.0;
    return s;
}

/*
 * Turns a series of readings into CSV text in memory. The optional columns are chosen by two
 * flags, which a caller can derive from the series itself. Header and rows test these flags in the
 * same order, so each cell stands under its name.
 */
#include "record/readings_csv.h"

#include <charconv>
#include <cmath>

#include "record/service_record.h"

namespace
{
std::string Number(double value)
{
    // NaN stands for a missing value: the cell stays empty while its comma keeps the later columns
    // in place.
    if (std::isnan(value))
        return std::string();
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool Any(const ReadingSeries& series, double Reading::*value)
{
    for (size_t i = 0; i < series.Size(); ++i)
        if (!std::isnan(series.At(i).*value))
            return true;
    return false;
}
}  // namespace

bool SeriesHasHumidity(const ReadingSeries& series)
{
    return Any(series, &Reading::humidity);
}

bool SeriesHasTemperature(const ReadingSeries& series)
{
    return Any(series, &Reading::temperature);
}

std::string ReadingsCsvHeader(bool humidity, bool temperature)
{
    std::string header = "time";
    if (humidity)
        header += ",humidity_percent_rh";
    if (temperature)
        header += ",temperature_c";
    return header + ",co2_raw_ppm,co2_avg_ppm";
}

std::string ReadingsCsv(const ReadingSeries& series, bool humidity, bool temperature)
{
    std::string out = ReadingsCsvHeader(humidity, temperature) + "\n";
    for (size_t i = 0; i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        // Rounds down to the whole second; the cast alone would cut toward zero, making -0.5 into
        // 0 instead of -1.
        out += IsoLocalTime(static_cast<time_t>(std::floor(r.wall))).utf8_str();
        if (humidity)
            out += "," + Number(r.humidity);
        if (temperature)
            out += "," + Number(r.temperature);
        out += "," + Number(r.co2Raw) + "," + Number(r.co2Avg) + "\n";
    }
    return out;
}

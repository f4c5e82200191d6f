#pragma once
// The session's readings as CSV, with the columns of brenta-cli's `values`: time (local ISO 8601
// with its offset), humidity and temperature where the transmitter measures them, then
// co2_raw_ppm and co2_avg_ppm; "." as decimal separator under any language, a value that was
// not delivered left empty. Window-free and pure; the files are readings_csv_file.h's.

#include <wx/string.h>

#include "core/reading_series.h"

// The header line (without its line end): the columns named with their units, as the service
// record names its columns.
std::string ReadingsCsvHeader(bool humidity, bool temperature);

// Whether any reading carries humidity (temperature): the columns are written only then.
bool SeriesHasHumidity(const ReadingSeries& series);
bool SeriesHasTemperature(const ReadingSeries& series);

// The whole text, header first, each line ending in "\n".
std::string ReadingsCsv(const ReadingSeries& series, bool humidity, bool temperature);

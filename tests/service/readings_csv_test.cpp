// The readings export: the columns of brenta-cli values, missing values empty, "." always.

#include <clocale>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "record/readings_csv.h"

TEST(ReadingsCsvTest, ColumnsOfTheValuesCommand)
{
    ReadingSeries s;
    Reading a;
    a.wall = 1781000000.0;
    a.humidity = 45;
    a.temperature = 22.5;
    a.co2Raw = 1046;
    a.co2Avg = 1040.5;
    s.Add(a);
    Reading b = a;
    b.wall += 2;
    b.co2Avg = NAN;  // not delivered: empty, never 0
    b.humidity = NAN;
    s.Add(b);
    EXPECT_TRUE(SeriesHasHumidity(s));
    EXPECT_TRUE(SeriesHasTemperature(s));

    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed: still "." in the file
    const std::string csv = ReadingsCsv(s, true, true);
    std::setlocale(LC_NUMERIC, "C");
    const size_t end1 = csv.find('\n');
    ASSERT_NE(end1, std::string::npos);
    EXPECT_EQ(csv.substr(0, end1),
              "time,humidity_percent_rh,temperature_c,co2_raw_ppm,co2_avg_ppm");
    const std::string row1 = csv.substr(end1 + 1, csv.find('\n', end1 + 1) - end1 - 1);
    EXPECT_EQ(row1.substr(row1.find(',')), ",45,22.5,1046,1040.5") << row1;
    EXPECT_EQ(row1.substr(0, 4), "2026") << row1;  // ISO local time first
    const std::string row2 = csv.substr(csv.find('\n', end1 + 1) + 1);
    EXPECT_EQ(row2.substr(row2.find(',')), ",,22.5,1046,\n") << row2;

    // Without humidity and temperature only the CO2 columns.
    EXPECT_EQ(ReadingsCsv(ReadingSeries(), false, false), "time,co2_raw_ppm,co2_avg_ppm\n");
}

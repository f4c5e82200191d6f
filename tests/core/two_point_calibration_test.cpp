// The two-point calibration's arithmetic and the bytes it writes (window-free).

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/calibration.h"
#include "core/transmitter_model.h"
#include "core/two_point_calibration.h"

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A transmitter of the range low..high holding the offset and gain words given.
CalibrationParams Stored(int offset, int gain, double low = 0, double high = 2000)
{
    uint8_t customer[transmitter::kImageSize] = {};
    PutWord(customer + 0x58, static_cast<uint16_t>(offset & 0xffff));
    PutWord(customer + 0x5a, static_cast<uint16_t>(gain));
    PutWord(customer + 0x5c, 0);
    PutWord(customer + 0x5e, 2000);
    return MakeCO2CalibrationParams(customer, low, high);
}

// A point whose sensor shows `uncorrected` for the gas `reference`, read through the stored
// correction of p exactly as the transmitter reports it.
TwoPointReading Point(const CalibrationParams& p, double reference, double uncorrected)
{
    TwoPointReading r;
    r.reference = reference;
    const double shown =
        std::isnan(uncorrected) ? kNaN : uncorrected * p.gain / p.gainUnity + p.offset / p.rawScale;
    SetTwoPointReading(p, shown, &r);
    return r;
}

std::vector<uint8_t> Bytes(const uint8_t* b, size_t n)
{
    return std::vector<uint8_t>(b, b + n);
}

}  // namespace

// Each row: the stored words, the two gases with the sensor's uncorrected readings, and the 8
// bytes written at 0x58. After the calibration the transmitter's line reads both references.
TEST(TwoPointCalibration, CorrectionTable)
{
    struct Row
    {
        const char* what;
        int offset, gain;
        double r1, u1, r2, u2;
        std::vector<uint8_t> bytes;  // offset, gain, low point, high point; low byte first
    };
    const Row rows[] = {
        {"factory state, no drift",
         0,
         32768,
         400,
         400,
         1600,
         1600,
         {0x00, 0x00, 0x00, 0x80, 0x90, 0x01, 0x40, 0x06}},
        {"drifted zero (+30 ppm)",
         0,
         32768,
         400,
         430,
         1600,
         1630,
         {0xe2, 0xff, 0x00, 0x80, 0x90, 0x01, 0x40, 0x06}},
        {"drifted span (x 1.1)",
         0,
         32768,
         400,
         440,
         1600,
         1760,
         {0x00, 0x00, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06}},
        // offset 400 - 470 / 1.1 = -27.27 -> -27; gain 32768 / 1.1 = 29789.1 -> 29789
        {"drifted zero and span",
         0,
         32768,
         400,
         470,
         1600,
         1790,
         {0xe5, 0xff, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06}},
        // The stored correction (offset 20, gain 1.1) is taken out of the readings first.
        {"drifted zero on a calibrated transmitter",
         20,
         36045,
         400,
         430,
         1600,
         1630,
         {0xe2, 0xff, 0x00, 0x80, 0x90, 0x01, 0x40, 0x06}},
        // -50.5 rounds away from zero to -51, as the one-point calibration rounds.
        {"offset half a ppm",
         0,
         32768,
         400,
         450.5,
         1600,
         1650.5,
         {0xcd, 0xff, 0x00, 0x80, 0x90, 0x01, 0x40, 0x06}},
        // The least distance allowed: a quarter of the range exactly.
        {"references a quarter of the range apart",
         0,
         32768,
         500,
         500,
         1000,
         1000,
         {0x00, 0x00, 0x00, 0x80, 0xf4, 0x01, 0xe8, 0x03}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const CalibrationParams p = Stored(row.offset, row.gain);
        const TwoPointReading low = Point(p, row.r1, row.u1);
        const TwoPointReading high = Point(p, row.r2, row.u2);
        EXPECT_NEAR(low.uncorrected, row.u1, 1e-9);
        TwoPointResult result;
        ASSERT_EQ(EvaluateTwoPointCalibration(p, low, high, &result), TwoPointVerdict::Accepted);
        uint8_t out[8] = {};
        ASSERT_EQ(EncodeTwoPointCalibration(p, result, low, high, out), TwoPointVerdict::Accepted);
        EXPECT_EQ(Bytes(out, 8), row.bytes);
        // The transmitter's reading under the words written: both references within 1 ppm.
        const double offset = static_cast<int16_t>(out[0] | (out[1] << 8));
        const double gain = out[2] | (out[3] << 8);
        EXPECT_NEAR(row.u1 * gain / 32768 + offset, row.r1, 1.0);
        EXPECT_NEAR(row.u2 * gain / 32768 + offset, row.r2, 1.0);
        EXPECT_EQ(TwoPointRefusalText(TwoPointVerdict::Accepted, p, low, high, result), wxT(""));
    }
}

// Each refusal with the figures its message names; nothing is encoded for any of them.
TEST(TwoPointCalibration, RefusalTable)
{
    struct Row
    {
        const char* what;
        CalibrationParams p;
        double r1, u1, r2, u2;
        TwoPointVerdict verdict;
        std::vector<std::string> inText;  // parts of the message
    };
    const CalibrationParams factory = Stored(0, 32768);
    CalibrationParams nanRange = factory;
    nanRange.rangeHigh = kNaN;
    nanRange.maxOffset = kNaN;
    const Row rows[] = {
        {"references too close",
         factory,
         800,
         800,
         1200,
         1200,
         TwoPointVerdict::ReferencesTooClose,
         {"Die Pruefgase liegen zu nah beieinander", "800.0", "1200.0", "500.0"}},
        {"references in the wrong order",
         factory,
         1600,
         1600,
         400,
         400,
         TwoPointVerdict::ReferencesWrongOrder,
         {"1600.0", "400.0"}},
        {"high reference above the range",
         factory,
         400,
         400,
         2500,
         2500,
         TwoPointVerdict::ReferenceOutOfRange,
         {"2500.0", "0 bis 2000"}},
        {"low reference 0",
         factory,
         0,
         0,
         1600,
         1600,
         TwoPointVerdict::ReferenceOutOfRange,
         {"1600.0"}},
        {"readings equal",
         factory,
         400,
         1000,
         1600,
         1000,
         TwoPointVerdict::ReadingsEqual,
         {"1000.0"}},
        {"readings in the other order",
         factory,
         400,
         1600,
         1600,
         400,
         TwoPointVerdict::ReadingsReversed,
         {"1600.0", "400.0"}},
        {"offset beyond 0.25 x range",
         factory,
         400,
         1000,
         1600,
         2200,
         TwoPointVerdict::DeviationTooLarge,
         {"-600", "500"}},
        {"gain beyond 1 +/- 0.25",
         factory,
         400,
         600,
         1600,
         2400,
         TwoPointVerdict::DeviationTooLarge,
         {"0.667"}},
        {"stored gain 0",
         Stored(0, 0),
         400,
         400,
         1600,
         1600,
         TwoPointVerdict::StoredGainZero,
         {"Verstaerkungsfaktor ist 0"}},
        {"range not a number",
         nanRange,
         400,
         400,
         1600,
         1600,
         TwoPointVerdict::RangeNotFinite,
         {"Messbereich"}},
        {"low reading not delivered",
         factory,
         400,
         kNaN,
         1600,
         1600,
         TwoPointVerdict::ReadingMissing,
         {"keinen CO2-Messwert"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const TwoPointReading low = Point(row.p, row.r1, row.u1);
        const TwoPointReading high = Point(row.p, row.r2, row.u2);
        TwoPointResult result;
        EXPECT_EQ(EvaluateTwoPointCalibration(row.p, low, high, &result), row.verdict);
        const std::string text =
            TwoPointRefusalText(row.verdict, row.p, low, high, result).ToStdString();
        for (const std::string& part : row.inText)
            EXPECT_NE(text.find(part), std::string::npos) << text;
        EXPECT_NE(text.find("keine Aenderungen vorgenommen"), std::string::npos) << text;
    }
}

// Points that do not fit the unsigned 16-bit point words are refused, nothing filled.
TEST(TwoPointCalibration, WordsThatDoNotFitAreRefused)
{
    const CalibrationParams p = Stored(0, 32768, 0, 70000);
    const TwoPointReading low = Point(p, 20000, 20000);
    const TwoPointReading high = Point(p, 66000, 66000);
    TwoPointResult result;
    ASSERT_EQ(EvaluateTwoPointCalibration(p, low, high, &result), TwoPointVerdict::Accepted);
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(EncodeTwoPointCalibration(p, result, low, high, out),
              TwoPointVerdict::WordOutOfRange);
    EXPECT_EQ(Bytes(out, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

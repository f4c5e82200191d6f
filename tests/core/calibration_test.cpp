// Calibration, factory-reset and rate arithmetic and the bytes they produce (window-free).

#include <clocale>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/calibration.h"
#include "core/transmitter_model.h"

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A transmitter in the factory state with the range 0..2000 ppm.
CalibrationParams FactoryState()
{
    uint8_t customer[transmitter::kImageSize] = {};
    PutWord(customer + 0x58, 0);
    PutWord(customer + 0x5a, 32768);
    PutWord(customer + 0x5c, 0);
    PutWord(customer + 0x5e, 2000);
    return MakeCO2CalibrationParams(customer, 0, 2000);
}

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

}  // namespace

TEST(Calibration, ParamsFromCustomerImage)
{
    uint8_t customer[transmitter::kImageSize] = {};
    const uint8_t words[8] = {0xe7, 0xff, 0x7f, 0x81, 0x00, 0x00, 0xd0, 0x07};
    std::copy(words, words + 8, customer + 0x58);
    const CalibrationParams p = MakeCO2CalibrationParams(customer, 0, 2000);
    EXPECT_EQ(p.offset, -25);
    EXPECT_EQ(p.gain, 33151);
    EXPECT_EQ(p.lowPoint, 0);
    EXPECT_EQ(p.highPoint, 2000);
    EXPECT_EQ(p.rawOffset, 0);
    EXPECT_EQ(p.rawScale, 1);
    EXPECT_EQ(p.gainUnity, 32768);
    EXPECT_EQ(p.maxOffset, 500);
    EXPECT_EQ(p.maxGainDeviation, 0.25);
}

// One row: reading and reference on a factory-state transmitter, and what is written.
struct Case
{
    double reading;
    double reference;
    CalibrationVerdict verdict;
    bool upperHalf;
    double gain;  // expected unrounded values (to 0.01)
    double offset;
    std::vector<uint8_t> words;  // at 0x58 when accepted
    uint8_t pointAddress;
    std::vector<uint8_t> point;
};

TEST(Calibration, FactoryStateTable)
{
    const Case cases[] = {
        // Upper half: pivot = lower point 0, offset stays 0, reference written at 0x5e.
        {1040,
         1000,
         CalibrationVerdict::Accepted,
         true,
         31507.69,
         0,
         {0x00, 0x00, 0x14, 0x7b},
         0x5e,
         {0xe8, 0x03}},
        // Lower half: pivot = upper point 2000; offset -25.32 is written as -25 (0xffe7).
        {420,
         400,
         CalibrationVerdict::Accepted,
         false,
         33182.78,
         -25.32,
         {0xe7, 0xff, 0x9f, 0x81},
         0x5c,
         {0x90, 0x01}},
        // Gain factor 0.667: refused by the gain limit.
        {1500, 1000, CalibrationVerdict::DeviationTooLarge, true, 21845.33, 0, {}, 0, {}},
        // Lower half, offset 462 below the limit 500: accepted.
        {700,
         1000,
         CalibrationVerdict::Accepted,
         false,
         25206.15,
         461.54,
         {0xce, 0x01, 0x76, 0x62},
         0x5c,
         {0xe8, 0x03}},
        // Exactly the middle counts as the lower half: pivot 2000.
        {1000,
         1010,
         CalibrationVerdict::Accepted,
         false,
         32440.32,
         20,
         {0x14, 0x00, 0xb8, 0x7e},
         0x5c,
         {0xf2, 0x03}},
        // Both limits exceeded.
        {500, 1000, CalibrationVerdict::DeviationTooLarge, false, 21845.33, 666.67, {}, 0, {}},
        // A gain factor exactly 0.25 away from 1 is refused.
        {1600, 1200, CalibrationVerdict::DeviationTooLarge, true, 24576, 0, {}, 0, {}},
        // Just inside the gain limit.
        {1600,
         1201,
         CalibrationVerdict::Accepted,
         true,
         24596.48,
         0,
         {0x00, 0x00, 0x14, 0x60},
         0x5e,
         {0xb1, 0x04}},
        // No change at all: the words stay, the point becomes the reference.
        {1500,
         1500,
         CalibrationVerdict::Accepted,
         true,
         32768,
         0,
         {0x00, 0x00, 0x00, 0x80},
         0x5e,
         {0xdc, 0x05}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.reading << " -> " << c.reference);
        CalibrationParams p = FactoryState();
        ASSERT_EQ(CheckCalibrationInputs(p), CalibrationVerdict::Accepted);
        SetCalibrationReading(&p, c.reading);
        EXPECT_EQ(p.measured, c.reading);
        EXPECT_EQ(p.uncorrected, c.reading);
        EXPECT_EQ(CheckCalibrationReading(p), CalibrationVerdict::Accepted);
        p.reference = c.reference;
        double offset = kNaN, gain = kNaN;
        bool upper = !c.upperHalf;
        EXPECT_EQ(EvaluateCalibration(p, &offset, &gain, &upper), c.verdict);
        EXPECT_EQ(ComputeCalibration(p, nullptr, nullptr, nullptr),
                  c.verdict == CalibrationVerdict::Accepted);
        EXPECT_EQ(upper, c.upperHalf);
        EXPECT_NEAR(gain, c.gain, 0.01);
        EXPECT_NEAR(offset, c.offset, 0.01);
        if (c.verdict != CalibrationVerdict::Accepted)
            continue;
        CalibrationWrite w;
        ASSERT_EQ(EncodeCalibration(p, offset, gain, upper, &w), CalibrationVerdict::Accepted);
        EXPECT_EQ(Bytes(w.words, 4), c.words);
        EXPECT_EQ(w.pointAddress, c.pointAddress);
        EXPECT_EQ(Bytes(w.point, 2), c.point);
    }
}

TEST(Calibration, SecondCalibrationOnCalibratedTransmitter)
{
    // After 420/400 the transmitter holds offset -25, gain 33183, points 400 and 2000. The
    // uncorrected value 1500 now reads 1500 x 33183 / 32768 - 25 = 1493.99 ppm.
    uint8_t customer[transmitter::kImageSize] = {};
    PutWord(customer + 0x58, static_cast<uint16_t>(-25 & 0xffff));
    PutWord(customer + 0x5a, 33183);
    PutWord(customer + 0x5c, 400);
    PutWord(customer + 0x5e, 2000);
    CalibrationParams p = MakeCO2CalibrationParams(customer, 0, 2000);
    const double reading = 1494;  // the averaged value the transmitter sends (whole ppm)
    SetCalibrationReading(&p, reading);
    // Worked by hand: uncorrected = (1494 + 25) / (33183 / 32768) = 1500.0054...
    EXPECT_NEAR(p.uncorrected, 1519.0 * 32768.0 / 33183.0, 1e-9);
    p.reference = 1520;
    double offset, gain;
    bool upper;
    ASSERT_TRUE(ComputeCalibration(p, &offset, &gain, &upper));
    EXPECT_TRUE(upper);
    // Upper half, pivot = lower point 400:
    // gain = 32768 x (33183/32768 + (1520 - 1494) / (u - 400))
    const double u = 1519.0 * 32768.0 / 33183.0;
    const double expGain = 32768.0 * (33183.0 / 32768.0 + 26.0 / (u - 400.0));
    // offset = (33183/32768 - gain/32768) x 400 - 25
    const double expOffset = (33183.0 / 32768.0 - expGain / 32768.0) * 400.0 - 25.0;
    EXPECT_NEAR(gain, expGain, 1e-9);
    EXPECT_NEAR(offset, expOffset, 1e-9);
    EXPECT_NEAR(gain, 33957.51, 0.01);
    EXPECT_NEAR(offset, -34.45, 0.01);
    CalibrationWrite w;
    ASSERT_EQ(EncodeCalibration(p, offset, gain, upper, &w), CalibrationVerdict::Accepted);
    // -34 = 0xffde, 33958 = 0x84a6; reference 1520 = 0x05f0 at 0x5e.
    EXPECT_EQ(Bytes(w.words, 4), (std::vector<uint8_t>{0xde, 0xff, 0xa6, 0x84}));
    EXPECT_EQ(w.pointAddress, 0x5e);
    EXPECT_EQ(Bytes(w.point, 2), (std::vector<uint8_t>{0xf0, 0x05}));
    // The point on the other half keeps its corrected reading: at uncorrected 400 the old
    // and the new correction give the same value (up to the rounding of the words).
    EXPECT_NEAR(400 * 33183.0 / 32768 - 25, 400 * gain / 32768 + offset, 1e-9);
}

TEST(Calibration, OffsetLimitAlone)
{
    // A stored offset of 490 leaves little room: a small turn about the upper point pushes
    // the offset past 500 while the gain factor stays near 1.
    CalibrationParams p = FactoryState();
    p.offset = 490;
    SetCalibrationReading(&p, 700);  // uncorrected 210: lower half, pivot 2000
    EXPECT_EQ(p.uncorrected, 210);
    double offset, gain;
    p.reference = 680;  // offset 467.65: accepted
    EXPECT_EQ(EvaluateCalibration(p, &offset, &gain, nullptr), CalibrationVerdict::Accepted);
    EXPECT_NEAR(offset, 467.65, 0.01);
    p.reference = 720;  // offset 512.35: refused, gain factor only 0.011 from 1
    EXPECT_EQ(EvaluateCalibration(p, &offset, &gain, nullptr),
              CalibrationVerdict::DeviationTooLarge);
    EXPECT_NEAR(offset, 512.35, 0.01);
    EXPECT_NEAR(gain / 32768, 1 - 20.0 / 1790, 1e-12);
    // The limit compares the whole part towards zero: -100.9 is cut to -100 and refused
    // under a limit of 100, -99.9 passes.
    p.offset = 0;
    p.maxOffset = 100;
    SetCalibrationReading(&p, 1000);  // lower half, pivot 2000: offset = (1 - g) x 2000
    p.reference = 1000 - 100.9 / 2;   // g = 1 + 100.9/2000
    EXPECT_EQ(EvaluateCalibration(p, &offset, &gain, nullptr),
              CalibrationVerdict::DeviationTooLarge);
    EXPECT_NEAR(offset, -100.9, 1e-9);
    p.reference = 1000 - 99.9 / 2;
    EXPECT_EQ(EvaluateCalibration(p, &offset, &gain, nullptr), CalibrationVerdict::Accepted);
    EXPECT_NEAR(offset, -99.9, 1e-9);
}

TEST(Calibration, RefusedInputs)
{
    // Stored gain 0: the correction cannot be taken out of the reading.
    CalibrationParams p = FactoryState();
    p.gain = 0;
    EXPECT_EQ(CheckCalibrationInputs(p), CalibrationVerdict::StoredGainZero);
    p.uncorrected = p.measured = 1040;
    p.reference = 1000;
    EXPECT_EQ(EvaluateCalibration(p, nullptr, nullptr, nullptr),
              CalibrationVerdict::StoredGainZero);

    // A range that is not a pair of finite numbers (it would switch the offset limit off).
    for (double bad : {kNaN, kInf, -kInf})
    {
        for (int end = 0; end < 2; ++end)
        {
            uint8_t customer[transmitter::kImageSize] = {};
            PutWord(customer + 0x5a, 32768);
            PutWord(customer + 0x5e, 2000);
            p = MakeCO2CalibrationParams(customer, end == 0 ? bad : 0, end == 1 ? bad : 2000);
            EXPECT_EQ(CheckCalibrationInputs(p), CalibrationVerdict::RangeNotFinite);
            p.uncorrected = p.measured = 420;
            p.reference = 400;
            EXPECT_FALSE(ComputeCalibration(p, nullptr, nullptr, nullptr));
        }
    }

    // A reading exactly at the pivot: upper half with lower point 1500 would divide by 0.
    p = FactoryState();
    p.lowPoint = 1500;
    SetCalibrationReading(&p, 1500);
    p.reference = 1400;
    EXPECT_EQ(CheckCalibrationReading(p), CalibrationVerdict::ReadingAtPivot);
    bool upper = false;
    EXPECT_EQ(EvaluateCalibration(p, nullptr, nullptr, &upper), CalibrationVerdict::ReadingAtPivot);
    EXPECT_TRUE(upper);
    SetCalibrationReading(&p, 1501);
    EXPECT_EQ(CheckCalibrationReading(p), CalibrationVerdict::Accepted);
    // ... and lower half with the upper point at 600.
    p = FactoryState();
    p.highPoint = 600;
    SetCalibrationReading(&p, 600);
    EXPECT_EQ(CheckCalibrationReading(p), CalibrationVerdict::ReadingAtPivot);
    EXPECT_EQ(EvaluateCalibration(p, nullptr, nullptr, nullptr),
              CalibrationVerdict::ReadingAtPivot);

    // A reading that is not a number never passes the limits.
    p = FactoryState();
    p.measured = p.uncorrected = kNaN;
    p.reference = 1000;
    EXPECT_NE(CheckCalibrationReading(p), CalibrationVerdict::Accepted);
    EXPECT_FALSE(ComputeCalibration(p, nullptr, nullptr, nullptr));
}

TEST(Calibration, WordsThatDoNotFitAreRefused)
{
    // A wide range lets an offset beyond the signed word pass the offset limit.
    CalibrationParams p = FactoryState();
    CalibrationWrite w;
    EXPECT_EQ(EncodeCalibration(p, 32767.4, 32768, true, &w), CalibrationVerdict::Accepted);
    EXPECT_EQ(EncodeCalibration(p, 32767.5, 32768, true, &w), CalibrationVerdict::WordOutOfRange);
    EXPECT_EQ(EncodeCalibration(p, -32768.4, 32768, true, &w), CalibrationVerdict::Accepted);
    EXPECT_EQ(Bytes(w.words, 2), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(EncodeCalibration(p, -32768.5, 32768, true, &w), CalibrationVerdict::WordOutOfRange);
    // Rounding of the offset is half away from zero in both directions.
    EXPECT_EQ(EncodeCalibration(p, -2.5, 32768, true, &w), CalibrationVerdict::Accepted);
    EXPECT_EQ(Bytes(w.words, 2), (std::vector<uint8_t>{0xfd, 0xff}));
    EXPECT_EQ(EncodeCalibration(p, 2.5, 32768, true, &w), CalibrationVerdict::Accepted);
    EXPECT_EQ(Bytes(w.words, 2), (std::vector<uint8_t>{0x03, 0x00}));
    // A reference that does not fit the unsigned point word.
    p.reference = 65535.4;
    EXPECT_EQ(EncodeCalibration(p, 0, 32768, true, &w), CalibrationVerdict::Accepted);
    EXPECT_EQ(Bytes(w.point, 2), (std::vector<uint8_t>{0xff, 0xff}));
    p.reference = 65535.5;
    EXPECT_EQ(EncodeCalibration(p, 0, 32768, true, &w), CalibrationVerdict::WordOutOfRange);
    p.reference = -0.6;
    EXPECT_EQ(EncodeCalibration(p, 0, 32768, true, &w), CalibrationVerdict::WordOutOfRange);
    p.reference = kNaN;
    EXPECT_EQ(EncodeCalibration(p, 0, 32768, true, &w), CalibrationVerdict::WordOutOfRange);
}

TEST(Calibration, DateBytes)
{
    uint8_t d[3];
    EncodeCalibrationDate(2010, 3, 5, d);
    EXPECT_EQ(Bytes(d, 3), (std::vector<uint8_t>{10, 3, 5}));
    EncodeCalibrationDate(2256, 12, 31, d);  // year taken modulo 256
    EXPECT_EQ(Bytes(d, 3), (std::vector<uint8_t>{0, 12, 31}));
}

TEST(FactoryReset, Bytes)
{
    uint8_t b[8];
    ASSERT_TRUE(EncodeFactoryReset(0, 2000, b));
    EXPECT_EQ(Bytes(b, 8), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xd0, 0x07}));
    // Ends are cut towards zero, not rounded.
    ASSERT_TRUE(EncodeFactoryReset(399.9, 65535.9, b));
    EXPECT_EQ(Bytes(b + 4, 4), (std::vector<uint8_t>{0x8f, 0x01, 0xff, 0xff}));
    ASSERT_TRUE(EncodeFactoryReset(-0.9, 2000, b));  // cut to 0
    EXPECT_EQ(Bytes(b + 4, 2), (std::vector<uint8_t>{0x00, 0x00}));

    const double refused[][2] = {{-1, 2000}, {0, 65536}, {kNaN, 2000}, {0, kNaN},
                                 {0, kInf},  {-kInf, 0}, {0, 1e10}};
    for (const auto& r : refused)
    {
        uint8_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(EncodeFactoryReset(r[0], r[1], untouched)) << r[0] << ".." << r[1];
        EXPECT_EQ(untouched[0], 9);
    }
    EXPECT_EQ(Bytes(kFactoryResetDate, 3), (std::vector<uint8_t>{1, 1, 1}));
}

TEST(Rate, Limits)
{
    const struct
    {
        double seconds;
        bool ok;
        uint16_t tenths;
    } cases[] = {
        {15, true, 150},   {15.05, true, 150}, {15.09, true, 150}, {3600, true, 36000},
        {14.99, false, 0}, {3600.5, false, 0}, {0, false, 0},      {-20, false, 0},
        {kNaN, false, 0},  {kInf, false, 0},   {17.9, true, 179},  {100.1, true, 1001},
    };
    for (const auto& c : cases)
    {
        uint16_t t = 7;
        EXPECT_EQ(RateToTenths(c.seconds, &t), c.ok) << c.seconds;
        EXPECT_EQ(t, c.ok ? c.tenths : 7) << c.seconds;
    }
}

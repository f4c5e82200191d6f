#pragma once
// The arithmetic of the one-point customer calibration, the factory reset and the measurement
// rate, and the exact bytes they write into the transmitter's customer area.
//
// Window-free and pure (no toolkit, no bus): the operations of MyApp gather the inputs, call
// these functions and write what they return. Any thread.

#include <cstdint>

#include <wx/string.h>

// Inputs of a calibration. For the CO2 channel: rawOffset 0, rawScale 1, gainUnity 32768,
// the four customer words, the factory range and the limits 0.25 x rangeHigh and 0.25.
struct CalibrationParams
{
    double rawOffset = 0;         // raw reading at zero: ppm = (raw - rawOffset) / rawScale
    double rawScale = 1;          // raw units per ppm
    double gainUnity = 32768;     // gain word that stands for the factor 1
    double offset = 0;            // customer offset word now in the transmitter (signed, ppm)
    double gain = 32768;          // customer gain word now in the transmitter
    double rangeLow = 0;          // lower end of the measuring range, ppm
    double rangeHigh = 0;         // upper end of the measuring range, ppm
    double lowPoint = 0;          // stored reference value of the lower calibration point, ppm
    double highPoint = 0;         // stored reference value of the upper calibration point, ppm
    double measured = 0;          // the transmitter's current reading, ppm
    double uncorrected = 0;       // the current reading with the customer correction taken out
    double reference = 0;         // reference value entered by the technician, ppm
    double maxOffset = 0;         // limit on |new offset| (whole ppm)
    double maxGainDeviation = 0;  // limit on |1 - new gain factor|
};

// Why a calibration is or is not carried out. Everything but Accepted writes nothing.
enum class CalibrationVerdict
{
    Accepted,
    DeviationTooLarge,  // the offset or gain limit is exceeded
    StoredGainZero,     // the stored gain word is 0: the correction cannot be taken out
    RangeNotFinite,     // the factory range is not a pair of finite numbers
    ReadingAtPivot,     // the uncorrected reading equals the pivot: no line through two points
    WordOutOfRange,     // a value to write does not fit its 16-bit word
    ReadingMissing,     // the transmitter did not deliver the reading (it is unknown, not 0)
};

// The CO2 calibration's inputs from the customer image (words at 0x58..0x5e) and the
// decoded factory range; measured, uncorrected and reference are left 0.
CalibrationParams MakeCO2CalibrationParams(const uint8_t* customerImage, double rangeLow,
                                           double rangeHigh);

// Checks that a calibration can be computed at all from what was read: the stored gain is
// not 0 and the range (and with it the offset limit) is finite.
CalibrationVerdict CheckCalibrationInputs(const CalibrationParams& p);

// measured = (rawValue - rawOffset) / rawScale; uncorrected = the same with the customer
// correction taken out. Call only after CheckCalibrationInputs accepted p.
void SetCalibrationReading(CalibrationParams* p, double rawValue);

// Checks the reading set by SetCalibrationReading before a reference is asked for: a reading
// that is not a number was not delivered (ReadingMissing); the uncorrected reading must be a
// finite number and must not lie on the pivot (the calibration
// point of the other half of the range), or no correction line can be drawn through the two.
CalibrationVerdict CheckCalibrationReading(const CalibrationParams& p);

// The new offset and gain word: turns the correction line about the calibration point of the
// other half of the range (the pivot) so that the current reading becomes the reference.
// A reading exactly at the middle of the range counts as the lower half. Refuses the inputs
// CheckCalibrationInputs refuses, a reading at the pivot, any non-finite result, and results
// beyond the limits (DeviationTooLarge). The out values are written in every case where they
// could be computed; null pointers are allowed.
CalibrationVerdict EvaluateCalibration(const CalibrationParams& p, double* newOffset,
                                       double* newGain, bool* upperHalf);
// The same, true only for Accepted.
bool ComputeCalibration(const CalibrationParams& p, double* newOffset, double* newGain,
                        bool* upperHalf);

// The bytes a calibration writes, in the order they are written.
struct CalibrationWrite
{
    uint8_t words[4];      // at 0x58: offset (two's complement), gain; low byte first
    uint8_t pointAddress;  // 0x5e for the upper half, 0x5c for the lower
    uint8_t point[2];      // the reference in raw units, low byte first
};

// Rounds offset, gain and reference x rawScale + rawOffset half away from zero and encodes
// them. WordOutOfRange (nothing filled) when the offset does not fit a signed 16-bit word or
// the gain or point an unsigned one.
CalibrationVerdict EncodeCalibration(const CalibrationParams& p, double newOffset, double newGain,
                                     bool upperHalf, CalibrationWrite* out);

// Calibration date bytes: year - 2000 modulo 256, month 1..12, day 1..31.
void EncodeCalibrationDate(int year, int month, int day, uint8_t out[3]);

// The 8 bytes a factory reset writes at 0x58: offset 0, gain 32768, and the range ends cut
// to whole ppm towards zero as the lower and upper calibration point. False (nothing filled)
// when a range end is not finite or its whole part lies outside 0..65535.
bool EncodeFactoryReset(double rangeLow, double rangeHigh, uint8_t out[8]);
// The date bytes of a reset: year byte 1 marks a restored factory calibration.
constexpr uint8_t kFactoryResetDate[3] = {1, 1, 1};

// A reference value the technician may enter: a positive number inside the measuring range
// (ends included). Anything else is a typing error, not a calibration to refuse.
bool IsReferenceAcceptable(double reference, double rangeLow, double rangeHigh);

// Measurement-rate limits in seconds, both accepted.
constexpr double kMinRateSeconds = 15;
constexpr double kMaxRateSeconds = 3600;

// Seconds to the rate word in tenths of a second (cut towards zero). False when the value
// lies outside kMinRateSeconds..kMaxRateSeconds.
bool RateToTenths(double seconds, uint16_t* tenths);

// A 16-bit word, low byte first.
void PutWord(uint8_t* out, uint16_t value);

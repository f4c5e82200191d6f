#pragma once
// The arithmetic of the two-point customer calibration: a low and a high reference gas, each
// with the transmitter's reading, give one straight correction line through both, and the 8
// bytes it writes at customer 0x58 (offset, gain, lower and upper calibration point).
//
// Window-free and pure (no toolkit, no bus), like the one-point arithmetic in calibration.h,
// whose inputs (CalibrationParams: the stored words, the range, the limits) it shares. Any
// thread.

#include <cstdint>

#include <wx/string.h>

#include "core/calibration.h"

// One point of a two-point calibration: the reference gas and what the transmitter showed.
struct TwoPointReading
{
    double reference = 0;    // ppm, the reference gas's value
    double measured = 0;     // ppm, the reading as shown (with the stored correction)
    double uncorrected = 0;  // ppm, the same with the stored correction taken out
};

// Why a two-point calibration is or is not carried out. Everything but Accepted writes nothing.
enum class TwoPointVerdict
{
    Accepted,
    RangeNotFinite,        // the factory range is not a pair of finite numbers
    StoredGainZero,        // the stored gain word is 0: the correction cannot be taken out
    ReadingMissing,        // a reading was not delivered (unknown, not 0)
    ReferenceOutOfRange,   // a reference lies outside the measuring range (or is not > 0)
    ReferencesWrongOrder,  // the low gas's reference is not below the high gas's
    ReferencesTooClose,    // less than a quarter of the measuring range between them
    ReadingsEqual,         // both uncorrected readings are the same: no line through them
    ReadingsReversed,      // the readings lie in the other order than the references
    DeviationTooLarge,     // the offset or gain limit is exceeded (or a result is not finite)
    WordOutOfRange,        // a value to write does not fit its 16-bit word
};

// The correction a two-point calibration computes.
struct TwoPointResult
{
    double gainFactor = 0;   // k = (r2 - r1) / (u2 - u1)
    double newGain = 0;      // gain word: gainUnity x k
    double newOffset = 0;    // offset word: rawScale x (r1 - k x u1)
    double minDistance = 0;  // ppm, the least distance of the references (a quarter of the range)
};

// Fills measured and uncorrected of a point from a raw reading under the stored correction of
// p (as SetCalibrationReading does for the one-point calibration).
void SetTwoPointReading(const CalibrationParams& p, double rawValue, TwoPointReading* point);

// Checks both points and computes the correction. The result is filled as far as it could be
// computed (null allowed).
TwoPointVerdict EvaluateTwoPointCalibration(const CalibrationParams& p, const TwoPointReading& low,
                                            const TwoPointReading& high, TwoPointResult* result);

// The 8 bytes written at customer 0x58: offset (two's complement), gain, the low reference as
// the lower calibration point (0x5c) and the high one as the upper (0x5e); 16-bit words, low
// byte first, rounded half away from zero as the one-point calibration rounds. WordOutOfRange
// (nothing filled) when a value does not fit its word.
TwoPointVerdict EncodeTwoPointCalibration(const CalibrationParams& p, const TwoPointResult& result,
                                          const TwoPointReading& low, const TwoPointReading& high,
                                          uint8_t out[8]);

// The message of a refusal, with the figures that caused it (translated).
wxString TwoPointRefusalText(TwoPointVerdict verdict, const CalibrationParams& p,
                             const TwoPointReading& low, const TwoPointReading& high,
                             const TwoPointResult& result);

#include "core/calibration.h"

#include <cmath>

#include "core/transmitter_model.h"
#include "framework/my_string.h"

using namespace transmitter;

CalibrationParams MakeCO2CalibrationParams(const uint8_t* customerImage, double rangeLow,
                                           double rangeHigh)
{
    CalibrationParams p;
    p.rawOffset = 0;
    p.rawScale = 1;
    p.gainUnity = kGainUnity;
    p.offset = GetSignedWord(customerImage, kCustomerOffset);
    p.gain = GetWord(customerImage, kCustomerGain);
    p.rangeLow = rangeLow;
    p.rangeHigh = rangeHigh;
    p.lowPoint = GetWord(customerImage, kCustomerLowPoint);
    p.highPoint = GetWord(customerImage, kCustomerHighPoint);
    p.maxOffset = 0.25 * rangeHigh;
    p.maxGainDeviation = 0.25;
    return p;
}

CalibrationVerdict CheckCalibrationInputs(const CalibrationParams& p)
{
    // A NaN range would make the offset limit compare false and so switch it off.
    if (!std::isfinite(p.rangeLow) || !std::isfinite(p.rangeHigh) || !std::isfinite(p.maxOffset))
        return CalibrationVerdict::RangeNotFinite;
    if (p.gain == 0)
        return CalibrationVerdict::StoredGainZero;
    return CalibrationVerdict::Accepted;
}

void SetCalibrationReading(CalibrationParams* p, double rawValue)
{
    p->measured = (rawValue - p->rawOffset) / p->rawScale;
    p->uncorrected = (p->measured - p->offset / p->rawScale) / (p->gain / p->gainUnity);
}

namespace
{

bool IsUpperHalf(const CalibrationParams& p)
{
    // A reading exactly at the middle of the range counts as the lower half.
    return p.rangeLow + (p.rangeHigh - p.rangeLow) * 0.5 < p.uncorrected;
}

}  // namespace

CalibrationVerdict CheckCalibrationReading(const CalibrationParams& p)
{
    const CalibrationVerdict inputs = CheckCalibrationInputs(p);
    if (inputs != CalibrationVerdict::Accepted)
        return inputs;
    // A value read leaves a value the answer did not carry as NaN: unknown, never 0 ppm.
    if (std::isnan(p.measured))
        return CalibrationVerdict::ReadingMissing;
    if (!std::isfinite(p.measured) || !std::isfinite(p.uncorrected))
        return CalibrationVerdict::DeviationTooLarge;
    const double pivot = IsUpperHalf(p) ? p.lowPoint : p.highPoint;
    return p.uncorrected == pivot ? CalibrationVerdict::ReadingAtPivot
                                  : CalibrationVerdict::Accepted;
}

CalibrationVerdict EvaluateCalibration(const CalibrationParams& p, double* newOffset,
                                       double* newGain, bool* upperHalf)
{
    const CalibrationVerdict inputs = CheckCalibrationInputs(p);
    if (inputs != CalibrationVerdict::Accepted)
        return inputs;

    const bool upper = IsUpperHalf(p);
    if (upperHalf)
        *upperHalf = upper;
    // The calibration point in the other half keeps its corrected reading.
    const double pivot = upper ? p.lowPoint : p.highPoint;
    if (p.uncorrected == pivot)
        return CalibrationVerdict::ReadingAtPivot;

    const double gain =
        p.gainUnity * (p.gain / p.gainUnity + (p.reference - p.measured) / (p.uncorrected - pivot));
    const double offset =
        p.rawScale * ((p.gain / p.gainUnity - gain / p.gainUnity) * pivot + p.offset / p.rawScale);
    if (newGain)
        *newGain = gain;
    if (newOffset)
        *newOffset = offset;
    // Non-finite inputs (a NaN reading, say) would slip through both limit comparisons.
    if (!std::isfinite(gain) || !std::isfinite(offset))
        return CalibrationVerdict::DeviationTooLarge;

    if (std::fabs(std::trunc(offset / p.rawScale)) >= p.maxOffset)
        return CalibrationVerdict::DeviationTooLarge;
    if (std::fabs(1.0 - gain / p.gainUnity) >= p.maxGainDeviation)
        return CalibrationVerdict::DeviationTooLarge;
    return CalibrationVerdict::Accepted;
}

bool ComputeCalibration(const CalibrationParams& p, double* newOffset, double* newGain,
                        bool* upperHalf)
{
    return EvaluateCalibration(p, newOffset, newGain, upperHalf) == CalibrationVerdict::Accepted;
}

void PutWord(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value & 0xff);
    out[1] = static_cast<uint8_t>(value >> 8);
}

namespace
{

// Rounds half away from zero and checks the whole number against [lo, hi] before converting,
// so that no out-of-range double is ever converted to an integer.
bool RoundToRange(double value, long lo, long hi, long* out)
{
    const double whole = std::trunc(RoundHalf(value));
    if (!std::isfinite(whole) || whole < lo || whole > hi)
        return false;
    *out = static_cast<long>(whole);
    return true;
}

}  // namespace

CalibrationVerdict EncodeCalibration(const CalibrationParams& p, double newOffset, double newGain,
                                     bool upperHalf, CalibrationWrite* out)
{
    long offset, gain, point;
    if (!RoundToRange(newOffset, -32768, 32767, &offset) ||
        !RoundToRange(newGain, 0, 65535, &gain) ||
        !RoundToRange(p.reference * p.rawScale + p.rawOffset, 0, 65535, &point))
        return CalibrationVerdict::WordOutOfRange;
    // Two's complement of the offset in 16 bits.
    PutWord(out->words, static_cast<uint16_t>(offset & 0xffff));
    PutWord(out->words + 2, static_cast<uint16_t>(gain));
    out->pointAddress = upperHalf ? kCustomerHighPoint : kCustomerLowPoint;
    PutWord(out->point, static_cast<uint16_t>(point));
    return CalibrationVerdict::Accepted;
}

void EncodeCalibrationDate(int year, int month, int day, uint8_t out[3])
{
    out[0] = static_cast<uint8_t>((year - 2000) & 0xff);
    out[1] = static_cast<uint8_t>(month);
    out[2] = static_cast<uint8_t>(day);
}

bool EncodeFactoryReset(double rangeLow, double rangeHigh, uint8_t out[8])
{
    const double ends[2] = {std::trunc(rangeLow), std::trunc(rangeHigh)};
    for (double end : ends)
    {
        if (!std::isfinite(end) || end < 0 || end > 65535)
            return false;
    }
    PutWord(out, 0);                                   // offset
    PutWord(out + 2, 0x8000);                          // gain 32768 = factor 1
    PutWord(out + 4, static_cast<uint16_t>(ends[0]));  // lower calibration point
    PutWord(out + 6, static_cast<uint16_t>(ends[1]));  // upper calibration point
    return true;
}

bool RateToTenths(double seconds, uint16_t* tenths)
{
    // NaN fails both comparisons, so test for the accepted range rather than the refused one.
    if (!(seconds >= kMinRateSeconds && seconds <= kMaxRateSeconds))
        return false;
    *tenths = static_cast<uint16_t>(std::trunc(seconds * 10));
    return true;
}

bool IsReferenceAcceptable(double reference, double rangeLow, double rangeHigh)
{
    return std::isfinite(reference) && reference > 0 && std::isfinite(rangeLow) &&
           std::isfinite(rangeHigh) && reference >= rangeLow && reference <= rangeHigh;
}

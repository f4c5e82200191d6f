/*
 * Computes the straight line that maps two uncorrected readings onto their two references, and
 * turns it into the words a calibration writes. A point's reading is filled first, then the pair
 * is evaluated, and only an accepted result is encoded; a refusal from either step goes to the
 * text function together with the same points and result. Nothing is kept between calls: the
 * stored correction, range and limits all come in through the calibration parameters. The checks
 * run in a fixed order, and the first that fails decides the verdict.
 */
#include "core/two_point_calibration.h"

#include <cmath>

#include <wx/intl.h>

#include "framework/my_string.h"

void SetTwoPointReading(const CalibrationParams& p, double rawValue, TwoPointReading* point)
{
    // SetCalibrationReading stores its results in the parameters it is given, so a copy is used;
    // the caller's set stays unchanged and serves both gases. The point's reference is left alone.
    CalibrationParams q = p;
    SetCalibrationReading(&q, rawValue);
    point->measured = q.measured;
    point->uncorrected = q.uncorrected;
}

namespace
{

// Rounds half away from zero and checks the whole number against [lo, hi] before converting.
bool RoundToWord(double value, long lo, long hi, long* out)
{
    // The range is compared while the value is still a double, because converting one that does
    // not fit a long is undefined. NaN and infinity fail the finite test, and out is written only
    // on success.
    const double whole = std::trunc(RoundHalf(value));
    if (!std::isfinite(whole) || whole < lo || whole > hi)
        return false;
    *out = static_cast<long>(whole);
    return true;
}

// The checks on the two points before anything is computed from them.
TwoPointVerdict CheckPoints(const CalibrationParams& p, const TwoPointReading& low,
                            const TwoPointReading& high, double minDistance)
{
    // Tested first, so that a missing reading is reported as such. NaN makes the comparisons
    // further down false and would slip through the order checks.
    if (std::isnan(low.measured) || std::isnan(high.measured))
        return TwoPointVerdict::ReadingMissing;
    if (!IsReferenceAcceptable(low.reference, p.rangeLow, p.rangeHigh) ||
        !IsReferenceAcceptable(high.reference, p.rangeLow, p.rangeHigh))
        return TwoPointVerdict::ReferenceOutOfRange;
    // Strictly below: two equal references are refused here too, as the wrong order.
    if (!(low.reference < high.reference))
        return TwoPointVerdict::ReferencesWrongOrder;
    if (high.reference - low.reference < minDistance)
        return TwoPointVerdict::ReferencesTooClose;
    // The measured value can be finite while the uncorrected one is not, and the line is computed
    // from the uncorrected ones.
    if (!std::isfinite(low.uncorrected) || !std::isfinite(high.uncorrected))
        return TwoPointVerdict::DeviationTooLarge;
    // This check and the next leave a strictly positive difference of the readings. The division
    // for the gain factor therefore never has a zero divisor, and with the references in ascending
    // order the factor cannot be negative.
    if (high.uncorrected == low.uncorrected)
        return TwoPointVerdict::ReadingsEqual;
    if (high.uncorrected < low.uncorrected)
        return TwoPointVerdict::ReadingsReversed;
    return TwoPointVerdict::Accepted;
}

}  // namespace

TwoPointVerdict EvaluateTwoPointCalibration(const CalibrationParams& p, const TwoPointReading& low,
                                            const TwoPointReading& high, TwoPointResult* result)
{
    TwoPointResult r;
    // Both refusals of the stored inputs return before result is touched, so the caller's struct
    // keeps what it held.
    switch (CheckCalibrationInputs(p))
    {
    case CalibrationVerdict::Accepted:
        break;
    case CalibrationVerdict::StoredGainZero:
        return TwoPointVerdict::StoredGainZero;
    default:
        return TwoPointVerdict::RangeNotFinite;
    }
    // A range of 0 to 2000 ppm demands 500 ppm between the gases. The distance is handed out
    // before the points are checked because the refusal for gases too close together prints it.
    r.minDistance = 0.25 * (p.rangeHigh - p.rangeLow);
    if (result)
        *result = r;
    const TwoPointVerdict points = CheckPoints(p, low, high, r.minDistance);
    if (points != TwoPointVerdict::Accepted)
        return points;

    // The line through both points in uncorrected terms: reference = k x uncorrected + b.
    r.gainFactor = (high.reference - low.reference) / (high.uncorrected - low.uncorrected);
    // Readings of 500 and 1500 uncorrected against references of 400 and 1600 give a factor of
    // 1200 / 1000 = 1.2 and an offset of 400 - 1.2 x 500 = -200 ppm; the second point agrees, 1.2
    // x 1500 - 200 = 1600. With a gainUnity of 32768 the gain word is 39321.6, still unrounded
    // here.
    r.newGain = p.gainUnity * r.gainFactor;
    r.newOffset = p.rawScale * (low.reference - r.gainFactor * low.uncorrected);
    // Handed out before the limits are tested, so that a refusal can show the offset and factor
    // that exceeded them.
    if (result)
        *result = r;
    // Readings that differ by next to nothing can overflow the factor. A NaN would pass both limit
    // comparisons below, since they are false for it.
    if (!std::isfinite(r.newGain) || !std::isfinite(r.newOffset))
        return TwoPointVerdict::DeviationTooLarge;
    // The limits as the one-point calibration compares them.
    if (std::fabs(std::trunc(r.newOffset / p.rawScale)) >= p.maxOffset)
        return TwoPointVerdict::DeviationTooLarge;
    // Reaching a limit already refuses, here and for the offset. The offset is compared in whole
    // ppm with its fraction dropped, so 200.9 counts as 200, while the gain deviation keeps its
    // fraction.
    if (std::fabs(1.0 - r.newGain / p.gainUnity) >= p.maxGainDeviation)
        return TwoPointVerdict::DeviationTooLarge;
    return TwoPointVerdict::Accepted;
}

TwoPointVerdict EncodeTwoPointCalibration(const CalibrationParams& p, const TwoPointResult& result,
                                          const TwoPointReading& low, const TwoPointReading& high,
                                          uint8_t out[8])
{
    long offset, gain, lowPoint, highPoint;
    // All four words are converted before the first byte is stored, so a refusal leaves out
    // untouched. Only the offset is signed; the gain may use the full unsigned range.
    if (!RoundToWord(result.newOffset, -32768, 32767, &offset) ||
        !RoundToWord(result.newGain, 0, 65535, &gain) ||
        !RoundToWord(low.reference * p.rawScale + p.rawOffset, 0, 65535, &lowPoint) ||
        !RoundToWord(high.reference * p.rawScale + p.rawOffset, 0, 65535, &highPoint))
        return TwoPointVerdict::WordOutOfRange;
    // The mask yields the two's complement word: -200 becomes 65336, or 0xff38, stored as 38 ff.
    PutWord(out, static_cast<uint16_t>(offset & 0xffff));
    PutWord(out + 2, static_cast<uint16_t>(gain));
    PutWord(out + 4, static_cast<uint16_t>(lowPoint));
    PutWord(out + 6, static_cast<uint16_t>(highPoint));
    return TwoPointVerdict::Accepted;
}

// Expects the result that the evaluation filled for these same points, since some messages quote
// figures from it. Accepted gives an empty text without the closing phrase.
wxString TwoPointRefusalText(TwoPointVerdict verdict, const CalibrationParams& p,
                             const TwoPointReading& low, const TwoPointReading& high,
                             const TwoPointResult& result)
{
    // TRANSLATORS: appended to every refusal of a two-point calibration.
    const wxString nothing = _("keine Aenderungen vorgenommen!");
    wxString why;
    switch (verdict)
    {
    case TwoPointVerdict::Accepted:
        return wxString();
    case TwoPointVerdict::RangeNotFinite:
        why = _("Kalibration nicht moeglich: Messbereich des Transmitters ungueltig");
        break;
    case TwoPointVerdict::StoredGainZero:
        why = _("Kalibration nicht moeglich: gespeicherter Verstaerkungsfaktor ist 0");
        break;
    case TwoPointVerdict::ReadingMissing:
        why = _("Kalibration nicht moeglich: der Transmitter hat keinen CO2-Messwert geliefert");
        break;
    case TwoPointVerdict::ReferenceOutOfRange:
        // TRANSLATORS: %.1f: the two references; %.0f: the measuring range's ends (ppm).
        why = wxString::Format(_("Referenzwert ausserhalb des Messbereichs (Pruefgas 1: %.1f ppm, "
                                 "Pruefgas 2: %.1f ppm, Messbereich %.0f bis %.0f ppm)"),
                               low.reference, high.reference, p.rangeLow, p.rangeHigh);
        break;
    case TwoPointVerdict::ReferencesWrongOrder:
        why = wxString::Format(_("Pruefgas 1 muss unter Pruefgas 2 liegen (Pruefgas 1: %.1f ppm, "
                                 "Pruefgas 2: %.1f ppm)"),
                               low.reference, high.reference);
        break;
    case TwoPointVerdict::ReferencesTooClose:
        // TRANSLATORS: %.1f: the two references and the least distance (a quarter of the
        // measuring range), ppm.
        why = wxString::Format(_("Die Pruefgase liegen zu nah beieinander (%.1f ppm und %.1f ppm, "
                                 "Abstand mindestens %.1f ppm)"),
                               low.reference, high.reference, result.minDistance);
        break;
    case TwoPointVerdict::ReadingsEqual:
        why = wxString::Format(_("Beide Pruefgase ergeben denselben Messwert (%.1f ppm)"),
                               low.measured);
        break;
    case TwoPointVerdict::ReadingsReversed:
        // TRANSLATORS: %.1f: the readings of gas 1 and gas 2, ppm.
        why = wxString::Format(_("Die Messwerte liegen in umgekehrter Reihenfolge wie die "
                                 "Referenzwerte (Pruefgas 1: %.1f ppm, Pruefgas 2: %.1f ppm)"),
                               low.measured, high.measured);
        break;
    // The offset is a raw word in the result and is divided by rawScale to show it in ppm, the
    // unit of its limit.
    case TwoPointVerdict::DeviationTooLarge:
        // TRANSLATORS: the new offset (ppm) and gain factor with their limits.
        why = wxString::Format(_("Die Korrektur weicht zu stark von der Werkskalibration ab "
                                 "(Offset %.0f ppm, Grenze %.0f ppm; Verstaerkung %.3f, Grenze "
                                 "1 +/- %.2f)"),
                               result.newOffset / p.rawScale, p.maxOffset, result.gainFactor,
                               p.maxGainDeviation);
        break;
    case TwoPointVerdict::WordOutOfRange:
        why = _("Kalibration nicht moeglich: Kalibrationswerte ausserhalb des zulaessigen "
                "Bereichs");
        break;
    }
    return why + wxT(", ") + nothing;
}

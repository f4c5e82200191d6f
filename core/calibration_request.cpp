/*
 * Checks a calibration or check request and collects what is wrong with it as a list of field,
 * point index and message, so one pass can name several faults. A finished request and a point
 * typed as text both go through the same per-point check, which keeps their limits alike. Typed
 * text is first turned into numbers, with NaN standing for a figure that was not given. Problems
 * are appended to the caller's list, and nothing here keeps state between calls.
 */
#include "core/calibration_request.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/calibration.h"
#include "core/typed_number.h"

namespace
{

// Both limits are inclusive: a pressure of 2000 hPa passes, 2000.1 does not. NaN passes because it
// means "not given", while an infinity fails against finite limits.
bool InRange(double v, double low, double high)
{
    return std::isnan(v) || (v >= low && v <= high);
}

void CheckPoint(const CalibrationPoint& p, size_t index, double rangeLow, double rangeHigh,
                std::vector<RequestProblem>* problems)
{
    auto add = [&](RequestField field) {
        problems->push_back({field, index, RequestProblemText(field)});
    };
    const bool rangeKnown = std::isfinite(rangeLow) && std::isfinite(rangeHigh);
    // The finite test comes first, so NaN and infinity are refused even when the range is unknown.
    // If either range limit is not finite, only the test for a positive number remains.
    if (!std::isfinite(p.referencePpm) || !(p.referencePpm > 0) ||
        (rangeKnown && !IsReferenceAcceptable(p.referencePpm, rangeLow, rangeHigh)))
        add(RequestField::Reference);
    if (!InRange(p.gas.uncertaintyPpm, 0, kMaxGasUncertaintyPpm))
        add(RequestField::GasUncertainty);
    wxDateTime expiry;
    if (!p.gas.expiry.empty() && !ParseIsoDate(p.gas.expiry, &expiry))
        add(RequestField::GasExpiry);
    if (!InRange(p.gas.pressureHpa, kMinPressureHpa, kMaxPressureHpa))
        add(RequestField::Pressure);
    if (!InRange(p.gas.temperatureC, kMinAmbientTemperatureC, kMaxAmbientTemperatureC))
        add(RequestField::Temperature);
}

// An optional number field: empty is NaN; *ok false when the text is no number.
double OptionalNumber(const wxString& text, bool* ok)
{
    double value = NAN;
    *ok = wxString(text).Trim(true).Trim(false).empty() || ParseTypedNumber(text, &value);
    return value;
}

}  // namespace

// The limits in these texts are typed out, so a change to the pressure or temperature constants in
// the header must be repeated here and in the translations.
wxString RequestProblemText(RequestField field)
{
    switch (field)
    {
    case RequestField::Points:
        // TRANSLATORS: a request with no point, or a check with more than one.
        return _("Eine Pruefung braucht einen Referenzwert, eine Kalibration einen oder zwei");
    case RequestField::Reference:
        return _("Bitte einen Referenzwert in ppm eingeben");
    case RequestField::GasUncertainty:
        return _("Bitte als Unsicherheit des Pruefgases einen Wert in ppm ab 0 eingeben");
    case RequestField::GasExpiry:
        // TRANSLATORS: JJJJ-MM-TT is the date format the field takes (year-month-day).
        return _("Bitte das Ablaufdatum des Zertifikats als Datum JJJJ-MM-TT eingeben");
    case RequestField::Pressure:
        return _("Bitte als Luftdruck einen Wert in hPa zwischen 1 und 2000 eingeben");
    case RequestField::Temperature:
        return _("Bitte als Temperatur einen Wert in Grad Celsius zwischen -100 und 200 "
                 "eingeben");
    }
    return wxString();
}

std::vector<RequestProblem> ValidateCalibrationRequest(const CalibrationRequest& request,
                                                       double rangeLow, double rangeHigh)
{
    std::vector<RequestProblem> problems;
    const size_t most = request.mode == CalibrationMode::Verify ? 1 : kMaxCalibrationPoints;
    if (request.points.empty() || request.points.size() > most)
        problems.push_back({RequestField::Points, 0, RequestProblemText(RequestField::Points)});
    // Points are checked even when their number is wrong: a Verify with two points reports Points
    // and also the faults of both.
    for (size_t i = 0; i < request.points.size(); ++i)
        CheckPoint(request.points[i], i, rangeLow, rangeHigh, &problems);
    return problems;
}

// Problems carry index 0 whichever point the text belongs to. The result reflects this call only,
// not problems already in the list.
bool ReadCalibrationPointText(const CalibrationPointText& text, double rangeLow, double rangeHigh,
                              CalibrationPoint* point, std::vector<RequestProblem>* problems)
{
    std::vector<RequestProblem> found;
    auto field = [&](const wxString& typed, RequestField f)
    {
        bool ok = true;
        const double v = OptionalNumber(typed, &ok);
        if (!ok)
            found.push_back({f, 0, RequestProblemText(f)});
        return v;
    };
    CalibrationPoint p;
    if (!ParseTypedNumber(text.reference, &p.referencePpm))
        p.referencePpm = NAN;  // named below as a missing reference
    p.gas.id = wxString(text.gasId).Trim(true).Trim(false);
    p.gas.uncertaintyPpm = field(text.uncertainty, RequestField::GasUncertainty);
    p.gas.expiry = wxString(text.expiry).Trim(true).Trim(false);
    p.gas.pressureHpa = field(text.pressure, RequestField::Pressure);
    p.gas.temperatureC = field(text.temperature, RequestField::Temperature);
    std::vector<RequestProblem> checked;
    CheckPoint(p, 0, rangeLow, rangeHigh, &checked);
    // A field both unreadable and (as NaN) out of range is named once, in field order.
    for (const RequestProblem& c : checked)
        found.push_back(c);
    std::vector<RequestProblem> once;
    // Read errors were collected before the range checks, so this restores field order. With an
    // unreadable uncertainty and a reference of 0, found holds GasUncertainty, Reference; once
    // holds Reference, GasUncertainty.
    for (RequestField f :
         {RequestField::Reference, RequestField::GasUncertainty, RequestField::GasExpiry,
          RequestField::Pressure, RequestField::Temperature})
        for (const RequestProblem& r : found)
            if (r.field == f)
            {
                once.push_back(r);
                break;
            }
    *point = p;
    problems->insert(problems->end(), once.begin(), once.end());
    return once.empty();
}

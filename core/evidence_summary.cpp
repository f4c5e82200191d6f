#include "core/evidence_summary.h"

#include <cmath>

#include <wx/intl.h>

namespace
{
// Reading, deviation, permitted error and verdict in one line.
wxString ResultLine(double reading, double reference, double permitted, CheckVerdict verdict)
{
    if (!std::isfinite(reading))
        return _("nicht geprueft");
    wxString verdictText = _("nicht geprueft");
    if (verdict == CheckVerdict::Pass)
        verdictText = _("bestanden");
    else if (verdict == CheckVerdict::Fail)
        verdictText = _("nicht bestanden");
    // TRANSLATORS: reading, its deviation from the reference, the permitted error and the
    // verdict, e.g. "1040.0 ppm, Abweichung +40.0 ppm, zulaessig +-61.2 ppm: bestanden".
    return wxString::Format(_("%.1f ppm, Abweichung %+.1f ppm, zulaessig +-%.1f ppm: %s"), reading,
                            reading - reference, permitted, verdictText);
}
}  // namespace

std::vector<wxString> EvidenceSummaryLines(const OperationOutcome& o)
{
    std::vector<wxString> lines;
    const CalibrationEvidence& e = o.evidence;
    if (!e.present)
        return lines;
    // A two-point calibration: gas 1 first, then gas 2 with the lines of a one-point one.
    auto gasLine = [](const wxString& label, double reference, const wxString& id)
    {
        return label + wxT("\t") + wxString::Format(wxT("%.1f ppm"), reference) +
               (id.empty() ? wxString() : wxT(", ") + id);
    };
    if (e.low.present)
    {
        lines.push_back(gasLine(_("Pruefgas 1 (niedrig):"), e.low.reference, e.low.gas.id));
        lines.push_back(
            _("Wie vorgefunden:") + wxT("\t") +
            ResultLine(e.low.foundReading, e.low.reference, e.low.tolerancePpm, e.low.found));
        if (e.low.leftCheck == AsLeftCheck::Done)
            lines.push_back(
                _("Nach der Kalibration:") + wxT("\t") +
                ResultLine(e.low.leftReading, e.low.reference, e.low.tolerancePpm, e.low.left));
        lines.push_back(gasLine(_("Pruefgas 2 (hoch):"), o.reference, e.gas.id));
    }
    else if (!e.gas.id.empty())
        // TRANSLATORS: the reference gas or certificate used.
        lines.push_back(wxString::Format(_("Pruefgas:\t%s"), e.gas.id));
    lines.push_back(_("Wie vorgefunden:") + wxT("\t") +
                    ResultLine(o.asFound.reading, o.reference, e.tolerancePpm, e.found));
    wxString left = ResultLine(e.leftReading, o.reference, e.tolerancePpm, e.left);
    if (e.leftCheck == AsLeftCheck::Skipped)
        left += wxT(" (") + _("Wartezeit uebersprungen") + wxT(")");
    else if (e.leftCheck == AsLeftCheck::Failed)
        left += wxT(" (") + _("Messwert konnte nicht gelesen werden") + wxT(")");
    if (e.leftCheck != AsLeftCheck::NotRun || !o.writes.empty())
        lines.push_back(_("Nach der Kalibration:") + wxT("\t") + left);
    return lines;
}

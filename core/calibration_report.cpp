/*
 * Turns the outcome of one calibration or verification into a self-contained HTML page and stores
 * it as a new file. WriteCalibrationReport drives the work: it claims a free file name first,
 * because the page prints a number taken from that name, then has BuildCalibrationReport compose
 * the text, and hands back the path only after file and folder are synced. The page grows from top
 * to bottom out of small row and table builders. These take plain text and escape it themselves,
 * so callers must not escape it beforehand. A missing number travels as NaN and is printed as n/a.
 */
#include "core/calibration_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "core/calibration_due.h"
#include "core/record_file.h"
#include "core/service_log.h"

namespace
{

// Page style: A4 with print margins; everything inline, nothing fetched.
const char* const kStyle =
    "@page { size: A4 portrait; margin: 18mm 16mm 20mm 16mm; }\n"
    "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 10.5pt; color: #000; "
    "max-width: 178mm; margin: 0 auto; }\n"
    "h1 { font-size: 16pt; margin: 0 0 4mm 0; }\n"
    "h2 { font-size: 12pt; margin: 6mm 0 2mm 0; border-bottom: 0.3mm solid #000; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th, td { text-align: left; padding: 1.2mm 2mm; border-bottom: 0.2mm solid #bbb; "
    "vertical-align: top; }\n"
    "th { font-weight: normal; width: 42%; }\n"
    "table.words th { width: 34%; }\n"
    "thead th { font-weight: bold; }\n"
    ".signature { margin-top: 22mm; display: flex; gap: 12mm; }\n"
    ".signature div { flex: 1; border-top: 0.3mm solid #000; padding-top: 1mm; "
    "font-size: 9pt; }\n"
    "tr, .signature, svg { page-break-inside: avoid; }\n"
    ".runhead { position: fixed; top: 0; left: 0; right: 0; display: flex; "
    "justify-content: space-between; font-size: 8.5pt; border-bottom: 0.2mm solid #888; "
    "padding-bottom: 1mm; background: #fff; }\n"
    "body > h1 { margin-top: 9mm; }\n"
    "table.results th { width: auto; }\n"
    "td.pass { font-weight: bold; color: #1d5e1d; }\n"
    "td.fail { font-weight: bold; color: #a01010; }\n"
    "svg.plot { width: 100%; height: auto; margin-top: 3mm; }\n"
    "@media screen { .runhead { position: static; } body > h1 { margin-top: 2mm; } }\n";

wxString Esc(const wxString& text)
{
    return EscapeHtml(text);
}

wxString NotAvailable()
{
    return _("n/a");
}

wxString Ppm(double value)
{
    // Infinities are caught along with NaN, so a reading that was not taken cannot appear in the
    // report as a figure.
    if (!std::isfinite(value))
        return NotAvailable();
    return wxString::Format(wxT("%.1f ppm"), value);
}

// Label and value are both escaped here, so markup passed in would show up literally on the page.
wxString Row(const wxString& label, const wxString& value)
{
    return wxT("<tr><th>") + Esc(label) + wxT("</th><td>") + Esc(value) + wxT("</td></tr>\n");
}

wxString Row3(const wxString& label, const wxString& before, const wxString& after)
{
    return wxT("<tr><th>") + Esc(label) + wxT("</th><td>") + Esc(before) + wxT("</td><td>") +
           Esc(after) + wxT("</td></tr>\n");
}

wxString GainText(int gain)
{
    // The word and the factor it stands for (32768 = 1).
    return wxString::Format(wxT("%d (%.4f)"), gain, gain / 32768.0);
}

wxString LastCalibrationText(const wxString& stored)
{
    if (stored.empty())
        return NotAvailable();
    // The snapshot holds the word "factory" in place of a date after a reset. Other text is passed
    // on as stored, without checking that it is a date.
    if (stored == wxT("factory"))
        return _("Werkskalibration (rueckgesetzt)");
    return stored;
}

wxString TypeText(const TransmitterSnapshot& s)
{
    if (!s.typeText.empty())
        return s.typeText;
    // Without a type text the bare number is printed. 0 still counts as a type number; a negative
    // value means there is none to show.
    if (s.deviceType >= 0)
        return wxString::Format(wxT("%d"), s.deviceType);
    return NotAvailable();
}

// Which calibration point took the reference: the customer write at the upper (0x5e) or
// lower (0x5c) point word.
wxString PointUsedText(const OperationOutcome& o)
{
    // The first customer write that matches decides, in the order the writes were made. A
    // one-point calibration also writes at 0x58, but only the four bytes of offset and gain, so
    // the length test lets it pass on to its point word at 0x5e or 0x5c. The eight-byte form
    // carries both point words in the same write.
    for (const TransmitterWrite& w : o.writes)
    {
        if (w.area != MemoryArea::Customer)
            continue;
        // TRANSLATORS: a two-point calibration stored both references as the points.
        if (w.address == 0x58 && w.bytes.size() == 8)
            return _("beide Kalibrationspunkte (Zweipunkt-Kalibration)");
        // TRANSLATORS: the reference was stored as the calibration point of the upper (lower)
        // half of the measuring range.
        if (w.address == 0x5e)
            return _("oberer Kalibrationspunkt (obere Bereichshaelfte)");
        if (w.address == 0x5c)
            return _("unterer Kalibrationspunkt (untere Bereichshaelfte)");
    }
    return NotAvailable();
}

}  // namespace

wxString EscapeHtml(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    // One pass over the source text, so an ampersand written as part of an entity is not escaped a
    // second time, which successive replacements over the whole string could do. Both kinds of
    // quote are covered, so the result also fits inside a quoted attribute, as ReadingsSvg needs
    // for its label.
    for (const wxUniChar c : text)
    {
        switch (c.GetValue())
        {
        case '&':
            out += wxT("&amp;");
            break;
        case '<':
            out += wxT("&lt;");
            break;
        case '>':
            out += wxT("&gt;");
            break;
        case '"':
            out += wxT("&quot;");
            break;
        case '\'':
            out += wxT("&#39;");
            break;
        default:
            // HTML text does not allow most control characters. They are replaced by U+FFFD rather
            // than dropped, so the reader sees that something stood there. A carriage return is
            // replaced as well; tab and newline stay.
            if ((c.GetValue() < 0x20 && c != wxT('\t') && c != wxT('\n')) || c.GetValue() == 0x7f)
                out += wxUniChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

wxString SafeFileNamePart(const wxString& text)
{
    wxString out;
    for (const wxUniChar c : text)
    {
        // The length limit counts characters already written. Since each source character gives
        // exactly one, this is the same as cutting the source text at 32.
        if (out.length() >= 32)
            break;
        const auto v = c.GetValue();
        // Only ASCII letters and digits are kept everywhere; '-' and '.' are kept except as the
        // first character, so no name begins with a dot or looks like a command option. Everything
        // else, path separators included, becomes '_': "../7" turns into "_._7".
        const bool keep = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') ||
                          (v >= '0' && v <= '9') || ((v == '-' || v == '.') && !out.empty());
        out += keep ? c : wxUniChar('_');
    }
    // Covers both an empty text and one of which nothing readable survived, such as "///", which
    // arrives here as "___".
    if (out.find_first_not_of(wxT("_")) == wxString::npos)
        return wxT("unknown");
    return out;
}

wxString CalibrationReportFileName(const wxString& serialNumber, time_t when)
{
    // Local time, as a technician would look for it. The month counts from 0 in wxDateTime, hence
    // the + 1 below. Serial number A12 on 5 March 2026 at 10:15:00 gives
    // "A12_2026-03-05_101500.html"; the fixed widths make the reports of one transmitter sort by
    // time.
    const wxDateTime::Tm t = wxDateTime(when).GetTm(wxDateTime::Local);
    return SafeFileNamePart(serialNumber) +
           wxString::Format(wxT("_%04d-%02d-%02d_%02d%02d%02d.html"), t.year, t.mon + 1, t.mday,
                            t.hour, t.min, t.sec);
}

namespace
{

// An SVG coordinate: one decimal and "." under any locale (the C library's printf follows
// LC_NUMERIC, and so does the toolkit's FromCDouble here).
wxString Coord(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    // A decimal comma would do more than look odd: SVG accepts commas as separators between
    // numbers, so "23,3" in the point list would be read as two coordinates and shift all that
    // follow.
    for (char* c = buf; *c; ++c)
        if (*c == ',')
            *c = '.';
    return wxString::FromAscii(buf);
}

// The readings of the calibration as a small inline drawing: the band of the permitted error
// around the reference, the reference line, the readings as found and through the as-left
// check. Coordinates use "." under any locale.
wxString ReadingsSvg(const OperationOutcome& o)
{
    const CalibrationEvidence& e = o.evidence;
    std::vector<EvidenceReading> points;
    // Incomplete readings are dropped before anything is computed from them. A single NaN could
    // otherwise distort the minimum and maximum and would end up as text in the coordinates.
    for (const EvidenceReading& r : e.readings)
        if (std::isfinite(r.ppm) && std::isfinite(r.seconds))
            points.push_back(r);
    // An empty string is enough here, since the caller simply appends the result and the report
    // then has no drawing.
    if (points.empty())
        return wxString();
    const double tol = std::isfinite(e.tolerancePpm) ? e.tolerancePpm : 0;
    // The value range starts from the first reading, the time range from 0, so the moment of the
    // as-found reading is on the axis even when no point lies there. A two-point calibration's gas
    // 1 readings have negative times and extend the axis to the left.
    double lo = points.front().ppm, hi = lo, tMin = 0, tMax = 0;
    for (const EvidenceReading& r : points)
    {
        lo = std::min(lo, r.ppm);
        hi = std::max(hi, r.ppm);
        tMin = std::min(tMin, r.seconds);
        tMax = std::max(tMax, r.seconds);
    }
    // The reference (a two-point calibration's high gas) and a two-point calibration's low gas,
    // each with its band.
    std::vector<std::pair<double, double>> references;
    if (std::isfinite(o.reference))
        references.emplace_back(o.reference, tol);
    if (e.low.present && std::isfinite(e.low.reference))
        references.emplace_back(e.low.reference,
                                std::isfinite(e.low.tolerancePpm) ? e.low.tolerancePpm : 0);
    // The axis is widened to the full band, not just to the reference, so that a band stays inside
    // the frame even when all readings lie far away from it.
    for (const auto& [reference, band] : references)
    {
        lo = std::min(lo, reference - band);
        hi = std::max(hi, reference + band);
    }
    // At least 5 ppm on each side keeps hi - lo at 10 or more, so the divisions by it below cannot
    // hit zero, even with identical readings and no tolerance.
    const double pad = std::max(5.0, (hi - lo) * 0.1);
    lo -= pad;
    hi += pad;
    // Happens when all readings lie at second 0, for example a verification with a single reading.
    // One second of width avoids a division by zero in X.
    if (tMax - tMin <= 0)
        tMax = tMin + 1;
    // Plot area inside a 640 x 200 view box, room for the labels on the left and below.
    const double x0 = 70, x1 = 630, y0 = 10, y1 = 170;
    // X and Y map seconds and ppm to the view box. SVG counts y downwards, so Y subtracts from the
    // lower edge. With readings from 980 to 1010 and 1000 ±50 as reference, the range is 950 to
    // 1050, padded by 10 to 940 to 1060; Y(1000) is then 170 - 160 * 60 / 120 = 90 and the upper
    // band edge Y(1050) is 23.3.
    auto X = [&](double t) { return Coord(x0 + (x1 - x0) * (t - tMin) / (tMax - tMin)); };
    auto Y = [&](double v) { return Coord(y1 - (y1 - y0) * (v - lo) / (hi - lo)); };

    wxString svg;
    svg << wxT("<svg class=\"plot\" viewBox=\"0 0 640 200\" ") << wxT("role=\"img\" aria-label=\"")
        << Esc(_("CO2-Messwerte")) << wxT("\">\n")
        << wxT("<rect x=\"70\" y=\"10\" width=\"560\" height=\"160\" fill=\"none\" ")
        << wxT("stroke=\"#888\" stroke-width=\"0.8\"/>\n");
    // SVG paints in document order, so the bands must come before the curve and the dots or they
    // would cover them. The height spans the band twice, above and below the reference: 160 * 100
    // / 120 = 133.3 for ±50 ppm over a range of 120.
    for (const auto& [reference, band] : references)
    {
        svg << wxT("<rect x=\"70\" y=\"") << Y(reference + band)
            << wxT("\" width=\"560\" height=\"") << Coord((y1 - y0) * 2 * band / (hi - lo))
            << wxT("\" fill=\"#dfe9df\"/>\n") << wxT("<line x1=\"70\" x2=\"630\" y1=\"")
            << Y(reference) << wxT("\" y2=\"") << Y(reference)
            << wxT("\" stroke=\"#2a6f2a\" stroke-dasharray=\"6 4\"/>\n");
    }
    wxString line;
    // Points are joined in the order the evidence stores them; nothing here sorts by time, so the
    // readings have to arrive in sequence for a sensible curve.
    for (const EvidenceReading& r : points)
        line << X(r.seconds) << wxT(",") << Y(r.ppm) << wxT(" ");
    svg << wxT("<polyline fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\" points=\"")
        << line.Trim() << wxT("\"/>\n");
    for (const EvidenceReading& r : points)
        svg << wxT("<circle cx=\"") << X(r.seconds) << wxT("\" cy=\"") << Y(r.ppm)
            << wxT("\" r=\"3\" fill=\"") << (r.asLeft ? wxT("#1f4fa0") : wxT("#b03020"))
            << wxT("\"/>\n");
    // The anchor says which part of the text sits at x: "end" right-aligns the ppm labels against
    // the frame, "start" and "end" keep the two time labels inside its width.
    auto label = [&](double x, double y, const wxString& anchor, const wxString& text)
    {
        return wxT("<text x=\"") + Coord(x) + wxT("\" y=\"") + Coord(y) +
               wxT("\" font-size=\"11\" text-anchor=\"") + anchor + wxT("\">") + Esc(text) +
               wxT("</text>\n");
    };
    svg << label(64, y0 + 8, wxT("end"), wxString::Format(wxT("%.0f ppm"), hi))
        << label(64, y1, wxT("end"), wxString::Format(wxT("%.0f ppm"), lo))
        << label(x0, 188, wxT("start"), wxString::Format(wxT("%+.0f s"), tMin))
        << label(x1, 188, wxT("end"), wxString::Format(wxT("%+.0f s"), tMax))
        << label((x0 + x1) / 2, 188, wxT("middle"),
                 // TRANSLATORS: legend of the report's plot: red dots as found, blue as left.
                 _("rot: wie vorgefunden, blau: nach der Kalibration; Band: zulaessige Abweichung"))
        << wxT("</svg>\n");
    return svg;
}

// How settled the reading was, with the figures of the window it was judged over.
wxString StabilityTable(const StabilityRecord& st)
{
    wxString state;
    // The switch has no default, which lets compilers warn when a verdict is added without a text
    // for it.
    switch (st.verdict)
    {
    case StabilityVerdict::NotAssessed:
        state = _("nicht beurteilt");
        break;
    case StabilityVerdict::Stable:
        state = _("stabil");
        break;
    case StabilityVerdict::ConfirmedUnstable:
        state = _("nicht stabil, vom Techniker bestaetigt");
        break;
    case StabilityVerdict::Unstable:
        state = _("nicht stabil");
        break;
    }
    wxString html;
    html << wxT("<h2>") << Esc(_("Stabilitaet des Messwerts")) << wxT("</h2>\n<table>\n")
         << Row(_("Beurteilung"), state);
    // Without an assessment there is no window to describe, so the figures are left out altogether
    // instead of being listed as a column of n/a.
    if (st.verdict != StabilityVerdict::NotAssessed)
    {
        // Each figure is checked on its own, so one that could not be computed shows n/a while the
        // others still appear.
        auto figure = [](double v, const wxChar* format)
        { return std::isfinite(v) ? wxString::Format(format, v) : NotAvailable(); };
        html << Row(_("Fenster"), figure(st.window, wxT("%.0f s")))
             << Row(_("Mittelwert"), figure(st.mean, wxT("%.1f ppm")))
             << Row(_("Standardabweichung"), figure(st.sd, wxT("%.2f ppm")))
             << Row(_("Steigung"), figure(st.slope, wxT("%+.2f ppm/min")))
             << Row(_("Messwerte im Fenster"), wxString::Format(wxT("%zu"), st.readings));
    }
    return html + wxT("</table>\n");
}

// None is a result of its own and is printed as not checked. It must not be merged with Fail: a
// reading nobody judged has not failed.
wxString VerdictText(CheckVerdict verdict)
{
    switch (verdict)
    {
    case CheckVerdict::Pass:
        // TRANSLATORS: the verdict of a reading within the permitted error.
        return _("bestanden");
    case CheckVerdict::Fail:
        return _("nicht bestanden");
    case CheckVerdict::None:
        break;
    }
    return _("nicht geprueft");
}

wxString DeviationText(double reading, double reference)
{
    if (!std::isfinite(reading) || !std::isfinite(reference))
        return NotAvailable();
    // Positive means the transmitter reads too high. The percentage refers to the reference, not
    // to the measuring range: 1030 against 1000 ppm gives "+30.0 ppm (+3.00 %)". A reference of 0
    // keeps the ppm figure and omits the percentage, which would divide by zero.
    const double d = reading - reference;
    wxString text = wxString::Format(wxT("%+.1f ppm"), d);
    if (reference != 0)
        text += wxString::Format(wxT(" (%+.2f %%)"), 100.0 * d / reference);
    return text;
}

// The verdict is taken as given and not worked out again from reading and permitted error. The row
// therefore shows what was actually judged, even where the rounded figures printed beside it look
// like a borderline case.
wxString ResultRow(const wxString& label, double reading, double reference, double permitted,
                   CheckVerdict verdict, const wxString& note)
{
    // kStyle has rules for "pass" and "fail" only, so a row without a verdict appears in ordinary
    // type.
    const wxString verdictClass = verdict == CheckVerdict::Pass   ? wxT("pass")
                                  : verdict == CheckVerdict::Fail ? wxT("fail")
                                                                  : wxT("none");
    return wxT("<tr><th>") + Esc(label) + wxT("</th><td>") + Esc(Ppm(reading)) + wxT("</td><td>") +
           Esc(DeviationText(reading, reference)) + wxT("</td><td>") +
           Esc(std::isfinite(permitted) ? wxString::Format(wxT("\u00b1%.1f ppm"), permitted)
                                        : NotAvailable()) +
           wxT("</td><td class=\"") + verdictClass + wxT("\">") + Esc(VerdictText(verdict)) +
           (note.empty() ? wxString() : wxT("<br><small>") + Esc(note) + wxT("</small>")) +
           wxT("</td></tr>\n");
}

// A two-point calibration's low gas in the table of the reference gases (nothing otherwise).
wxString LowGasRows(const LowGasEvidence& low)
{
    if (!low.present)
        return wxString();
    // All details of gas 1 share one table cell, so absent ones are skipped rather than shown as
    // n/a, unlike the separate rows of gas 2. A full entry reads like "400.0 ppm, id, ±8.0 ppm"
    // followed by the expiry date.
    wxString gas = Ppm(low.reference);
    if (!low.gas.id.empty())
        gas += wxT(", ") + low.gas.id;
    if (std::isfinite(low.gas.uncertaintyPpm))
        gas += wxString::Format(wxT(", \u00b1%.1f ppm"), low.gas.uncertaintyPpm);
    if (!low.gas.expiry.empty())
        // TRANSLATORS: the expiry date of gas 1's certificate follows.
        gas += wxT(", ") + _("gueltig bis") + wxT(" ") + low.gas.expiry;
    if (low.gas.expiredConfirmed)
        gas += wxT(" (") + _("abgelaufen, Verwendung bestaetigt") + wxT(")");
    return Row(_("Pruefgas 1 (niedrig)"), gas);
}

// A two-point calibration's low gas in the results table, as found and as left.
wxString LowGasResultRows(const LowGasEvidence& low)
{
    if (!low.present)
        return wxString();
    // A reading only counts as left when gas 1 was applied again after the writes. Otherwise NaN
    // is passed, which turns reading and deviation into n/a, and the note gives the reason.
    const bool checked = low.leftCheck == AsLeftCheck::Done;
    return ResultRow(_("Pruefgas 1 wie vorgefunden"), low.foundReading, low.reference,
                     low.tolerancePpm, low.found, wxString()) +
           ResultRow(_("Pruefgas 1 nach der Kalibration"), checked ? low.leftReading : NAN,
                     low.reference, low.tolerancePpm, low.left,
                     // TRANSLATORS: gas 1 was not applied again after the calibration.
                     checked ? wxString() : _("nicht erneut geprueft"));
}

}  // namespace

wxString BuildCalibrationReport(const OperationOutcome& o, const ServiceContext& context,
                                const wxString& reportNumber)
{
    // The transmitter is identified from whichever snapshot could be read, the as-found one first.
    // The measured values further down do not fall back in this way: each column stays with its
    // own snapshot, or before and after would be mixed up.
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    const TransmitterSnapshot& found = o.asFound;
    const TransmitterSnapshot& left = o.asLeft;
    const CalibrationEvidence& e = o.evidence;
    // Recorded writes, not the kind of operation, decide whether the page speaks of an adjustment.
    // This flag selects the heading, the row for the calibration point and the note on the as-left
    // result.
    const bool wrote = !o.writes.empty();
    const wxString title = _("Kalibrationsprotokoll");
    wxString time = IsoLocalTime(context.when);
    time.Replace(wxT("T"), wxT(" "));

    wxString html;
    // TRANSLATORS: the language code of this catalogue (ISO 639-1), written into the
    // calibration report so that browsers hyphenate and read it aloud correctly.
    html << wxT("<!DOCTYPE html>\n<html lang=\"") << Esc(_("de")) << wxT("\">\n<head>\n")
         << wxT("<meta charset=\"utf-8\">\n<title>") << Esc(title) << wxT(" ")
         << Esc(reportNumber.empty() ? id.serialNumber : reportNumber) << wxT("</title>\n<style>\n")
         << kStyle << wxT("</style>\n</head>\n<body>\n");
    // Repeated at the top of every printed page (a fixed box prints on each page).
    html << wxT("<div class=\"runhead\"><span>") << Esc(title) << wxT("</span><span>")
         << Esc(_("Bericht-Nr.")) << wxT(" ")
         << Esc(reportNumber.empty() ? NotAvailable() : reportNumber) << wxT("</span></div>\n<h1>")
         << Esc(title) << wxT("</h1>\n");

    // The range is shown only when both ends are finite; half a range would be misleading.
    html << wxT("<h2>") << Esc(_("Transmitter")) << wxT("</h2>\n<table>\n")
         << Row(_("Typ"), TypeText(id)) << Row(_("Seriennummer"), id.serialNumber)
         << Row(_("CO2-Messbereich"),
                std::isfinite(id.rangeLow) && std::isfinite(id.rangeHigh)
                    ? wxString::Format(wxT("%.0f - %.0f ppm"), id.rangeLow, id.rangeHigh)
                    : NotAvailable())
         << wxT("</table>\n");

    // In a two-point calibration the reference and the gas fields at this level belong to the high
    // gas. The low gas is added as an extra row in front, and the label then changes to gas 2.
    if (e.present)
    {
        wxString expiry = e.gas.expiry.empty() ? NotAvailable() : e.gas.expiry;
        if (e.gas.expiredConfirmed)
            // TRANSLATORS: the reference gas certificate had expired; the technician went on.
            expiry += wxT(" (") + _("abgelaufen, Verwendung bestaetigt") + wxT(")");
        auto number = [](double v, const wxChar* format)
        { return std::isfinite(v) ? wxString::Format(format, v) : NotAvailable(); };
        html << wxT("<h2>") << Esc(_("Referenzgas und Bedingungen")) << wxT("</h2>\n<table>\n")
             << LowGasRows(e.low)
             << Row(e.low.present ? _("Pruefgas 2 (hoch) / Zertifikat")
                                  : _("Pruefgas / Zertifikat"),
                    e.gas.id.empty() ? NotAvailable() : e.gas.id)
             << Row(_("Referenzwert"), Ppm(o.reference))
             << Row(_("Unsicherheit des Pruefgases"),
                    number(e.gas.uncertaintyPpm, wxT("\u00b1%.1f ppm")))
             << Row(_("Zertifikat gueltig bis"), expiry)
             << Row(_("Luftdruck"), number(e.gas.pressureHpa, wxT("%.1f hPa")))
             << Row(_("Temperatur"), number(e.gas.temperatureC, wxT("%.1f \u00b0C")))
             << wxT("</table>\n");
    }

    // It is called a verification only when there is evidence and nothing was written. An
    // operation without evidence keeps the calibration heading.
    html << wxT("<h2>") << Esc(wrote || !e.present ? _("Kalibration") : _("Pruefung"))
         << wxT("</h2>\n<table>\n") << Row(_("Datum"), time);
    // With evidence the reference is already listed in the gas table above; without it, this is
    // the one place where it appears.
    if (!e.present)
        html << Row(_("Referenzwert"), Ppm(o.reference));
    // The fields of a snapshot that is not valid say nothing about the transmitter, so NaN is
    // passed in their place and comes out as n/a.
    html << Row(_("Messwert vor der Kalibration"), Ppm(found.valid ? found.reading : NAN))
         << Row(_("Abweichung vom Referenzwert"),
                DeviationText(found.valid ? found.reading : NAN, o.reference));
    if (wrote)
        html << Row(_("Verwendeter Kalibrationspunkt"), PointUsedText(o));
    // This is the reading of the as-left snapshot. The results table below uses e.leftReading
    // instead, the value the as-left verdict was based on, so the two may differ slightly.
    html << Row(_("Messwert nach der Kalibration"), Ppm(left.valid ? left.reading : NAN))
         << wxT("</table>\n");

    if (e.present)
    {
        wxString leftNote;
        // The note explains an as-left row without a judged reading. After a completed check none
        // is needed; for NotRun it is given only when nothing was written, because only then does
        // a lack of adjustment explain the empty row.
        switch (e.leftCheck)
        {
        case AsLeftCheck::Done:
            break;
        case AsLeftCheck::Skipped:
            leftNote = _("Wartezeit uebersprungen");
            break;
        case AsLeftCheck::Failed:
            leftNote = _("Messwert konnte nicht gelesen werden");
            break;
        case AsLeftCheck::NotRun:
            if (!wrote)
                leftNote = _("keine Justierung");
            break;
        }
        // The results rows keep gas 1 ahead of gas 2, as in the gas table, and the drawing comes
        // last so that it illustrates the verdicts above it.
        html << StabilityTable(o.stability) << wxT("<h2>") << Esc(_("Ergebnis gegen die Toleranz"))
             << wxT("</h2>\n") << wxT("<table class=\"results\">\n<thead><tr><th></th><th>")
             << Esc(_("Messwert")) << wxT("</th><th>") << Esc(_("Abweichung")) << wxT("</th><th>")
             << Esc(_("zulaessige Abweichung")) << wxT("</th><th>") << Esc(_("Urteil"))
             << wxT("</th></tr></thead>\n") << LowGasResultRows(e.low)
             << ResultRow(e.low.present ? _("Pruefgas 2 wie vorgefunden") : _("wie vorgefunden"),
                          found.valid ? found.reading : NAN, o.reference, e.tolerancePpm, e.found,
                          wxString())
             << ResultRow(e.low.present ? _("Pruefgas 2 nach der Kalibration")
                                        : _("nach der Kalibration"),
                          e.leftReading, o.reference, e.tolerancePpm, e.left, leftNote)
             << wxT("</table>\n") << ReadingsSvg(o);
    }

    // The customer words are integers and have no NaN to mark them as missing, so validity has to
    // be taken from the snapshot they belong to.
    auto word = [](const TransmitterSnapshot& s, int value)
    { return s.valid ? wxString::Format(wxT("%d"), value) : NotAvailable(); };
    html << wxT("<h2>") << Esc(_("Korrekturwerte im Kundenspeicher")) << wxT("</h2>\n")
         << wxT("<table class=\"words\">\n<thead><tr><th></th><th>") << Esc(_("vorher"))
         << wxT("</th><th>") << Esc(_("nachher")) << wxT("</th></tr></thead>\n")
         << Row3(_("Offset (ppm)"), word(found, found.offset), word(left, left.offset))
         << Row3(_("Verstaerkung (32768 = 1)"), found.valid ? GainText(found.gain) : NotAvailable(),
                 left.valid ? GainText(left.gain) : NotAvailable())
         << Row3(_("Unterer Kalibrationspunkt (ppm)"), word(found, found.pointLow),
                 word(left, left.pointLow))
         << Row3(_("Oberer Kalibrationspunkt (ppm)"), word(found, found.pointHigh),
                 word(left, left.pointHigh))
         << Row3(_("Letzte Kunden-Kalibration"),
                 found.valid ? LastCalibrationText(found.lastCalibration) : NotAvailable(),
                 left.valid ? LastCalibrationText(left.lastCalibration) : NotAvailable())
         << wxT("</table>\n");

    if (context.calibrationIntervalMonths > 0)
    {
        // The as-left snapshot is preferred because it holds the date that applies after the
        // operation. If there is none, the date found before is the latest one known.
        const wxString last = left.valid ? left.lastCalibration : found.lastCalibration;
        // Overdue is judged on the day of the operation, not on the current day, so composing the
        // page again later from the same data gives the same answer. An unknown due date, for
        // instance after a factory reset, prints as n/a.
        const CalibrationDue due = ComputeCalibrationDue(last, context.calibrationIntervalMonths,
                                                         wxDateTime(context.when).GetDateOnly());
        html << wxT("<table>\n")
             << Row(_("Naechste Kalibration faellig"),
                    due.known ? due.date + (due.overdue ? wxT(" (") + _("ueberfaellig") + wxT(")")
                                                        : wxString())
                              : NotAvailable())
             << wxT("</table>\n");
    }

    wxString port = o.portName;
    if (!o.devicePath.empty())
        port += wxT(" (") + o.devicePath + wxT(")");
    html << wxT("<h2>") << Esc(_("Programm und Schnittstelle")) << wxT("</h2>\n<table>\n")
         << Row(_("Programmversion"), context.programVersion)
         << Row(_("VexInterface-Firmware"),
                o.interfaceVersion.empty() ? NotAvailable() : o.interfaceVersion)
         << Row(_("Anschluss"), port) << Row(_("Techniker"), context.technician)
         << wxT("</table>\n");

    // The technician's name is filled in; date and signature are left as empty fields above which
    // the printed page is signed by hand.
    html << wxT("<div class=\"signature\"><div>") << Esc(_("Techniker")) << wxT(": ")
         << Esc(context.technician) << wxT("</div><div>") << Esc(_("Datum")) << wxT("</div><div>")
         << Esc(_("Unterschrift")) << wxT("</div></div>\n</body>\n</html>\n");
    return html;
}

bool WriteCalibrationReport(const wxString& reportsFolder, const OperationOutcome& outcome,
                            const ServiceContext& context, wxString* path, wxString* error)
{
    // The folder is created before it is checked, and the first step that fails ends the call with
    // its own message in error.
    if (!MakeFolder(reportsFolder, error) || !RecordFile::CheckFolder(reportsFolder, error))
        return false;
    // Same choice of snapshot as in BuildCalibrationReport, so the file name and the page name the
    // same transmitter.
    const TransmitterSnapshot& id = outcome.asFound.valid ? outcome.asFound : outcome.asLeft;
    const wxString name = CalibrationReportFileName(id.serialNumber, context.when);

    RecordFile file;
    wxString candidate;
    // Opening with CreateNew is itself the test for a free name. A separate check beforehand would
    // leave a gap in which another process could take it. The plain name is tried first, then _2,
    // _3 and so on up to _100.
    for (int n = 1;; ++n)
    {
        wxFileName fn(reportsFolder, name);
        // SetName changes only the part before the extension, so the second report becomes
        // "..._101500_2.html" and still opens in a browser.
        if (n > 1)
            fn.SetName(fn.GetName() + wxString::Format(wxT("_%d"), n));
        candidate = fn.GetFullPath();
        if (file.Open(candidate, RecordFile::Mode::CreateNew, error))
            break;
        // Two reports of one transmitter within a second: the next free name. Any other
        // failure (or an implausible number of them) ends here.
        if (!file.Existed() || n >= 100)
            return false;
    }
    // The report number is the file's name, which no other report in the folder has. The
    // page stays alive while its UTF-8 form is used: utf8_str() may point into it.
    const wxString page = BuildCalibrationReport(outcome, context, ReportNumberOf(candidate));
    // length() of this buffer counts UTF-8 bytes, not characters. The page contains characters
    // such as ± that take more than one byte, so the string's own length would cut off its end.
    const wxScopedCharBuffer html = page.utf8_str();
    if (!file.Append(html.data(), html.length(), error) || !file.Sync(error))
    {
        // An incomplete page must not remain under a valid report name. The file is closed first,
        // since Windows normally refuses to delete an open one, and logging is silenced because
        // error already holds the cause that matters.
        file.Close();
        wxLogNull quiet;
        wxRemoveFile(candidate);
        return false;
    }
    file.Close();
    // On POSIX systems syncing a file does not make its directory entry durable, so the folder is
    // synced as well. The caller's path stays untouched until this has succeeded.
    if (!RecordFile::SyncFolder(reportsFolder, error))
        return false;
    *path = candidate;
    return true;
}

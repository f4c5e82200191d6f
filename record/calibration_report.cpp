#include "record/calibration_report.h"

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
#include "record/record_digest.h"
#include "record/record_file.h"
#include "record/report_file.h"

namespace
{

// Page style: A4 with print margins; everything inline, nothing fetched.
// The page counter of the footer ("Seite x von y") is added by PageStyle in the language of
// the report.
const char* const kStyle =
    "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 9.5pt; color: #000; "
    "max-width: 178mm; margin: 0 auto; }\n"
    "h1 { font-size: 15pt; margin: 0 0 3mm 0; }\n"
    "h2 { font-size: 11pt; margin: 4mm 0 1.2mm 0; border-bottom: 0.3mm solid #000; "
    "page-break-after: avoid; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th, td { text-align: left; padding: 0.7mm 1.8mm; border-bottom: 0.2mm solid #bbb; "
    "vertical-align: top; }\n"
    "th { font-weight: normal; width: 42%; }\n"
    "table.words th { width: 34%; }\n"
    "thead th { font-weight: bold; }\n"
    ".signature { margin-top: 16mm; display: flex; gap: 12mm; }\n"
    ".signature div { flex: 1; border-top: 0.3mm solid #000; padding-top: 1mm; "
    "font-size: 9pt; }\n"
    "tr, .signature, svg { page-break-inside: avoid; }\n"
    ".runhead { display: flex; "
    "justify-content: space-between; font-size: 8.5pt; border-bottom: 0.2mm solid #888; "
    "padding-bottom: 1mm; background: #fff; }\n"

    "table.results th { width: auto; }\n"
    "td.pass { font-weight: bold; color: #1d5e1d; }\n"
    "td.fail { font-weight: bold; color: #a01010; }\n"
    "svg.plot { width: 100%; height: auto; margin-top: 1mm; }\n"
    "td.nw, td.pass, td.fail { white-space: nowrap; }\n"
    "p.end { margin-top: 8mm; text-align: center; font-size: 9pt; }\n"
    "svg.plot text { font-family: 'DejaVu Sans', Arial, sans-serif; }\n"
    "@media print { .runhead { display: none; } }\n";

// Text as a CSS string literal: quotes and backslashes escaped, no line breaks.
wxString CssString(const wxString& text)
{
    wxString out = wxT("\"");
    for (const wxUniChar c : text)
    {
        if (c == wxT('"') || c == wxT('\\'))
            out += wxT('\\');
        if (c.GetValue() >= 0x20)
            out += c;
    }
    return out + wxT("\"");
}

// A4 with print margins; the title and the report number in the top margin and the page
// counter in the bottom margin of every printed page.
wxString PageStyle(const wxString& title, const wxString& number)
{
    // TRANSLATORS: the report's footer on every printed page: page number of page count.
    const wxString format = _("Seite %s von %s");
    const int at = format.Find(wxT("%s"));
    const int second = format.Mid(at + 2).Find(wxT("%s"));
    wxString content = CssString(format.Left(at)) + wxT(" counter(page) ");
    if (second != wxNOT_FOUND)
        content += CssString(format.Mid(at + 2, second)) + wxT(" counter(pages) ") +
                   CssString(format.Mid(at + 4 + second));
    const wxString font = wxT("font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 8.5pt;");
    return wxT("@page { size: A4 portrait; margin: 18mm 16mm 18mm 16mm;\n")
               wxT("  @top-left { content: ") +
           CssString(title) + wxT("; ") + font + wxT(" }\n  @top-right { content: ") +
           CssString(number) + wxT("; ") + font + wxT(" }\n  @bottom-right { content: ") + content +
           wxT("; ") + font + wxT(" }\n}\n");
}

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
    if (!std::isfinite(value))
        return NotAvailable();
    return wxString::Format(wxT("%.1f ppm"), value);
}

// A table cell; one holding a number with its unit ("1040.0 ppm", "22.5 \u00b0C", "+4.00 %")
// does not wrap, so that a number never stands on another line than its unit.
wxString Cell(const wxString& value, const wxString& cssClass = wxString())
{
    static const wxChar* const kUnits[] = {wxT("ppm"), wxT("hPa"), wxT("\u00b0C"), wxT("s"),
                                           wxT("%")};
    // Only short values: a sentence with a figure in it wraps as text does.
    bool unit = false;
    for (size_t i = 1; i + 1 < value.length() && value.length() <= 40 && !unit; ++i)
    {
        if (value[i] != wxT(' ') || !wxIsdigit(value[i - 1]))
            continue;
        for (const wxChar* u : kUnits)
        {
            const wxString rest = value.Mid(i + 1);
            if (rest.StartsWith(u) &&
                (rest.length() == wxStrlen(u) || !wxIsalpha(rest[wxStrlen(u)])))
                unit = true;
        }
    }
    wxString classes = cssClass;
    if (unit)
        classes += classes.empty() ? wxT("nw") : wxT(" nw");
    return (classes.empty() ? wxT("<td>") : wxT("<td class=\"") + classes + wxT("\">")) +
           Esc(value) + wxT("</td>");
}

wxString Row(const wxString& label, const wxString& value)
{
    return wxT("<tr><th>") + Esc(label) + wxT("</th>") + Cell(value) + wxT("</tr>\n");
}

wxString Row3(const wxString& label, const wxString& before, const wxString& after)
{
    return wxT("<tr><th>") + Esc(label) + wxT("</th>") + Cell(before) + Cell(after) +
           wxT("</tr>\n");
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
    if (stored == wxT("factory"))
        return _("Werkskalibration (rueckgesetzt)");
    return stored;
}

wxString TypeText(const TransmitterSnapshot& s)
{
    if (!s.typeText.empty())
        return s.typeText;
    if (s.deviceType >= 0)
        return wxString::Format(wxT("%d"), s.deviceType);
    return NotAvailable();
}

// Which calibration point took the reference: the customer write at the upper (0x5e) or
// lower (0x5c) point word.
wxString PointUsedText(const OperationOutcome& o)
{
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
        if (out.length() >= 32)
            break;
        const auto v = c.GetValue();
        const bool keep = (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') ||
                          (v >= '0' && v <= '9') || ((v == '-' || v == '.') && !out.empty());
        out += keep ? c : wxUniChar('_');
    }
    if (out.find_first_not_of(wxT("_")) == wxString::npos)
        return wxT("unknown");
    return out;
}

wxString CalibrationReportFileName(const wxString& serialNumber, time_t when)
{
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
    for (char* c = buf; *c; ++c)
        if (*c == ',')
            *c = '.';
    return wxString::FromAscii(buf);
}

// Tick values for the y axis: 4 to 8 round steps (1, 2 or 5 x 10^n ppm) across lo..hi.
std::vector<double> Ticks(double lo, double hi)
{
    std::vector<double> ticks;
    const double span = hi - lo;
    if (!(span > 0))
        return ticks;
    double step = std::pow(10.0, std::floor(std::log10(span / 5)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * factor) <= 8)
        {
            step *= factor;
            break;
        }
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        ticks.push_back(v);
    return ticks;
}

// The readings as a small inline drawing: the band of the permitted error around the labelled
// reference line, the readings as found (circles) and through the as-left check (squares),
// y ticks in ppm, time in seconds, and a legend that tells the marks apart by shape, not by
// colour. Coordinates use "." under any locale.
wxString ReadingsSvg(const OperationOutcome& o)
{
    const CalibrationEvidence& e = o.evidence;
    std::vector<EvidenceReading> points;
    for (const EvidenceReading& r : e.readings)
        if (std::isfinite(r.ppm) && std::isfinite(r.seconds))
            points.push_back(r);
    if (points.empty())
        return wxString();
    const double tol = std::isfinite(e.tolerancePpm) ? e.tolerancePpm : 0;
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
    for (const auto& [reference, band] : references)
    {
        lo = std::min(lo, reference - band);
        hi = std::max(hi, reference + band);
    }
    const double pad = std::max(5.0, (hi - lo) * 0.1);
    lo -= pad;
    hi += pad;
    if (tMax - tMin <= 0)
        tMax = tMin + 1;
    // Plot area inside a 640 x 200 view box: the ticks on the left, time and legend below.
    const double x0 = 80, x1 = 630, y0 = 10, y1 = 150;
    auto X = [&](double t) { return Coord(x0 + (x1 - x0) * (t - tMin) / (tMax - tMin)); };
    auto Yv = [&](double v) { return y1 - (y1 - y0) * (v - lo) / (hi - lo); };
    auto Y = [&](double v) { return Coord(Yv(v)); };
    auto label = [&](double x, double y, const wxString& anchor, const wxString& text)
    {
        return wxT("<text x=\"") + Coord(x) + wxT("\" y=\"") + Coord(y) +
               wxT("\" font-size=\"11\" text-anchor=\"") + anchor + wxT("\">") + Esc(text) +
               wxT("</text>\n");
    };
    auto mark = [&](double x, double y, bool square)
    {
        if (square)
            return wxT("<rect x=\"") + Coord(x - 3) + wxT("\" y=\"") + Coord(y - 3) +
                   wxT("\" width=\"6\" height=\"6\" fill=\"#1f4fa0\"/>\n");
        return wxT("<circle cx=\"") + Coord(x) + wxT("\" cy=\"") + Coord(y) +
               wxT("\" r=\"3.5\" fill=\"#fff\" stroke=\"#b03020\" stroke-width=\"1.5\"/>\n");
    };

    wxString svg;
    svg << wxT("<svg class=\"plot\" viewBox=\"0 0 640 200\" role=\"img\" aria-label=\"")
        << Esc(_("CO2-Messwerte")) << wxT("\">\n");
    for (const auto& [reference, band] : references)
        svg << wxT("<rect x=\"80\" y=\"") << Y(reference + band)
            << wxT("\" width=\"550\" height=\"") << Coord((y1 - y0) * 2 * band / (hi - lo))
            << wxT("\" fill=\"#dfe9df\"/>\n");
    for (const double v : Ticks(lo, hi))
        svg << wxT("<line x1=\"76\" x2=\"630\" y1=\"") << Y(v) << wxT("\" y2=\"") << Y(v)
            << wxT("\" stroke=\"#ddd\" stroke-width=\"0.6\"/>\n")
            << label(72, Yv(v) + 4, wxT("end"), wxString::Format(wxT("%.0f ppm"), v));
    svg << wxT("<rect x=\"80\" y=\"10\" width=\"550\" height=\"140\" fill=\"none\" ")
        << wxT("stroke=\"#888\" stroke-width=\"0.8\"/>\n");
    for (const auto& [reference, band] : references)
        svg << wxT("<line x1=\"80\" x2=\"630\" y1=\"") << Y(reference) << wxT("\" y2=\"")
            << Y(reference) << wxT("\" stroke=\"#2a6f2a\" stroke-dasharray=\"6 4\"/>\n")
            << label(x0 + 6, Yv(reference) - 4, wxT("start"),
                     // TRANSLATORS: label of the reference line in the report's plot.
                     wxString::Format(_("Referenz %.0f ppm"), reference));
    wxString line;
    for (const EvidenceReading& r : points)
        line << X(r.seconds) << wxT(",") << Y(r.ppm) << wxT(" ");
    svg << wxT("<polyline fill=\"none\" stroke=\"#000\" stroke-width=\"1\" points=\"")
        << line.Trim() << wxT("\"/>\n");
    for (const EvidenceReading& r : points)
        svg << mark(x0 + (x1 - x0) * (r.seconds - tMin) / (tMax - tMin), Yv(r.ppm), r.asLeft);
    // TRANSLATORS: the time axis of the report's plot, in seconds from the reading used.
    svg << label(x0, 166, wxT("start"), wxString::Format(wxT("%+.0f s"), tMin))
        << label(x1, 166, wxT("end"), wxString::Format(wxT("%+.0f s"), tMax))
        << label((x0 + x1) / 2, 166, wxT("middle"), _("Zeit (s)")) << mark(x0 + 4, 186, false)
        << label(x0 + 12, 190, wxT("start"), _("wie vorgefunden"));
    double legendX = x0 + 184;
    if (std::any_of(points.begin(), points.end(),
                    [](const EvidenceReading& r) { return r.asLeft; }))
    {
        svg << mark(legendX, 186, true)
            << label(legendX + 8, 190, wxT("start"), _("nach der Kalibration"));
        legendX += 180;
    }
    svg << wxT("<rect x=\"") << Coord(legendX - 4)
        << wxT("\" y=\"181\" width=\"14\" height=\"10\" fill=\"#dfe9df\" stroke=\"#2a6f2a\" ")
        << wxT("stroke-width=\"0.5\"/>\n")
        << label(legendX + 16, 190, wxT("start"), _("zulaessige Abweichung")) << wxT("</svg>\n");
    return svg;
}

// How settled the reading was, with the figures of the window it was judged over.
wxString StabilityTable(const StabilityRecord& st)
{
    wxString state;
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
    if (st.verdict != StabilityVerdict::NotAssessed)
    {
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

wxString DeviationText(double reading, double reference)
{
    if (!std::isfinite(reading) || !std::isfinite(reference))
        return NotAvailable();
    const double d = reading - reference;
    wxString text = wxString::Format(wxT("%+.1f ppm"), d);
    if (reference != 0)
        text += wxString::Format(wxT(" (%+.2f %%)"), 100.0 * d / reference);
    return text;
}

wxString ResultRow(const wxString& label, double reading, double reference, double permitted,
                   CheckVerdict verdict, const wxString& note)
{
    const wxString verdictClass = verdict == CheckVerdict::Pass   ? wxT("pass")
                                  : verdict == CheckVerdict::Fail ? wxT("fail")
                                                                  : wxT("none");
    return wxT("<tr><th>") + Esc(label) + wxT("</th>") + Cell(Ppm(reading)) +
           Cell(DeviationText(reading, reference)) +
           Cell(std::isfinite(permitted) ? wxString::Format(wxT("\u00b1%.1f ppm"), permitted)
                                         : NotAvailable()) +
           wxT("<td class=\"") + verdictClass + wxT("\">") + Esc(CheckVerdictText(verdict)) +
           (note.empty() ? wxString() : wxT("<br><small>") + Esc(note) + wxT("</small>")) +
           wxT("</td></tr>\n");
}

// A two-point calibration's low gas in the table of the reference gases (nothing otherwise).
wxString LowGasRows(const LowGasEvidence& low)
{
    if (!low.present)
        return wxString();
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
    const bool checked = low.leftCheck == AsLeftCheck::Done;
    return ResultRow(_("Pruefgas 1 wie vorgefunden"), low.foundReading, low.reference,
                     low.tolerancePpm, low.found, wxString()) +
           ResultRow(_("Pruefgas 1 nach der Kalibration"), checked ? low.leftReading : NAN,
                     low.reference, low.tolerancePpm, low.left,
                     // TRANSLATORS: gas 1 was not applied again after the calibration.
                     checked ? wxString() : _("nicht erneut geprueft"));
}

}  // namespace

namespace
{

// The date part of an ISO local time: "2026-12-15 11:33:09+01:00".
wxString ReportTime(time_t when)
{
    wxString time = IsoLocalTime(when);
    time.Replace(wxT("T"), wxT(" "));
    return time;
}

wxString OrNotAvailable(const wxString& text)
{
    return text.empty() ? NotAvailable() : text;
}

// Who calibrated, for whom, where, and when the report was issued.
wxString HeaderTables(const OperationOutcome& o, const ServiceContext& context,
                      const wxString& reportNumber, bool checkOnly)
{
    const time_t issued = context.issued != 0 ? context.issued : context.when;
    wxString html;
    html << wxT("<h2>") << Esc(_("Laboratorium")) << wxT("</h2>\n<table>\n")
         << Row(_("Name"), OrNotAvailable(context.laboratory))
         << Row(_("Anschrift"), OrNotAvailable(context.laboratoryAddress)) << wxT("</table>\n")
         << wxT("<h2>") << Esc(_("Auftrag")) << wxT("</h2>\n<table>\n")
         << Row(_("Kunde"), OrNotAvailable(o.evidence.site.customer))
         << Row(_("Standort des Transmitters"), OrNotAvailable(o.evidence.site.location))
         << Row(_("Bericht-Nr."), OrNotAvailable(reportNumber))
         << Row(checkOnly ? _("Datum der Pruefung") : _("Datum der Kalibration"),
                ReportTime(context.when))
         << Row(_("Ausgestellt am"), ReportTime(issued)) << wxT("</table>\n");
    return html;
}

// Half the width of the band a result lies in with about 95 % probability: k = 2 times the
// combined standard uncertainty of the gas (as its certificate states it) and of the
// reading's scatter over the stability window. NaN when either is unknown.
double ExpandedUncertainty(const OperationOutcome& o)
{
    const double gas = o.evidence.gas.uncertaintyPpm;
    const double sd = o.stability.sd;
    if (!std::isfinite(gas) || !std::isfinite(sd))
        return NAN;
    return 2 * std::sqrt(gas * gas + sd * sd);
}

// The method, the decision rule and the uncertainty statement.
wxString MethodTable(const OperationOutcome& o, bool checkOnly)
{
    const CalibrationEvidence& e = o.evidence;
    // Over a stability window when the reading's stability was judged, else one reading.
    const bool windowed = std::isfinite(o.stability.window);
    const wxString window =
        windowed ? wxString::Format(wxT("%.0f"), o.stability.window) : wxString();
    wxString method;
    if (e.low.present)
        method = windowed ? wxString::Format(_("Zweipunkt-Justierung des CO2-Kanals gegen zwei "
                                               "Pruefgase, Messwerte ueber ein "
                                               "Stabilitaetsfenster von %s s je Pruefgas"),
                                             window)
                          : _("Zweipunkt-Justierung des CO2-Kanals gegen zwei Pruefgase, ein "
                              "Messwert je Pruefgas ohne Stabilitaetsbeurteilung");
    else if (checkOnly)
        method = windowed ? wxString::Format(_("Pruefung des CO2-Kanals gegen ein Pruefgas ohne "
                                               "Justierung, Messwerte ueber ein "
                                               "Stabilitaetsfenster von %s s"),
                                             window)
                          : _("Pruefung des CO2-Kanals gegen ein Pruefgas ohne Justierung, ein "
                              "Messwert ohne Stabilitaetsbeurteilung");
    else
        method = windowed ? wxString::Format(_("Einpunkt-Justierung des CO2-Kanals gegen ein "
                                               "Pruefgas, Messwerte ueber ein "
                                               "Stabilitaetsfenster von %s s"),
                                             window)
                          : _("Einpunkt-Justierung des CO2-Kanals gegen ein Pruefgas, ein "
                              "Messwert ohne Stabilitaetsbeurteilung");
    // The rule as a formula in the report's words, then how the verdict treats uncertainty.
    const wxString formula = wxString::Format(
        wxT("\u00b1(%g ppm + %g %% \u00d7 %s) = \u00b1%.1f ppm"), e.tolerance.absPpm,
        e.tolerance.relPercent, _("Referenzwert"), e.tolerancePpm);
    // TRANSLATORS: %s: the permitted error as a formula with its value at this reference.
    const wxString rule = wxString::Format(_("Zulaessige Abweichung %s."), formula) + wxT(" ") +
                          _("Einfache Akzeptanz: ein Messwert innerhalb der zulaessigen "
                            "Abweichung gilt als bestanden; die Messunsicherheit wird nicht "
                            "abgezogen.");
    const double u = ExpandedUncertainty(o);
    const wxString uncertainty =
        std::isfinite(u) ? wxString::Format(wxT("\u00b1%.1f ppm (k = 2; %s)"), u,
                                            _("aus der Unsicherheit des Pruefgases und der "
                                              "Standardabweichung der Messwerte im Fenster"))
                         : NotAvailable();
    wxString html;
    html << wxT("<h2>") << Esc(_("Verfahren und Entscheidungsregel")) << wxT("</h2>\n")
         << wxT("<table class=\"words\">\n") << Row(_("Verfahren"), method)
         << Row(_("Entscheidungsregel"), rule) << Row(_("Erweiterte Messunsicherheit"), uncertainty)
         << wxT("</table>\n");
    return html;
}

// The reference gas, its traceability and the conditions.
wxString GasTable(const OperationOutcome& o)
{
    const CalibrationEvidence& e = o.evidence;
    wxString expiry = e.gas.expiry.empty() ? NotAvailable() : e.gas.expiry;
    if (e.gas.expiredConfirmed)
        // TRANSLATORS: the reference gas certificate had expired; the technician went on.
        expiry += wxT(" (") + _("abgelaufen, Verwendung bestaetigt") + wxT(")");
    auto number = [](double v, const wxChar* format)
    { return std::isfinite(v) ? wxString::Format(format, v) : NotAvailable(); };
    const wxString traceability =
        e.gas.id.empty()
            ? _("kein Zertifikat angegeben: die Rueckfuehrung ist nicht belegt")
            // TRANSLATORS: %s: the gas or certificate identifier.
            : wxString::Format(_("ueber das Zertifikat %s des Pruefgases, das den Referenzwert "
                                 "und seine Unsicherheit ausweist"),
                               e.gas.id);
    wxString html;
    html << wxT("<h2>") << Esc(_("Referenzgas und Bedingungen")) << wxT("</h2>\n<table>\n")
         << LowGasRows(e.low)
         << Row(e.low.present ? _("Pruefgas 2 (hoch) / Zertifikat") : _("Pruefgas / Zertifikat"),
                e.gas.id.empty() ? NotAvailable() : e.gas.id)
         << Row(_("Referenzwert"), Ppm(o.reference))
         << Row(_("Unsicherheit des Pruefgases"),
                number(e.gas.uncertaintyPpm, wxT("\u00b1%.1f ppm")))
         << Row(_("Zertifikat gueltig bis"), expiry) << Row(_("Rueckfuehrung"), traceability)
         << Row(_("Luftdruck"), number(e.gas.pressureHpa, wxT("%.1f hPa")))
         << Row(_("Temperatur"), number(e.gas.temperatureC, wxT("%.1f \u00b0C")))
         << wxT("</table>\n");
    return html;
}

// The readings and what was done: as found, the point used and as left; a check has one
// reading and no adjustment.
wxString ReadingTable(const OperationOutcome& o, bool checkOnly)
{
    const TransmitterSnapshot& found = o.asFound;
    const TransmitterSnapshot& left = o.asLeft;
    const double foundReading = found.valid ? found.reading : NAN;
    wxString html;
    html << wxT("<h2>") << Esc(checkOnly ? _("Pruefung") : _("Kalibration"))
         << wxT("</h2>\n<table>\n");
    if (!o.evidence.present)
        html << Row(_("Referenzwert"), Ppm(o.reference));
    if (checkOnly)
        return html << Row(_("Messwert"), Ppm(foundReading))
                    << Row(_("Abweichung vom Referenzwert"),
                           DeviationText(foundReading, o.reference))
                    << wxT("</table>\n");
    html << Row(_("Messwert vor der Kalibration"), Ppm(foundReading))
         << Row(_("Abweichung vom Referenzwert"), DeviationText(foundReading, o.reference));
    if (!o.writes.empty())
        html << Row(_("Verwendeter Kalibrationspunkt"), PointUsedText(o));
    return html << Row(_("Messwert nach der Kalibration"), Ppm(left.valid ? left.reading : NAN))
                << wxT("</table>\n");
}

// The verdicts against the tolerance, with the plot of the readings.
wxString ResultTables(const OperationOutcome& o, bool checkOnly)
{
    const CalibrationEvidence& e = o.evidence;
    wxString leftNote;
    switch (e.leftCheck)
    {
    case AsLeftCheck::Done:
    case AsLeftCheck::NotRun:
        break;
    case AsLeftCheck::Skipped:
        leftNote = _("Wartezeit uebersprungen");
        break;
    case AsLeftCheck::Failed:
        leftNote = _("Messwert konnte nicht gelesen werden");
        break;
    }
    if (e.leftCheck == AsLeftCheck::NotRun && !checkOnly && o.writes.empty())
        leftNote = _("keine Justierung");
    const double found = o.asFound.valid ? o.asFound.reading : NAN;
    wxString html;
    html << StabilityTable(o.stability) << wxT("<h2>") << Esc(_("Ergebnis gegen die Toleranz"))
         << wxT("</h2>\n") << wxT("<table class=\"results\">\n<thead><tr><th></th><th>")
         << Esc(_("Messwert")) << wxT("</th><th>") << Esc(_("Abweichung")) << wxT("</th><th>")
         << Esc(_("zulaessige Abweichung")) << wxT("</th><th>") << Esc(_("Urteil"))
         << wxT("</th></tr></thead>\n") << LowGasResultRows(e.low)
         << ResultRow(checkOnly       ? _("bei der Pruefung")
                      : e.low.present ? _("Pruefgas 2 wie vorgefunden")
                                      : _("wie vorgefunden"),
                      found, o.reference, e.tolerancePpm, e.found, wxString());
    if (!checkOnly)
        html << ResultRow(e.low.present ? _("Pruefgas 2 nach der Kalibration")
                                        : _("nach der Kalibration"),
                          e.leftReading, o.reference, e.tolerancePpm, e.left, leftNote);
    html << wxT("</table>\n");
    const wxString plot = ReadingsSvg(o);
    if (!plot.empty())
        html << wxT("<h2>") << Esc(_("Verlauf des CO2-Messwerts")) << wxT("</h2>\n") << plot;
    return html;
}

// The correction words before and after; a check only read them.
wxString WordsTable(const OperationOutcome& o, bool checkOnly)
{
    const TransmitterSnapshot& found = o.asFound;
    const TransmitterSnapshot& left = o.asLeft;
    auto word = [](const TransmitterSnapshot& s, int value)
    { return s.valid ? wxString::Format(wxT("%d"), value) : NotAvailable(); };
    auto gain = [](const TransmitterSnapshot& s)
    { return s.valid ? GainText(s.gain) : NotAvailable(); };
    auto last = [](const TransmitterSnapshot& s)
    { return s.valid ? LastCalibrationText(s.lastCalibration) : NotAvailable(); };
    wxString html;
    html << wxT("<h2>") << Esc(_("Korrekturwerte im Kundenspeicher")) << wxT("</h2>\n");
    if (checkOnly)
        return html << wxT("<table class=\"words\">\n<thead><tr><th></th><th>")
                    << Esc(_("ausgelesen (unveraendert)")) << wxT("</th></tr></thead>\n")
                    << Row(_("Offset (ppm)"), word(found, found.offset))
                    << Row(_("Verstaerkung (32768 = 1)"), gain(found))
                    << Row(_("Unterer Kalibrationspunkt (ppm)"), word(found, found.pointLow))
                    << Row(_("Oberer Kalibrationspunkt (ppm)"), word(found, found.pointHigh))
                    << Row(_("Letzte Kunden-Kalibration"), last(found)) << wxT("</table>\n");
    return html << wxT("<table class=\"words\">\n<thead><tr><th></th><th>") << Esc(_("vorher"))
                << wxT("</th><th>") << Esc(_("nachher")) << wxT("</th></tr></thead>\n")
                << Row3(_("Offset (ppm)"), word(found, found.offset), word(left, left.offset))
                << Row3(_("Verstaerkung (32768 = 1)"), gain(found), gain(left))
                << Row3(_("Unterer Kalibrationspunkt (ppm)"), word(found, found.pointLow),
                        word(left, left.pointLow))
                << Row3(_("Oberer Kalibrationspunkt (ppm)"), word(found, found.pointHigh),
                        word(left, left.pointHigh))
                << Row3(_("Letzte Kunden-Kalibration"), last(found), last(left))
                << wxT("</table>\n");
}

// Program, interface, technician, the signatures and the end mark.
wxString ClosingPart(const OperationOutcome& o, const ServiceContext& context)
{
    wxString port = o.portName;
    if (!o.devicePath.empty())
        port += wxT(" (") + o.devicePath + wxT(")");
    wxString html;
    html << wxT("<h2>") << Esc(_("Programm und Schnittstelle")) << wxT("</h2>\n<table>\n")
         << Row(_("Programmversion"), context.programVersion)
         << Row(_("VexInterface-Firmware"), OrNotAvailable(o.interfaceVersion))
         << Row(_("Anschluss"), port) << Row(_("Techniker"), context.technician)
         << Row(_("Freigegeben von"), OrNotAvailable(context.approvedBy)) << wxT("</table>\n");
    html << wxT("<div class=\"signature\"><div>") << Esc(_("Techniker")) << wxT(": ")
         << Esc(context.technician) << wxT("</div><div>") << Esc(_("Datum")) << wxT("</div><div>")
         << Esc(_("Unterschrift")) << wxT("</div></div>\n");
    // Without a named approver the report is authorised by signature.
    if (context.approvedBy.empty())
        html << wxT("<div class=\"signature\"><div>")
             << Esc(_("Freigegeben von (Name, Datum, Unterschrift)")) << wxT("</div></div>\n");
    // TRANSLATORS: the last line of the report: nothing belonging to it follows.
    html << wxT("<p class=\"end\">\u2014 ") << Esc(_("Ende des Berichts")) << wxT(" \u2014</p>\n");
    return html;
}

}  // namespace

wxString BuildCalibrationReport(const OperationOutcome& o, const ServiceContext& context,
                                const wxString& reportNumber)
{
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    const bool checkOnly = o.kind == OperationKind::Verification;
    // TRANSLATORS: the title of the report of a check without adjustment.
    const wxString title = checkOnly ? _("Pruefprotokoll") : _("Kalibrationsprotokoll");

    wxString html;
    // TRANSLATORS: the language code of this catalogue (ISO 639-1), written into the
    // calibration report so that browsers hyphenate and read it aloud correctly.
    html << wxT("<!DOCTYPE html>\n<html lang=\"") << Esc(_("de")) << wxT("\">\n<head>\n")
         << wxT("<meta charset=\"utf-8\">\n<title>") << Esc(title) << wxT(" ")
         << Esc(reportNumber.empty() ? id.serialNumber : reportNumber) << wxT("</title>\n<style>\n")
         << PageStyle(title, _("Bericht-Nr.") + wxT(" ") +
                                 (reportNumber.empty() ? NotAvailable() : reportNumber))
         << kStyle << wxT("</style>\n</head>\n<body>\n");
    // On screen; on paper the page's top margin carries title and number on every page.
    html << wxT("<div class=\"runhead\"><span>") << Esc(title) << wxT("</span><span>")
         << Esc(_("Bericht-Nr.")) << wxT(" ")
         << Esc(reportNumber.empty() ? NotAvailable() : reportNumber) << wxT("</span></div>\n<h1>")
         << Esc(title) << wxT("</h1>\n");
    html << HeaderTables(o, context, reportNumber, checkOnly);

    html << wxT("<h2>") << Esc(_("Transmitter")) << wxT("</h2>\n<table>\n")
         << Row(_("Typ"), TypeText(id)) << Row(_("Seriennummer"), id.serialNumber)
         << Row(_("CO2-Messbereich"),
                std::isfinite(id.rangeLow) && std::isfinite(id.rangeHigh)
                    ? wxString::Format(wxT("%.0f - %.0f ppm"), id.rangeLow, id.rangeHigh)
                    : NotAvailable())
         << wxT("</table>\n");

    if (o.evidence.present)
        html << MethodTable(o, checkOnly) << GasTable(o);
    html << ReadingTable(o, checkOnly);
    if (o.evidence.present)
        html << ResultTables(o, checkOnly);
    html << WordsTable(o, checkOnly);

    if (context.calibrationIntervalMonths > 0)
    {
        const wxString last = o.asLeft.valid ? o.asLeft.lastCalibration : o.asFound.lastCalibration;
        const CalibrationDue due = ComputeCalibrationDue(last, context.calibrationIntervalMonths,
                                                         wxDateTime(context.when).GetDateOnly());
        html << wxT("<table>\n")
             << Row(_("Naechste Kalibration faellig"),
                    due.known ? due.date + (due.overdue ? wxT(" (") + _("ueberfaellig") + wxT(")")
                                                        : wxString())
                              : NotAvailable())
             << wxT("</table>\n");
    }
    html << ClosingPart(o, context) << wxT("</body>\n</html>\n");
    return html;
}

bool WriteCalibrationReport(const wxString& reportsFolder, const OperationOutcome& outcome,
                            const ServiceContext& context, wxString* path, wxString* error,
                            wxString* sha256)
{
    const TransmitterSnapshot& id = outcome.asFound.valid ? outcome.asFound : outcome.asLeft;
    return WriteReportFile(
        reportsFolder, CalibrationReportFileName(id.serialNumber, context.when),
        [&](const wxString& number) { return BuildCalibrationReport(outcome, context, number); },
        path, error, sha256);
}

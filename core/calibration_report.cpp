#include "core/calibration_report.h"

#include <cmath>
#include <string>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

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
    "tr, .signature { page-break-inside: avoid; }\n";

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

wxString BuildCalibrationReport(const OperationOutcome& o, const ServiceContext& context)
{
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    const TransmitterSnapshot& found = o.asFound;
    const TransmitterSnapshot& left = o.asLeft;
    const wxString title = _("Kalibrationsprotokoll");
    wxString time = IsoLocalTime(context.when);
    time.Replace(wxT("T"), wxT(" "));

    wxString html;
    // TRANSLATORS: the language code of this catalogue (ISO 639-1), written into the
    // calibration report so that browsers hyphenate and read it aloud correctly.
    html << wxT("<!DOCTYPE html>\n<html lang=\"") << Esc(_("de")) << wxT("\">\n<head>\n")
         << wxT("<meta charset=\"utf-8\">\n<title>") << Esc(title) << wxT(" ")
         << Esc(id.serialNumber) << wxT("</title>\n<style>\n") << kStyle
         << wxT("</style>\n</head>\n<body>\n<h1>") << Esc(title) << wxT("</h1>\n");

    html << wxT("<h2>") << Esc(_("Transmitter")) << wxT("</h2>\n<table>\n")
         << Row(_("Typ"), TypeText(id)) << Row(_("Seriennummer"), id.serialNumber)
         << Row(_("CO2-Messbereich"),
                std::isfinite(id.rangeLow) && std::isfinite(id.rangeHigh)
                    ? wxString::Format(wxT("%.0f - %.0f ppm"), id.rangeLow, id.rangeHigh)
                    : NotAvailable())
         << wxT("</table>\n");

    wxString deviation = NotAvailable();
    if (std::isfinite(found.reading) && std::isfinite(o.reference))
    {
        const double d = found.reading - o.reference;
        deviation = wxString::Format(wxT("%+.1f ppm"), d);
        if (o.reference != 0)
            deviation += wxString::Format(wxT(" (%+.2f %%)"), 100.0 * d / o.reference);
    }
    html << wxT("<h2>") << Esc(_("Kalibration")) << wxT("</h2>\n<table>\n")
         << Row(_("Datum"), time) << Row(_("Referenzwert"), Ppm(o.reference))
         << Row(_("Messwert vor der Kalibration"), Ppm(found.valid ? found.reading : NAN))
         << Row(_("Abweichung vom Referenzwert"), deviation)
         << Row(_("Verwendeter Kalibrationspunkt"), PointUsedText(o))
         << Row(_("Messwert nach der Kalibration"), Ppm(left.valid ? left.reading : NAN))
         << wxT("</table>\n");

    auto word = [](const TransmitterSnapshot& s, int value) {
        return s.valid ? wxString::Format(wxT("%d"), value) : NotAvailable();
    };
    html << wxT("<h2>") << Esc(_("Korrekturwerte im Kundenspeicher")) << wxT("</h2>\n")
         << wxT("<table class=\"words\">\n<thead><tr><th></th><th>") << Esc(_("vorher"))
         << wxT("</th><th>") << Esc(_("nachher")) << wxT("</th></tr></thead>\n")
         << Row3(_("Offset (ppm)"), word(found, found.offset), word(left, left.offset))
         << Row3(_("Verstaerkung (32768 = 1)"),
                 found.valid ? GainText(found.gain) : NotAvailable(),
                 left.valid ? GainText(left.gain) : NotAvailable())
         << Row3(_("Unterer Kalibrationspunkt (ppm)"), word(found, found.pointLow),
                 word(left, left.pointLow))
         << Row3(_("Oberer Kalibrationspunkt (ppm)"), word(found, found.pointHigh),
                 word(left, left.pointHigh))
         << Row3(_("Letzte Kunden-Kalibration"),
                 found.valid ? LastCalibrationText(found.lastCalibration) : NotAvailable(),
                 left.valid ? LastCalibrationText(left.lastCalibration) : NotAvailable())
         << wxT("</table>\n");

    wxString port = o.portName;
    if (!o.devicePath.empty())
        port += wxT(" (") + o.devicePath + wxT(")");
    html << wxT("<h2>") << Esc(_("Programm und Schnittstelle")) << wxT("</h2>\n<table>\n")
         << Row(_("Programmversion"), context.programVersion)
         << Row(_("VexInterface-Firmware"),
                o.interfaceVersion.empty() ? NotAvailable() : o.interfaceVersion)
         << Row(_("Anschluss"), port) << Row(_("Techniker"), context.technician)
         << wxT("</table>\n");

    html << wxT("<div class=\"signature\"><div>") << Esc(_("Datum")) << wxT("</div><div>")
         << Esc(_("Unterschrift")) << wxT("</div></div>\n</body>\n</html>\n");
    return html;
}

bool WriteCalibrationReport(const wxString& reportsFolder, const OperationOutcome& outcome,
                            const ServiceContext& context, wxString* path, wxString* error)
{
    if (!MakeFolder(reportsFolder, error) || !RecordFile::CheckFolder(reportsFolder, error))
        return false;
    const TransmitterSnapshot& id = outcome.asFound.valid ? outcome.asFound : outcome.asLeft;
    const wxString name = CalibrationReportFileName(id.serialNumber, context.when);
    // The page stays alive while its UTF-8 form is used: utf8_str() may point into it.
    const wxString page = BuildCalibrationReport(outcome, context);
    const wxScopedCharBuffer html = page.utf8_str();

    RecordFile file;
    wxString candidate;
    for (int n = 1;; ++n)
    {
        wxFileName fn(reportsFolder, name);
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
    if (!file.Append(html.data(), html.length(), error) || !file.Sync(error))
    {
        file.Close();
        wxLogNull quiet;
        wxRemoveFile(candidate);
        return false;
    }
    file.Close();
    if (!RecordFile::SyncFolder(reportsFolder, error))
        return false;
    *path = candidate;
    return true;
}

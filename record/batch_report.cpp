/*
 * Builds the summary page of a batch as one HTML string and hands it to WriteReportFile for
 * storage. BuildBatchReport puts a head table, filled partly by GasRows, above a results table to
 * which RowHtml adds one line per row, in the order given. Text from outside passes through Esc
 * exactly once, while the helpers that return finished markup are inserted as they are. No state
 * is kept between calls, so the rows and the context alone determine a page's content, apart from
 * its number and the language.
 */
#include "record/batch_report.h"

#include <cmath>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "record/calibration_report.h"
#include "record/report_file.h"

namespace
{

// The selectors match class names written further down: "num" and "fail" in the row cells, "head"
// on the upper table. Rename them together or the styling is lost.
const wxChar* const kStyle = wxT("@page { size: A4 landscape; margin: 14mm; }\n") wxT(
    "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 9.5pt; }\n")
    wxT("table { border-collapse: collapse; width: 100%; }\n") wxT(
        "th, td { border: 1px solid #999; padding: 3px 5px; text-align: left; }\n")
        wxT("th { background: #eee; }\n td.num { white-space: nowrap; text-align: right; }\n") wxT(
            "td.fail { font-weight: bold; }\n table.head { width: auto; margin-bottom: 10px; }\n")
            wxT("table.head td { border: none; padding: 1px 12px 1px 0; }\n");

wxString Esc(const wxString& text)
{
    return EscapeHtml(text);
}

wxString Ppm(double value)
{
    // NaN and infinity both become a dash, so callers pass NAN for "no value". The result is
    // already HTML; escaping it again would print the entity's letters.
    if (!std::isfinite(value))
        return wxT("&ndash;");
    return Esc(wxString::Format(wxT("%.1f ppm"), value));
}

wxString VerdictCell(CheckVerdict verdict)
{
    const wxString cls = verdict == CheckVerdict::Fail ? wxT(" class=\"fail\"") : wxString();
    return wxT("<td") + cls + wxT(">") + Esc(CheckVerdictText(verdict)) + wxT("</td>");
}

// A link to the transmitter's own report beside this page (same folder), by its file name.
wxString ReportCell(const BatchReportRow& row)
{
    if (!row.ended || !row.record.reportWritten || row.record.reportPath.empty())
        return wxT("<td>&ndash;</td>");
    // The bare name makes the link relative, so it still works after the whole folder is moved.
    // CalibrationReportFileName uses only letters, digits, "-", "." and "_", which need no
    // percent-encoding in a link.
    const wxString name = wxFileName(row.record.reportPath).GetFullName();
    return wxT("<td><a href=\"") + Esc(name) + wxT("\">") + Esc(ReportNumberOf(name)) +
           wxT("</a></td>");
}

wxString RowHtml(const BatchReportRow& row)
{
    const OperationOutcome& o = row.outcome;
    // Serial number and type come from the as-found snapshot, or from the as-left one when the
    // first is not valid.
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    // True for every ended operation except a check, so a refused calibration counts too.
    // Otherwise both as-left columns are blanked.
    const bool adjusted = row.ended && o.kind != OperationKind::Verification;
    wxString note = row.note;
    // The row's own note comes first, then the outcome's reason, separated by a space. A row that
    // has not ended shows its note alone.
    if (row.ended && !o.reason.empty())
        note = note.empty() ? o.reason : note + wxT(" ") + o.reason;
    // The cells must follow the order of the headings in BuildBatchReport, ten in each.
    wxString html = wxT("<tr><td>") + Esc(row.port) + wxT("</td><td>") +
                    Esc(row.ended ? id.serialNumber : wxString()) + wxT("</td><td>") +
                    Esc(row.ended ? id.typeText : wxString()) + wxT("</td><td>") +
                    Esc(BatchResultText(row)) + wxT("</td><td class=\"num\">") +
                    Ppm(row.ended && o.asFound.valid ? o.asFound.reading : NAN) + wxT("</td>") +
                    VerdictCell(row.ended ? o.evidence.found : CheckVerdict::None);
    html << wxT("<td class=\"num\">") << Ppm(adjusted ? o.evidence.leftReading : NAN)
         << wxT("</td>") << VerdictCell(adjusted ? o.evidence.left : CheckVerdict::None)
         << ReportCell(row) << wxT("<td>") << Esc(note) << wxT("</td></tr>\n");
    return html;
}

// The gas of the first transmitter whose operation took one: all of the batch share it.
wxString GasRows(const std::vector<BatchReportRow>& rows)
{
    // Rows without evidence or a finite reference are skipped; if none qualifies, the head table
    // simply lacks the two gas lines.
    for (const BatchReportRow& row : rows)
        if (row.ended && row.outcome.evidence.present && std::isfinite(row.outcome.reference))
        {
            const ReferenceGas& gas = row.outcome.evidence.gas;
            return wxT("<tr><td>") + Esc(_("Referenzwert")) + wxT("</td><td>") +
                   Ppm(row.outcome.reference) + wxT("</td></tr>\n<tr><td>") + Esc(_("Pruefgas")) +
                   wxT("</td><td>") + Esc(gas.id) + wxT("</td></tr>\n");
        }
    return wxString();
}

}  // namespace

wxString BatchResultText(const BatchReportRow& row)
{
    if (!row.ended)
        return _("nicht ausgefuehrt");
    switch (row.outcome.result)
    {
    case OperationResult::Done:
        return row.outcome.kind == OperationKind::Verification ? _("geprueft") : _("kalibriert");
    case OperationResult::Refused:
        return _("abgelehnt");
    case OperationResult::Failed:
        return _("fehlgeschlagen");
    case OperationResult::Unverified:
        return _("nicht bestaetigt");
    case OperationResult::Interrupted:
        return _("abgebrochen");
    // Leaves the switch for the final return, which also catches a value outside the listed cases.
    case OperationResult::Started:
        break;
    }
    return _("begonnen");
}

wxString BatchReportFileName(time_t when)
{
    // Tm counts months from 0, hence the + 1 below: March is 2 and prints as 03.
    const wxDateTime::Tm t = wxDateTime(when).GetTm(wxDateTime::Local);
    return wxString::Format(wxT("BATCH_%04d-%02d-%02d_%02d%02d%02d.html"), t.year, t.mon + 1,
                            t.mday, t.hour, t.min, t.sec);
}

wxString BuildBatchReport(const std::vector<BatchReportRow>& rows, const ServiceContext& context,
                          const wxString& reportNumber)
{
    // TRANSLATORS: the title of the summary page of several transmitters in one gas.
    const wxString title = _("Sammelprotokoll");
    wxString html;
    html << wxT("<!DOCTYPE html>\n<html lang=\"") << Esc(_("de")) << wxT("\">\n<head>\n")
         << wxT("<meta charset=\"utf-8\">\n<title>") << Esc(title) << wxT(" ") << Esc(reportNumber)
         << wxT("</title>\n<style>\n") << kStyle << wxT("</style>\n</head>\n<body>\n<h1>")
         << Esc(title) << wxT("</h1>\n<table class=\"head\">\n<tr><td>") << Esc(_("Bericht-Nr."))
         << wxT("</td><td>") << Esc(reportNumber) << wxT("</td></tr>\n<tr><td>") << Esc(_("Datum"))
         << wxT("</td><td>") << Esc(IsoLocalTime(context.when)) << wxT("</td></tr>\n<tr><td>")
         << Esc(_("Techniker")) << wxT("</td><td>") << Esc(context.technician)
         << wxT("</td></tr>\n") << GasRows(rows) << wxT("</table>\n<table>\n<thead><tr>");
    const wxString heads[] = {
        _("Port"),   _("Seriennummer"),         _("Typ"),    _("Ergebnis"),  _("wie vorgefunden"),
        _("Urteil"), _("nach der Kalibration"), _("Urteil"), _("Protokoll"), _("Bemerkung")};
    for (const wxString& head : heads)
        html << wxT("<th>") << Esc(head) << wxT("</th>");
    html << wxT("</tr></thead>\n<tbody>\n");
    for (const BatchReportRow& row : rows)
        html << RowHtml(row);
    return html << wxT("</tbody>\n</table>\n</body>\n</html>\n");
}

bool WriteBatchReport(const wxString& reportsFolder, const std::vector<BatchReportRow>& rows,
                      const ServiceContext& context, wxString* path, wxString* error)
{
    // The page is built in a callback because it prints the report number, which WriteReportFile
    // supplies.
    return WriteReportFile(
        reportsFolder, BatchReportFileName(context.when),
        [&](const wxString& number) { return BuildBatchReport(rows, context, number); }, path,
        error);
}

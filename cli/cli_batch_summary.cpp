// The end of calibrate and verify on several ports: the summary table and the batch page.

#include <cmath>
#include <vector>

#include <wx/filename.h>
#include <wx/intl.h>

#include "cli/cli_batch.h"
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/cli_service_log.h"
#include "cli/console_output.h"
#include "core/tolerance_verdict.h"
#include "record/batch_report.h"
#include "record/service_log.h"
#include "record/service_record.h"

namespace
{

wxString Ppm(bool shown, double value)
{
    return shown && std::isfinite(value) ? wxString::Format(wxT("%.1f ppm"), value)
                                         : wxString(wxT("-"));
}

// The verdict that counts: a check's as found, a calibration's as left; else what happened.
wxString VerdictOf(const BatchReportRow& row)
{
    const OperationOutcome& o = row.outcome;
    if (row.ended && o.result == OperationResult::Done)
        return CheckVerdictText(o.kind == OperationKind::Verification ? o.evidence.found
                                                                      : o.evidence.left);
    return BatchResultText(row);
}

// The record: the report's number, else whether the journal holds the operation.
wxString RecordOf(const BatchReportRow& row)
{
    if (!row.ended)
        return wxT("-");
    if (row.record.reportWritten)
        return ReportNumberOf(wxFileName(row.record.reportPath).GetFullName());
    // TRANSLATORS: brenta-cli summary: the operation is in the service log (no report).
    return row.record.recordWritten ? _("eingetragen") : _("kein Eintrag");
}

std::vector<wxString> CellsOf(const BatchReportRow& row)
{
    const OperationOutcome& o = row.outcome;
    const TransmitterSnapshot& id = o.asFound.valid ? o.asFound : o.asLeft;
    const bool adjusted = row.ended && o.kind != OperationKind::Verification;
    return {row.port,
            row.ended && id.valid ? id.serialNumber : wxString(wxT("-")),
            Ppm(row.ended && o.asFound.valid, o.asFound.reading),
            Ppm(adjusted, o.evidence.leftReading),
            VerdictOf(row),
            RecordOf(row)};
}

// The table in columns two blanks apart; a port's note below its line.
void PrintTable(const std::vector<BatchReportRow>& rows)
{
    // TRANSLATORS: brenta-cli: the columns of the summary of several transmitters.
    std::vector<std::vector<wxString>> lines = {{_("Port"), _("Seriennummer"), _("wie vorgefunden"),
                                                 _("nach der Kalibration"), _("Urteil"),
                                                 _("Protokoll")}};
    for (const BatchReportRow& row : rows)
        lines.push_back(CellsOf(row));
    std::vector<size_t> width(lines[0].size(), 0);
    for (const auto& cells : lines)
        for (size_t i = 0; i < cells.size(); ++i)
            width[i] = std::max(width[i], cells[i].length());
    for (size_t n = 0; n < lines.size(); ++n)
    {
        wxString text;
        for (size_t i = 0; i < lines[n].size(); ++i)
            text += i + 1 < lines[n].size()
                        ? lines[n][i] + wxString(wxT(' '), width[i] - lines[n][i].length() + 2)
                        : lines[n][i];
        PrintOut(text);
        if (n > 0 && !rows[n - 1].note.empty())
            PrintOut(rows[n - 1].port + wxT(": ") + rows[n - 1].note);
    }
}

}  // namespace

bool PrintBatchSummary(const std::vector<BatchReportRow>& rows, const CliCommandContext& context)
{
    PrintTable(rows);
    const ServiceContext service = MakeServiceContext(CliProgramVersion(), context.settings);
    wxString path, error;
    if (!WriteBatchReport(ServiceReportsFolder(context.serviceFolder), rows, service, &path,
                          &error))
    {
        // TRANSLATORS: brenta-cli: the summary page of several transmitters was not written.
        PrintErr(wxString::Format(_("brenta-cli: Sammelprotokoll nicht geschrieben: %s"), error));
        return false;
    }
    // TRANSLATORS: brenta-cli: where the summary page of several transmitters was written.
    PrintOut(wxString::Format(_("Sammelprotokoll:\t%s"), path));
    return true;
}

#include "cli/cli_service_log.h"

#include <cstdio>

#include <wx/intl.h>

#include "core/service_history.h"
#include "cli/cli_options.h"
#include "cli/console_ui.h"
#include "framework/app_paths.h"
#include "framework/version_info.h"

CliServiceLog::CliServiceLog(const wxString& serviceFolder, const wxString& programVersion,
                             OperationObserver* next)
    : m_log(serviceFolder, programVersion), m_next(next)
{
}

void CliServiceLog::OnOperationEnd(const OperationOutcome& outcome)
{
    m_log.OnOperationEnd(outcome);
    m_recorded = true;
    if (m_next)
        m_next->OnOperationEnd(outcome);
}

int CliServiceLog::Finish(int status) const
{
    if (!m_recorded)
        return status;
    const ServiceRecordResult& r = m_log.LastResult();
    if (r.reportWritten)
        // TRANSLATORS: brenta-cli calibrate: where the calibration report was written.
        PrintOut(wxString::Format(_("Kalibrationsprotokoll:\t%s"), r.reportPath));
    const wxString warning = ServiceRecordWarning(r);
    if (warning.empty())
        return status;
    PrintErr(wxT("brenta-cli: ") + warning);
    return status + kExitRecordMissing;
}

wxString CliProgramVersion()
{
    wxMyVersionInfo version;
    version.Load(GetExePath());
    return version.GetVersionText(true);
}

int RunHistory(const wxString& serviceFolder, const wxString& serial, bool json)
{
    ServiceLogTable table;
    wxString error;
    if (!ReadServiceLog(ServiceLogFile(serviceFolder), &table, &error))
    {
        PrintErr(wxT("brenta-cli: ") + error);
        return kExitFailed;
    }
    const ServiceLogTable chosen = FilterBySerial(table, serial);
    if (json)
    {
        const std::string text = ServiceHistoryJson(chosen);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    else
    {
        wxString text = ServiceHistoryText(chosen);
        text.RemoveLast();  // PrintOut ends the line itself
        PrintOut(text);
    }
    if (table.damagedLines > 0)
        // TRANSLATORS: brenta-cli history: lines of the service log that are not whole records
        // (a line torn by a power cut, or edited by hand).
        PrintErr(wxString::Format(_("brenta-cli: %d unvollstaendige Zeilen im Serviceprotokoll "
                                    "uebersprungen"),
                                  table.damagedLines));
    return kExitDone;
}

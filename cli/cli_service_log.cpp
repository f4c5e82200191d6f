#include "cli/cli_service_log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/log.h>

#include <wx/intl.h>

#include "core/service_history.h"
#include "core/service_log_reader.h"
#include "core/service_record.h"
#include "cli/cli_options.h"
#include "cli/console_ui.h"
#include "framework/app_paths.h"
#include "framework/version_info.h"

CliServiceLog::CliServiceLog(const wxString& serviceFolder, const wxString& programVersion,
                             OperationObserver* next)
    : m_log(serviceFolder, programVersion), m_next(next)
{
}

void CliServiceLog::OnOperationStart(const OperationOutcome& outcome)
{
    m_log.OnOperationStart(outcome);
    if (m_next)
        m_next->OnOperationStart(outcome);
}

bool CliServiceLog::StartRecorded(wxString* reason) const
{
    return m_log.StartRecorded(reason) && (!m_next || m_next->StartRecorded(reason));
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
    {
        // TRANSLATORS: brenta-cli calibrate: where the calibration report was written.
        PrintOut(wxString::Format(_("Kalibrationsprotokoll:\t%s"), r.reportPath));
        // TRANSLATORS: brenta-cli calibrate: the number in the report's page headers.
        PrintOut(wxString::Format(_("Bericht-Nr.:\t%s"), r.reportNumber));
    }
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

namespace
{
// The header of a service log: today's columns, or their start (a log begun by an older
// program); none for a missing or empty file.
bool IsServiceLogHeader(const std::vector<wxString>& columns)
{
    const std::vector<wxString>& ours = ServiceLogColumns();
    return columns.size() <= ours.size() &&
           std::equal(columns.begin(), columns.end(), ours.begin());
}
}  // namespace

int RunHistory(const wxString& serviceFolder, const wxString& serial, bool json)
{
    const wxString path = ServiceLogFile(serviceFolder);
    ServiceLogReader reader;
    wxString error;
    if (!reader.Open(path, &error))
    {
        PrintErr(error);
        return kExitFailed;
    }
    if (!IsServiceLogHeader(reader.Columns()))
    {
        // TRANSLATORS: the file in the service log's place begins with another header.
        PrintErr(path + wxT(": ") +
                 _("die erste Zeile ist nicht die Kopfzeile dieses Protokolls; es wird nichts "
                   "angehaengt"));
        return kExitRecordMissing;
    }
    // One record at a time from the file to stdout (buffered, not flushed per line): the
    // memory needed does not grow with the log.
    auto put = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };
    put(json ? std::string("[") : std::string(ServiceHistoryTextHeader().utf8_str()) + "\n");
    // The first skipped lines are named one by one; a log full of them is summed up.
    constexpr int kNamedSkips = 20;
    int skipped = 0;
    bool any = false;
    std::vector<wxString> cells;
    UnrecordedCompletions notes;
    notes.Load(serviceFolder);
    InterruptedOperations interrupted;
    interrupted.SetNotes(&notes);
    ServiceLogReader::Item item;
    while ((item = reader.Next(&cells, &error)) != ServiceLogReader::Item::End &&
           item != ServiceLogReader::Item::Error)
    {
        if (item == ServiceLogReader::Item::Skipped)
        {
            if (++skipped <= kNamedSkips)
                // TRANSLATORS: brenta-cli history: the log file, a line number and why the line
                // is not a record.
                PrintErr(wxString::Format(_("%s, Zeile %zu uebersprungen: %s"), path,
                                          reader.LineNumber(), SkippedLineText(reader.Reason())));
            continue;
        }
        if (!RecordHasSerial(reader.Columns(), cells, serial))
            continue;
        interrupted.Add(reader.Columns(), cells);
        if (json)
            put((any ? ",\n  " : "\n  ") + ServiceHistoryJsonObject(reader.Columns(), cells));
        else
            put(std::string(ServiceHistoryTextLine(reader.Columns(), cells).utf8_str()) + "\n");
        any = true;
    }
    if (json)
        put(any ? "\n]\n" : "]\n");
    else
        // Transmitters whose last operation never completed (a kill, a power cut).
        for (const wxString& notice : interrupted.Notices())
            put(std::string((wxT("# ") + notice).utf8_str()) + "\n");
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (item == ServiceLogReader::Item::Error)
    {
        PrintErr(error);
        return kExitFailed;
    }
    if (skipped > 0)
        // TRANSLATORS: brenta-cli history: lines of the service log that are not whole records
        // (a line torn by a power cut, or edited by hand).
        PrintErr(wxString::Format(_("brenta-cli: %d unvollstaendige Zeilen im Serviceprotokoll "
                                    "uebersprungen"),
                                  skipped));
    if (!written)
    {
        PrintErr(wxString::Format(_("Ausgabe konnte nicht geschrieben werden: %s"),
                                  wxSysErrorMsgStr(wxSysErrorCode())));
        return kExitFailed;
    }
    return kExitDone;
}

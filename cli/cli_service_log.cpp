#include "cli/cli_service_log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/log.h>

#include <wx/intl.h>

#include "record/csv_service_journal.h"
#include "record/record_chain.h"
#include "record/service_history.h"
#include "record/service_log_reader.h"
#include "cli/cli_options.h"
#include "cli/console_ui.h"
#include "framework/app_paths.h"
#include "framework/version_info.h"

int FinishRecord(const ServiceRecorder& recorder, int status)
{
    if (!recorder.Reported())
        return status;
    const ServiceRecordResult& r = recorder.LastResult();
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

void TellInterruptedOperation(ServiceStore& store, const wxString& serial)
{
    const wxString notice = store.InterruptedOperation(serial);
    if (!notice.empty())
        PrintErr(wxT("brenta-cli: ") + notice);
}

wxString CliProgramVersion()
{
    // Read once (also for the threads of several ports).
    static const wxString text = []
    {
        wxMyVersionInfo version;
        version.Load(GetExePath());
        return version.GetVersionText(true);
    }();
    return text;
}

namespace
{
// The history on stdout, one record at a time (buffered, not flushed per line): the memory
// needed does not grow with the log.
class HistoryPrinter : public ServiceHistorySink
{
public:
    HistoryPrinter(const wxString& path, bool json) : m_path(path), m_json(json) {}

    void OnColumns(const std::vector<wxString>&) override
    {
        m_started = true;
        Put(m_json ? std::string("[") : std::string(ServiceHistoryTextHeader().utf8_str()) + "\n");
    }
    void OnRecord(const std::vector<wxString>& columns, const std::vector<wxString>& cells) override
    {
        if (m_json)
            Put((m_any ? ",\n  " : "\n  ") + ServiceHistoryJsonObject(columns, cells));
        else
            Put(std::string(ServiceHistoryTextLine(columns, cells).utf8_str()) + "\n");
        m_any = true;
    }
    void OnSkipped(size_t lineNumber, SkippedLine reason) override
    {
        // The first skipped lines are named one by one; a log full of them is summed up.
        constexpr int kNamedSkips = 20;
        if (++m_skipped <= kNamedSkips)
            // TRANSLATORS: brenta-cli history: the log file, a line number and why the line
            // is not a record.
            PrintErr(wxString::Format(_("%s, Zeile %zu uebersprungen: %s"), m_path, lineNumber,
                                      SkippedLineText(reason)));
    }
    void OnInterrupted(const std::vector<wxString>& notices) override
    {
        if (m_json)
            return;
        // Transmitters whose last operation never completed (a kill, a power cut).
        for (const wxString& notice : notices)
            Put(std::string((wxT("# ") + notice).utf8_str()) + "\n");
    }
    // Ends the JSON array (also after a read that failed part way).
    void Close()
    {
        if (m_json)
            Put(m_any ? "\n]\n" : "]\n");
    }
    int Skipped() const { return m_skipped; }
    bool Started() const { return m_started; }

private:
    static void Put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

    wxString m_path;
    bool m_json;
    bool m_started = false;
    bool m_any = false;
    int m_skipped = 0;
};
}  // namespace

int RunHistory(const wxString& serviceFolder, const wxString& serial, bool json)
{
    CsvServiceJournal journal(serviceFolder);
    HistoryPrinter printer(journal.LogFile(), json);
    wxString error;
    const HistoryRead read = journal.StreamHistory(serial, &printer, &error);
    if (read == HistoryRead::NotAServiceLog)
    {
        PrintErr(error);
        return kExitRecordMissing;
    }
    if (read == HistoryRead::Failed && !printer.Started())
    {
        PrintErr(error);  // the log could not be opened: nothing printed
        return kExitFailed;
    }
    printer.Close();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (read == HistoryRead::Failed)
    {
        PrintErr(error);
        return kExitFailed;
    }
    if (printer.Skipped() > 0)
        // TRANSLATORS: brenta-cli history: lines of the service log that are not whole records
        // (a line torn by a power cut, or edited by hand).
        PrintErr(wxString::Format(_("brenta-cli: %d unvollstaendige Zeilen im Serviceprotokoll "
                                    "uebersprungen"),
                                  printer.Skipped()));
    if (!written)
    {
        PrintErr(wxString::Format(_("Ausgabe konnte nicht geschrieben werden: %s"),
                                  wxSysErrorMsgStr(wxSysErrorCode())));
        return kExitFailed;
    }
    return kExitDone;
}

int RunHistoryVerify(const wxString& serviceFolder)
{
    const wxString path = ServiceLogFile(serviceFolder);
    ChainCheck check;
    wxString error;
    if (!VerifyServiceLogChain(path, &check, &error))
    {
        PrintErr(wxT("brenta-cli: ") + error);
        return kExitFailed;
    }
    if (check.found != ChainCheck::Break::None)
    {
        PrintErr(wxT("brenta-cli: ") + ChainBreakText(path, check));
        return kExitFailed;
    }
    PrintOut(ChainBreakText(path, check));
    if (check.unchained > 0)
        // TRANSLATORS: brenta-cli history --verify: records written before the hash chain.
        PrintOut(wxString::Format(_("%zu aeltere Eintraege ohne Pruefsumme (vor der Kette)"),
                                  check.unchained));
    if (check.skipped > 0)
        // TRANSLATORS: brenta-cli history --verify: lines that are no whole record (a power
        // cut); the chain begins anew after each.
        PrintErr(wxString::Format(_("brenta-cli: %zu unvollstaendige Zeilen, die Kette beginnt "
                                    "danach neu"),
                                  check.skipped));
    return kExitDone;
}

#include "core/service_log.h"

#include <set>
#include <string>

#include <wx/ffile.h>
#include <wx/intl.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "core/calibration_report.h"
#include "core/csv_text.h"
#include "core/record_file.h"

namespace
{

// The last line of the file (from byte `end` backwards to the previous line feed) holds an odd
// number of double quotes: it ends inside a quoted cell.
bool LastLineOpensQuote(RecordFile& file, uint64_t end, bool* open, wxString* error)
{
    int quotes = 0;
    char buffer[4096];
    while (end > 0)
    {
        const uint64_t chunk = end < sizeof buffer ? end : sizeof buffer;
        if (!file.ReadAt(end - chunk, buffer, static_cast<size_t>(chunk), error))
            return false;
        for (uint64_t i = chunk; i > 0; --i)
        {
            const char c = buffer[i - 1];
            if (c == '\n')
            {
                *open = quotes % 2 != 0;
                return true;
            }
            if (c == '"')
                ++quotes;
        }
        end -= chunk;
    }
    *open = quotes % 2 != 0;
    return true;
}

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer buf = text.utf8_str();
    return std::string(buf.data(), buf.length());
}

}  // namespace

wxString ServiceFolderFor(const wxString& iniPath)
{
    wxFileName ini(iniPath);
    ini.MakeAbsolute();
    return wxFileName(ini.GetPath(), wxT("service")).GetFullPath();
}

wxString ServiceLogFile(const wxString& serviceFolder)
{
    return wxFileName(serviceFolder, wxT("service-log.csv")).GetFullPath();
}

wxString ServiceReportsFolder(const wxString& serviceFolder)
{
    return wxFileName(serviceFolder, wxT("reports")).GetFullPath();
}

bool MakeFolder(const wxString& folder, wxString* error)
{
    if (wxFileName::DirExists(folder))
        return true;
    unsigned long err = 0;
    {
        wxLogNull quiet;  // the toolkit would log its own message; ours goes to the caller
        if (wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            return true;
        err = wxSysErrorCode();
    }
    *error = folder + wxT(": ") + wxSysErrorMsgStr(err);
    return false;
}

bool AppendCsvRecord(const wxString& path, const wxString& headerLine, const wxString& record,
                     wxString* error)
{
    RecordFile file;
    if (!file.Open(path, RecordFile::Mode::OpenOrCreate, error) ||
        !file.Lock(kServiceLogLockTimeoutMs, error))
        return false;
    uint64_t size = 0;
    if (!file.Size(&size, error))
        return false;

    // Everything goes out in one write: header (new or empty file) or the end of a torn last
    // line, then the record.
    std::string data;
    if (size == 0)
        data = Utf8(headerLine) + "\r\n";
    else
    {
        char last = 0;
        if (!file.ReadAt(size - 1, &last, 1, error))
            return false;
        if (last == '\r')
            data = "\n";  // cut between the two bytes of a line end
        else if (last != '\n')
        {
            // A power cut tore the last record. End it here; when it stopped inside a quoted
            // cell, close the quote first, or a CSV reader would take our line feed and the
            // next record as part of that cell.
            bool open = false;
            if (!LastLineOpensQuote(file, size, &open, error))
                return false;
            if (open)
                data += '"';
            data += "\r\n";
        }
    }
    data += Utf8(record) + "\r\n";

    if (!file.Append(data.data(), data.size(), error))
    {
        // Take back what made it (disk full): the next record must not follow half a line.
        file.Truncate(size);
        return false;
    }
    if (!file.Sync(error))
        return false;
    if (size == 0 && !RecordFile::SyncFolder(wxFileName(path).GetPath(), error))
        return false;
    return true;
}

int ServiceLogTable::ColumnIndex(const wxString& name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool ReadServiceLog(const wxString& path, ServiceLogTable* table, wxString* error)
{
    *table = ServiceLogTable();
    if (!wxFileName::FileExists(path))
        return true;
    std::string bytes;
    {
        wxLogNull quiet;
        wxFFile file(path, wxT("rb"));
        if (!file.IsOpened())
        {
            *error = path + wxT(": ") + wxSysErrorMsgStr(wxSysErrorCode());
            return false;
        }
        char buffer[65536];
        for (;;)
        {
            const size_t got = file.Read(buffer, sizeof buffer);
            bytes.append(buffer, got);
            if (got < sizeof buffer)
                break;
        }
        if (file.Error())
        {
            *error = path + wxT(": ") + wxSysErrorMsgStr(wxSysErrorCode());
            return false;
        }
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a byte order mark left by an editor
        bytes.erase(0, 3);

    std::set<wxString> textColumns;
    for (size_t i = 0; i < ServiceLogColumns().size(); ++i)
        if (IsServiceLogTextColumn(i))
            textColumns.insert(ServiceLogColumns()[i]);
    std::vector<bool> restore;

    bool haveHeader = false;
    size_t pos = 0;
    std::vector<wxString> cells;
    while (pos < bytes.size())
    {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (raw.empty())
            continue;
        const wxString line = wxString::FromUTF8(raw.data(), raw.size());
        const bool whole = !line.empty() && SplitCsvLine(line, &cells);
        if (!haveHeader)
        {
            if (!whole)
            {
                ++table->damagedLines;
                continue;
            }
            table->columns = cells;
            for (const wxString& name : cells)
                restore.push_back(textColumns.count(name) > 0);
            haveHeader = true;
            continue;
        }
        if (!whole || cells.size() != table->columns.size())
        {
            ++table->damagedLines;
            continue;
        }
        for (size_t i = 0; i < cells.size(); ++i)
            if (restore[i])
                cells[i] = RestoreFormulaText(cells[i]);
        table->rows.push_back(cells);
    }
    return true;
}

wxString ServiceRecordWarning(const ServiceRecordResult& result)
{
    wxString text;
    if (!result.recordWritten)
        // TRANSLATORS: the operation itself is done (or failed) as already reported; only
        // its line in the service log file could not be written.
        text << _("Der Vorgang konnte nicht im Serviceprotokoll vermerkt werden, der Eintrag "
                  "fehlt!")
             << wxT("\n") << result.recordError;
    if (result.reportWanted && !result.reportWritten)
    {
        if (!text.empty())
            text << wxT("\n\n");
        text << _("Das Kalibrationsprotokoll konnte nicht geschrieben werden!") << wxT("\n")
             << result.reportError;
    }
    return text;
}

ServiceLog::ServiceLog(const wxString& serviceFolder, const wxString& programVersion)
    : m_folder(serviceFolder), m_programVersion(programVersion)
{
}

ServiceRecordResult ServiceLog::Record(const OperationOutcome& outcome,
                                       const ServiceContext& context)
{
    ServiceRecordResult result;
    wxString reportName;  // as the record names it, relative to the service folder
    if (outcome.kind == OperationKind::Calibration && outcome.result == OperationResult::Done)
    {
        result.reportWanted = true;
        result.reportWritten = WriteCalibrationReport(ServiceReportsFolder(m_folder), outcome,
                                                      context, &result.reportPath,
                                                      &result.reportError);
        if (result.reportWritten)
            reportName = wxT("reports/") + wxFileName(result.reportPath).GetFullName();
    }
    result.recordWritten =
        MakeFolder(m_folder, &result.recordError) &&
        AppendCsvRecord(LogFile(), ServiceLogHeaderLine(),
                        FormatServiceRecord(outcome, context, reportName), &result.recordError);
    return result;
}

void ServiceLog::OnOperationEnd(const OperationOutcome& outcome)
{
    m_last = Record(outcome, MakeServiceContext(m_programVersion));
    if (m_handler)
        m_handler(m_last);
}

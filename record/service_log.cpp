#include "record/service_log.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <wx/intl.h>
#include <wx/filename.h>

#include "record/csv_text.h"
#include "record/record_file.h"
#include "record/service_log_reader.h"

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

// The file begins with header (after a byte order mark an editor may have left) and a line
// end, or holds header alone. olderHeader: the file's header line may also be the start of
// header, ending where one of its columns ends.
bool BeginsWithHeader(RecordFile& file, uint64_t size, const std::string& header, bool olderHeader,
                      bool* begins, wxString* error)
{
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, header.size() + 5));
    std::string head(want, '\0');
    if (!file.ReadAt(0, &head[0], want, error))
        return false;
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        head.erase(0, 3);
    *begins = head.compare(0, header.size(), header) == 0 &&
              (head.size() == header.size() || head[header.size()] == '\r' ||
               head[header.size()] == '\n');
    if (!*begins && olderHeader)
    {
        const size_t end = head.find_first_of("\r\n");
        if (end != std::string::npos && end > 0 && end < header.size() &&
            header.compare(0, end, head, 0, end) == 0 && header[end] == ',')
            *begins = true;
    }
    return true;
}

// The file system takes need more bytes. When it cannot tell, the record is tried all the
// same (the append itself still fails whole).
bool HasRoom(RecordFile& file, const wxString& path, uint64_t need, wxString* error)
{
    uint64_t free = 0;
    wxString unknown;
    if (!file.FreeSpace(&free, &unknown) || free >= need)
        return true;
    // TRANSLATORS: the service log's disk is (nearly) full: bytes free, bytes needed for the
    // record and the record that completes it.
    *error = path + wxT(": ") +
             wxString::Format(_("zu wenig freier Speicherplatz (%llu Bytes frei, %llu Bytes "
                                "noetig fuer den Eintrag und seinen Abschluss)"),
                              static_cast<unsigned long long>(free),
                              static_cast<unsigned long long>(need));
    return false;
}

// The last line of the file before its final line end (from byte `end`, the file's size, back
// to the line feed before it); "" when that line is the file's first (its header).
bool LastWholeLine(RecordFile& file, uint64_t end, std::string* line, wxString* error)
{
    line->clear();
    uint64_t stop = end;
    char c = 0;
    while (stop > 0)
    {
        if (!file.ReadAt(stop - 1, &c, 1, error))
            return false;
        if (c != '\n' && c != '\r')
            break;
        --stop;  // the line end itself
    }
    uint64_t start = stop;
    char buffer[512];
    while (start > 0 && stop - start < kMaxServiceLogLine)
    {
        const uint64_t chunk = std::min<uint64_t>(start, sizeof buffer);
        if (!file.ReadAt(start - chunk, buffer, static_cast<size_t>(chunk), error))
            return false;
        const std::string piece(buffer, static_cast<size_t>(chunk));
        const size_t lf = piece.rfind('\n');
        if (lf != std::string::npos)
        {
            line->insert(0, piece, lf + 1, std::string::npos);
            return true;
        }
        line->insert(0, piece);
        start -= chunk;
    }
    line->clear();  // the header (the file's first line), or longer than any record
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

wxString UnrecordedCompletionsFile(const wxString& serviceFolder)
{
    return wxFileName(serviceFolder, wxT("service-log-unrecorded.csv")).GetFullPath();
}

bool AppendCsvRecord(const wxString& path, const wxString& headerLine, const wxString& record,
                     wxString* error, bool olderHeader, uint64_t roomAfter)
{
    return AppendCsvRecordAfter(
        path, headerLine, [&record](const std::string&) { return record; }, error, olderHeader,
        roomAfter);
}

bool AppendCsvRecordAfter(const wxString& path, const wxString& headerLine,
                          const CsvRecordMaker& makeRecord, wxString* error, bool olderHeader,
                          uint64_t roomAfter)
{
    // The file lock keeps other programs out; the threads of this one (several transmitters
    // at once) take turns here as well, so that each reads the last line and appends after
    // it as one step, whatever the system's locks do within a process.
    static std::mutex appendLock;
    std::lock_guard<std::mutex> inProcess(appendLock);
    RecordFile file;
    if (!file.Open(path, RecordFile::Mode::OpenOrCreate, error) ||
        !file.Lock(kServiceLogLockTimeoutMs, error))
        return false;
    uint64_t size = 0;
    if (!file.Size(&size, error))
        return false;

    // Records go only into a file that is a log of the same kind: another program's CSV (or a
    // file put in the log's place) is left as it is.
    const std::string header = Utf8(headerLine);
    if (size > 0)
    {
        bool ours = false;
        if (!BeginsWithHeader(file, size, header, olderHeader, &ours, error))
            return false;
        if (!ours)
        {
            // TRANSLATORS: the file in the service log's place begins with another header.
            *error = path + wxT(": ") +
                     _("die erste Zeile ist nicht die Kopfzeile dieses Protokolls; es wird nichts "
                       "angehaengt");
            return false;
        }
    }

    // Everything goes out in one write: header (new or empty file) or the end of a torn last
    // line, then the record.
    std::string data;
    std::string lastLine;  // the last whole line before the record
    if (size == 0)
        data = header + "\r\n";
    else
    {
        char last = 0;
        if (!file.ReadAt(size - 1, &last, 1, error))
            return false;
        if ((last == '\n' || last == '\r') && !LastWholeLine(file, size, &lastLine, error))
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
    data += Utf8(makeRecord(lastLine)) + "\r\n";
    if (roomAfter > 0 && !HasRoom(file, path, data.size() + roomAfter, error))
        return false;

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
    ServiceLogReader reader;
    if (!reader.Open(path, error))
        return false;
    table->columns = reader.Columns();
    std::vector<wxString> cells;
    for (;;)
    {
        switch (reader.Next(&cells, error))
        {
        case ServiceLogReader::Item::Record:
            table->rows.push_back(cells);
            break;
        case ServiceLogReader::Item::Skipped:
            ++table->damagedLines;
            break;
        case ServiceLogReader::Item::End:
            return true;
        case ServiceLogReader::Item::Error:
            return false;
        }
    }
}

#include "record/readings_csv_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "record/readings_csv.h"
#include "record/service_log.h"

namespace
{

namespace fs = std::filesystem;

fs::path FsPath(const wxString& path)
{
    return fs::u8path(std::string(path.utf8_str()));
}

// The path with every link resolved, as far as it exists.
fs::path Resolved(const wxString& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(FsPath(path), ec), ec);
    return ec ? fs::absolute(FsPath(path)) : p;
}

// inner lies in folder (or is it).
bool IsWithin(const fs::path& inner, const fs::path& folder)
{
    auto f = folder.begin();
    auto i = inner.begin();
    for (; f != folder.end(); ++f, ++i)
        if (i == inner.end() || *i != *f)
            return false;
    return true;
}

bool SameFile(const wxString& a, const wxString& b)
{
    std::error_code ec;
    return fs::equivalent(FsPath(a), FsPath(b), ec) && !ec;
}

// The first line of the regular file at path without its line end, read no further than
// limit bytes; false when there is no such file or it is empty.
bool FirstLineOf(const wxString& path, size_t limit, std::string* first)
{
    std::error_code ec;
    if (!fs::is_regular_file(FsPath(path), ec) || fs::file_size(FsPath(path), ec) == 0 || ec)
        return false;
    FILE* file = wxFopen(path, wxT("rb"));
    if (!file)
        return false;
    first->clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n' && first->size() <= limit)
        *first += static_cast<char>(c);
    std::fclose(file);
    if (!first->empty() && first->back() == '\r')
        first->pop_back();
    return true;
}

wxString OtherColumns(const wxString& path, const std::string& first)
{
    // TRANSLATORS: readings CSV (brenta-cli values --csv, the trend's export): an existing
    // file with other columns; its first line follows.
    return wxString::Format(_("%s hat andere Spalten (%s); die Messwerte werden nur an eine "
                              "Datei mit denselben Spalten angehaengt"),
                            path, wxString::FromUTF8(first.c_str()));
}

}  // namespace

ReadingsCsvStatus CheckReadingsCsvTarget(const wxString& path, const wxString& serviceFolder,
                                         const wxString& iniPath, wxString* error)
{
    const fs::path target = Resolved(path);
    // A hard link is one file under two names: compared by identity as well.
    if (IsWithin(target, Resolved(serviceFolder)) || target == Resolved(iniPath) ||
        SameFile(path, iniPath) || SameFile(path, ServiceLogFile(serviceFolder)))
    {
        // TRANSLATORS: readings CSV: the file named is the service record or the settings
        // file, which are never overwritten by measured values.
        *error = wxString::Format(_("%s gehoert zum Serviceprotokoll oder zu den Einstellungen; "
                                    "Messwerte werden dort nicht gespeichert"),
                                  path);
        return ReadingsCsvStatus::Refused;
    }
    // A file with other columns is refused before anything is measured. Which of the value
    // columns a transmitter has is known only then: any of the headers passes here.
    std::string first;
    size_t longest = 0;
    for (bool humidity : {false, true})
        for (bool temperature : {false, true})
            longest = std::max(longest, ReadingsCsvHeader(humidity, temperature).size());
    if (!FirstLineOf(path, longest + 1, &first))
        return ReadingsCsvStatus::Ok;
    for (bool humidity : {false, true})
        for (bool temperature : {false, true})
            if (first == ReadingsCsvHeader(humidity, temperature))
                return ReadingsCsvStatus::Ok;
    *error = OtherColumns(path, first);
    return ReadingsCsvStatus::Refused;
}

ReadingsCsvFile::~ReadingsCsvFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool ReadingsCsvFile::Failed(int err, wxString* error)
{
    // TRANSLATORS: readings CSV: the file and the system's reason.
    *error = wxString::Format(_("%s kann nicht geschrieben werden: %s"), m_path,
                              wxSysErrorMsgStr(static_cast<unsigned long>(err)));
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    return false;
}

ReadingsCsvStatus ReadingsCsvFile::Open(const wxString& path, const std::string& header,
                                        wxString* error)
{
    m_path = path;
    // "a+": reads from the start, writes always at the end; nothing is truncated.
    m_file = wxFopen(path, wxT("a+b"));
    if (!m_file)
    {
        Failed(errno, error);
        return ReadingsCsvStatus::Failed;
    }

    // A pipe or a device (/dev/stdout) is a stream: nothing to read back, the header first.
    struct stat st;
    if (::fstat(::fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode))
        return WriteRow(header, error) ? ReadingsCsvStatus::Ok : ReadingsCsvStatus::Failed;

    // The first line of what the file holds, and whether its last byte ends a line.
    std::string first;
    int c;
    while ((c = std::fgetc(m_file)) != EOF && c != '\n' && first.size() <= header.size() + 1)
        first += static_cast<char>(c);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    bool endsLine = true;
    if (c != EOF || !first.empty())
    {
        if (first != header)
        {
            *error = OtherColumns(path, first);
            std::fclose(m_file);
            m_file = nullptr;
            return ReadingsCsvStatus::Refused;
        }
        if (std::fseek(m_file, -1, SEEK_END) == 0)
            endsLine = std::fgetc(m_file) == '\n';
    }
    std::clearerr(m_file);
    // Switching from reading to writing needs a positioning call in between.
    std::fseek(m_file, 0, SEEK_END);
    const bool empty = std::ftell(m_file) == 0;
    if (!endsLine && std::fputc('\n', m_file) == EOF)  // a row torn by a power cut ends here
    {
        Failed(errno, error);
        return ReadingsCsvStatus::Failed;
    }
    if (empty && !WriteRow(header, error))
        return ReadingsCsvStatus::Failed;
    return ReadingsCsvStatus::Ok;
}

bool ReadingsCsvFile::WriteRow(const std::string& row, wxString* error)
{
    if (!m_file)
        return false;
    // A row is written whole or not at all: what a full disk let through of it is cut off
    // again, so that the file ends with the last whole row.
    struct stat st;
    const bool regular = ::fstat(::fileno(m_file), &st) == 0 && S_ISREG(st.st_mode);
    errno = 0;
    if (std::fputs(row.c_str(), m_file) != EOF && std::fputc('\n', m_file) != EOF &&
        std::fflush(m_file) == 0)
        return true;
    const int err = errno ? errno : EIO;
    // Closed first: the stream must not write the rest of its buffer after the cut.
    std::fclose(m_file);
    m_file = nullptr;
    std::error_code ec;
    if (regular)
        fs::resize_file(FsPath(m_path), static_cast<uintmax_t>(st.st_size), ec);
    return Failed(err, error);
}

bool ReadingsCsvFile::Close(wxString* error)
{
    if (!m_file)
        return true;
    FILE* f = m_file;
    m_file = nullptr;
    if (std::fclose(f) != 0)
        return Failed(errno, error);
    return true;
}

ReadingsCsvStatus AppendReadingsCsv(const wxString& path, const ReadingSeries& series,
                                    const wxString& serviceFolder, const wxString& iniPath,
                                    wxString* error)
{
    ReadingsCsvStatus status = CheckReadingsCsvTarget(path, serviceFolder, iniPath, error);
    if (status != ReadingsCsvStatus::Ok)
        return status;
    const bool humidity = SeriesHasHumidity(series);
    const bool temperature = SeriesHasTemperature(series);
    ReadingsCsvFile file;
    status = file.Open(path, ReadingsCsvHeader(humidity, temperature), error);
    if (status != ReadingsCsvStatus::Ok)
        return status;
    // The rows of ReadingsCsv, without its header (the file has it already).
    const std::string text = ReadingsCsv(series, humidity, temperature);
    size_t start = text.find('\n') + 1;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (!file.WriteRow(text.substr(start, end - start), error))
            return ReadingsCsvStatus::Failed;
    return file.Close(error) ? ReadingsCsvStatus::Ok : ReadingsCsvStatus::Failed;
}

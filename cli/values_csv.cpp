#include "cli/values_csv.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "cli/cli_options.h"
#include "cli/console_ui.h"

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

}  // namespace

int CheckValuesCsvTarget(const wxString& path, const wxString& serviceFolder,
                         const wxString& iniPath)
{
    const fs::path target = Resolved(path);
    // A hard link is one file under two names: compared by identity as well.
    if (IsWithin(target, Resolved(serviceFolder)) || target == Resolved(iniPath) ||
        SameFile(path, iniPath))
    {
        // TRANSLATORS: brenta-cli values --csv: the file named is the service record or the
        // settings file, which are never overwritten by measured values.
        PrintErr(wxString::Format(_("brenta-cli: %s gehoert zum Serviceprotokoll oder zu den "
                                    "Einstellungen; Messwerte werden dort nicht gespeichert"),
                                  path));
        return kExitUsage;
    }
    return kExitDone;
}

ValuesCsvFile::~ValuesCsvFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool ValuesCsvFile::Failed(int err)
{
    // TRANSLATORS: brenta-cli values --csv: the file and the system's reason.
    PrintErr(wxString::Format(_("brenta-cli: %s kann nicht geschrieben werden: %s"), m_path,
                              wxSysErrorMsgStr(static_cast<unsigned long>(err))));
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    return false;
}

int ValuesCsvFile::Open(const wxString& path, const std::string& header)
{
    m_path = path;
    // "a+": reads from the start, writes always at the end; nothing is truncated.
    m_file = wxFopen(path, wxT("a+b"));
    if (!m_file)
    {
        Failed(errno);
        return kExitFailed;
    }

    // A pipe or a device (/dev/stdout) is a stream: nothing to read back, the header first.
    struct stat st;
    if (::fstat(::fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode))
        return WriteRow(header) ? kExitDone : kExitFailed;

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
            // TRANSLATORS: brenta-cli values --csv: an existing file with other columns; its
            // first line follows.
            PrintErr(wxString::Format(_("brenta-cli: %s hat andere Spalten (%s); die Messwerte "
                                        "werden nur an eine Datei mit denselben Spalten "
                                        "angehaengt"),
                                      path, wxString::FromUTF8(first.c_str())));
            std::fclose(m_file);
            m_file = nullptr;
            return kExitUsage;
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
        Failed(errno);
        return kExitFailed;
    }
    if (empty && !WriteRow(header))
        return kExitFailed;
    return kExitDone;
}

bool ValuesCsvFile::WriteRow(const std::string& row)
{
    if (!m_file)
        return false;
    errno = 0;
    if (std::fputs(row.c_str(), m_file) == EOF || std::fputc('\n', m_file) == EOF ||
        std::fflush(m_file) != 0)
        return Failed(errno ? errno : EIO);
    return true;
}

bool ValuesCsvFile::Close()
{
    if (!m_file)
        return true;
    FILE* f = m_file;
    m_file = nullptr;
    if (std::fclose(f) != 0)
        return Failed(errno);
    return true;
}

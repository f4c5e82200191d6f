// Linux side of the path functions: /proc/self/exe, "/" and the C library.

#include "framework/file_system.h"

#include "framework/app_paths.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// File names go to the C library in the encoding the toolkit uses for file names.
std::string FsName(const wxString& name)
{
    const wxCharBuffer buf = name.fn_str();
    return buf.data() != nullptr ? std::string(buf.data()) : std::string();
}
}  // namespace

wxString FsExePath()
{
    std::vector<char> buf(PATH_MAX + 1);
    for (int i = 0; i < 8; ++i)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return wxString();
        if (static_cast<size_t>(n) < buf.size())
            return wxString(buf.data(), *wxConvFileName, static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
    return wxString();
}

wxUniChar FsPathSeparator()
{
    return wxUniChar('/');
}

bool FsIsPathSeparator(wxUniChar c)
{
    return c == wxUniChar('/');
}

bool FsIsDirectory(const wxString& path)
{
    struct stat st;
    return ::stat(FsName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FsIsFile(const wxString& path)
{
    struct stat st;
    return ::stat(FsName(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FsMayReadAndWrite(const wxString& path)
{
    return ::access(FsName(path).c_str(), R_OK | W_OK) == 0;
}

wxString FsCurrentDir()
{
    std::vector<char> buf(PATH_MAX + 1);
    for (int i = 0; i < 8; ++i)
    {
        if (::getcwd(buf.data(), buf.size()) != nullptr)
            return wxString(buf.data(), *wxConvFileName);
        if (errno != ERANGE)
            break;
        buf.resize(buf.size() * 2);
    }
    return wxString();
}

std::FILE* FsOpen(const wxString& name, const char* mode)
{
    return std::fopen(FsName(name).c_str(), mode);
}

bool FsIsWritableDir(const wxString& dir)
{
    const std::string fsDir = FsName(dir);
    // The effective user decides, as it does for the files the program will create there.
    return FsIsDirectory(dir) && ::faccessat(AT_FDCWD, fsDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

wxString FsUserSettingsDir()
{
    wxString xdg;
    wxGetEnv(wxT("XDG_CONFIG_HOME"), &xdg);
    // HOME, else the password database's home folder.
    return XdgSettingsDirFor(xdg, wxFileName::GetHomeDir());
}

namespace
{
// mkdir -p; folders made here are private to the user (mode 0700), as the base-directory
// rules ask for configuration folders.
bool MakeDirs(const std::string& path)
{
    struct stat st;
    if (path.empty())
        return false;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t sep = path.rfind('/');
    if (sep != std::string::npos && sep > 0 && !MakeDirs(path.substr(0, sep)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 ||
           (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}
}  // namespace

bool FsMakePrivateDirs(const wxString& dir)
{
    return MakeDirs(FsName(dir));
}

bool FsCopyNewFile(const wxString& fromName, const wxString& toName)
{
    const std::string from = FsName(fromName);
    const std::string to = FsName(toName);
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    // The bytes go to a temporary file in the target folder first, which gets its name only
    // when complete, so an interrupted copy never leaves a half settings file that a later
    // start would read. mkstemp makes it mode 0600: the copy belongs to the user.
    std::string temp = to + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char buf[8192];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
    {
        size_t done = 0;
        while (ok && done < n)
        {
            const ssize_t w = ::write(fd, buf + done, n - done);
            if (w > 0)
                done += static_cast<size_t>(w);
            else if (w < 0 && errno != EINTR)
                ok = false;
        }
    }
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // link() rather than rename(): a file that appeared meanwhile is never replaced.
    ok = ok && (::link(temp.c_str(), to.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    return ok;
}

bool FsEntryExists(const wxString& name)
{
    struct stat st;
    return ::lstat(FsName(name).c_str(), &st) == 0;
}

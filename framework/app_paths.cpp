#include "framework/app_paths.h"

#include "framework/my_clock.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const wxChar kSep = wxT('/');

// One recursive mutex per function, created on first use and never destroyed, so that a log
// line written from a static destructor at exit still finds its lock.
#define BRENTA_FUNCTION_MUTEX(name)                    \
    std::recursive_mutex& name()                       \
    {                                                  \
        static auto* m = new std::recursive_mutex;     \
        return *m;                                     \
    }
BRENTA_FUNCTION_MUTEX(DirOfMutex)
BRENTA_FUNCTION_MUTEX(AppDirMutex)
BRENTA_FUNCTION_MUTEX(FileNameOfMutex)
BRENTA_FUNCTION_MUTEX(StripExtMutex)
BRENTA_FUNCTION_MUTEX(ExeBaseNameMutex)
BRENTA_FUNCTION_MUTEX(IniFileNameMutex)
BRENTA_FUNCTION_MUTEX(SettingsDirMutex)
BRENTA_FUNCTION_MUTEX(PrepareSettingsMutex)
BRENTA_FUNCTION_MUTEX(ExpandDateMutex)
BRENTA_FUNCTION_MUTEX(FileExistsMutex)
BRENTA_FUNCTION_MUTEX(AppendMutex)
BRENTA_FUNCTION_MUTEX(ReadTextMutex)
#undef BRENTA_FUNCTION_MUTEX

using Lock = std::lock_guard<std::recursive_mutex>;

// File names go to the C library in the encoding the toolkit uses for file names.
std::string FsName(const wxString& name)
{
    const wxCharBuffer buf = name.fn_str();
    return buf.data() != nullptr ? std::string(buf.data()) : std::string();
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MayReadAndWrite(const std::string& path)
{
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

wxString CurrentDir()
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

}  // namespace

wxString GetExePath()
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

wxString GetDirOf(const wxString& path, bool stripBuildDirs)
{
    Lock lock(DirOfMutex());
    const size_t last = path.rfind(kSep);
    if (last == wxString::npos)
        return wxString();
    wxString dir = path.Left(last);
    if (stripBuildDirs)
    {
        const wxString upper = dir.Upper();
        size_t cut = upper.find(wxT("/VC_MSW"));
        if (cut == wxString::npos)
            cut = upper.find(wxT("/RELEASE"));
        if (cut != wxString::npos)
            dir.Truncate(cut);
    }
    // A file in the root folder (or a build folder right below it) lives in "/", which has no
    // name without its separator.
    if (dir.empty() && path[0] == kSep)
        dir = kSep;
    return dir;
}

wxString AppDirOfExe(const wxString& exePath, bool stripBuildDirs)
{
    return GetDirOf(exePath, stripBuildDirs);
}

wxString GetAppDir(bool stripBuildDirs)
{
    Lock lock(AppDirMutex());
    static bool done = false;
    static wxString withBuildDirs;
    static wxString withoutBuildDirs;
    if (!done)
    {
        const wxString exe = GetExePath();
        withBuildDirs = GetDirOf(exe, false);
        withoutBuildDirs = GetDirOf(exe, true);
        done = true;
    }
    return stripBuildDirs ? withoutBuildDirs : withBuildDirs;
}

wxString GetFileNameOf(const wxString& path)
{
    Lock lock(FileNameOfMutex());
    wxString name = path;
    const size_t zip = path.Lower().find(wxT("#zip:"));
    if (zip != wxString::npos)
        name = path.Mid(zip + 5);
    const size_t last = name.rfind(kSep);
    if (last != wxString::npos)
        name = name.Mid(last + 1);
    return name;
}

bool StripFileExt(wxString& path)
{
    Lock lock(StripExtMutex());
    const size_t dot = path.rfind(wxT('.'));
    const size_t sep = path.rfind(kSep);
    if (dot == wxString::npos || (sep != wxString::npos && dot < sep))
        return false;
    path.Truncate(dot);
    return true;
}

wxString ExeBaseNameOf(const wxString& exePath)
{
    wxString name = GetFileNameOf(exePath);
    StripFileExt(name);
    return name;
}

wxString GetExeBaseName()
{
    Lock lock(ExeBaseNameMutex());
    static bool done = false;
    static wxString name;
    if (!done)
    {
        name = ExeBaseNameOf(GetExePath());
        done = true;
    }
    return name;
}

wxString JoinPath(const wxString& dir, const wxString& name)
{
    if (dir.empty())
        return name;
    if (dir.Last() == kSep)
        return dir + name;
    return dir + kSep + name;
}

wxString IniFileNameOf(const wxString& exePath)
{
    return JoinPath(AppDirOfExe(exePath, true), ExeBaseNameOf(exePath) + wxT(".ini"));
}

const char kUserConfigFolder[] = "norvik";

bool IsWritableDir(const wxString& dir)
{
    if (dir.empty())
        return false;
    const std::string fsDir = FsName(dir);
    // The effective user decides, as it does for the files the program will create there.
    return IsDirectory(fsDir) && ::faccessat(AT_FDCWD, fsDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

wxString SettingsDirFor(const wxString& appDir, bool appDirWritable,
                        const wxString& xdgConfigHome, const wxString& home)
{
    if (appDirWritable)
        return appDir;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules demand.
    if (!xdgConfigHome.empty() && xdgConfigHome[0] == kSep)
        return JoinPath(xdgConfigHome, kUserConfigFolder);
    if (!home.empty())
        return JoinPath(JoinPath(home, wxT(".config")), kUserConfigFolder);
    return appDir;
}

wxString GetSettingsDir()
{
    Lock lock(SettingsDirMutex());
    static bool done = false;
    static wxString dir;
    if (!done)
    {
        const wxString appDir = GetAppDir(true);
        wxString xdg;
        wxGetEnv(wxT("XDG_CONFIG_HOME"), &xdg);
        // HOME, else the password database's home folder.
        dir = SettingsDirFor(appDir, IsWritableDir(appDir), xdg, wxFileName::GetHomeDir());
        done = true;
    }
    return dir;
}

wxString GetIniFileName()
{
    Lock lock(IniFileNameMutex());
    static bool done = false;
    static wxString name;
    if (!done)
    {
        name = JoinPath(GetSettingsDir(), GetExeBaseName() + wxT(".ini"));
        done = true;
    }
    return name;
}

wxString GetAppIniFileName()
{
    return JoinPath(GetAppDir(true), GetExeBaseName() + wxT(".ini"));
}

namespace
{

// mkdir -p; folders made here are private to the user (mode 0700), as the base-directory
// rules ask for configuration folders.
bool MakeDirs(const std::string& path)
{
    if (path.empty() || IsDirectory(path))
        return !path.empty();
    const size_t sep = path.rfind('/');
    if (sep != std::string::npos && sep > 0 && !MakeDirs(path.substr(0, sep)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

// Copies from to a new file to, or leaves nothing behind: the bytes go to a temporary file in
// the target folder first, which is renamed to its name only when complete, so an interrupted
// copy never leaves a half settings file that a later start would read. The copy belongs to
// the user (mode 0600), whatever the mode of the original.
bool CopyNewFile(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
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

}  // namespace

bool PrepareSettingsDirFor(const wxString& settingsDir, const wxString& appDir,
                           const wxString& iniName)
{
    Lock lock(PrepareSettingsMutex());
    const std::string fsDir = FsName(settingsDir);
    if (settingsDir == appDir)
        return IsDirectory(fsDir);
    if (!MakeDirs(fsDir))
        return false;
    const wxString userIni = JoinPath(settingsDir, iniName);
    const wxString appIni = JoinPath(appDir, iniName);
    struct stat st;
    if (::lstat(FsName(userIni).c_str(), &st) != 0 && FileExists(appIni))
        CopyNewFile(FsName(appIni), FsName(userIni));
    return true;
}

bool PrepareSettingsDir()
{
    return PrepareSettingsDirFor(GetSettingsDir(), GetAppDir(true), GetExeBaseName() + wxT(".ini"));
}

bool ExpandDateInName(wxString& name)
{
    Lock lock(ExpandDateMutex());
    if (name.Find(wxT('%')) == wxNOT_FOUND)
        return false;
    // The time comes from the system's clock function, which tests can set (midnight).
    const std::time_t now = static_cast<std::time_t>(MyNowMs() / 1000);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr)
        return false;
    // strftime copies every byte that is not a conversion unchanged, so UTF-8 passes through.
    const wxScopedCharBuffer format = name.utf8_str();
    std::vector<char> buf(256 + format.length() * 4);
    size_t n = 0;
    for (int i = 0; i < 6; ++i)
    {
        n = std::strftime(buf.data(), buf.size(), format.data(), &local);
        if (n > 0)
            break;
        buf.resize(buf.size() * 4);  // 0 may mean "did not fit"; an empty result stays 0
    }
    name = wxString::FromUTF8(buf.data(), n);
    return true;
}

bool FileExists(const wxString& name)
{
    Lock lock(FileExistsMutex());
    if (name.empty())
        return false;
    struct stat st;
    return ::stat(FsName(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool AppendToFile(const wxString& name, const wxString& text, const wxString& mode,
                  const wxString& header)
{
    Lock lock(AppendMutex());
    if (name.empty())
        return false;
    wxString fileName = name;
    ExpandDateInName(fileName);
    if (fileName.empty())
        return false;
    const std::string fsName = FsName(fileName);
    wxString content;
    if (FileExists(fileName))
    {
        if (!MayReadAndWrite(fsName))
            return false;
        content = text;
    }
    else
    {
        wxString dir = GetDirOf(fileName, false);
        if (dir.empty())
            dir = CurrentDir();
        const std::string fsDir = FsName(dir);
        if (dir.empty() || !IsDirectory(fsDir) || !MayReadAndWrite(fsDir))
            return false;
        content = header + text;
    }

    wxLogNull noMessages;
    std::FILE* f = std::fopen(fsName.c_str(), FsName(mode).c_str());
    if (f == nullptr)
        return false;
    const wxScopedCharBuffer bytes = content.utf8_str();
    const size_t len = bytes.length();
    const bool written = len == 0 || std::fwrite(bytes.data(), 1, len, f) == len;
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

bool ReadTextFile(const wxString& name, wxString* text, const wxString& mode)
{
    Lock lock(ReadTextMutex());
    if (text == nullptr || !FileExists(name))
        return false;
    wxLogNull noMessages;
    std::FILE* f = std::fopen(FsName(name).c_str(), FsName(mode).c_str());
    if (f == nullptr)
        return false;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return false;
    if (bytes.empty())
    {
        text->clear();
        return true;
    }
    wxConvAuto conv;
    wxString decoded(bytes.data(), conv, bytes.size());
    if (decoded.empty())
        return false;  // the bytes fit no encoding the conversion knows
    *text = decoded;
    return true;
}

#include "framework/app_paths.h"

#include "framework/my_clock.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "framework/file_system.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Serialises appends, so that lines from different threads do not mix in one file and a new
// file gets its header once. Never destroyed: a log line written from a static destructor at
// exit still finds it.
std::mutex& AppendLock()
{
    static auto* m = new std::mutex;
    return *m;
}

// Position of the last path separator in s (from), or npos.
size_t LastSeparator(const wxString& s, size_t from = wxString::npos)
{
    if (s.empty())
        return wxString::npos;
    size_t i = from == wxString::npos || from >= s.length() ? s.length() : from + 1;
    while (i > 0)
    {
        --i;
        if (FsIsPathSeparator(s[i]))
            return i;
    }
    return wxString::npos;
}

// Position of the first separator followed by word (upper case) in upper, or npos.
size_t FindBuildFolder(const wxString& upper, const wxString& word)
{
    for (size_t at = upper.find(word, 1); at != wxString::npos; at = upper.find(word, at + 1))
        if (FsIsPathSeparator(upper[at - 1]))
            return at - 1;
    return wxString::npos;
}

}  // namespace

wxString GetExePath()
{
    return FsExePath();
}

wxString GetDirOf(const wxString& path, bool stripBuildDirs)
{
    const size_t last = LastSeparator(path);
    if (last == wxString::npos)
        return wxString();
    wxString dir = path.Left(last);
    if (stripBuildDirs)
    {
        const wxString upper = dir.Upper();
        size_t cut = FindBuildFolder(upper, wxT("VC_MSW"));
        if (cut == wxString::npos)
            cut = FindBuildFolder(upper, wxT("RELEASE"));
        if (cut != wxString::npos)
            dir.Truncate(cut);
    }
    // A file in the root folder (or a build folder right below it) lives in "/", which has no
    // name without its separator.
    if (dir.empty() && FsIsPathSeparator(path[0]))
        dir = path[0];
    return dir;
}

wxString AppDirOfExe(const wxString& exePath, bool stripBuildDirs)
{
    return GetDirOf(exePath, stripBuildDirs);
}

wxString GetAppDir(bool stripBuildDirs)
{
    // Found once; the language guarantees a single initialisation under threads.
    static const wxString withBuildDirs = GetDirOf(GetExePath(), false);
    static const wxString withoutBuildDirs = GetDirOf(GetExePath(), true);
    return stripBuildDirs ? withoutBuildDirs : withBuildDirs;
}

wxString GetFileNameOf(const wxString& path)
{
    wxString name = path;
    const size_t zip = path.Lower().find(wxT("#zip:"));
    if (zip != wxString::npos)
        name = path.Mid(zip + 5);
    const size_t last = LastSeparator(name);
    if (last != wxString::npos)
        name = name.Mid(last + 1);
    return name;
}

bool StripFileExt(wxString& path)
{
    const size_t dot = path.rfind(wxT('.'));
    const size_t sep = LastSeparator(path);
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
    static const wxString name = ExeBaseNameOf(GetExePath());
    return name;
}

wxString JoinPath(const wxString& dir, const wxString& name)
{
    if (dir.empty())
        return name;
    if (FsIsPathSeparator(dir.Last()))
        return dir + name;
    return dir + FsPathSeparator() + name;
}

wxString IniFileNameOf(const wxString& exePath)
{
    return JoinPath(AppDirOfExe(exePath, true), ExeBaseNameOf(exePath) + wxT(".ini"));
}

const char kUserConfigFolder[] = "norvik";

bool IsWritableDir(const wxString& dir)
{
    return !dir.empty() && FsIsWritableDir(dir);
}

wxString SettingsDirFor(const wxString& appDir, bool appDirWritable, const wxString& userDir)
{
    // A program installed under /usr belongs to its package: the package's folder is never the
    // place for settings or service records, even for root, who could write there.
    const bool packaged = appDir == wxT("/usr") || appDir.StartsWith(wxT("/usr/"));
    if ((appDirWritable && !packaged) || userDir.empty())
        return appDir;
    return userDir;
}

wxString XdgSettingsDirFor(const wxString& xdgConfigHome, const wxString& home)
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules demand.
    if (!xdgConfigHome.empty() && xdgConfigHome[0] == wxT('/'))
        return JoinPath(xdgConfigHome, kUserConfigFolder);
    if (!home.empty())
        return JoinPath(JoinPath(home, wxT(".config")), kUserConfigFolder);
    return wxString();
}

wxString SettingsDirFor(const wxString& appDir, bool appDirWritable, const wxString& xdgConfigHome,
                        const wxString& home)
{
    return SettingsDirFor(appDir, appDirWritable, XdgSettingsDirFor(xdgConfigHome, home));
}

wxString GetUserSettingsDir()
{
    return FsUserSettingsDir();
}

wxString GetSettingsDir()
{
    static const wxString dir = []
    {
        const wxString appDir = GetAppDir(true);
        return SettingsDirFor(appDir, IsWritableDir(appDir), GetUserSettingsDir());
    }();
    return dir;
}

wxString GetIniFileName()
{
    static const wxString name = JoinPath(GetSettingsDir(), GetExeBaseName() + wxT(".ini"));
    return name;
}

wxString GetAppIniFileName()
{
    return JoinPath(GetAppDir(true), GetExeBaseName() + wxT(".ini"));
}

bool PrepareSettingsDirFor(const wxString& settingsDir, const wxString& appDir,
                           const wxString& iniName)
{
    if (settingsDir == appDir)
        return FsIsDirectory(settingsDir);
    if (!FsMakePrivateDirs(settingsDir))
        return false;
    const wxString userIni = JoinPath(settingsDir, iniName);
    const wxString appIni = JoinPath(appDir, iniName);
    if (!FsEntryExists(userIni) && FileExists(appIni))
        FsCopyNewFile(appIni, userIni);
    return true;
}

bool PrepareSettingsDir()
{
    return PrepareSettingsDirFor(GetSettingsDir(), GetAppDir(true), GetExeBaseName() + wxT(".ini"));
}

bool ExpandDateInName(wxString& name)
{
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
    if (name.empty())
        return false;
    return FsIsFile(name);
}

bool AppendToFile(const wxString& name, const wxString& text, const wxString& mode,
                  const wxString& header)
{
    std::lock_guard<std::mutex> lock(AppendLock());
    if (name.empty())
        return false;
    wxString fileName = name;
    ExpandDateInName(fileName);
    if (fileName.empty())
        return false;
    wxString content;
    if (FileExists(fileName))
    {
        if (!FsMayReadAndWrite(fileName))
            return false;
        content = text;
    }
    else
    {
        wxString dir = GetDirOf(fileName, false);
        if (dir.empty())
            dir = FsCurrentDir();
        if (dir.empty() || !FsIsDirectory(dir) || !FsMayReadAndWrite(dir))
            return false;
        content = header + text;
    }

    wxLogNull noMessages;
    std::FILE* f = FsOpen(fileName, mode.utf8_str().data());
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
    if (text == nullptr || !FileExists(name))
        return false;
    wxLogNull noMessages;
    std::FILE* f = FsOpen(name, mode.utf8_str().data());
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

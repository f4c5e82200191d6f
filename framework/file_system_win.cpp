// Windows side of the path functions: GetModuleFileNameW, "\" (with "/" accepted), the user's
// roaming application-data folder and the wide Win32 and C runtime calls, so that any file
// name works whatever the ANSI code page.

#include "framework/file_system.h"

#include <string>
#include <vector>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <io.h>

namespace
{
std::wstring Wide(const wxString& s)
{
    return s.ToStdWstring();
}
}  // namespace

wxString FsExePath()
{
    std::vector<wchar_t> buf(MAX_PATH + 1);
    for (int i = 0; i < 8; ++i)
    {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return wxString();
        // A result that fills the buffer may have been cut short.
        if (n < buf.size())
            return wxString(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
    return wxString();
}

wxUniChar FsPathSeparator()
{
    return wxUniChar('\\');
}

bool FsIsPathSeparator(wxUniChar c)
{
    return c == wxUniChar('\\') || c == wxUniChar('/');
}

bool FsIsDirectory(const wxString& path)
{
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FsIsFile(const wxString& path)
{
    const DWORD a = ::GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FsMayReadAndWrite(const wxString& path)
{
    // 6: read and write. A read-only file fails; a directory is writable unless the system
    // refuses the create later, which the callers report as a failed append.
    return ::_waccess(Wide(path).c_str(), 6) == 0;
}

wxString FsCurrentDir()
{
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return wxString();
    std::vector<wchar_t> buf(n + 1);
    const DWORD got = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (got == 0 || got >= buf.size())
        return wxString();
    return wxString(buf.data(), got);
}

std::FILE* FsOpen(const wxString& name, const char* mode)
{
    const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(Wide(name).c_str(), wmode.c_str());
}

bool FsIsWritableDir(const wxString& dir)
{
    if (!FsIsDirectory(dir))
        return false;
    // Only the file system can say whether this user may create files here: a folder's
    // read-only attribute does not stop it, and the access list of "Program Files" refuses a
    // standard user while admitting an administrator's elevated process. So a hidden
    // temporary file is created and removed again as soon as it is closed.
    std::wstring base = Wide(dir);
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    base += L".brenta-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64());
    for (int i = 0; i < 16; ++i)
    {
        const std::wstring probe = base + L"-" + std::to_wstring(i) + L".tmp";
        const HANDLE h = ::CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(h);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

wxString FsUserSettingsDir()
{
    PWSTR path = nullptr;
    // The roaming folder, so that the settings follow a technician whose profile roams.
    const HRESULT hr =
        ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
    wxString dir;
    if (SUCCEEDED(hr) && path != nullptr && path[0] != L'\0')
    {
        dir = wxString(path);
        if (!FsIsPathSeparator(dir.Last()))
            dir += wxT('\\');
        dir += wxT("Norvik");
    }
    ::CoTaskMemFree(path);
    return dir;
}

bool FsMakePrivateDirs(const wxString& dir)
{
    if (dir.empty())
        return false;
    if (FsIsDirectory(dir))
        return true;
    size_t sep = wxString::npos;
    for (size_t i = dir.length(); i > 0; --i)
        if (FsIsPathSeparator(dir[i - 1]))
        {
            sep = i - 1;
            break;
        }
    // Stop at the drive ("C:\") or the start of a UNC name.
    if (sep != wxString::npos && sep > 2 && !FsMakePrivateDirs(dir.substr(0, sep)))
        return false;
    return ::CreateDirectoryW(Wide(dir).c_str(), nullptr) != 0 || FsIsDirectory(dir);
}

bool FsCopyNewFile(const wxString& from, const wxString& to)
{
    // The copy is made under a temporary name in the target folder and gets its name only
    // when complete, so an interrupted copy never leaves a half settings file. CopyFileW
    // carries the read-only attribute over (an administrator's file often has it): cleared,
    // since the copy is the user's to change. MoveFileExW without REPLACE_EXISTING never
    // replaces a file that appeared meanwhile.
    const std::wstring target = Wide(to);
    const std::wstring temp = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    ::DeleteFileW(temp.c_str());
    if (!::CopyFileW(Wide(from).c_str(), temp.c_str(), TRUE))
        return false;
    const DWORD a = ::GetFileAttributesW(temp.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(temp.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    ::DeleteFileW(temp.c_str());
    return existed;
}

bool FsEntryExists(const wxString& name)
{
    return ::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

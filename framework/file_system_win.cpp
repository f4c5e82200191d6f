// Windows side of the path functions: GetModuleFileNameW, "\" (with "/" accepted) and the wide
// Win32 and C runtime calls, so that any file name works whatever the ANSI code page.

#include "framework/file_system.h"

#include <string>
#include <vector>

#include <windows.h>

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
    // The settings stay beside the program file on Windows, as designed.
    return FsIsDirectory(dir);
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
    // TRUE: fail when the target exists, so a file that appeared meanwhile is never replaced.
    return ::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), TRUE) != 0;
}

bool FsEntryExists(const wxString& name)
{
    return ::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

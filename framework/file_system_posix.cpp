// Linux side of the path functions: /proc/self/exe, "/" and the C library.

#include "framework/file_system.h"

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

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

// Processes and temporary folders of the GUI test main on Windows: CreateProcessW with an
// environment block of its own, GetModuleFileNameW, the user's temporary folder.

#include "tests/support/test_process.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

namespace guitest
{
namespace
{
// Converts in two calls: the first only measures, the second fills a string of that size. The
// length is passed explicitly, so no terminating null is counted or written.
std::wstring Wide(const std::string& utf8)
{
    // Empty input needs its own way out, because the conversion function treats a length of 0 as
    // an error.
    if (utf8.empty())
        return std::wstring();
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A failed measurement gives n = 0 and therefore an empty string.
    std::wstring w(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

// The counterpart of Wide, with the same measuring call and the same empty result on failure.
std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n,
                              nullptr, nullptr);
    return s;
}

// One argument quoted by the rules CommandLineToArgvW and the C runtime undo.
std::wstring Quote(const std::wstring& arg)
{
    // Without blanks, tabs or quotes an argument can go in unchanged, since backslashes are only
    // special in front of a quote. An empty argument must still be quoted, or it would vanish from
    // the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    // Length of the current run of backslashes. They are held back until the next character shows
    // whether they have to be doubled.
    size_t backslashes = 0;
    for (wchar_t c : arg)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // In front of a quote the run is doubled and one more backslash escapes the quote itself:
        // a\"b has a run of 1, so 3 backslashes are written and the result is "a\\\"b". In front
        // of other characters the run is copied as it is.
        if (c == L'"')
            q.append(backslashes * 2 + 1, L'\\');
        else
            q.append(backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    q += L'"';
    return q;
}

// The current environment with env's changes, as a block for CreateProcessW.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::string>& env)
{
    std::vector<std::wstring> vars;
    if (wchar_t* block = ::GetEnvironmentStringsW())
    {
        // The system's block is a row of null-terminated strings that ends with an empty one.
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            vars.emplace_back(p);
        ::FreeEnvironmentStringsW(block);
    }
    auto nameOf = [](const std::wstring& v)
    {
        // Entries such as "=C:=C:\\" begin with "=": their name includes it.
        const size_t eq = v.find(L'=', 1);
        return v.substr(0, eq);
    };
    for (const std::string& change : env)
    {
        const std::wstring c = Wide(change);
        const size_t eq = c.find(L'=');
        const std::wstring name = c.substr(0, eq);
        // Removes the old entry before adding the new one, so a name never appears twice through a
        // change. Names are compared without regard to case, as Windows does: "PATH=x" replaces
        // "Path=...". A bare name has no "=" and ends here, with the variable removed.
        vars.erase(std::remove_if(vars.begin(), vars.end(),
                                  [&](const std::wstring& v)
                                  { return ::lstrcmpiW(nameOf(v).c_str(), name.c_str()) == 0; }),
                   vars.end());
        if (eq != std::wstring::npos)
            vars.push_back(c);
    }
    std::vector<wchar_t> block;
    for (const std::wstring& v : vars)
    {
        block.insert(block.end(), v.begin(), v.end());
        block.push_back(L'\0');
    }
    // The extra null after the last entry's own null marks the end of the block.
    block.push_back(L'\0');
    return block;
}
}  // namespace

std::string SelfPath()
{
    std::vector<wchar_t> buf(32768);
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // A result as long as the buffer means that the path was cut off, so it counts as unknown.
    if (n == 0 || n >= buf.size())
        return std::string();
    return Utf8(std::wstring(buf.data(), n));
}

int RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               std::string* out)
{
    if (args.empty())
        return -1;
    std::wstring commandLine;
    for (const std::string& a : args)
    {
        if (!commandLine.empty())
            commandLine += L' ';
        commandLine += Quote(Wide(a));
    }
    std::vector<wchar_t> block = EnvironmentBlock(env);

    // Makes both pipe ends inheritable; the read end is taken out again below, since only the
    // write end is meant for the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (out)
    {
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return -1;
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        // With this flag the child takes all three standard handles from si, so input and error
        // have to be passed on along with the redirected output.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = writeEnd;
        si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets a modifiable, null-terminated
    // copy.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    const BOOL started =
        ::CreateProcessW(Wide(args[0]).c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi);
    // Closed whether or not the start worked. While this process holds a write end, the ReadFile
    // loop below could not end.
    if (writeEnd)
        ::CloseHandle(writeEnd);
    if (!started)
    {
        if (readEnd)
            ::CloseHandle(readEnd);
        return -1;
    }
    if (out)
    {
        char buf[4096];
        DWORD n = 0;
        // Ends when the last write end is closed and ReadFile fails. It runs before the wait
        // because a child facing a full pipe would not exit.
        while (::ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
            out->append(buf, n);
        ::CloseHandle(readEnd);
    }
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL gotCode = ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return gotCode ? static_cast<int>(code) : -1;
}

std::string MakeTempDir(const std::string& prefix)
{
    std::vector<wchar_t> buf(MAX_PATH + 2);
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    // When the buffer is too small, the call returns the size it needs, which is caught here as
    // well.
    if (n == 0 || n >= buf.size())
        return std::string();
    std::wstring base(buf.data(), n);
    if (!base.empty() && base.back() != L'\\')
        base += L'\\';
    std::random_device seed;
    std::mt19937 rng(seed() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::wstring name = Wide(prefix);
        for (int i = 0; i < 6; ++i)
            name += letters[rng() % 36];
        const std::wstring path = base + name;
        if (::CreateDirectoryW(path.c_str(), nullptr))
            return Utf8(path);
        // Only a name that is already taken is worth another try; any other error, such as a
        // missing folder, would repeat. After 100 taken names the result is empty too.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::string();
    }
    return std::string();
}
}  // namespace guitest

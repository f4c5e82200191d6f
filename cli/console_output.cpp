// brenta-cli's output lines: one lock for both streams, a line prefix per thread.

#include "cli/console_output.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex g_outputLock;
thread_local wxString t_prefix;
// Not owned: the string must outlive the capture, and the thread that set the pointer has to reset
// it to null before the string goes.
thread_local std::string* t_capture = nullptr;
thread_local wxString t_lastError;

// Every line of text with the thread's prefix, each ended by a line feed.
std::string PrefixedLines(const wxString& text)
{
    const std::string prefix(t_prefix.utf8_str());
    const std::string all(text.utf8_str());
    if (prefix.empty())
        return all + "\n";
    std::string out;
    size_t begin = 0;
    for (;;)
    {
        const size_t end = all.find('\n', begin);
        // With the prefix "COM7: ", "a\nb" becomes "COM7: a\nCOM7: b\n"; a text that ends in a
        // line feed gets a last line holding the prefix alone.
        out += prefix + all.substr(begin, end == std::string::npos ? end : end - begin) + "\n";
        if (end == std::string::npos)
            return out;
        begin = end + 1;
    }
}
}  // namespace

void PrintOut(const wxString& text)
{
    if (t_capture)
    {
        *t_capture += std::string(text.utf8_str()) + "\n";
        return;
    }
    const std::string lines = PrefixedLines(text);
    // The text is built before locking, so other threads wait only for the write and flush.
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
}

// Goes to stdout even while the thread has a capture set; only PrintOut looks at that.
bool WriteOutLine(const std::string& line)
{
    const std::string text = std::string(t_prefix.utf8_str()) + line + "\n";
    std::lock_guard<std::mutex> lock(g_outputLock);
    return std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0;
}

void PrintErr(const wxString& text)
{
    static const wxString kPrefix = wxT("brenta-cli: ");
    // The thread's prefix is put in front later, giving "COM7: brenta-cli: ...".
    PrintErrLines(text.StartsWith(kPrefix) ? text : kPrefix + text);
}

void PrintErrLines(const wxString& text)
{
    // Stored before the thread's prefix is added, but with the "brenta-cli: " that PrintErr put
    // there.
    t_lastError = text;
    const std::string lines = PrefixedLines(text);
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fputs(lines.c_str(), stderr);
}

void SetThreadLinePrefix(const wxString& prefix)
{
    t_prefix = prefix;
}

void SetThreadStdoutCapture(std::string* capture)
{
    t_capture = capture;
}

wxString ThreadLastError()
{
    return t_lastError;
}

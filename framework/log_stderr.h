#pragma once
// Log target that appends every log message, with a time stamp, as one line to a log file and,
// when switched on, also sends it to the system log (Linux has no debugger channel; the lines
// go to syslog at debug level). Nothing is ever written to the standard error stream.
//
// Line: <time stamp>": "<message>"\n", where the time stamp is the current local time formatted
// with wxLog::GetTimestamp() (no time stamp and no ": " when that format is empty), and the
// message is "Error: "/"Warning: " (translated) plus the text for errors and warnings, the text
// alone for messages and status texts, informational messages only in verbose mode, and no
// debug or trace messages at all.
//
// The file is opened, appended to and closed for every line (AppendToFile), so the log survives
// a crash up to the last line and may be removed while the program runs; date fields in the
// name (strftime, "%Y%m%d") are expanded for every line, so such a name starts a new file each
// day. A line that cannot be written is lost without any message.
//
// Settings are read for every line from a MyLogSettingsProvider: the application object
// (wxApp::GetInstance()) when it implements the interface, or the provider given to the
// constructor. Threads: lines may be logged from any thread; AppendToFile serialises them.

#include <wx/log.h>
#include <wx/string.h>

struct MyLogSettings
{
    wxString fileName;        // empty: no file; without a directory part: in appDir
    bool toFile = true;       // append lines to fileName
    bool toDebugger = false;  // also send each line to the system log (debug level)
    wxString appDir;          // folder for a file name without directory; empty: GetSettingsDir()
};

// Implemented by whoever owns the log settings (the application base class).
class MyLogSettingsProvider
{
public:
    virtual ~MyLogSettingsProvider() = default;
    // Called for every line, from the thread that logs; must be cheap and thread-safe enough to
    // copy a few strings.
    virtual MyLogSettings GetLogSettings() const = 0;
};

class MyLogStderr : public wxLogStderr
{
public:
    // Settings from the application object, if it is a MyLogSettingsProvider; without one
    // nothing is written.
    MyLogStderr();
    // Settings from provider (not owned; must outlive this target).
    explicit MyLogStderr(const MyLogSettingsProvider* provider);

    // The file a line goes to: name, with appDir (or GetSettingsDir(), where the program may
    // write) in front when name has no directory part. Empty when name is empty.
    static wxString LogFilePath(const wxString& name, const wxString& appDir);

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;
    void DoLogText(const wxString& msg) override;

    // Sends one line (with its line feed) to the debugger output: OutputDebugStringW on
    // Windows; syslog, debug level, on Linux.
    virtual void OutputToDebugger(const wxString& line);

private:
    MyLogSettings CurrentSettings() const;

    const MyLogSettingsProvider* m_provider = nullptr;
};

#include "framework/log_stderr.h"

#include "framework/app_paths.h"
#include "framework/my_clock.h"

#include <wx/app.h>
#include <wx/intl.h>

#include <ctime>
#include <string>
#include <vector>

namespace
{

// Formats the message part of a line: the level prefix and the text, without a time stamp
// (the sink adds its own, taken when the line is written).
class MyLogLineFormatter : public wxLogFormatter
{
public:
    wxString Format(wxLogLevel level, const wxString& msg,
                    const wxLogRecordInfo& WXUNUSED(info)) const override
    {
        switch (level)
        {
        case wxLOG_Error:
            return _("Error: ") + msg;
        case wxLOG_Warning:
            return _("Warning: ") + msg;
        default:
            return msg;
        }
    }
};

// The current local time formatted with format (strftime); empty when format is empty.
wxString TimeStampNow(const wxString& format)
{
    if (format.empty())
        return wxString();
    const std::time_t now = static_cast<std::time_t>(MyNowMs() / 1000);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr)
        return wxString();
    const wxScopedCharBuffer fmt = format.utf8_str();
    std::vector<char> buf(128 + fmt.length() * 4);
    for (int i = 0; i < 4; ++i)
    {
        const size_t n = std::strftime(buf.data(), buf.size(), fmt.data(), &local);
        if (n > 0)
            return wxString::FromUTF8(buf.data(), n);
        buf.resize(buf.size() * 4);
    }
    return wxString();
}

}  // namespace

MyLogStderr::MyLogStderr() : MyLogStderr(nullptr) {}

MyLogStderr::MyLogStderr(const MyLogSettingsProvider* provider) : m_provider(provider)
{
    delete SetFormatter(new MyLogLineFormatter);
}

MyLogSettings MyLogStderr::CurrentSettings() const
{
    if (m_provider != nullptr)
        return m_provider->GetLogSettings();
    if (const auto* app = dynamic_cast<const MyLogSettingsProvider*>(wxAppConsole::GetInstance()))
        return app->GetLogSettings();
    MyLogSettings none;
    none.toFile = false;
    return none;
}

wxString MyLogStderr::LogFilePath(const wxString& name, const wxString& appDir)
{
    if (name.empty())
        return wxString();
    if (!GetDirOf(name, false).empty())
        return name;
    return JoinPath(appDir.empty() ? GetSettingsDir() : appDir, name);
}

void MyLogStderr::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    // Debug and trace messages are not logged; informational ones only in verbose mode.
    if (level >= wxLOG_Debug)
        return;
    if (level == wxLOG_Info && !GetVerbose())
        return;
    DoLogText(msg);
}

void MyLogStderr::DoLogText(const wxString& msg)
{
    const MyLogSettings settings = CurrentSettings();
    wxString line = TimeStampNow(GetTimestamp());
    if (!line.empty())
        line += wxT(": ");
    line += msg;
    if (settings.toFile && !settings.fileName.empty())
        AppendToFile(LogFilePath(settings.fileName, settings.appDir), line + wxT("\n"), wxT("a"),
                     wxString());
    if (settings.toDebugger)
        OutputToDebugger(line + wxT("\n"));
}

// CliConnection: the settings file and the transmitter connection for one brenta-cli command.

#include "cli/cli_connection.h"

#include <filesystem>
#include <system_error>

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "cli/console_ui.h"
#include "framework/app_paths.h"
#include "framework/ini_config.h"

wxString DefaultIniPath()
{
    // The window program "brenta" lives in the same folder as this program: the same rule
    // (build folders cut, base name + ".ini") applied to its path.
    const wxString besideProgram =
        IniFileNameOf(JoinPath(GetDirOf(GetExePath(), false), wxT("brenta")));
    // Installed into a folder the user cannot write: the window program keeps its settings in
    // the user's folder, started from the file beside the program, and so does this one.
    const wxString settingsDir = GetSettingsDir();
    if (settingsDir == GetAppDir(true))
        return besideProgram;
    PrepareSettingsDirFor(settingsDir, GetAppDir(true), wxT("brenta.ini"));
    return JoinPath(settingsDir, wxT("brenta.ini"));
}

CliConnection::CliConnection() = default;

CliConnection::~CliConnection()
{
    m_connection.reset();
    if (m_config)
    {
        wxConfigBase::Set(nullptr);
        delete m_config;
    }
}

namespace
{
// The largest settings file read (bytes); real ones are a few kilobytes.
constexpr uintmax_t kMaxIniBytes = 1024 * 1024;
}  // namespace

int CliConnection::LoadSettings(const CliOptions& options)
{
    m_iniPath = options.ini.empty() ? DefaultIniPath() : options.ini;
    // The store takes a relative name as relative to the home folder; the user means the
    // current folder.
    wxFileName absolute(m_iniPath);
    absolute.MakeAbsolute();
    m_iniPath = absolute.GetFullPath();
    if (!options.ini.empty() && !FileExists(m_iniPath))
    {
        // TRANSLATORS: brenta-cli: the settings file named with --ini does not exist.
        PrintErr(wxString::Format(_("brenta-cli: Einstellungsdatei %s nicht gefunden"), m_iniPath));
        return kExitUsage;
    }
    // Only a regular file of a settings file's size is read: a pipe would block the read, a
    // device (/dev/zero) never end it.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::u8path(m_iniPath.utf8_string());
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status) &&
        (!std::filesystem::is_regular_file(status) ||
         std::filesystem::file_size(file, ec) > kMaxIniBytes || ec))
    {
        // TRANSLATORS: brenta-cli --ini: a pipe, a device, a folder or a file over 1 MB.
        PrintErr(wxString::Format(_("brenta-cli: Einstellungsdatei %s ist keine gewoehnliche "
                                    "Datei bis 1 MB"),
                                  m_iniPath));
        return kExitUsage;
    }
    // Lines the store passes over are told once, in the run's language, with their numbers;
    // the toolkit's own complaints (English, one per line, time-stamped) stay unsaid.
    bool isText = true;
    const wxString problems = wxMyINIConfig::DescribeProblems(m_iniPath, &isText);
    if (!isText)
    {
        PrintErr(problems);
        return kExitUsage;
    }
    if (!problems.empty())
        // TRANSLATORS: %s is the settings file; the lines the toolkit could not read follow.
        PrintErr(wxString::Format(_("Die Einstellungsdatei %s enthaelt Zeilen, die nicht gelesen "
                                    "werden konnten; sie werden nicht beachtet:\n%s"),
                                  m_iniPath, problems));
    {
        wxLogNull quiet;
        m_config =
            new wxMyINIConfig(wxT("Brenta"), wxT("Halvor Elektronik"), m_iniPath, wxEmptyString,
                              wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    }
    // The command-line tool reads the settings and leaves the file as it is.
    m_config->DisableAutoSave();
    wxConfigBase::Set(m_config);
    return kExitDone;
}

bool CliConnection::IsLost() const
{
    return Active() && Active()->IsLost();
}

void CliConnection::AbortTransactions()
{
    if (Active())
        Active()->AbortTransactions();
}

wxString CliConnection::InterfaceVersion() const
{
    return Active() ? Active()->InterfaceVersion() : wxString();
}

void CliConnection::UseConnection(TransmitterConnection* connection, const wxString& portName)
{
    m_borrowed = connection;
    m_portName = portName;
}

int CliConnection::Open(const CliOptions& options)
{
    wxString name = options.port;
    if (name.empty())
    {
        name = TransmitterConnection::ConfiguredPortName(m_config);
        if (name.empty())
        {
            PrintErr(wxString::Format(
                _("brenta-cli: kein COM-Port angegeben (--port oder COMPort in %s)"), m_iniPath));
            return kExitUsage;
        }
    }
    m_portName = name;
    m_connection = std::make_unique<TransmitterConnection>(m_config);
    if (options.baud > 0 && !m_connection->SetBaudRate(options.baud))
    {
        PrintErr(
            wxString::Format(_("brenta-cli: Baudrate %ld wird nicht unterstuetzt"), options.baud));
        return kExitUsage;
    }

    return TellOpenResult(m_connection->Open(TransmitterConnection::ResolvePort(name, m_config)),
                          name);
}

int CliConnection::TellOpenResult(const ConnectionResult& result, const wxString& name)
{
    switch (result.status)
    {
    case ConnectionStatus::Ready:
        return kExitDone;
    case ConnectionStatus::FirmwareOutdated:
        // A warning: the command goes on.
        PrintErr(TransmitterConnection::Describe(result));
        return kExitDone;
    case ConnectionStatus::NoDevice:
        PrintErr(wxString::Format(_("brenta-cli: kein Geraet fuer den COM-Port %s"), name));
        return kExitUsage;
    default:
        PrintErr(TransmitterConnection::Describe(result));
        return kExitUnreachable;
    }
}

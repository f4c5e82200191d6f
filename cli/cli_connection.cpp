// CliConnection: settings, port and protocol for one brenta-cli command.

#include "cli/cli_connection.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "cli/console_ui.h"
#include "cli/port_check.h"
#include "framework/app_paths.h"
#include "framework/ini_config.h"
#include "framework/version_info.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"

namespace
{
// The name under which a device path given with --port is mapped for this run only (COM
// numbers start at 1, so no settings file names it).
const wxString kPathPortName = wxT("COM0");
} // namespace

wxString DefaultIniPath()
{
    // The window program "brenta" lives in the same folder as this program: the same rule
    // (build folders cut, base name + ".ini") applied to its path.
    const wxString besideProgram = IniFileNameOf(JoinPath(GetDirOf(GetExePath(), false), wxT("brenta")));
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
    m_session.SetProtocol(nullptr);
    m_protocol.reset();
    m_port.reset();
    if (m_config)
    {
        wxConfigBase::Set(nullptr);
        delete m_config;
    }
}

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
        m_config = new wxMyINIConfig(wxT("Brenta"), wxT("Halvor Elektronik"), m_iniPath,
                                     wxEmptyString,
                                     wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    }
    // The command-line tool reads the settings and leaves the file as it is.
    m_config->DisableAutoSave();
    wxConfigBase::Set(m_config);
    return kExitDone;
}

bool CliConnection::IsLost() const
{
    return m_port && m_port->IsLost();
}

int CliConnection::Open(const CliOptions& options)
{
    wxString name = options.port;
    if (name.empty())
    {
        m_config->ReadString(&name, wxT("General"), wxT("COMPort"), wxEmptyString);
        if (!name.StartsWith(wxT("COM")))
        {
            PrintErr(wxString::Format(_("brenta-cli: kein COM-Port angegeben (--port oder COMPort in %s)"),
                                      m_iniPath));
            return kExitUsage;
        }
    }
    m_portName = name;
    wxString openName = name;
    if (name.Contains(wxT("/")))
    {
        // A device path: mapped in memory only (the file is never written).
        m_config->Write(wxT("/Ports/") + kPathPortName, name);
        openName = kPathPortName;
    }
    const wxString device = wxMySerialPort::DevicePathForName(openName);
    if (device.empty())
    {
        PrintErr(wxString::Format(_("brenta-cli: kein Geraet fuer den COM-Port %s"), name));
        return kExitUsage;
    }

    m_port = std::make_unique<wxMySerialPort>();
    m_port->SetPostEvents(0);
    m_port->ReadPortSettings(m_config, wxT("General"));
    if (options.baud > 0 && m_port->SetBaudRate(static_cast<int>(options.baud)) != 0)
    {
        PrintErr(wxString::Format(_("brenta-cli: Baudrate %ld wird nicht unterstuetzt"), options.baud));
        return kExitUsage;
    }
    m_protocol = std::make_unique<MyVexBusProtocol>();
    m_protocol->SetSerialPort(m_port.get());
    m_protocol->SetRxGapTimeout(0);
    m_protocol->LoadSettings(m_config);
    m_port->AttachProtocol(m_protocol.get());

    // Opening makes the protocol ask the interface for its firmware version.
    if (!m_port->OpenPort(openName))
    {
        switch (DiagnosePortOpen(std::string(device.utf8_str())))
        {
        case PortProblem::Busy:
            // TRANSLATORS: brenta-cli: another program holds the serial device.
            PrintErr(wxString::Format(_("COM-Port %s (%s) wird von einem anderen Programm benutzt!"),
                                      name, device));
            break;
        case PortProblem::Missing:
            PrintErr(wxString::Format(_("COM-Port %s: Geraet %s nicht vorhanden!"), name, device));
            break;
        case PortProblem::NoAccess:
            PrintErr(wxString::Format(_("COM-Port %s: keine Berechtigung fuer %s!"), name, device));
            break;
        case PortProblem::NotSerial:
            // TRANSLATORS: brenta-cli: a COM name mapped to a folder, a pipe, /dev/null, ...
            PrintErr(wxString::Format(_("COM-Port %s: %s ist keine serielle Schnittstelle!"), name,
                                      device));
            break;
        default:
            // TRANSLATORS: brenta-cli: a COM name and the device it stands for.
            PrintErr(wxString::Format(_("Fehler beim Oeffnen des COM-Ports %s (%s)!"), name,
                                      device));
            break;
        }
        return kExitUnreachable;
    }
    const wxString version = m_protocol->GetVersion();
    if (version.empty())
    {
        PrintErr(_("VexInterface nicht gefunden!"));
        return kExitUnreachable;
    }
    wxMyVersionInfo info;
    info.ParseVersion(version);
    if (info.GetMajor() < 4 || (info.GetMajor() == 4 && info.GetMinor() < 1))
        PrintErr(wxString::Format(_("WARNUNG: VexInterface hat veraltete Firmware (%s)!"), version));

    m_session.SetProtocol(m_protocol.get());
    m_session.SetPortNames(name, m_port->GetDevicePath());
    return kExitDone;
}

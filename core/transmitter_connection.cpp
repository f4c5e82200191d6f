// TransmitterConnection: port, protocol and session set up and opened by one set of rules.

#include "core/transmitter_connection.h"

#include <climits>
#include <cmath>

#include <wx/config.h>
#include <wx/intl.h>

#include "framework/ini_config.h"
#include "framework/version_info.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"

namespace
{
ConnectionStatus StatusOf(PortProblem problem)
{
    switch (problem)
    {
    case PortProblem::Busy:
        return ConnectionStatus::PortBusy;
    case PortProblem::Missing:
        return ConnectionStatus::PortMissing;
    case PortProblem::NoAccess:
        return ConnectionStatus::NoAccess;
    case PortProblem::NotSerial:
        return ConnectionStatus::NotSerial;
    case PortProblem::None:
    case PortProblem::Other:
        break;
    }
    return ConnectionStatus::OpenFailed;
}
}  // namespace

TransmitterConnection::TransmitterConnection(wxConfigBase* config)
    : m_config(config), m_port(std::make_unique<wxMySerialPort>()),
      m_protocol(std::make_unique<MyVexBusProtocol>())
{
    // Nothing in the program handles receive events; the protocol hears of every byte.
    m_port->SetPostEvents(0);
    ReadLineSettings(config, *m_port);
    m_protocol->SetSerialPort(m_port.get());
    // An answer is complete by its length, not by a pause on the line.
    m_protocol->SetRxGapTimeout(0);
    ReadBusSettings(config, *m_protocol);
    m_port->AttachProtocol(m_protocol.get());
    m_session.SetProtocol(m_protocol.get());
}

TransmitterConnection::~TransmitterConnection()
{
    Release();
}

void TransmitterConnection::Release()
{
    // An operation running in a yield stops quietly from here on; the session forgets the
    // protocol before it is deleted. The protocol detaches itself from the port; the port then
    // closes the device and stops its receive thread.
    m_session.Abandon();
    m_protocol.reset();
    m_port.reset();
}

bool TransmitterConnection::SetBaudRate(long baud)
{
    return m_port && baud > 0 && baud <= INT_MAX &&
           m_port->SetBaudRate(static_cast<int>(baud)) == 0;
}

ConnectionResult TransmitterConnection::Open(const wxString& nameOrDevicePath)
{
    return Open(ResolvePort(nameOrDevicePath, m_config));
}

ConnectionResult TransmitterConnection::Open(const PortAddress& address)
{
    ConnectionResult result;
    result.portName = address.name;
    if (!m_port)
    {
        m_last = result;
        return result;
    }
    result.device = address.device;
    if (!address.HasDevice())
    {
        m_port->ClosePort();
        result.status = ConnectionStatus::NoDevice;
    }
    // Opening makes the protocol ask the interface for its firmware version. A failed open
    // tells its own cause; the device is not tried again to find it.
    else if (!m_port->OpenPort(address.device))
    {
        result.status = StatusOf(m_port->GetOpenProblem());
    }
    else
    {
        m_session.SetPortNames(address.name, m_port->GetDevicePath());
        result.device = m_port->GetDevicePath();
        result.version = m_protocol->GetVersion();
        if (result.version.empty())
            result.status = ConnectionStatus::InterfaceSilent;
        else if (IsOutdatedFirmware(result.version))
            result.status = ConnectionStatus::FirmwareOutdated;
        else
            result.status = ConnectionStatus::Ready;
    }
    m_last = result;
    return result;
}

void TransmitterConnection::Close()
{
    if (m_port)
        m_port->ClosePort();
}

bool TransmitterConnection::IsOpen() const
{
    return m_port && m_port->IsOpen();
}

bool TransmitterConnection::IsLost() const
{
    return m_port && m_port->IsLost();
}

wxString TransmitterConnection::InterfaceVersion() const
{
    return m_protocol ? m_protocol->GetVersion() : wxString();
}

void TransmitterConnection::AbortTransactions()
{
    if (MyVexBusProtocol* protocol = m_protocol.get())
        protocol->Abort();
}

wxString TransmitterConnection::DevicePath() const
{
    return m_port ? m_port->GetDevicePath() : wxString();
}

wxString TransmitterConnection::Describe(const ConnectionResult& r)
{
    switch (r.status)
    {
    case ConnectionStatus::Ready:
        break;
    case ConnectionStatus::FirmwareOutdated:
        return wxString::Format(_("WARNUNG: VexInterface hat veraltete Firmware (%s)!"), r.version);
    case ConnectionStatus::InterfaceSilent:
        return _("VexInterface nicht gefunden!");
    case ConnectionStatus::PortBusy:
        // TRANSLATORS: another program holds the serial device; a port name ("COM3"), then
        // the device.
        return wxString::Format(_("COM-Port %s (%s) wird von einem anderen Programm benutzt!"),
                                r.portName, r.device);
    case ConnectionStatus::PortMissing:
        return wxString::Format(_("COM-Port %s: Geraet %s nicht vorhanden!"), r.portName, r.device);
    case ConnectionStatus::NoAccess:
        return wxString::Format(_("COM-Port %s: keine Berechtigung fuer %s!"), r.portName,
                                r.device);
    case ConnectionStatus::NotSerial:
        // TRANSLATORS: a COM name mapped to a folder, a pipe, /dev/null, ...; then the path.
        return wxString::Format(_("COM-Port %s: %s ist keine serielle Schnittstelle!"), r.portName,
                                r.device);
    case ConnectionStatus::OpenFailed:
        if (!r.device.empty())
            // TRANSLATORS: a COM name and the device it stands for.
            return wxString::Format(_("Fehler beim Oeffnen des COM-Ports %s (%s)!"), r.portName,
                                    r.device);
        return wxString::Format(_("Fehler beim Oeffnen des COM-Ports %s!"), r.portName);
    case ConnectionStatus::NoDevice:
        return wxString::Format(_("Fehler beim Oeffnen des COM-Ports %s!"), r.portName);
    }
    return wxString();
}

bool TransmitterConnection::IsOutdatedFirmware(const wxString& version)
{
    wxMyVersionInfo info;
    info.ParseVersion(version);
    return info.GetMajor() < 4 || (info.GetMajor() == 4 && info.GetMinor() < 1);
}

bool TransmitterConnection::IsPortName(const wxString& text)
{
    return text.StartsWith(wxT("COM"));
}

bool TransmitterConnection::IsDevicePath(const wxString& text)
{
    return text.Contains(wxT("/"));
}

bool TransmitterConnection::IsPollIntervalAllowed(double seconds)
{
    return seconds >= kMinPollSeconds && seconds <= kMaxPollSeconds;
}

int TransmitterConnection::WindowPollIntervalMs(double seconds)
{
    if (!(seconds >= kMinWindowPollSeconds))
        seconds = kMinWindowPollSeconds;
    const double ms = seconds * 1000.0;
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

#pragma once
// A connection to a transmitter through the VexInterface: the serial port with its line
// settings, the bus protocol on it and the transmitter core (TransmitterSession) on top, set up
// and opened by one set of rules for both front ends. Open says what it found (ready, port
// busy, port missing, no access, interface silent, firmware outdated); the window program and
// the command-line tool only show that. The protocol stays inside: the session is the only way
// to the bus.
//
// Also the rules around a connection that both front ends need: what counts as a COM port
// name, which device it stands for (resolved once into a PortAddress that Open takes), the
// serial devices present and which name each should get, remembering a chosen port, and how
// often the live values may be read. The front ends reach the serial layer only through here.
//
// Threads: the owning (GUI) thread, like the session. Settings: read from the configuration
// store given to the constructor (not owned, never written).

#include <map>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "core/port_address.h"
#include "core/transmitter_session.h"

class wxConfigBase;
class wxMySerialPort;
class MyVexBusProtocol;

enum class ConnectionStatus
{
    Ready,             // the interface answered with current firmware
    FirmwareOutdated,  // it answered with firmware below 4.1: usable, with a warning
    InterfaceSilent,   // the port is open, no interface answered the version query
    PortBusy,          // another program holds the device
    PortMissing,       // no such device
    NoAccess,          // the user may not open the device
    NotSerial,         // the device is a folder, a pipe, a plain file or no serial line
    OpenFailed,        // the device did not open, for a reason not told apart
    NoDevice,          // the name stands for no device (no number, no [Ports] entry)
};

struct ConnectionResult
{
    ConnectionStatus status = ConnectionStatus::OpenFailed;
    wxString portName;  // as given to Open
    wxString device;    // the device behind it; empty for NoDevice
    wxString version;   // the interface's firmware ("4.0"); empty unless it answered

    // The port is open (also with a silent interface: the window program keeps it so).
    bool PortOpen() const
    {
        return status == ConnectionStatus::Ready || status == ConnectionStatus::FirmwareOutdated ||
               status == ConnectionStatus::InterfaceSilent;
    }
    // The interface answered: the transmitter can be reached.
    bool Reachable() const
    {
        return status == ConnectionStatus::Ready || status == ConnectionStatus::FirmwareOutdated;
    }
};

class TransmitterConnection
{
public:
    // Creates the port (line settings from the group General: Baud, Bits) and the protocol
    // (group VexBus) and gives the protocol to the session. config may be null: the defaults.
    explicit TransmitterConnection(wxConfigBase* config);
    // The session forgets the protocol, then the protocol goes, then the port.
    ~TransmitterConnection();
    TransmitterConnection(const TransmitterConnection&) = delete;
    TransmitterConnection& operator=(const TransmitterConnection&) = delete;

    // A baud rate in place of the setting, for the next Open. False (nothing changes) when the
    // port does not support it.
    bool SetBaudRate(long baud);

    // Opens the device of address; an open port is closed first. Opening makes the protocol
    // ask the interface for its firmware version. The session learns the names. A port that
    // does not open is reported with the cause that the one open attempt found.
    ConnectionResult Open(const PortAddress& address);
    // Open(ResolvePort(nameOrDevicePath, the constructor's config)): a COM port name ("COM7")
    // or a device path ("/dev/ttyUSB0"; the settings file is never written).
    ConnectionResult Open(const wxString& nameOrDevicePath);
    // Closes the port (the next Open starts afresh). Nothing when released.
    void Close();
    // For a program that is shutting down, possibly in the middle of an operation: the
    // running operation stops quietly (TransmitterSession::Abandon), the protocol and the port
    // go. The session stays and fails every operation from now on without bus traffic.
    void Release();
    bool IsReleased() const { return !m_port; }

    TransmitterSession& Session() { return m_session; }
    const TransmitterSession& Session() const { return m_session; }
    // What the last Open found.
    const ConnectionResult& LastResult() const { return m_last; }
    bool IsOpen() const;
    // The device hung up or failed since it was opened (adapter unplugged).
    bool IsLost() const;
    // The firmware version the interface answered on the current open; empty otherwise.
    wxString InterfaceVersion() const;
    // Ends the bus transaction in flight at once (it fails) and every further one until the
    // next Open: for a stop asked from another thread (Ctrl+C), so that no wait on the line
    // outlasts it. Nothing is written by it. Safe from any thread while the connection lives.
    void AbortTransactions();
    // The device used by the last successful open.
    wxString DevicePath() const;

    // The text that tells a person what Open found; empty for Ready. NoDevice reads like a
    // port that would not open.
    static wxString Describe(const ConnectionResult& result);

    // Interface firmware below 4.1 is outdated; every later version passes, also x.0 with a
    // major number above 4. version as the interface sends it ("4.1").
    static bool IsOutdatedFirmware(const wxString& version);

    // Blanks around the name removed, upper case, "COM" put in front when missing. *number (if
    // given) = the decimal value of the digits right after "COM" (0 when there are none).
    static wxString NormalizePortName(const wxString& name, int* number = nullptr);
    // The device that a COM port name or a device path stands for: a device path stands for
    // itself; a name for its entry in runDevices (by normalised name), else its [Ports] entry
    // in config (where the system lets names be mapped, see PortNamesAreMapped), else the
    // system's own device for it (/dev/ttyS<n-1>, COMn); no device when there is none (no
    // number). config may be null (no [Ports]).
    static PortAddress ResolvePort(const wxString& nameOrDevicePath, wxConfigBase* config,
                                   const PortDevices& runDevices = PortDevices());
    // The keys of the [Ports] group of config, as written there.
    static std::vector<wxString> MappedPortNames(wxConfigBase* config);
    // Remembers a chosen port in the settings file behind config: [General] COMPort = name and,
    // when device is not empty, [Ports] name = device; written at once. True when the device
    // was stored (false also when config is no settings file).
    static bool RememberPort(wxConfigBase* config, const wxString& name, const wxString& device);
    // The serial devices present under devRoot (nothing is opened; see the serial layer).
    static std::vector<SerialPortInfo> ListPorts(const wxString& devRoot = wxT("/dev"));
    // Whether another program holds the device now (opened for a moment and let go). Do not
    // ask about the device this program holds itself.
    static bool PortHeldElsewhere(const std::string& device);
    // Whether COM port names stand for device files that the user chooses ([Ports], Linux).
    static bool PortNamesAreMapped();
    // The line settings of the port from [General] Baud (default 9600) and Bits (default
    // "8N1") of config (null: the defaults): wxMySerialPort::ApplyPortSettings and its result.
    static int ReadLineSettings(wxConfigBase* config, wxMySerialPort& port);
    // The bus protocol's settings from the group [VexBus] of config (null: every key missing):
    // MyVexBusProtocol::LoadSettings and its result.
    static int ReadBusSettings(wxConfigBase* config, MyVexBusProtocol& protocol);

    // COM port names. Only an upper-case "COM..." in the settings counts as a port name;
    // anything else makes the window program ask and the command-line tool refuse.
    static bool IsPortName(const wxString& text);
    // The number after "COM" by the C library's atoi rule (0 when there is none).
    static int PortNumber(const wxString& name);
    // [General] COMPort of config when it is a port name, else empty.
    static wxString ConfiguredPortName(wxConfigBase* config);
    // What Open takes as a device path rather than a COM name: it contains a "/".
    static bool IsDevicePath(const wxString& text);

    // The COM name each device present should get in [Ports], in the order of devices: the
    // name that already maps to it (nameOfDevice: resolved device -> name), else the one the
    // system's own rule gives it (/dev/ttyS4 -> COM5), else the lowest number that neither a
    // name in use (usedNames) nor the system's rule for another device present takes.
    static std::vector<wxString> ProposePortNames(const std::vector<SerialPortInfo>& devices,
                                                  const std::map<wxString, wxString>& nameOfDevice,
                                                  const std::vector<wxString>& usedNames);

    // The live poll's interval. A command line takes 0.1 s to one day and is refused outside
    // (a script's typing error must not pass unnoticed). The window's field takes any text as
    // it is typed and polls no faster than every half second (the poll runs on the GUI thread
    // between a person's clicks): below that, or no number, is half a second; a huge number
    // polls as rarely as an int of milliseconds allows.
    static constexpr double kMinPollSeconds = 0.1;
    static constexpr double kMaxPollSeconds = 86400;
    static constexpr double kMinWindowPollSeconds = 0.5;
    static bool IsPollIntervalAllowed(double seconds);
    static int WindowPollIntervalMs(double seconds);

private:
    wxConfigBase* m_config;  // not owned; may be null
    std::unique_ptr<wxMySerialPort> m_port;
    std::unique_ptr<MyVexBusProtocol> m_protocol;
    TransmitterSession m_session;
    ConnectionResult m_last;
};

#pragma once
// What a brenta-cli command needs to reach a transmitter: the settings file (read, never
// written), the serial port and the bus protocol, opened and checked like the window program
// connects (firmware query at open), and the transmitter core on top. Window-free.

#include <memory>

#include <wx/string.h>

#include "core/transmitter_session.h"
#include "cli/cli_options.h"

class wxMyINIConfig;
class wxMySerialPort;
class MyVexBusProtocol;

class CliConnection
{
public:
    CliConnection();
    ~CliConnection();  // the protocol first, then the port, then the settings store
    CliConnection(const CliConnection&) = delete;
    CliConnection& operator=(const CliConnection&) = delete;

    // Installs the settings file (options.ini, else brenta.ini by the window program's rule)
    // as the process-wide store. Never written back. kExitDone, or kExitUsage when the file
    // named with --ini does not exist.
    int LoadSettings(const CliOptions& options);
    // The settings file in use.
    const wxString& IniPath() const { return m_iniPath; }

    // Opens the port (--port, else COMPort) with the line settings (--baud over Baud) and
    // checks that the VexInterface answers. Tells the user on stderr what went wrong and
    // returns the exit status: kExitDone, kExitUsage (no port named, bad baud rate) or
    // kExitUnreachable (no device, port in use, no interface).
    int Open(const CliOptions& options);

    TransmitterSession& Session() { return m_session; }
    MyVexBusProtocol* Protocol() const { return m_protocol.get(); }
    bool IsLost() const;
    const wxString& PortName() const { return m_portName; }

private:
    wxString m_iniPath;
    wxMyINIConfig* m_config = nullptr;  // owned through wxConfigBase::Set
    std::unique_ptr<wxMySerialPort> m_port;
    std::unique_ptr<MyVexBusProtocol> m_protocol;
    TransmitterSession m_session;
    wxString m_portName;
};

// The settings file the window program beside this program uses (brenta.ini, same rule).
wxString DefaultIniPath();

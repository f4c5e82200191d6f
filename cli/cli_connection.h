#pragma once
// What a brenta-cli command needs to reach a transmitter: the settings file (read, never
// written) and the transmitter connection of the core (port, protocol, session), opened by the
// same rules as in the window program. Window-free.

#include <memory>

#include <wx/string.h>

#include "core/transmitter_connection.h"
#include "cli/cli_options.h"

class wxMyINIConfig;

class CliConnection
{
public:
    CliConnection();
    ~CliConnection();  // the connection first, then the settings store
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

    // One port of several driven at once: the command works on connection (a worker's, open,
    // not owned), named as the user gave it. Instead of Open.
    void UseConnection(TransmitterConnection* connection, const wxString& portName);
    // What Open tells the user about the port name's connection result; its exit status.
    static int TellOpenResult(const ConnectionResult& result, const wxString& name);

    // Valid after Open returned kExitDone (or UseConnection).
    TransmitterSession& Session() { return Active()->Session(); }
    wxString InterfaceVersion() const;
    bool IsLost() const;
    // See TransmitterConnection::AbortTransactions.
    void AbortTransactions();
    const wxString& PortName() const { return m_portName; }

private:
    TransmitterConnection* Active() const { return m_borrowed ? m_borrowed : m_connection.get(); }

    wxString m_iniPath;
    wxMyINIConfig* m_config = nullptr;  // owned through wxConfigBase::Set
    std::unique_ptr<TransmitterConnection> m_connection;
    TransmitterConnection* m_borrowed = nullptr;  // UseConnection's, not owned
    wxString m_portName;
};

// The settings file the window program beside this program uses (brenta.ini, same rule).
wxString DefaultIniPath();

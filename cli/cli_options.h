#pragma once
// The command line of brenta-cli: a command, its arguments and the options every command
// takes (--port, --ini, --baud). Parsing only; nothing is opened. Window-free.

#include <cmath>

#include <wx/string.h>

#include "core/reference_gas.h"

// Exit statuses.
enum CliExit
{
    kExitDone = 0,
    kExitFailed = 1,       // refused or failed
    kExitUsage = 2,        // the command line is wrong
    kExitUnreachable = 3,  // interface or port not reachable (also: port in use)
};

struct CliOptions
{
    wxString command;       // ports, info, values, calibrate, verify, factory-reset, rate, autocal
    wxString port;          // --port: COMn or a device path; empty: the settings file's COMPort
    wxString ini;           // --ini: the settings file; empty: the window program's
    long baud = 0;          // --baud; 0: the settings file's
    bool verbose = false;   // --verbose: progress on stderr
    bool json = false;      // info --json, history --json
    double every = 1.0;     // values --every, seconds
    long count = 0;         // values --count; 0: until Ctrl+C
    wxString csv;           // values --csv FILE
    double reference = NAN; // calibrate / verify --reference, ppm
    bool waitStable = false; // calibrate / verify --wait-stable
    double timeout = 900;   // calibrate / verify --timeout, seconds of waiting for a settled reading
    bool yes = false;       // calibrate / factory-reset --yes
    wxString rate;          // rate SECONDS, as typed
    wxString serial;        // history --serial: only this transmitter's records
    ReferenceGas gas;       // calibrate --gas-id, --gas-uncertainty, --gas-expiry, --pressure,
                            // --temperature
};

// Parses argv. Returns -1 when the options are complete and the command should run; otherwise
// the exit status (help printed on stdout: kExitDone; a usage error told on stderr:
// kExitUsage).
int ParseCliOptions(int argc, char** argv, CliOptions* out);

#pragma once
// The command line of brenta-cli: a command, its arguments and its options. Parsing only;
// nothing is opened, so every usage error is found before a port is touched. Window-free.
//
// The options are one table (cli_options.cpp): a new option is one row there (name, value
// placeholder, help, the commands that take it, how its value is stored) and one field here.

#include <cmath>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/reference_gas.h"

// Exit statuses.
enum CliExit
{
    kExitDone = 0,
    kExitFailed = 1,       // refused or failed
    kExitUsage = 2,        // the command line is wrong
    kExitUnreachable = 3,  // interface or port not reachable (also: port in use)
};

struct CliCommandContext;
// A command's handler (cli_commands.h): the exit status, or one of CliOutcomeReport when it ran
// an operation of the session whose outcome decides the status.
using CliCommandHandler = int (*)(CliCommandContext& context);

struct CliOptions
{
    wxString command;  // ports, info, values, calibrate, verify, factory-reset, rate, autocal,
                       // history
    // From the command's row of the command table: its handler, whether it opens the port and
    // talks to a transmitter, and whether it asks a question that only a terminal can answer
    // (without one it runs only with --yes).
    CliCommandHandler handler = nullptr;
    bool onTransmitter = false;
    bool asksOnTerminal = false;
    wxString port;            // --port: COMn or a device path; empty: the settings file's COMPort
    wxString ini;             // --ini: the settings file; empty: the window program's
    long baud = 0;            // --baud; 0: the settings file's
    bool verbose = false;     // --verbose: progress on stderr
    bool json = false;        // info --json, history --json
    double every = 1.0;       // values --every, seconds
    long count = 0;           // values --count; 0: until Ctrl+C
    wxString csv;             // values --csv FILE
    double reference = NAN;   // calibrate / verify --reference, ppm
    double low = NAN;         // calibrate --low: gas 1 of a two-point calibration, ppm
    double high = NAN;        // calibrate --high: gas 2 of a two-point calibration, ppm
    ReferenceGas lowGas;      // calibrate --low-gas-id, --low-gas-uncertainty, --low-gas-expiry
    bool waitStable = false;  // calibrate / verify --wait-stable
    double timeout = 900;  // calibrate / verify --timeout, seconds of waiting for a settled reading
    bool yes = false;      // calibrate / verify / factory-reset --yes
    bool withoutRecord = false;  // --without-record: write although the log cannot take it
    wxString rate;               // rate SECONDS, as typed (a number by the typed-number grammar)
    wxString serial;             // history --serial: only this transmitter's records
    ReferenceGas gas;            // calibrate / verify --gas-id, --gas-uncertainty, --gas-expiry,
                                 // --pressure, --temperature
    ServiceSite site;            // calibrate / verify --customer, --location

    // Every port given (--port several times, or a comma list), in order; more than one only
    // for info, values, calibrate and verify, which then drive them all at once. port is the
    // first.
    std::vector<wxString> ports;

    // history --verify: check the service log's hash chain.
    bool verifyChain = false;
    bool fleet = false;    // history --fleet: every technician's records from the fleet database
    bool print = false;    // fleet init --print: show the schema's SQL instead of applying it
    long withinDays = 30;  // due --within: days ahead
};

// Parses argv. Returns -1 when the options are complete and the command should run; otherwise
// the exit status (help or version printed on stdout: kExitDone; a usage error told on stderr:
// kExitUsage).
int ParseCliOptions(int argc, char** argv, CliOptions* out);

// The version line of --version: "brenta-cli V1.00.000.0001".
wxString CliVersionLine();

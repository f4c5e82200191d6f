#pragma once
// brenta-cli's commands on the transmitter core. RunBrentaCli is the whole program between
// main() and exit: a caller may install observers of the core (a service log); null by
// default. Window-free.

#include <atomic>

#include <wx/string.h>

#include "core/operation_outcome.h"

struct BatchReportRow;
class CliConnection;
class ConsoleUi;
class Settings;
struct CliOptions;

// Set by SIGINT/SIGTERM (the handler only stores true); `values` ends at its next look with
// its output complete. Lock-free, so storing it is safe in a signal handler.
extern std::atomic<bool> g_cliStopRequested;
// The signal that raised it (SIGINT, SIGTERM), 0 while none came; the exit status is then
// 128 + that number.
extern std::atomic<int> g_cliStopSignal;

int RunBrentaCli(int argc, char** argv, OperationObserver* operationObserver = nullptr,
                 TransmitterWriteObserver* writeObserver = nullptr);

// What a command's handler works with. ui is set for the commands on a transmitter only (the
// port is open then and the session speaks through it).
struct CliCommandContext
{
    const CliOptions& options;
    CliConnection& connection;
    const Settings& settings;  // loaded once for the run
    wxString serviceFolder;    // beside the settings file in use
    ConsoleUi* ui = nullptr;
    // One port of several driven at once (cli_batch.h): the session stops through its
    // worker, the console asks nothing and rewrites no line.
    bool batch = false;
};

// A command on a transmitter whose port is open (context.connection): the console, the
// service record (every outcome recorded first, then next hears of it), the handler, and what
// its outcome prints; the exit status before a stop by a signal counts. row (may be null): the
// operation's outcome and record, when one ended.
int RunCommandOnPort(CliCommandContext& context, OperationObserver* next,
                     TransmitterWriteObserver* writeObserver, BatchReportRow* row);

// What a handler that ran an operation of the session leaves to the common end, where the
// outcome (recorded first) sets the exit status: which of it is printed.
enum CliOutcomeReport
{
    kReportWrites = -1,        // the holds after the writes and the evidence
    kReportVerification = -2,  // the check's verdict and the evidence; a failed check ends 1
    kReportNothing = -3,       // only the status
};

// The handlers, one per command; the command table (cli_options.cpp) names them.
int RunPortsCommand(CliCommandContext& context);
int RunHistoryCommand(CliCommandContext& context);
int RunInfoCommand(CliCommandContext& context);
int RunValuesCommand(CliCommandContext& context);
int RunCalibrateCommand(CliCommandContext& context);
int RunVerifyCommand(CliCommandContext& context);
int RunFactoryResetCommand(CliCommandContext& context);
int RunRateCommand(CliCommandContext& context);
int RunAutocalCommand(CliCommandContext& context);
// The fleet database's commands (cli_fleet_commands.cpp; in a build without libpq they say so
// and end 1): sync, due, fleet init, history --fleet.
int RunSyncCommand(CliCommandContext& context);
int RunDueCommand(CliCommandContext& context);
int RunFleetCommand(CliCommandContext& context);
int RunHistoryFleetCommand(CliCommandContext& context);

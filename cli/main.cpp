// brenta-cli: the transmitter operations from a terminal or a script, on the same core,
// settings file and catalogues as the window program.

#include <csignal>
#include <clocale>

#include <wx/init.h>

#include "cli/cli_commands.h"
#include "cli/cli_options.h"

namespace
{
extern "C" void OnStopSignal(int sig)
{
    g_cliStopSignal.store(sig);
    g_cliStopRequested.store(true);
}
}  // namespace

int main(int argc, char** argv)
{
    // Ctrl+C and a polite stop only raise the flag: the running command ends at its next
    // look (every wait looks several times a second), with its output and record complete,
    // and the program ends with 128 + the signal's number.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    wxInitializer init;
    if (!init.IsOk())
        return kExitUnreachable;
    // Numbers and texts for a human follow the environment (German: decimal comma).
    std::setlocale(LC_ALL, "");
    return RunBrentaCli(argc, argv);
}

// brenta-cli: the transmitter operations from a terminal or a script, on the same core,
// settings file and catalogues as the window program.

#include <csignal>
#include <clocale>

#include <wx/init.h>

#include "cli/cli_commands.h"
#include "cli/cli_options.h"

namespace
{
extern "C" void OnStopSignal(int)
{
    g_cliStopRequested.store(true);
}
} // namespace

int main(int argc, char** argv)
{
    // Ctrl+C and a polite stop only raise the flag: the running command ends at its next
    // look, with its output complete.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    wxInitializer init;
    if (!init.IsOk())
        return kExitUnreachable;
    // Numbers and texts for a human follow the environment (German: decimal comma).
    std::setlocale(LC_ALL, "");
    return RunBrentaCli(argc, argv);
}

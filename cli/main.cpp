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
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    wxInitializer init;
    if (!init.IsOk())
        return kExitUnreachable;
    // Numbers and texts for a human follow the environment (German: decimal comma).
    std::setlocale(LC_ALL, "");
    return RunBrentaCli(argc, argv);
}

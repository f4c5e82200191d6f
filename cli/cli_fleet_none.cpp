#include "cli/cli_commands.h"

#include <wx/intl.h>

#include "cli/cli_options.h"
#include "cli/console_ui.h"

// A build without the PostgreSQL client library: the fleet commands say so; the local record
// is complete without them.

namespace
{

int NoFleet()
{
    // TRANSLATORS: brenta-cli sync/due/fleet/history --fleet in a build without libpq.
    PrintErr(_("brenta-cli: Diese Ausgabe ist ohne Flotten-Datenbank gebaut; das lokale "
               "Serviceprotokoll ist vollstaendig."));
    return kExitFailed;
}

}  // namespace

int RunSyncCommand(CliCommandContext&)
{
    return NoFleet();
}

int RunDueCommand(CliCommandContext&)
{
    return NoFleet();
}

int RunFleetCommand(CliCommandContext&)
{
    return NoFleet();
}

int RunHistoryFleetCommand(CliCommandContext&)
{
    return NoFleet();
}

#include "cli/cli_commands.h"

#include "cli/cli_fleet.h"
#include "cli/cli_options.h"
#include "core/settings.h"

// The fleet commands take [Fleet] Database and [Service] CalibrationIntervalMonths from the
// run's settings, the service folder beside the settings file, and their options.

int RunSyncCommand(CliCommandContext& context)
{
    return RunSync(context.settings.FleetDatabase(), context.serviceFolder);
}

int RunDueCommand(CliCommandContext& context)
{
    return RunDue(context.settings.FleetDatabase(), context.settings.CalibrationInterval(),
                  static_cast<int>(context.options.withinDays), context.options.json);
}

int RunFleetCommand(CliCommandContext& context)
{
    return RunFleetInit(context.settings.FleetDatabase(), context.options.print);
}

int RunHistoryFleetCommand(CliCommandContext& context)
{
    return RunHistoryFleet(context.settings.FleetDatabase(), context.options.serial,
                           context.options.json);
}

/*
 * Carries out the fleet commands, each with a FleetStore of its own that lives only for the call.
 * Connecting and the actual work stand in one short-circuit condition, so a failed connection
 * skips the work, and both report through the same FleetError. Fail turns that error into a
 * message and an exit status, except for a fault of the local journal, which RunSync handles
 * itself. Printing the schema and asking for due dates without an interval end before any
 * connection is tried.
 */
#include "cli/cli_fleet.h"

#include <cstdio>
#include <string>

#include <wx/intl.h>
#include <wx/utils.h>

#include "cli/cli_options.h"
#include "cli/console_ui.h"
#include "record/json_text.h"
#include "record/service_history.h"
#include "record/fleet_schema.h"
#include "record/fleet_store.h"
#include "record/fleet_sync.h"

namespace
{

void Put(const std::string& text)
{
    // Writes the bytes as they are and adds no line end, so the text has to bring its own.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The fault on stderr, naming the connection (never with a password); its exit status.
int Fail(const FleetStore& store, const FleetError& e)
{
    if (store.Shown().empty())
        PrintErr(wxString::Format(_("Flotte: %s"), e.message));
    else
        PrintErr(
            wxString::Format(_("Flotte (%s): %s"), wxString::FromUTF8(store.Shown()), e.message));
    // Every fault other than Settings counts as unreachable here, LocalJournal included; a caller
    // that can meet that one must sort it out first.
    return e.fault == FleetFault::Settings ? kExitUsage : kExitUnreachable;
}

bool Connect(FleetStore* store, const wxString& database, FleetError* e)
{
    return store->Connect(std::string(database.utf8_str()), e);
}

wxString Wx(const std::string& s)
{
    return wxString::FromUTF8(s);
}

}  // namespace

int RunFleetInit(const wxString& database, bool print)
{
    // Needs no database: the SQL is printed before a store exists, so the connection setting is
    // not looked at.
    if (print)
    {
        Put(FleetSchemaSql());
        return kExitDone;
    }
    FleetStore store;
    FleetError e;
    if (!Connect(&store, database, &e) || !store.InitSchema(&e))
        return Fail(store, e);
    PrintOut(wxString::Format(_("Flotte: Schema Version %d eingerichtet"), kFleetSchemaVersion));
    return kExitDone;
}

int RunSync(const wxString& database, const wxString& serviceFolder)
{
    FleetStore store;
    FleetError e;
    FleetSyncResult r;
    const std::string computer(wxGetFullHostName().utf8_str());
    const bool ok =
        Connect(&store, database, &e) && SyncToFleet(store, serviceFolder, computer, &r, &e);
    // Notes are told before the result is judged, so they appear after a failed run too.
    for (const wxString& note : r.notes)
        PrintErr(wxString::Format(_("Flotte: %s"), note));
    // Must come before Fail, which would name the database connection and return kExitUnreachable
    // for a fault that lies in the local journal.
    if (!ok && e.fault == FleetFault::LocalJournal)
    {
        PrintErr(e.message);
        return kExitFailed;
    }
    if (!ok)
    {
        // An upload can break off partway; the count tells how many entries had already gone
        // across.
        if (r.added > 0)
            PrintErr(
                wxString::Format(_("Flotte: %zu Eintraege vor dem Abbruch uebertragen"), r.added));
        return Fail(store, e);
    }
    PrintOut(wxString::Format(_("Flotte: %zu Eintraege uebertragen (%zu im lokalen Protokoll, "
                                "%zu fehlten auf dem Server)"),
                              r.added, r.local, r.missing));
    return kExitDone;
}

int RunDue(const wxString& database, int intervalMonths, int withinDays, bool json)
{
    if (intervalMonths <= 0)
    {
        PrintErr(_("Flotte: [Service] CalibrationIntervalMonths ist nicht gesetzt; ohne "
                   "Intervall ist keine Kalibrierung faellig"));
        return kExitUsage;
    }
    FleetStore store;
    FleetError e;
    std::vector<FleetDueItem> due;
    if (!Connect(&store, database, &e) || !store.Due(intervalMonths, withinDays, &due, &e))
        return Fail(store, e);
    if (json)
    {
        std::string out = "[";
        for (size_t i = 0; i < due.size(); ++i)
        {
            const FleetDueItem& d = due[i];
            // The separator goes in front of each object, none of which is first but i = 0: two
            // items give "[", newline, object, comma, newline, object. An item due today (daysLeft
            // 0) is not overdue, one with -1 is.
            out += (i ? ",\n  " : "\n  ") + std::string("{\"serial_number\":") +
                   JsonString(Wx(d.serialNumber)) +
                   ",\"last_calibration\":" + JsonString(Wx(d.lastCalibration)) +
                   ",\"due\":" + JsonString(Wx(d.dueDate)) +
                   ",\"days_left\":" + std::to_string(d.daysLeft) +
                   ",\"overdue\":" + (d.daysLeft < 0 ? "true" : "false") +
                   ",\"technician\":" + JsonString(Wx(d.technician)) +
                   ",\"customer\":" + JsonString(Wx(d.customer)) +
                   ",\"location\":" + JsonString(Wx(d.location)) + "}";
        }
        // With no items the bracket closes at once, giving "[]" and a line end, still valid JSON.
        Put(out + (due.empty() ? "]\n" : "\n]\n"));
        return kExitDone;
    }
    // TRANSLATORS: column heads of `brenta-cli due`, tab-separated.
    PrintOut(_("# Seriennummer\tfaellig\tTage\tletzte Kalibrierung\tTechniker\tKunde\tStandort"));
    for (const FleetDueItem& d : due)
    {
        // A dash stands for an empty value, so no column looks blank between two tabs.
        auto cell = [](const std::string& s) { return s.empty() ? wxString(wxT("-")) : Wx(s); };
        PrintOut(cell(d.serialNumber) + wxT("\t") + Wx(d.dueDate) + wxT("\t") +
                 wxString::Format(wxT("%d"), d.daysLeft) + wxT("\t") + cell(d.lastCalibration) +
                 wxT("\t") + cell(d.technician) + wxT("\t") + cell(d.customer) + wxT("\t") +
                 cell(d.location));
    }
    return kExitDone;
}

int RunHistoryFleet(const wxString& database, const wxString& serial, bool json)
{
    FleetStore store;
    FleetError e;
    FleetTable t;
    if (!Connect(&store, database, &e) || !store.History(std::string(serial.utf8_str()), &t, &e))
        return Fail(store, e);
    // Brought into the local log's table form so that the service history formatters can print it.
    const ServiceLogTable table = FleetTableAsLog(t);
    if (json)
        Put(ServiceHistoryJson(table));
    else
        Put(std::string(ServiceHistoryText(table).utf8_str()));
    return kExitDone;
}

#pragma once
// brenta-cli's fleet commands over the fleet store (record/fleet_store.h): `fleet init
// [--print]`, `sync`, `due [--within DAYS] [--json]`, `history --fleet [--serial SN] [--json]`.
// Each takes the values its command line and the settings gave ([Fleet] Database,
// [Service] CalibrationIntervalMonths, the service folder), prints on stdout (results) and
// stderr (messages), and returns the exit status: kExitDone; kExitUsage when [Fleet] Database
// is missing or breaks the rules (a password in it, no TLS to a network host); kExitUnreachable
// for every fault of the server or the network (wrong password, unknown CA, expired
// certificate, role refused, server stopped, stall): nothing local is lost, the next sync
// resumes. Messages name the cause and never show a password.

#include <wx/string.h>

// Prints the schema SQL (print) for an administrator, or creates it in the database.
int RunFleetInit(const wxString& database, bool print);
// Uploads every line of the local journal (with its report) the server lacks and says how
// many it sent.
int RunSync(const wxString& database, const wxString& serviceFolder);
// Transmitters whose next calibration (last calibration in the fleet + intervalMonths) is
// due within withinDays or overdue, the most overdue first. intervalMonths 0: usage error.
int RunDue(const wxString& database, int intervalMonths, int withinDays, bool json);
// Every technician's records from the server (serial empty: all), as `history` prints them.
int RunHistoryFleet(const wxString& database, const wxString& serial, bool json);

#pragma once
// The fleet database's schema: the service journal of every laptop in one PostgreSQL database,
// with the calibration reports, the roles that may add and read records, and a refusal of any
// change or removal. Pure (no connection): the SQL is text that `fleet init` runs or prints
// for an administrator to review and apply with psql.

#include <string>
#include <vector>

// The version this program creates and understands (table schema_version).
constexpr int kFleetSchemaVersion = 1;

// How a journal column is stored on the server. Empty cells are NULL.
enum class FleetColumnType
{
    Text,       // outside text or a word the program writes
    Number,     // double precision: readings, figures, seconds
    Timestamp,  // timestamptz: the record's local time with its offset
    Boolean,    // "yes" / "no"
    Uuid,       // record_id
};

struct FleetColumn
{
    const char* name;  // the journal's column name, also the server's
    FleetColumnType type;
};

// Every journal column the server stores, in journal order (record_id first is the key, but
// it keeps its journal place here). Columns a newer program adds go at the end.
const std::vector<FleetColumn>& FleetRecordColumns();
// Index in FleetRecordColumns, or -1.
int FleetColumnIndex(const std::string& name);

// The whole schema as one transaction, safe to run again on a database that has it (nothing
// is dropped or changed but the view, the trigger function and the grants, which are
// replaced by the same). Creates the roles brenta_technician and brenta_auditor when they do
// not exist (that needs CREATEROLE; an administrator may create them beforehand).
std::string FleetSchemaSql();

// SQL text expression that gives column c back in the journal's own form (the time as
// "2026-12-15T11:33:09+01:00" in the session's time zone, yes/no, numbers as text).
std::string FleetColumnAsText(const FleetColumn& c);

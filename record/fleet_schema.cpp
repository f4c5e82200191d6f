/*
 * Builds the SQL script for the fleet database from one column table, kColumns, which also serves
 * the lookup by name and the expressions that read columns back as text. FleetSchemaSql puts the
 * script together in a fixed order: lock, tables, version check, view and triggers, roles and
 * grants, version row. Each part relies on objects the earlier ones made, and a single transaction
 * encloses them, so an error on the way leaves the database as it was. The script is written to be
 * repeated, so each statement has to cope with objects that already exist.
 */
#include "record/fleet_schema.h"

#include <sstream>

namespace
{

using T = FleetColumnType;

// The journal's columns (service_record.cpp) with the type the server gives each.
const std::vector<FleetColumn> kColumns = {
    {"time", T::Timestamp},
    {"program_version", T::Text},
    {"computer_user", T::Text},
    {"technician", T::Text},
    {"port", T::Text},
    {"device", T::Text},
    {"interface_firmware", T::Text},
    {"transmitter_type", T::Text},
    {"serial_number", T::Text},
    {"range_low_ppm", T::Number},
    {"range_high_ppm", T::Number},
    {"operation", T::Text},
    {"result", T::Text},
    {"reason", T::Text},
    {"found_reading_ppm", T::Number},
    {"found_offset", T::Number},
    {"found_gain", T::Number},
    {"found_point_low_ppm", T::Number},
    {"found_point_high_ppm", T::Number},
    // "2010-03-05", "factory" or empty: as the transmitter stores it.
    {"found_last_calibration", T::Text},
    {"found_interval_s", T::Number},
    {"reference_ppm", T::Number},
    {"new_interval_s", T::Number},
    {"left_reading_ppm", T::Number},
    {"left_offset", T::Number},
    {"left_gain", T::Number},
    {"left_point_low_ppm", T::Number},
    {"left_point_high_ppm", T::Number},
    {"left_last_calibration", T::Text},
    {"left_interval_s", T::Number},
    {"writes", T::Text},
    {"report", T::Text},
    {"stability", T::Text},
    {"window_s", T::Number},
    {"window_mean_ppm", T::Number},
    {"window_sd_ppm", T::Number},
    {"window_slope_ppm_per_min", T::Number},
    {"window_readings", T::Number},
    {"gas_id", T::Text},
    {"gas_uncertainty_ppm", T::Number},
    {"gas_expiry", T::Text},
    {"gas_expired_confirmed", T::Boolean},
    {"pressure_hpa", T::Number},
    {"temperature_c", T::Number},
    {"tolerance_ppm", T::Number},
    {"found_verdict", T::Text},
    {"left_verdict", T::Text},
    {"report_number", T::Text},
    {"low_reference_ppm", T::Number},
    {"low_found_reading_ppm", T::Number},
    {"low_found_verdict", T::Text},
    {"low_left_reading_ppm", T::Number},
    {"low_left_verdict", T::Text},
    {"low_gas_id", T::Text},
    {"customer", T::Text},
    {"location", T::Text},
    {"stability_rule", T::Text},
    {"predicted_final_ppm", T::Number},
    {"remaining_ppm", T::Number},
    {"seconds_to_stable", T::Number},
    {"record_id", T::Uuid},
    {"previous_hash", T::Text},
    {"record_hash", T::Text},
    {"report_sha256", T::Text},
};

// The type names go into CREATE TABLE as they are. A new FleetColumnType needs a case here and in
// FleetColumnAsText, or it is stored and read as plain text.
const char* SqlType(FleetColumnType t)
{
    switch (t)
    {
    case T::Text:
        return "text";
    case T::Number:
        return "double precision";
    case T::Timestamp:
        return "timestamptz";
    case T::Boolean:
        return "boolean";
    case T::Uuid:
        return "uuid";
    }
    return "text";
}

// The part of the schema that creates what is missing.
void AppendTables(std::ostringstream& sql)
{
    // IF NOT EXISTS leaves an existing table as it is, so a column added to kColumns gets into
    // newly created tables only.
    sql << "CREATE TABLE IF NOT EXISTS schema_version (\n"
           "    version integer PRIMARY KEY,\n"
           "    applied_at timestamptz NOT NULL DEFAULT now()\n"
           ");\n\n"
           "-- One row per journal line of any laptop; never changed or removed.\n"
           "CREATE TABLE IF NOT EXISTS service_record (\n";
    for (const FleetColumn& c : kColumns)
    {
        // Names are quoted because "time" is also an SQL type name; quoting also makes them
        // case-sensitive, so they must stay in the lower case used in kColumns.
        sql << "    \"" << c.name << "\" " << SqlType(c.type);
        // record_id is the one Uuid column. A second one would give the table two primary keys,
        // which PostgreSQL refuses.
        if (c.type == T::Uuid)
            sql << " PRIMARY KEY";
        // The comma can follow each column, the last one too, because the three upload columns
        // come after the loop.
        sql << ",\n";
    }
    // The upload columns have defaults, so an INSERT that names only journal columns works, and
    // the server fills in the time and the role. The foreign key of calibration_report means that
    // a record must be inserted before its report. The serial index holds the same expression,
    // lower(btrim(serial_number)), that the view sorts by; PostgreSQL can use it only where a
    // query repeats that expression.
    sql << "    -- Which laptop uploaded the line, when, as which role.\n"
           "    computer text NOT NULL DEFAULT '',\n"
           "    uploaded_at timestamptz NOT NULL DEFAULT now(),\n"
           "    uploaded_by text NOT NULL DEFAULT current_user\n"
           ");\n\n"
           "-- The calibration report (HTML) of a record, with its SHA-256 (hex).\n"
           "CREATE TABLE IF NOT EXISTS calibration_report (\n"
           "    record_id uuid PRIMARY KEY REFERENCES service_record (record_id),\n"
           "    sha256 text NOT NULL CHECK (sha256 ~ '^[0-9a-f]{64}$'),\n"
           "    html text NOT NULL,\n"
           "    uploaded_at timestamptz NOT NULL DEFAULT now()\n"
           ");\n\n"
           "-- A transmitter's records (serial numbers compare without case and outer blanks)\n"
           "-- and the records by time.\n"
           "CREATE INDEX IF NOT EXISTS service_record_serial_time\n"
           "    ON service_record ((lower(btrim(serial_number))), \"time\");\n"
           "CREATE INDEX IF NOT EXISTS service_record_time ON service_record (\"time\");\n\n";
}

// Creates the view over service_record and the triggers on both data tables, so it must run after
// AppendTables.
void AppendViewAndProtection(std::ostringstream& sql)
{
    // DISTINCT ON keeps the first row of each serial key, so ORDER BY has to begin with the same
    // expression; "time" DESC then makes that row the newest, and record_id settles equal times. "
    // AB12" and "ab12 " both become "ab12" and count as one transmitter. In the trigger function,
    // current_user is the role that runs the statement, since the function is not SECURITY
    // DEFINER. The returned OLD or NEW lets the owner's change go ahead; a null from a BEFORE row
    // trigger would silently skip the row.
    sql << "-- The last calibration that was done of each transmitter, anywhere in the fleet.\n"
           "CREATE OR REPLACE VIEW latest_calibration AS\n"
           "    SELECT DISTINCT ON (lower(btrim(serial_number)))\n"
           "        lower(btrim(serial_number)) AS serial_key, serial_number, \"time\",\n"
           "        technician, operation, found_verdict, left_verdict, customer, location,\n"
           "        record_id, computer\n"
           "    FROM service_record\n"
           "    WHERE operation IN ('calibration', 'two-point-calibration') AND result = 'done'\n"
           "        AND btrim(coalesce(serial_number, '')) <> ''\n"
           "    ORDER BY lower(btrim(serial_number)), \"time\" DESC, record_id;\n\n"
           "-- Records and reports are kept as written: only the owner of the table may change or\n"
           "-- remove one (the grants below already refuse the roles; this refuses everyone "
           "else).\n"
           "CREATE OR REPLACE FUNCTION brenta_refuse_change() RETURNS trigger\n"
           "    LANGUAGE plpgsql SET search_path = pg_catalog AS $fn$\n"
           "BEGIN\n"
           "    IF current_user <> (SELECT pg_get_userbyid(relowner) FROM pg_class\n"
           "                        WHERE oid = TG_RELID) THEN\n"
           "        RAISE EXCEPTION 'records of % are never changed or removed (% refused)',\n"
           "            TG_TABLE_NAME, TG_OP USING ERRCODE = 'insufficient_privilege';\n"
           "    END IF;\n"
           "    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;\n"
           "END\n"
           "$fn$;\n\n";
    // Row triggers do not fire on TRUNCATE, so each table gets a second trigger at statement
    // level, for example service_record_keep and service_record_keep_all.
    for (const char* table : {"service_record", "calibration_report"})
    {
        // CREATE TRIGGER fails on a name that is taken, hence the DROP before it. Both run in the
        // script's transaction, so other sessions never see the table without its trigger.
        sql << "DROP TRIGGER IF EXISTS " << table << "_keep ON " << table << ";\n"
            << "CREATE TRIGGER " << table << "_keep BEFORE UPDATE OR DELETE ON " << table
            << "\n    FOR EACH ROW EXECUTE FUNCTION brenta_refuse_change();\n"
            << "DROP TRIGGER IF EXISTS " << table << "_keep_all ON " << table << ";\n"
            << "CREATE TRIGGER " << table << "_keep_all BEFORE TRUNCATE ON " << table
            << "\n    FOR EACH STATEMENT EXECUTE FUNCTION brenta_refuse_change();\n";
    }
    sql << "\n";
}

// Names the view in its REVOKE and GRANT, so it must run after AppendViewAndProtection.
void AppendRolesAndGrants(std::ostringstream& sql)
{
    // CREATE ROLE has no IF NOT EXISTS, hence the look into pg_roles; roles belong to the whole
    // server, so another database may already have created them. They are NOLOGIN and serve as
    // groups to be granted to personal login roles. REVOKE before GRANT takes back wider rights
    // given to them earlier, so that a repeated run ends with just the rights listed here.
    sql << "-- Technicians add and read records; auditors read them.\n"
           "DO $roles$\n"
           "BEGIN\n"
           "    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'brenta_technician') THEN\n"
           "        CREATE ROLE brenta_technician NOLOGIN;\n"
           "    END IF;\n"
           "    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'brenta_auditor') THEN\n"
           "        CREATE ROLE brenta_auditor NOLOGIN;\n"
           "    END IF;\n"
           "END\n"
           "$roles$;\n"
           "REVOKE ALL ON service_record, calibration_report, schema_version, latest_calibration\n"
           "    FROM PUBLIC;\n"
           "REVOKE ALL ON service_record, calibration_report, schema_version, latest_calibration\n"
           "    FROM brenta_technician, brenta_auditor;\n"
           "GRANT SELECT, INSERT ON service_record, calibration_report TO brenta_technician;\n"
           "GRANT SELECT ON schema_version, latest_calibration TO brenta_technician;\n"
           "GRANT SELECT ON service_record, calibration_report, schema_version, "
           "latest_calibration\n"
           "    TO brenta_auditor;\n\n";
}

}  // namespace

const std::vector<FleetColumn>& FleetRecordColumns()
{
    return kColumns;
}

// A linear, case-sensitive search; callers must check for -1 before they use the result as an
// index.
int FleetColumnIndex(const std::string& name)
{
    for (size_t i = 0; i < kColumns.size(); ++i)
        if (name == kColumns[i].name)
            return static_cast<int>(i);
    return -1;
}

std::string FleetSchemaSql()
{
    std::ostringstream sql;
    // The advisory lock belongs to the transaction, so COMMIT or a rollback releases it. It has to
    // be taken before the first CREATE, because two concurrent CREATE ... IF NOT EXISTS can still
    // collide.
    sql << "-- Brenta fleet database, schema version " << kFleetSchemaVersion
        << ".\n"
           "-- Run as the database's owner; safe to run again.\n"
           "BEGIN;\n"
           "-- Two runs at once wait for each other.\n"
           "DO $lock$ BEGIN PERFORM pg_advisory_xact_lock(4242001); END $lock$;\n\n";
    AppendTables(sql);
    // Runs after AppendTables because it reads schema_version. In a new database max(version) is
    // null, the comparison is not true and the script goes on. With version 2 stored and 1 in this
    // program it raises, before an older view or trigger function can replace the newer ones.
    sql << "DO $version$\n"
           "BEGIN\n"
           "    IF (SELECT max(version) FROM schema_version) > "
        << kFleetSchemaVersion
        << " THEN\n"
           "        RAISE EXCEPTION 'the database has a newer schema (version %)',\n"
           "            (SELECT max(version) FROM schema_version);\n"
           "    END IF;\n"
           "END\n"
           "$version$;\n\n";
    AppendViewAndProtection(sql);
    AppendRolesAndGrants(sql);
    // On a repeated run the conflict keeps the existing row, so applied_at stays the time of the
    // first run.
    sql << "INSERT INTO schema_version (version) VALUES (" << kFleetSchemaVersion
        << ") ON CONFLICT DO NOTHING;\n"
           "COMMIT;\n";
    return sql.str();
}

// The result is a bare expression without an alias, so a query that uses it gets no dependable
// column name and should read its results by position.
std::string FleetColumnAsText(const FleetColumn& c)
{
    const std::string q = std::string("\"") + c.name + "\"";
    switch (c.type)
    {
    case T::Timestamp:
        // The T stands in double quotes so that to_char copies it as a letter. The pattern ends at
        // whole seconds, so fractions are not given back.
        return "to_char(" + q + ", 'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM')";
    case T::Boolean:
        // There is no ELSE, so a null is neither yes nor no and stays null, as an empty cell
        // should.
        return "CASE WHEN " + q + " THEN 'yes' WHEN NOT " + q + " THEN 'no' END";
    case T::Number:
    case T::Uuid:
        return q + "::text";
    case T::Text:
        return q;
    }
    return q;
}

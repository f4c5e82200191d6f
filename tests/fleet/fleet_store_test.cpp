// The fleet store against the real test server: the schema, uploads (repeated, concurrent),
// the roles' rights, the fleet's history and due list.
#include <algorithm>
#include <ctime>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "record/service_record.h"
#include "record/fleet_schema.h"
#include "record/fleet_store.h"
#include "tests/fleet/fleet_test_server.h"

namespace
{

// Runs the fleet store against the main test server and checks the outcome twice: by what the
// store reports and, for stored rows, by counting them as superuser over the socket.
// SchemaDatabase gives each test its own database, so the expected totals are exact and tests do
// not see each other's rows. FleetDb adds a connected technician, and its aliases give several
// suites that same setup under their own names. Records come from ManyRecords, whose ids repeat
// from call to call unless the prefix differs; the tests for repeated and concurrent uploads rest
// on this.
FleetTestServer& Server()
{
    return FleetTestServer::Get();
}

// A fresh database with the schema, made by its owner.
std::string SchemaDatabase()
{
    // The name is new on each call, so this starts without tables. The schema has to be made as
    // brenta_owner before a technician can upload.
    const std::string db = Server().NewDatabase();
    FleetStore owner;
    FleetError e;
    EXPECT_TRUE(owner.Connect(Server().Tls(db, "brenta_owner"), &e)) << e.message;
    EXPECT_TRUE(owner.InitSchema(&e)) << e.message;
    return db;
}

// The text after FROM goes into the statement as it is, so callers can add a WHERE, a join or a
// subselect. When the statement fails the result stays "", which equals no expected count.
std::string Count(const std::string& db, const std::string& what)
{
    std::string n;
    FleetTestServer::Sql(Server().Socket(db, "postgres"), "SELECT count(*) FROM " + what, &n);
    return n;
}

// The time n days before now, in the journal's form (UTC).
std::string DaysAgo(int n)
{
    // A day is taken as 86400 seconds, which holds in UTC because it has no clock changes; gmtime
    // below keeps the text in that zone.
    const time_t t = std::time(nullptr) - static_cast<time_t>(n) * 86400;
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", std::gmtime(&t));
    return buf;
}

// Equal arguments give equal ids, and another prefix gives a set that shares none. Times spread
// over 400 days and serial numbers over 97 devices, so a device has several records in a large
// set.
std::vector<FleetRecord> ManyRecords(size_t n, unsigned prefix = 0xabcd)
{
    std::vector<FleetRecord> v;
    for (size_t i = 0; i < n; ++i)
    {
        v.push_back(MakeFleetRecord(NumberedId(i, prefix), DaysAgo(static_cast<int>(i % 400)),
                                    "SN" + std::to_string(i % 97)));
        // Records 0, 3, 6 and so on get a report: 600 records hold 200 and 1500 hold 500.
        if (i % 3 == 0)
        {
            v.back().hasReport = true;
            v.back().reportHtml = "<html>report " + std::to_string(i) + "</html>";
            v.back().reportSha256 = std::string(64, 'a');
        }
    }
    return v;
}

// A fresh database with the schema and a technician connected to it.
class FleetDb : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can take the
    // connection for granted.
    void SetUp() override
    {
        REQUIRE_FLEET_SERVER();
        db = SchemaDatabase();
        ASSERT_TRUE(tech.Connect(Server().Tls(db, "brenta_tech1"), &e)) << e.message;
    }

    std::string db;
    FleetStore tech;
    FleetError e;
    // Output of the latest Upload. Tests pass the same variables to several uploads and compare
    // each result on its own, not a running total.
    size_t added = 0;
    std::vector<std::string> rejected;
};
using FleetSchema = FleetDb;
using FleetUpload = FleetDb;
using FleetRoles = FleetDb;
using FleetViews = FleetDb;

}  // namespace

TEST(FleetSchemaText, EveryJournalColumnIsStoredTypedAndTheSqlIsWhole)
{
    // A column added to the journal but not to the database would make this loop fail. It needs no
    // server.
    for (const wxString& name : ServiceLogColumns())
        EXPECT_GE(FleetColumnIndex(name.ToStdString()), 0) << name;
    for (const char* name : {"record_id", "previous_hash", "record_hash", "report_sha256"})
        EXPECT_GE(FleetColumnIndex(name), 0) << name;
    // Only the presence of these pieces is checked, not their order. BEGIN and COMMIT matter
    // because PostgreSQL then undoes the whole setup if one statement in it fails.
    const std::string sql = FleetSchemaSql();
    for (const char* part :
         {"CREATE TABLE IF NOT EXISTS service_record",
          "CREATE TABLE IF NOT EXISTS calibration_report",
          "CREATE TABLE IF NOT EXISTS schema_version", "\"record_id\" uuid PRIMARY KEY",
          "computer text", "uploaded_at timestamptz", "VIEW latest_calibration",
          "GRANT SELECT, INSERT ON service_record, calibration_report TO brenta_technician",
          "BEGIN;", "COMMIT;"})
        EXPECT_NE(sql.find(part), std::string::npos) << part;
}

TEST_F(FleetSchema, InitTwiceKeepsRecordsAndOneVersion)
{
    // The records go in between the first InitSchema, run by SchemaDatabase, and the second, so a
    // setup that recreated its tables would lose them.
    ASSERT_TRUE(tech.Upload(ManyRecords(10), "laptop-1", &added, &rejected, &e)) << e.message;
    FleetStore owner;
    ASSERT_TRUE(owner.Connect(Server().Tls(db, "brenta_owner"), &e)) << e.message;
    ASSERT_TRUE(owner.InitSchema(&e)) << e.message;
    EXPECT_EQ("10", Count(db, "service_record"));
    // A version row inserted without a check would make this 2.
    EXPECT_EQ("1", Count(db, "schema_version"));
    // A technician may not create or change the schema.
    EXPECT_FALSE(tech.InitSchema(&e));
    EXPECT_EQ(FleetFault::NotPermitted, e.fault) << e.message;
}

TEST_F(FleetUpload, RepeatedUploadAddsNothingAndKeepsEveryCell)
{
    std::vector<FleetRecord> records = ManyRecords(600);
    // Outside text goes in as it is, quotes and all.
    records[5].cells["serial_number"] = "x'); DROP TABLE service_record; --";
    records[5].cells["customer"] = "Müller \"GmbH\"\\";
    size_t batches = 0;
    ASSERT_TRUE(tech.Upload(
        records, "laptop-1", &added, &rejected, &e, [&](size_t) { ++batches; }, 250))
        << e.message;
    EXPECT_EQ(600u, added);
    // The callback runs once per batch: 600 records in batches of 250 go as 250, 250 and 100.
    EXPECT_EQ(3u, batches);
    EXPECT_TRUE(rejected.empty());
    // Sent with the default batch size this time, so what counts as a repeat depends on the record
    // and not on how the list was cut.
    ASSERT_TRUE(tech.Upload(records, "laptop-1", &added, &rejected, &e)) << e.message;
    EXPECT_EQ(0u, added);
    EXPECT_EQ("600", Count(db, "service_record"));
    EXPECT_EQ("200", Count(db, "calibration_report"));

    FleetTable t;
    // Asked for in lower case although stored with capitals: the search ignores case, and its text
    // is treated as data too.
    ASSERT_TRUE(tech.History("x'); drop table service_record; --", &t, &e)) << e.message;
    ASSERT_EQ(1u, t.rows.size());
    // Looks a cell up by column name. The name has to exist, because std::find would otherwise
    // give the position after the last cell.
    const auto col = [&](const char* name)
    {
        return t.rows[0][static_cast<size_t>(std::find(t.columns.begin(), t.columns.end(), name) -
                                             t.columns.begin())];
    };
    EXPECT_EQ("Müller \"GmbH\"\\", col("customer"));
    EXPECT_EQ("412.5", col("found_reading_ppm"));
    EXPECT_EQ("no", col("gas_expired_confirmed"));
    EXPECT_EQ(NumberedId(5), col("record_id"));
    EXPECT_EQ("laptop-1", col("computer"));
    // The record has no such cell; a missing value comes back as empty text.
    EXPECT_EQ("", col("reason"));
}

TEST_F(FleetUpload, CellsTheServerCannotStoreAreNamedAndTheRestGoes)
{
    std::vector<FleetRecord> records = ManyRecords(5);
    // A decimal comma, a word for a time and a malformed id: each spoils one record, and records 0
    // and 4 remain.
    records[1].cells["found_reading_ppm"] = "12,5";
    records[2].cells["time"] = "yesterday";
    records[3].cells["record_id"] = "not-a-uuid";
    // Rejected records do not make the upload fail; the caller has to look at the list. Its
    // entries follow the order of the records, as the checks below expect.
    ASSERT_TRUE(tech.Upload(records, "laptop-1", &added, &rejected, &e)) << e.message;
    EXPECT_EQ(2u, added);
    ASSERT_EQ(3u, rejected.size());
    EXPECT_NE(rejected[0].find("found_reading_ppm"), std::string::npos) << rejected[0];
    EXPECT_NE(rejected[1].find("time"), std::string::npos) << rejected[1];
    EXPECT_NE(rejected[2].find("record_id"), std::string::npos) << rejected[2];
}

TEST(FleetConcurrentUpload, TwoLaptopsAtOnceStoreEveryRecordOnce)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = SchemaDatabase();
    // Both send the same 1500 records (and 300 of their own) in different orders.
    std::vector<FleetRecord> a = ManyRecords(1500);
    // Copied before either list gets its own records, so exactly the first 1500 are common to
    // both.
    std::vector<FleetRecord> b = a;
    for (const FleetRecord& r : ManyRecords(300, 0xa))
        a.push_back(r);
    for (const FleetRecord& r : ManyRecords(300, 0xb))
        b.push_back(r);
    // Inserting the same keys in different orders is what can make two transactions wait for each
    // other. The fixed seed gives the same order on each run.
    std::shuffle(b.begin(), b.end(), std::mt19937(7));
    size_t addedA = 0, addedB = 0;
    bool okA = false, okB = false;
    FleetError eA, eB;
    // Each thread opens its own store, since one libpq connection must not be used by two threads
    // at once. Results go out through pointers and are checked after the joins; small batches of
    // 100 let the two uploads overlap often.
    auto run = [&](const std::vector<FleetRecord>& records, const char* user, size_t* added,
                   bool* ok, FleetError* e)
    {
        FleetStore s;
        std::vector<std::string> rejected;
        *ok = s.Connect(Server().Tls(db, user), e) &&
              s.Upload(records, user, added, &rejected, e, {}, 100);
    };
    std::thread ta(run, std::cref(a), "brenta_tech1", &addedA, &okA, &eA);
    std::thread tb(run, std::cref(b), "brenta_tech2", &addedB, &okB, &eB);
    ta.join();
    tb.join();
    ASSERT_TRUE(okA) << eA.message;
    ASSERT_TRUE(okB) << eB.message;
    // Which laptop gets a shared record is up to timing, but the sum is fixed: 1500 + 300 + 300.
    EXPECT_EQ(2100u, addedA + addedB);
    EXPECT_EQ("2100", Count(db, "service_record"));
    EXPECT_EQ("2100", Count(db, "(SELECT DISTINCT record_id FROM service_record) d"));
    // Every third record has a report: 500 + 100 + 100.
    EXPECT_EQ("700", Count(db, "calibration_report"));
}

TEST_F(FleetRoles, OnlyTheOwnerChangesOrRemovesAndTheAuditorOnlyReads)
{
    ASSERT_TRUE(tech.Upload(ManyRecords(3), "laptop-1", &added, &rejected, &e)) << e.message;
    const std::string update = "UPDATE service_record SET technician = 'someone else'";
    const std::string remove = "DELETE FROM service_record";
    const std::string removeReports = "DELETE FROM calibration_report";
    const std::string truncate = "TRUNCATE service_record CASCADE";
    const std::string insert =
        "INSERT INTO service_record (record_id) VALUES ('" + NumberedId(999) + "')";
    // A statement, the role that runs it and the SQLSTATE expected: "" for success, 42501 for
    // PostgreSQL's insufficient privilege. The owner's update has WHERE false, so it tests the
    // right without changing a row.
    struct Case
    {
        std::string conninfo, sql, state;
    } cases[] = {
        {Server().Tls(db, "brenta_tech1"), update, "42501"},
        {Server().Tls(db, "brenta_tech1"), remove, "42501"},
        {Server().Tls(db, "brenta_tech1"), removeReports, "42501"},
        {Server().Tls(db, "brenta_tech1"), truncate, "42501"},
        {Server().Tls(db, "brenta_tech1"), "SELECT count(*) FROM latest_calibration", ""},
        {Server().Tls(db, "brenta_audit"), "SELECT * FROM service_record", ""},
        {Server().Tls(db, "brenta_audit"), "SELECT * FROM calibration_report", ""},
        {Server().Tls(db, "brenta_audit"), insert, "42501"},
        {Server().Tls(db, "brenta_audit"), update, "42501"},
        {Server().Tls(db, "brenta_audit"), remove, "42501"},
        // The trigger refuses even a superuser; the owner may (to correct a mistake).
        {Server().Socket(db, "postgres"), update, "42501"},
        {Server().Socket(db, "postgres"), remove, "42501"},
        {Server().Tls(db, "brenta_owner"), update + " WHERE false", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state, FleetTestServer::Sql(c.conninfo, c.sql)) << c.conninfo << ": " << c.sql;
    // The refused statements left all three rows with their first technician.
    EXPECT_EQ("3", Count(db, "service_record WHERE technician = 'Tech'"));

    // Through the store: the auditor's upload is refused with its cause.
    FleetStore auditor;
    ASSERT_TRUE(auditor.Connect(Server().Tls(db, "brenta_audit"), &e)) << e.message;
    // The prefix gives an id that is not stored yet, so this upload has something to insert.
    EXPECT_FALSE(auditor.Upload(ManyRecords(1, 0xe), "laptop-2", &added, &rejected, &e));
    EXPECT_EQ(FleetFault::NotPermitted, e.fault) << e.message;
}

TEST_F(FleetViews, DueListsOverdueAndSoonDueOldestFirstWithTheLastSite)
{
    std::vector<FleetRecord> r;
    // A1: calibrated 800 and 400 days ago (overdue by 12 months); customer from a later
    // verification. B2: 350 days ago (due within 30 days). C3: 100 days ago (not due).
    // D4: only verified. E5: a calibration that failed.
    r.push_back(MakeFleetRecord(NumberedId(1), DaysAgo(800), "A1"));
    // The calibration that counts for A1: 400 days ago with a 12-month interval is about 35 days
    // overdue.
    r.push_back(MakeFleetRecord(NumberedId(2), DaysAgo(400), "A1"));
    r.back().cells["technician"] = "Anna";
    // Spaces and lower case still mean device A1. Being a verification, it supplies customer and
    // location but does not move the due date.
    r.push_back(MakeFleetRecord(NumberedId(3), DaysAgo(380), " a1 ", "verification"));
    r.back().cells["customer"] = "Brauerei Nord";
    r.back().cells["location"] = "Keller 2";
    // A two-point calibration counts as a calibration. After 350 of about 365 days some 15 are
    // left.
    r.push_back(MakeFleetRecord(NumberedId(4), DaysAgo(350), "B2", "two-point-calibration"));
    r.back().cells["technician"] = "Ben";
    r.push_back(MakeFleetRecord(NumberedId(5), DaysAgo(100), "C3"));
    r.push_back(MakeFleetRecord(NumberedId(6), DaysAgo(900), "D4", "verification"));
    r.push_back(MakeFleetRecord(NumberedId(7), DaysAgo(900), "E5", "calibration", "failed"));
    ASSERT_TRUE(tech.Upload(r, "laptop-1", &added, &rejected, &e)) << e.message;

    std::vector<FleetDueItem> due;
    ASSERT_TRUE(tech.Due(12, 30, &due, &e)) << e.message;
    ASSERT_EQ(2u, due.size());
    EXPECT_EQ("A1", due[0].serialNumber);
    EXPECT_EQ("Anna", due[0].technician);
    EXPECT_EQ("Brauerei Nord", due[0].customer);
    EXPECT_EQ("Keller 2", due[0].location);
    EXPECT_LT(due[0].daysLeft, -30);
    // The first 19 characters are date and time to the second; the rest is the zone, which may be
    // written in another way.
    EXPECT_EQ(r[1].cells["time"].substr(0, 19), due[0].lastCalibration.substr(0, 19));
    EXPECT_EQ("B2", due[1].serialNumber);
    EXPECT_GT(due[1].daysLeft, 0);
    EXPECT_LE(due[1].daysLeft, 30);
    EXPECT_EQ("", due[1].customer);
    // With no days of warning only the overdue A1 stays.
    ASSERT_TRUE(tech.Due(12, 0, &due, &e)) << e.message;
    EXPECT_EQ(1u, due.size());
    // With a 3-month interval C3, at 100 days, is overdue as well.
    ASSERT_TRUE(tech.Due(3, 30, &due, &e)) << e.message;
    EXPECT_EQ(3u, due.size());

    FleetTable all;
    ASSERT_TRUE(tech.History("", &all, &e)) << e.message;
    // An empty serial number selects the records of all devices.
    EXPECT_EQ(7u, all.rows.size());
    FleetTable a1;
    ASSERT_TRUE(tech.History("A1", &a1, &e)) << e.message;
    ASSERT_EQ(3u, a1.rows.size());
    const size_t verdict = static_cast<size_t>(
        std::find(a1.columns.begin(), a1.columns.end(), "left_verdict") - a1.columns.begin());
    // Stops the test if the column was not found, before the position is used as an index.
    ASSERT_LT(verdict, a1.columns.size());
    EXPECT_EQ("pass", a1.rows[0][verdict]);
    // History runs from oldest to newest, so the record of 800 days ago comes first.
    // FleetColumnIndex also gives the position in these rows.
    EXPECT_EQ(NumberedId(1), a1.rows[0][static_cast<size_t>(FleetColumnIndex("record_id"))]);
}

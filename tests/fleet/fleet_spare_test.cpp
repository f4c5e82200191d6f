// Faults that need a server of their own (the spare): an expired certificate, a server stopped
// in the middle of an upload, a server that stops answering.
#include <signal.h>

#include <gtest/gtest.h>

#include "record/fleet_store.h"
#include "tests/fleet/fleet_test_server.h"

namespace
{

// Drives a FleetStore on the spare server into three failures and checks, for each, both the
// FleetFault and a German word in the message. Two tests make a fresh database there, break the
// server or one of its processes while the store is using it, and bring it back before they look
// at the outcome. The spare server is shared, so a test that left it stopped would make later ones
// fail.
FleetTestServer& Server()
{
    return FleetTestServer::Get();
}

// The ids depend on i alone, so sending the list again sends the same records. Even i carry a
// report: 2000 records hold 1000 reports.
std::vector<FleetRecord> Records(size_t n)
{
    std::vector<FleetRecord> v;
    for (size_t i = 0; i < n; ++i)
    {
        v.push_back(MakeFleetRecord(NumberedId(i, 0x5), "2026-01-02T03:04:05+01:00",
                                    "SN" + std::to_string(i % 50)));
        v.back().hasReport = i % 2 == 0;
        v.back().reportHtml = "<p>" + std::to_string(i) + "</p>";
        v.back().reportSha256 = std::string(64, '0');
    }
    return v;
}

// A database with the schema on the spare server, reached over its socket folder.
std::string SpareDatabase()
{
    const std::string db = Server().NewDatabase(true);
    FleetStore owner;
    FleetError e;
    // ASSERT needs a function that returns void, so a failure here is recorded and the test goes
    // on.
    EXPECT_TRUE(owner.Connect(Server().Socket(db, "brenta_owner", true), &e)) << e.message;
    EXPECT_TRUE(owner.InitSchema(&e)) << e.message;
    return db;
}

}  // namespace

TEST(FleetSpare, ExpiredServerCertificateIsNamed)
{
    REQUIRE_FLEET_SERVER();
    FleetStore store;
    FleetError e;
    // The certificate is checked in the TLS handshake, so this test cannot use the socket as the
    // others do.
    EXPECT_FALSE(store.Connect(Server().Tls("postgres", "brenta_tech1", true), &e));
    EXPECT_EQ(FleetFault::ExpiredCertificate, e.fault) << e.message;
    EXPECT_NE(wxNOT_FOUND, e.message.Find(wxT("abgelaufen"))) << e.message;
}

TEST(FleetSpare, ServerStoppedMidUploadThenRetriedLeavesNoDuplicate)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = SpareDatabase();
    const std::vector<FleetRecord> records = Records(2000);
    FleetStore store;
    FleetError e;
    ASSERT_TRUE(store.Connect(Server().Socket(db, "brenta_tech1", true), &e)) << e.message;
    size_t added = 0;
    std::vector<std::string> rejected;
    size_t sentWhenStopped = 0;
    const bool ok = store.Upload(
        records, "laptop-1", &added, &rejected, &e,
        [&](size_t sent)
        {
            // With batches of 100 this is the call after the fifth batch: 500 records are stored
            // when the server stops.
            if (sent == 500)
            {
                sentWhenStopped = sent;
                ASSERT_TRUE(Server().Script("stop-spare"));
            }
        },
        100);
    // Comes before the checks because the retry below needs the server again.
    ASSERT_TRUE(Server().Script("start-spare"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(500u, sentWhenStopped);
    EXPECT_EQ(FleetFault::ConnectionLost, e.fault) << e.message;
    EXPECT_NE(wxNOT_FOUND, e.message.Find(wxT("Verbindung"))) << e.message;
    EXPECT_EQ(500u, added);

    // The next upload resumes: every record once, reports included.
    ASSERT_TRUE(store.Connect(Server().Socket(db, "brenta_tech1", true), &e)) << e.message;
    ASSERT_TRUE(store.Upload(records, "laptop-1", &added, &rejected, &e)) << e.message;
    // Upload sets the count afresh instead of adding to it: 2000 sent less 500 already stored is
    // 1500.
    EXPECT_EQ(1500u, added);
    std::string n;
    EXPECT_EQ("", FleetTestServer::Sql(Server().Socket(db, "postgres", true),
                                       "SELECT count(DISTINCT record_id) || '/' || count(*) FROM "
                                       "service_record",
                                       &n));
    EXPECT_EQ("2000/2000", n);
    EXPECT_EQ("", FleetTestServer::Sql(Server().Socket(db, "postgres", true),
                                       "SELECT count(*) FROM calibration_report", &n));
    EXPECT_EQ("1000", n);
}

TEST(FleetSpare, AServerThatStopsAnsweringEndsInAStallWithinTheDeadline)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = SpareDatabase();
    FleetStore store;
    FleetError e;
    ASSERT_TRUE(store.Connect(Server().Socket(db, "brenta_tech1", true), &e)) << e.message;
    store.SetStatementTimeout(2);
    const int pid = store.ServerProcessId();
    // kill with 0 or a negative number would signal a whole group of processes.
    ASSERT_GT(pid, 0);
    // The server process serving this connection freezes, as behind a dead network.
    ASSERT_EQ(0, kill(pid, SIGSTOP));
    std::vector<FleetDueItem> due;
    const bool ok = store.Due(12, 30, &due, &e);
    // Woken before the checks, so that no frozen process stays behind in the server.
    kill(pid, SIGCONT);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FleetFault::Stalled, e.fault) << e.message;
    EXPECT_NE(wxNOT_FOUND, e.message.Find(wxT("antwortet nicht"))) << e.message;
    // The query is still unanswered on that connection, so the store drops it and the caller has
    // to connect again.
    EXPECT_FALSE(store.Connected());
}

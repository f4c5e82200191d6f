// Two laptops' service journals synchronised to the fleet database: every line once (also
// when both sync at once and when a sync is repeated), the reports with them, lines of older
// logs under a stable id.
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "record/service_log.h"
#include "record/service_record.h"
#include "record/fleet_sync.h"
#include "tests/fleet/fleet_test_server.h"

namespace fs = std::filesystem;

namespace
{

FleetTestServer& Server()
{
    return FleetTestServer::Get();
}

// A laptop's service folder with a journal written as the program writes it (today's header;
// lines without record_id, as an older program wrote them).
class Laptop
{
public:
    explicit Laptop(const std::string& name)
        : m_folder(fs::temp_directory_path() /
                   ("brenta-fleet-" + name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "reports");
        std::ofstream(m_folder / "service-log.csv") << ServiceLogHeaderLine().ToStdString() << "\n";
    }
    ~Laptop() { fs::remove_all(m_folder); }
    wxString Folder() const { return wxString(m_folder.string()); }

    // A calibration line of serial at time; with a report file when report is not empty.
    void Add(const std::string& serial, const std::string& time, const std::string& report = "")
    {
        std::map<std::string, std::string> cells = {
            {"time", time},          {"serial_number", serial}, {"operation", "calibration"},
            {"result", "done"},      {"technician", "Tech"},    {"left_reading_ppm", "400"},
            {"left_verdict", "pass"}};
        if (!report.empty())
        {
            cells["report"] = "reports/" + report + ".html";
            std::ofstream(m_folder / "reports" / (report + ".html"))
                << "<html>" << report << "</html>";
        }
        std::string line;
        for (const wxString& c : ServiceLogColumns())
        {
            if (!line.empty())
                line += ",";
            line += cells[c.ToStdString()];
        }
        std::ofstream(m_folder / "service-log.csv", std::ios::app) << line << "\n";
    }
    fs::path Path() const { return m_folder; }

private:
    fs::path m_folder;
};

std::string Count(const std::string& db, const std::string& what)
{
    std::string n;
    FleetTestServer::Sql(Server().Socket(db, "postgres"), "SELECT count(*) FROM " + what, &n);
    return n;
}

std::string Time(int i)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "2026-%02d-%02dT10:%02d:00+01:00", 1 + i % 12, 1 + i % 28,
                  i % 60);
    return buf;
}

}  // namespace

TEST(FleetSync, TwoLaptopsAtOnceThenAgainEveryLineOnceWithItsReport)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = Server().NewDatabase();
    {
        FleetStore owner;
        FleetError e;
        ASSERT_TRUE(owner.Connect(Server().Tls(db, "brenta_owner"), &e)) << e.message;
        ASSERT_TRUE(owner.InitSchema(&e)) << e.message;
    }
    Laptop a("a"), b("b");
    for (int i = 0; i < 300; ++i)
        a.Add("A" + std::to_string(i % 40), Time(i), i % 10 == 0 ? "A-" + std::to_string(i) : "");
    for (int i = 0; i < 200; ++i)
        b.Add("B" + std::to_string(i % 30), Time(i), i % 20 == 0 ? "B-" + std::to_string(i) : "");
    // Two identical lines are two records; a report that is gone leaves its record.
    a.Add("A-twice", Time(1));
    a.Add("A-twice", Time(1));
    a.Add("A-gone", Time(2), "A-gone");
    fs::remove(a.Path() / "reports" / "A-gone.html");

    auto sync = [&](const Laptop& l, const char* user, FleetSyncResult* r, FleetError* e, bool* ok)
    {
        FleetStore s;
        *ok = s.Connect(Server().Tls(db, user), e) && SyncToFleet(s, l.Folder(), user, r, e);
    };
    FleetSyncResult ra, rb;
    FleetError ea, eb;
    bool oka = false, okb = false;
    std::thread ta(sync, std::cref(a), "brenta_tech1", &ra, &ea, &oka);
    std::thread tb(sync, std::cref(b), "brenta_tech2", &rb, &eb, &okb);
    ta.join();
    tb.join();
    ASSERT_TRUE(oka) << ea.message;
    ASSERT_TRUE(okb) << eb.message;
    EXPECT_EQ(303u, ra.local);
    EXPECT_EQ(303u, ra.added);
    EXPECT_EQ(200u, rb.added);
    ASSERT_EQ(1u, ra.notes.size());
    EXPECT_NE(wxNOT_FOUND, ra.notes[0].Find(wxT("A-gone"))) << ra.notes[0];
    EXPECT_EQ("503", Count(db, "service_record"));
    EXPECT_EQ("40", Count(db, "calibration_report"));
    EXPECT_EQ("1", Count(db, "calibration_report c JOIN service_record r USING (record_id) WHERE "
                             "r.report = 'reports/A-10.html' AND c.html = '<html>A-10</html>' AND "
                             "c.sha256 = encode(sha256(c.html::bytea), 'hex')"));
    EXPECT_EQ("303", Count(db, "service_record WHERE computer = 'brenta_tech1'"));

    // Again, after one more line on laptop A: only that one goes.
    a.Add("A-new", Time(3));
    for (const Laptop* l : {&a, &b})
    {
        bool ok = false;
        FleetSyncResult r;
        FleetError e;
        sync(*l, "brenta_tech1", &r, &e, &ok);
        ASSERT_TRUE(ok) << e.message;
        EXPECT_EQ(l == &a ? 1u : 0u, r.missing);
        EXPECT_EQ(l == &a ? 1u : 0u, r.added);
    }
    EXPECT_EQ("504", Count(db, "service_record"));
}

TEST(FleetSync, OlderLinesGetAStableNameBasedId)
{
    Laptop a("ids");
    a.Add("X1", Time(1));
    a.Add("X1", Time(1));
    a.Add("X2", Time(2));
    std::vector<FleetRecord> first, second;
    std::vector<wxString> notes;
    wxString error;
    ASSERT_TRUE(ReadJournalForFleet(a.Folder(), &first, &notes, &error)) << error;
    ASSERT_TRUE(ReadJournalForFleet(a.Folder(), &second, &notes, &error)) << error;
    ASSERT_EQ(3u, first.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(first[i].cells["record_id"], second[i].cells["record_id"]);
    EXPECT_NE(first[0].cells["record_id"], first[1].cells["record_id"]);
    EXPECT_EQ('5', first[0].cells["record_id"][14]);  // version 5: name-based
    EXPECT_EQ(NameBasedRecordId("a"), NameBasedRecordId("a"));
    EXPECT_NE(NameBasedRecordId("a"), NameBasedRecordId("b"));
}

TEST(FleetSync, AReportChangedAfterItsRecordIsNotSent)
{
    Laptop a("report");
    a.Add("R1", Time(1), "R1");
    FleetRecord r;
    r.cells["report"] = "reports/R1.html";
    // SHA-256 of "<html>R1</html>" as the record would hold it, then the file changes.
    r.cells["report_sha256"] = std::string(64, 'f');
    wxString note;
    EXPECT_FALSE(LoadFleetReport(a.Folder(), &r, &note));
    EXPECT_FALSE(r.hasReport);
    EXPECT_NE(wxNOT_FOUND, note.Find(wxT("SHA-256"))) << note;
    // A report cell that points elsewhere is not followed.
    for (const char* cell : {"../service-log.csv", "reports/../../etc/passwd", "/etc/passwd"})
    {
        FleetRecord other;
        other.cells["report"] = cell;
        EXPECT_FALSE(LoadFleetReport(a.Folder(), &other, &note)) << cell;
        EXPECT_FALSE(other.hasReport);
    }
    FleetRecord good;
    good.cells["report"] = "reports/R1.html";
    ASSERT_TRUE(LoadFleetReport(a.Folder(), &good, &note)) << note;
    EXPECT_EQ("<html>R1</html>", good.reportHtml);
    EXPECT_EQ(64u, good.reportSha256.size());
}

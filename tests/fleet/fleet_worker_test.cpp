// The fleet store's worker thread against the test server: a sync's state (up to date, lines
// the server lacks, unreachable), the lookups of the window program (last calibration, a
// report by record), results only through the poster and none after the worker has gone.
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "record/fleet_worker.h"
#include "record/service_log.h"
#include "record/service_record.h"
#include "tests/fleet/fleet_test_server.h"

namespace fs = std::filesystem;

namespace
{

FleetTestServer& Server()
{
    return FleetTestServer::Get();
}

// What the worker hands to "the owner's thread": queued here, run by the test's thread.
class Inbox
{
public:
    // The function handed out keeps a pointer to this inbox, so the inbox must outlive the worker
    // that gets it. The tests declare the inbox first, which makes the worker go first.
    FleetWorker::Poster Poster()
    {
        return [this](std::function<void()> f)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(f));
            ++m_posted;
            m_cv.notify_all();
        };
    }
    // Runs what arrives until n functions have run; false after 30 s.
    bool RunUntil(size_t n)
    {
        // m_ran counts over the inbox's whole life, so n is a total: RunUntil(2) after RunUntil(1)
        // runs one more function. Only the test's thread touches m_ran, hence no lock.
        while (m_ran < n)
        {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The 30 s start anew for each function waited for, so a call for several can take
                // longer in all.
                if (!m_cv.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return !m_queue.empty(); }))
                    return false;
                f = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Run with the mutex released, so the worker can go on posting while a callback is
            // busy.
            f();
            ++m_ran;
        }
        return true;
    }
    size_t Posted()
    {
        // Counts what was handed over, run or not; the lock is needed because the worker's thread
        // raises the count.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    size_t m_posted = 0;
    size_t m_ran = 0;
};

// A service folder whose journal has lines calibration lines of serial.
class Journal
{
public:
    explicit Journal(int lines, const std::string& serial = "SN777")
        : m_folder(fs::temp_directory_path() /
                   ("brenta-worker-" + std::to_string(getpid()) + "-" + std::to_string(s_count++)))
    {
        // Process ids come round again, so a folder of the same name may be left from an earlier
        // run.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        std::ofstream out(m_folder / "service-log.csv");
        out << ServiceLogHeaderLine().ToStdString() << "\n";
        for (int i = 0; i < lines; ++i)
        {
            std::string line;
            // Cells follow the order of the header's columns; a column not named below stays empty
            // but keeps its comma.
            for (const wxString& c : ServiceLogColumns())
            {
                // An empty line means the first column, so that column has to be one that gets a
                // value: left empty, it would cost the second its comma and shift the cells.
                line += line.empty() ? "" : ",";
                if (c == "time")
                    line += "2026-12-0" + std::to_string(i + 1) + "T10:00:00+01:00";
                else if (c == "serial_number")
                    line += serial;
                else if (c == "operation")
                    line += "calibration";
                else if (c == "result")
                    line += "done";
                else if (c == "left_verdict")
                    line += "pass";
            }
            out << line << "\n";
        }
    }
    // The worker reads this folder from its own thread, so each test declares the journal before
    // the worker and the folder goes last.
    ~Journal() { fs::remove_all(m_folder); }
    wxString Folder() const { return wxString(m_folder.string()); }

private:
    static inline int s_count = 0;
    fs::path m_folder;
};

// EXPECT instead of ASSERT, since ASSERT cannot be used in a function that returns a value; after
// a failure the name is still returned and the test runs on.
std::string NewSchemaDatabase()
{
    const std::string db = Server().NewDatabase();
    FleetStore owner;
    FleetError e;
    EXPECT_TRUE(owner.Connect(Server().Tls(db, "brenta_owner"), &e)) << e.message;
    EXPECT_TRUE(owner.InitSchema(&e)) << e.message;
    return db;
}

}  // namespace

TEST(FleetWorker, SyncStatesUpToDateNotUploadedAndUnreachable)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = NewSchemaDatabase();
    Journal journal(2);
    Inbox inbox;
    std::vector<FleetSyncState> states;
    // Runs inside RunUntil on the test's thread, so states needs no lock.
    auto record = [&](const FleetSyncState& s) { states.push_back(s); };
    {
        // A role that may only read: both lines still lacking, counted.
        FleetWorker auditor(Server().Tls(db, "brenta_audit"), inbox.Poster());
        auditor.Sync(journal.Folder(), "laptop", record);
        // The answer is awaited inside the block, because a worker that has gone hands nothing on.
        ASSERT_TRUE(inbox.RunUntil(1));
    }
    {
        // Has to come after the auditor: this sync uploads both lines, and the auditor would then
        // find nothing lacking. Two lines added here also shows that the auditor stored none.
        FleetWorker tech(Server().Tls(db, "brenta_tech1"), inbox.Poster());
        tech.Sync(journal.Folder(), "laptop", record);
        ASSERT_TRUE(inbox.RunUntil(2));
    }
    {
        FleetWorker none("host=localhost port=1 dbname=x user=y sslmode=disable", inbox.Poster());
        none.Sync(journal.Folder(), "laptop", record);
        ASSERT_TRUE(inbox.RunUntil(3));
    }
    ASSERT_EQ(3u, states.size());
    EXPECT_EQ(FleetSyncState::Kind::NotUploaded, states[0].kind);
    EXPECT_EQ(2u, states[0].notUploaded);
    EXPECT_EQ(FleetFault::NotPermitted, states[0].error.fault) << states[0].error.message;
    EXPECT_EQ(FleetSyncState::Kind::UpToDate, states[1].kind);
    EXPECT_EQ(2u, states[1].sync.added);
    EXPECT_EQ(FleetSyncState::Kind::Unreachable, states[2].kind);
    EXPECT_EQ(FleetFault::Unreachable, states[2].error.fault) << states[2].error.message;
}

TEST(FleetWorker, SyncsPostedTogetherAnswerEveryCaller)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = NewSchemaDatabase();
    Journal journal(3);
    Inbox inbox;
    FleetWorker worker(Server().Tls(db, "brenta_tech1"), inbox.Poster());
    int upToDate = 0;
    for (int i = 0; i < 5; ++i)
        worker.Sync(journal.Folder(), "laptop",
                    [&](const FleetSyncState& s)
                    { upToDate += s.kind == FleetSyncState::Kind::UpToDate; });
    ASSERT_TRUE(inbox.RunUntil(5));
    EXPECT_EQ(5, upToDate);
    std::string count;
    FleetTestServer::Sql(Server().Tls(db, "brenta_owner"), "SELECT count(*) FROM service_record",
                         &count);
    // Five syncs of the same three lines leave 3 rows, not 15: lines already stored are not added
    // again.
    EXPECT_EQ("3", count);
}

TEST(FleetWorker, LastCalibrationAndReportByRecord)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = NewSchemaDatabase();
    FleetRecord older = MakeFleetRecord(NumberedId(1), "2026-01-10T09:00:00+01:00", "SN900");
    // Small letters and blanks around the serial number: the lookup of SN900 must still find this
    // record.
    FleetRecord last = MakeFleetRecord(NumberedId(2), "2026-03-31T09:00:00+02:00", " sn900 ");
    last.cells["technician"] = "O'Brien";
    last.cells["left_verdict"] = "fail";
    last.hasReport = true;
    last.reportHtml = "<html>\"quoted\" &amp; \xc3\xa4</html>";
    last.reportSha256 = std::string(64, 'b');
    // The latest of the three, but failed, so the last calibration stays the one of 31 March and
    // not this one of 1 May.
    FleetRecord failed = MakeFleetRecord(NumberedId(3), "2026-05-01T09:00:00+02:00", "SN900",
                                         "calibration", "failed");
    {
        FleetStore tech;
        FleetError e;
        size_t added = 0;
        std::vector<std::string> rejected;
        ASSERT_TRUE(tech.Connect(Server().Tls(db, "brenta_tech1"), &e)) << e.message;
        ASSERT_TRUE(tech.Upload({older, last, failed}, "laptop", &added, &rejected, &e));
    }
    Inbox inbox;
    FleetWorker worker(Server().Tls(db, "brenta_audit"), inbox.Poster());
    std::vector<std::pair<bool, FleetLastCalibration>> found;
    // ok says whether the lookup worked, f whether it found something; SN901, which has no
    // records, gives ok with f false.
    auto keep = [&](bool ok, bool f, const FleetLastCalibration& l, const FleetError& e)
    {
        EXPECT_TRUE(ok) << e.message;
        found.emplace_back(f, l);
    };
    // A month end is kept as far as the month has days; no interval, no due date.
    worker.LastCalibration("SN900", 11, keep);
    worker.LastCalibration("SN900", 0, keep);
    worker.LastCalibration("SN901", 12, keep);
    std::vector<std::pair<bool, std::string>> reports;
    auto keepReport = [&](bool ok, bool f, const std::string& html, const FleetError& e)
    {
        EXPECT_TRUE(ok) << e.message;
        reports.emplace_back(f, html);
    };
    worker.Report(NumberedId(2), keepReport);
    worker.Report(NumberedId(1), keepReport);
    // The quote would end a literal if the id were pasted into the SQL text. Expected is a lookup
    // that succeeds and finds nothing, as for any unknown id.
    worker.Report("'; DROP TABLE calibration_report; --", keepReport);
    // Three calibration lookups and three reports; the indexes below count on answers arriving in
    // the order of the calls.
    ASSERT_TRUE(inbox.RunUntil(6));
    ASSERT_EQ(3u, found.size());
    ASSERT_TRUE(found[0].first);
    EXPECT_EQ("O'Brien", found[0].second.technician);
    EXPECT_EQ("fail", found[0].second.leftVerdict);
    // Comes from the computer name given to Upload, not from a cell of the record.
    EXPECT_EQ("laptop", found[0].second.computer);
    // Only the day is compared, as the time may come back written for another zone: 09:00+02:00 is
    // 07:00 UTC on the same day.
    EXPECT_EQ("2026-03-31", found[0].second.time.substr(0, 10));
    // 31 March 2026 plus 11 months would be 31 February 2027, which is cut to the 28th.
    EXPECT_EQ("2027-02-28", found[0].second.dueDate);
    ASSERT_TRUE(found[1].first);
    EXPECT_EQ("", found[1].second.dueDate);
    EXPECT_FALSE(found[2].first);
    ASSERT_EQ(3u, reports.size());
    EXPECT_TRUE(reports[0].first);
    EXPECT_EQ(last.reportHtml, reports[0].second);
    // This record exists but was uploaded without a report, which counts as not found and not as
    // an error.
    EXPECT_FALSE(reports[1].first);
    EXPECT_FALSE(reports[2].first);
}

TEST(FleetWorker, NothingIsHandedOnAfterTheWorkerHasGone)
{
    REQUIRE_FLEET_SERVER();
    const std::string db = NewSchemaDatabase();
    Journal journal(50);
    Inbox inbox;
    {
        FleetWorker worker(Server().Tls(db, "brenta_tech1"), inbox.Poster());
        // With the sync below this makes 21 requests, and the block ends at once, so the worker is
        // destroyed with work still queued.
        for (int i = 0; i < 20; ++i)
            worker.History("SN777", [](bool, const FleetTable&, const FleetError&) {});
        worker.Sync(journal.Folder(), "laptop", [](const FleetSyncState&) {});
    }
    const size_t posted = inbox.Posted();
    // Leaves a late post half a second to show up before the count is compared.
    usleep(500 * 1000);
    EXPECT_EQ(posted, inbox.Posted());
    // Fewer than 21 posts means that the destructor dropped waiting requests instead of working
    // through them all.
    EXPECT_LT(posted, 21u);
}

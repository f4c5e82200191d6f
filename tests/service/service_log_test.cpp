// The appender and the service log on real files: header, torn last lines, two programs
// appending at once, folders that cannot be written, a full disk, reading back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>

#include "tests/support/file_text.h"
#include "record/csv_text.h"
#include "record/record_file.h"
#include "record/csv_service_journal.h"
#include "record/service_log.h"
#include "record/service_log_reader.h"
#include "tests/service/service_test_util.h"

using namespace svctest;

namespace
{

const wxString kHeader = wxT("a,b,c");

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size())
    {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos)
        {
            lines.push_back(bytes.substr(pos));
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

TEST(ServiceLogTest, HeaderOnlyWhenTheFileIsNewOrEmpty)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    wxString error;
    ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("1,2,3"), &error)) << error;
    ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("4,5,6"), &error)) << error;
    EXPECT_EQ(testutil::ReadFile(path), "a,b,c\r\n1,2,3\r\n4,5,6\r\n");

    WriteAll(path, "");  // emptied by hand
    ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("7,8,9"), &error)) << error;
    EXPECT_EQ(testutil::ReadFile(path), "a,b,c\r\n7,8,9\r\n");
}

TEST(ServiceLogTest, TornLastLineNeverMergesWithTheNextRecord)
{
    const struct
    {
        const char* torn;      // the file as a power cut left it
        const char* expected;  // after one more append
    } cases[] = {
        {"a,b,c\r\n1,2,3\r\n4,5", "a,b,c\r\n1,2,3\r\n4,5\r\n7,8,9\r\n"},
        // Cut inside a quoted cell: the quote is closed first.
        {"a,b,c\r\n1,2,3\r\n4,\"x,", "a,b,c\r\n1,2,3\r\n4,\"x,\"\r\n7,8,9\r\n"},
        // A quote pair before the cut leaves no cell open.
        {"a,b,c\r\n4,\"x\"\"y\",z", "a,b,c\r\n4,\"x\"\"y\",z\r\n7,8,9\r\n"},
        // Cut between CR and LF.
        {"a,b,c\r\n1,2,3\r", "a,b,c\r\n1,2,3\r\n7,8,9\r\n"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const std::string path = dir / "log.csv";
        WriteAll(path, c.torn);
        wxString error;
        ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("7,8,9"), &error)) << error;
        EXPECT_EQ(testutil::ReadFile(path), c.expected) << c.torn;

        // The reader keeps the good records and counts the torn one.
        ServiceLogTable table;
        ASSERT_TRUE(ReadServiceLog(path, &table, &error)) << error;
        ASSERT_FALSE(table.rows.empty());
        EXPECT_EQ(table.rows.back(), (std::vector<wxString>{"7", "8", "9"})) << c.torn;
    }
}

TEST(ServiceLogTest, TornLineLongerThanOneReadChunkIsFoundWhole)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    // An open quote 10000 bytes before the cut, no line feed in between.
    WriteAll(path, "a,b,c\r\n1,\"" + std::string(10000, 'x'));
    wxString error;
    ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("7,8,9"), &error)) << error;
    const std::vector<std::string> lines = Lines(testutil::ReadFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].back(), '"');
    EXPECT_EQ(lines[2], "7,8,9");
}

// Two programs append 1000 records each at the same time into a file that does not exist yet.
TEST(ServiceLogTest, TwoProcessesAppendingAtOnceLeaveEveryLineWhole)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    const int kRecords = 1000;
    // Long records with quoted cells: an interleaving would show as a broken line.
    auto record = [](int process, int i)
    {
        return wxString::Format(wxT("%d,%d,\"%s, \"\"quoted\"\"\""), process, i,
                                wxString(wxT('x'), 700 + (i * 37) % 300));
    };

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const int me = child == 0 ? 2 : 1;
    // Both start when the parent closes the pipe.
    char byte;
    if (child == 0)
    {
        ::close(go[1]);
        if (::read(go[0], &byte, 1) < 0)
            _exit(3);
    }
    else
    {
        ::close(go[0]);
        ::close(go[1]);
    }
    int failures = 0;
    wxString error;
    for (int i = 0; i < kRecords; ++i)
        if (!AppendCsvRecord(path, kHeader, record(me, i), &error))
            ++failures;
    if (child == 0)
        _exit(failures == 0 ? 0 : 1);

    EXPECT_EQ(failures, 0) << error;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string bytes = testutil::ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_EQ(lines.size(), 1u + 2 * kRecords);
    EXPECT_EQ(lines[0], "a,b,c");  // one header, although both found the file new
    std::set<std::pair<int, int>> seen;
    for (size_t n = 1; n < lines.size(); ++n)
    {
        const wxString line = wxString::FromUTF8(lines[n].c_str());
        std::vector<wxString> cells;
        ASSERT_TRUE(SplitCsvLine(line, &cells)) << n;
        ASSERT_EQ(cells.size(), 3u) << n;
        long process = 0, i = 0;
        ASSERT_TRUE(cells[0].ToLong(&process) && cells[1].ToLong(&i)) << n;
        EXPECT_EQ(line, record(process, i)) << n;
        seen.insert({process, i});
    }
    EXPECT_EQ(seen.size(), 2u * kRecords);

    ServiceLogTable table;
    ASSERT_TRUE(ReadServiceLog(path, &table, &error));
    EXPECT_EQ(table.rows.size(), 2u * kRecords);
    EXPECT_EQ(table.damagedLines, 0);
}

TEST(ServiceLogTest, FullDiskIsAnErrorAndLeavesNoHalfRecord)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    wxString error;
    ASSERT_TRUE(AppendCsvRecord(path, kHeader, wxT("1,2,3"), &error)) << error;
    const std::string before = testutil::ReadFile(path);
    // A file size limit a few bytes beyond the end stands in for a full disk: the record's
    // write stops part-way (EFBIG), as it would with ENOSPC. In a child, so that the limit
    // stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {before.size() + 4, before.size() + 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        wxString childError;
        const bool appended =
            AppendCsvRecord(path, kHeader, wxT("4,5,a long record that does not fit"), &childError);
        _exit(!appended && childError.find(wxString(path)) != wxString::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testutil::ReadFile(path), before);  // taken back whole
}

// A log replaced by a link (to another file, or to a device) is never written through, nor
// read as records; a file in the log's place that begins with another header is left alone.
TEST(ServiceLogTest, NeverThroughALinkNorIntoAForeignFile)
{
    TempDir dir;
    const std::string other = dir / "other.csv";
    WriteAll(other, "x,y\r\n1,2\r\n");
    const struct
    {
        const char* name;
        const char* target;  // of the link; null: a file with the content below
        const char* content;
        const char* reason;  // a word of the error
    } cases[] = {
        {"link.csv", "other.csv", nullptr, "Verknuepfung"},
        {"full.csv", "/dev/full", nullptr, "Verknuepfung"},
        {"foreign.csv", nullptr, "x,y\r\n1,2\r\n", "Kopfzeile"},
        {"longer.csv", nullptr, "a,b,c,d\r\n1,2,3,4\r\n", "Kopfzeile"},
        {"torn-header.csv", nullptr, "a,b", "Kopfzeile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        if (c.target)
            ASSERT_EQ(::symlink(c.target, path.c_str()), 0);
        else
            WriteAll(path, c.content);
        wxString error;
        EXPECT_FALSE(AppendCsvRecord(path, kHeader, wxT("7,8,9"), &error));
        EXPECT_NE(error.find(wxString(path)), wxString::npos) << error;
        EXPECT_NE(error.find(c.reason), wxString::npos) << error;
        if (c.content)
        {
            EXPECT_EQ(testutil::ReadFile(path), c.content);
        }
    }
    EXPECT_EQ(testutil::ReadFile(other), "x,y\r\n1,2\r\n");
    ServiceLogTable table;
    wxString error;
    EXPECT_FALSE(ReadServiceLog(wxString(dir / "link.csv"), &table, &error));
    EXPECT_NE(error.find(wxT("Verknuepfung")), wxString::npos) << error;

    // A pipe in the log's place is refused at once (not waited on).
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    EXPECT_FALSE(AppendCsvRecord(dir / "fifo.csv", kHeader, wxT("7,8,9"), &error));
    EXPECT_NE(error.find(wxT("keine gewoehnliche Datei")), wxString::npos) << error;

    // Our own header after an editor's byte order mark is ours.
    WriteAll(dir / "bom.csv", "\xEF\xBB\xBF"
                              "a,b,c\r\n1,2,3\r\n");
    EXPECT_TRUE(AppendCsvRecord(dir / "bom.csv", kHeader, wxT("4,5,6"), &error)) << error;
    EXPECT_EQ(testutil::ReadFile(dir / "bom.csv"), "\xEF\xBB\xBF"
                                                   "a,b,c\r\n1,2,3\r\n4,5,6\r\n");
}

TEST(ServiceLogTest, ReportsFolderThatIsALinkIsNotWrittenThrough)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "service").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "service/reports").c_str()), 0);
    CsvServiceJournal log(wxString(dir / "service"));
    const ServiceRecordResult r = log.Record(CalibrationDone(), TestContext());
    EXPECT_TRUE(r.reportWanted);
    EXPECT_FALSE(r.reportWritten);
    EXPECT_NE(r.reportError.find(wxT("Verknuepfung")), wxString::npos) << r.reportError;
    EXPECT_TRUE(r.recordWritten) << r.recordError;  // the record says the report is missing
    EXPECT_EQ(::rmdir((dir / "elsewhere").c_str()), 0) << "something was written there";
}

TEST(ServiceLogTest, LockTimeOutNamesTheFileAndTheCause)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    RecordFile holder;
    RecordFile waiter;
    wxString error;
    ASSERT_TRUE(holder.Open(path, RecordFile::Mode::OpenOrCreate, &error)) << error;
    ASSERT_TRUE(holder.Lock(1000, &error)) << error;
    ASSERT_TRUE(waiter.Open(path, RecordFile::Mode::OpenOrCreate, &error)) << error;
    EXPECT_FALSE(waiter.Lock(50, &error));
    EXPECT_NE(error.find(wxString(path)), wxString::npos) << error;
    EXPECT_NE(error.find(wxT("von einem anderen Programm gesperrt")), wxString::npos) << error;
    EXPECT_EQ(error.find(wxT("temporarily")), wxString::npos) << error;
}

// Each line that is no record comes out as skipped, with its number and the real reason.
TEST(ServiceLogReaderTest, SkippedLinesCarryTheirReason)
{
    TempDir dir;
    const std::string path = dir / "log.csv";
    WriteAll(path, "a,b,c\r\n"
                   "1,2,3\r\n"
                   "\xff\xfe,2,3\r\n"
                   "1,2\r\n"
                   "4,\"x,5\r\n" +
                       std::string(kMaxServiceLogLine + 10, 'x') +
                       "\r\n"
                       "1,2,3");
    ServiceLogReader reader;
    wxString error;
    ASSERT_TRUE(reader.Open(path, &error)) << error;
    EXPECT_EQ(reader.Columns(), (std::vector<wxString>{wxT("a"), wxT("b"), wxT("c")}));

    using Item = ServiceLogReader::Item;
    const struct
    {
        Item item;
        size_t line;
        SkippedLine reason;
    } expected[] = {
        {Item::Record, 0, SkippedLine::Torn},
        {Item::Skipped, 3, SkippedLine::NotUtf8},
        {Item::Skipped, 4, SkippedLine::WrongCellCount},
        {Item::Skipped, 5, SkippedLine::Torn},
        {Item::Skipped, 6, SkippedLine::TooLong},
        {Item::Skipped, 7, SkippedLine::Torn},  // the last line has no line end: cut short
        {Item::End, 0, SkippedLine::Torn},
    };
    std::vector<wxString> cells;
    for (const auto& e : expected)
    {
        const Item got = reader.Next(&cells, &error);
        EXPECT_EQ(got, e.item) << "line " << e.line;
        if (got == Item::Skipped && e.item == Item::Skipped)
        {
            EXPECT_EQ(reader.LineNumber(), e.line);
            EXPECT_EQ(reader.Reason(), e.reason) << "line " << e.line;
            EXPECT_FALSE(SkippedLineText(reader.Reason()).empty());
        }
    }
    ServiceLogTable table;
    ASSERT_TRUE(ReadServiceLog(path, &table, &error)) << error;
    EXPECT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.damagedLines, 5);
}

// Where the record cannot go, the operation's result is unchanged: Record says what is
// missing and why.
TEST(ServiceLogTest, UnwritableFolderIsReportedNotThrown)
{
    TempDir dir;
    // A plain file where the service folder should be: even root cannot create it.
    WriteAll(dir / "service", "x");
    CsvServiceJournal log(wxString(dir / "service"));
    const ServiceRecordResult r = log.Record(CalibrationDone(), TestContext());
    EXPECT_FALSE(r.recordWritten);
    EXPECT_NE(r.recordError.find(wxT("service")), wxString::npos) << r.recordError;
    EXPECT_TRUE(r.reportWanted);
    EXPECT_FALSE(r.reportWritten);
    EXPECT_FALSE(r.reportError.empty());
    EXPECT_EQ(testutil::ReadFile(dir / "service"), "x");

    if (::geteuid() == 0)
        return;  // root ignores the mode bits below
    TempDir ro;
    ASSERT_EQ(::mkdir((ro / "service").c_str(), 0555), 0);
    CsvServiceJournal roLog(wxString(ro / "service"));
    EXPECT_FALSE(roLog.Record(CalibrationDone(), TestContext()).recordWritten);
}

TEST(ServiceLogTest, CalibrationDoneLeavesARecordNamingItsReport)
{
    TempDir dir;
    TimeZone tz("UTC0");
    const wxString folder = ServiceFolderFor(wxString(dir / "brenta.ini"));
    EXPECT_EQ(folder, wxString(dir / "service"));
    CsvServiceJournal log(folder);

    ServiceRecordResult r = log.Record(CalibrationDone(wxT("=SN1")), TestContext());
    ASSERT_TRUE(r.recordWritten) << r.recordError;
    ASSERT_TRUE(r.reportWritten) << r.reportError;
    EXPECT_EQ(r.reportPath, wxString(dir / "service/reports/_SN1_2026-12-15_113309.html"));

    // Same transmitter within the same second: a second report, nothing overwritten.
    r = log.Record(CalibrationDone(wxT("=SN1")), TestContext());
    ASSERT_TRUE(r.reportWritten) << r.reportError;
    EXPECT_EQ(r.reportPath, wxString(dir / "service/reports/_SN1_2026-12-15_113309_2.html"));

    // A refusal: a record, no report.
    OperationOutcome refused = CalibrationDone(wxT("SN\"2,3\""));
    refused.result = OperationResult::Refused;
    refused.reason = wxT("zu stark");
    refused.writes.clear();
    r = log.Record(refused, TestContext());
    EXPECT_TRUE(r.recordWritten);
    EXPECT_FALSE(r.reportWanted);

    ServiceLogTable table;
    wxString error;
    ASSERT_TRUE(ReadServiceLog(log.LogFile(), &table, &error)) << error;
    EXPECT_EQ(table.columns, ServiceLogColumns());
    ASSERT_EQ(table.rows.size(), 3u);
    const int serial = table.ColumnIndex(wxT("serial_number"));
    const int report = table.ColumnIndex(wxT("report"));
    const int result = table.ColumnIndex(wxT("result"));
    ASSERT_GE(serial, 0);
    // Read back as the transmitter gave them; in the file the first is neutralised.
    EXPECT_EQ(table.rows[0][serial], wxT("=SN1"));
    EXPECT_EQ(table.rows[2][serial], wxT("SN\"2,3\""));
    EXPECT_EQ(table.rows[0][report], wxT("reports/_SN1_2026-12-15_113309.html"));
    EXPECT_EQ(table.rows[2][report], wxT(""));
    EXPECT_EQ(table.rows[2][result], wxT("refused"));
    EXPECT_NE(testutil::ReadFile(log.LogFile().ToStdString()).find(",'=SN1,"), std::string::npos);
}

TEST(ServiceLogTest, MissingLogReadsAsEmpty)
{
    TempDir dir;
    ServiceLogTable table;
    wxString error;
    EXPECT_TRUE(ReadServiceLog(wxString(dir / "none.csv"), &table, &error));
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(table.columns.empty());
    EXPECT_FALSE(wxFileName::FileExists(wxString(dir / "none.csv")));
}

}  // namespace

// What the front ends and the due dates ask the journal as a ServiceStore: the history of one
// transmitter (serial without regard to case and blanks), its interrupted operation, its
// customer and location, and per transmitter its last calibration that was done.
TEST(ServiceLogTest, TheJournalAnswersAsAServiceStore)
{
    TempDir dir;
    TimeZone tz("UTC0");
    CsvServiceJournal journal(wxString(dir / "service"));
    ServiceStore& store = journal;

    OperationOutcome first = CalibrationDone(wxT("SN1"));
    first.evidence.site.customer = wxT("Stadtwerke");
    first.evidence.site.location = wxT("Pumpwerk 3");
    ServiceContext context = TestContext();
    context.technician = wxT("Erika");
    ASSERT_TRUE(journal.Record(first, context).recordWritten);
    context.technician = wxT("Max");
    ASSERT_TRUE(journal.Record(TwoPointDone(wxT("SN2")), context).recordWritten);
    OperationOutcome refused = CalibrationDone(wxT("SN1"));
    refused.result = OperationResult::Refused;
    refused.writes.clear();
    refused.evidence.site = ServiceSite{};
    ASSERT_TRUE(journal.Record(refused, context).recordWritten);
    OperationOutcome started = CalibrationDone(wxT("SN2"));
    started.result = OperationResult::Started;
    ASSERT_TRUE(store.AppendStarted(started, context).recordWritten);

    struct Collect : ServiceHistorySink
    {
        void OnRecord(const std::vector<wxString>& columns,
                      const std::vector<wxString>& cells) override
        {
            const auto at = std::find(columns.begin(), columns.end(), wxT("result"));
            results.push_back(cells[at - columns.begin()]);
        }
        void OnInterrupted(const std::vector<wxString>& notices) override { open = notices; }
        std::vector<wxString> results;
        std::vector<wxString> open;
    } sn1, all;
    wxString error;
    ASSERT_EQ(store.StreamHistory(wxT(" sn1 "), &sn1, &error), HistoryRead::Read) << error;
    EXPECT_EQ(sn1.results, (std::vector<wxString>{wxT("done"), wxT("refused")}));
    EXPECT_TRUE(sn1.open.empty());
    ASSERT_EQ(store.StreamHistory(wxString(), &all, &error), HistoryRead::Read) << error;
    EXPECT_EQ(all.results.size(), 4u);
    ASSERT_EQ(all.open.size(), 1u);
    EXPECT_NE(all.open[0].find(wxT("SN2: letzte Operation unterbrochen")), wxString::npos)
        << all.open[0];

    EXPECT_EQ(store.InterruptedOperation(wxT("SN1")), wxT(""));
    EXPECT_EQ(store.InterruptedOperation(wxT("sn2")), all.open[0]);
    const ServiceSite site = LastServiceSite(store, wxT("SN1"));
    EXPECT_EQ(site.customer, wxT("Stadtwerke"));
    EXPECT_EQ(site.location, wxT("Pumpwerk 3"));

    std::vector<LastCalibration> due;
    ASSERT_TRUE(store.LastCalibrations(&due, &error)) << error;
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].serialNumber, wxT("SN1"));
    EXPECT_EQ(due[0].technician, wxT("Erika"));
    EXPECT_EQ(due[0].customer, wxT("Stadtwerke"));
    EXPECT_EQ(due[1].serialNumber, wxT("SN2"));
    EXPECT_EQ(due[1].technician, wxT("Max"));
    EXPECT_EQ(due[1].time, wxT("2026-12-15T11:33:09+00:00"));

    // Another program's CSV in the log's place is no history.
    WriteAll(dir / "service/service-log.csv", "a,b\r\n1,2\r\n");
    EXPECT_EQ(store.StreamHistory(wxString(), &all, &error), HistoryRead::NotAServiceLog);
}

// Several transmitters recording at once make the service folder at the same moment: each of
// them finds it made, none fails because another was quicker.
TEST(ServiceLogTest, FolderMadeFromSeveralThreadsAtOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        TempDir dir;
        const wxString folder = wxString::FromUTF8((dir / "service/reports").c_str());
        constexpr int kThreads = 8;
        std::vector<std::thread> threads;
        std::vector<int> made(kThreads, 0);
        std::vector<wxString> errors(kThreads);
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { made[i] = MakeFolder(folder, &errors[i]) ? 1 : 0; });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(made[i], 1) << errors[i];
    }
}

// One service journal, many writers: threads of one program (one per transmitter of a batch),
// each with a journal object of its own on the same folder, record at once. Every record is
// whole, every started record has its completion, the hash chain is unbroken and each report
// has a name of its own. Also run under ThreadSanitizer (label threads).
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "record/csv_service_journal.h"
#include "record/record_chain.h"
#include "record/service_log.h"
#include "tests/service/service_test_util.h"

using namespace svctest;

namespace
{
TEST(JournalThreads, ManyWritersKeepEveryRecordWholeAndChained)
{
    constexpr int kWriters = 6;
    constexpr int kOperations = 5;
    TempDir dir;
    const wxString folder = wxString(dir / "service");
    std::vector<std::thread> writers;
    std::vector<int> recorded(kWriters, 0);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back(
            [&, w]
            {
                CsvServiceJournal journal(folder);
                const wxString serial = wxString::Format(wxT("SN7%02d"), w);
                for (int n = 0; n < kOperations; ++n)
                {
                    OperationOutcome started = CalibrationDone(serial);
                    started.result = OperationResult::Started;
                    const ServiceRecordResult start = journal.AppendStarted(started, TestContext());
                    const ServiceRecordResult done =
                        journal.Complete(CalibrationDone(serial), TestContext(), start);
                    // Each report of the same transmitter in the same second gets its own name.
                    if (start.recordWritten && done.recordWritten && done.reportWritten)
                        ++recorded[w];
                }
            });
    for (std::thread& t : writers)
        t.join();
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(recorded[w], kOperations) << w;

    ServiceLogTable table;
    wxString error;
    ASSERT_TRUE(ReadServiceLog(ServiceLogFile(folder), &table, &error)) << error;
    EXPECT_EQ(table.damagedLines, 0);
    ASSERT_EQ(table.rows.size(), size_t(2 * kWriters * kOperations));
    // Per transmitter: started, done, started, done, ... in its own order.
    size_t serialColumn = 0, resultColumn = 0, reportColumn = 0;
    for (size_t i = 0; i < table.columns.size(); ++i)
    {
        if (table.columns[i] == wxT("serial_number"))
            serialColumn = i;
        if (table.columns[i] == wxT("result"))
            resultColumn = i;
        if (table.columns[i] == wxT("report"))
            reportColumn = i;
    }
    std::map<wxString, int> seen;
    std::map<wxString, int> reports;
    for (const auto& row : table.rows)
    {
        const int n = seen[row[serialColumn]]++;
        EXPECT_EQ(row[resultColumn], n % 2 == 0 ? wxT("started") : wxT("done"));
        if (reportColumn > 0 && !row[reportColumn].empty())
            ++reports[row[reportColumn]];
    }
    EXPECT_EQ(seen.size(), size_t(kWriters));
    for (const auto& [report, count] : reports)
        EXPECT_EQ(count, 1) << report;

    ChainCheck check;
    ASSERT_TRUE(VerifyServiceLogChain(ServiceLogFile(folder), &check, &error)) << error;
    EXPECT_EQ(check.found, ChainCheck::Break::None) << check.lineNumber;
    EXPECT_EQ(check.checked, size_t(2 * kWriters * kOperations));
}
}  // namespace

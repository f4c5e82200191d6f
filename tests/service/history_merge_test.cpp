// A transmitter's local and fleet records as one list: the same record once (by record_id, or
// for a line of an older program by its time, serial number, operation and result), marked
// where it is kept, oldest first by instant (the server writes times in its own offset); a
// report cell names a file in the service folder or none.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "record/history_merge.h"

namespace
{

// A table with the columns time, serial_number, operation, result, record_id (+ computer).
ServiceLogTable Table(const std::vector<std::vector<const char*>>& rows, bool fleet = false)
{
    ServiceLogTable t;
    t.columns = {wxT("time"), wxT("serial_number"), wxT("operation"), wxT("result"),
                 wxT("record_id")};
    if (fleet)
        t.columns.push_back(wxT("computer"));
    for (const auto& r : rows)
    {
        std::vector<wxString> cells;
        for (const char* c : r)
            cells.push_back(wxString::FromUTF8(c));
        t.rows.push_back(cells);
    }
    return t;
}

}  // namespace

TEST(HistoryMerge, EachRecordOnceMarkedWhereItIsKept)
{
    const ServiceLogTable local = Table({
        {"2026-12-01T10:00:00+01:00", "SN1", "calibration", "started", "AAAA-1"},
        {"2026-12-01T10:01:00+01:00", "SN1", "calibration", "done", "aaaa-2"},
        // An older program's line: no record_id.
        {"2026-11-01T09:00:00+01:00", "SN1", "verification", "done", ""},
        {"2026-12-02T08:00:00+01:00", "SN1", "verification", "done", "aaaa-3"},
    });
    const ServiceLogTable fleet = Table(
        {
            {"2026-12-01T10:00:00+01:00", "SN1", "calibration", "started", "aaaa-1", "a"},
            {"2026-12-01T10:01:00+01:00", "SN1", "calibration", "done", "aaaa-2", "a"},
            // The older line, uploaded under a name-based id; serial as another laptop wrote it.
            // The server gives times in its own offset.
            {"2026-11-01T08:00:00+00:00", " sn1 ", "verification", "done", "5555-5", "a"},
            // Later than the local check at 07:00 UTC, although its text sorts first.
            {"2026-12-02T07:30:00+00:00", "SN1", "verification", "done", "cccc-1", "c"},
            {"2026-10-01T09:00:00+02:00", "SN1", "calibration", "done", "bbbb-1", "b"},
        },
        true);
    const std::vector<MergedRecord> merged = MergeHistories(local, fleet);
    ASSERT_EQ(6u, merged.size());
    const struct
    {
        const char* time;
        RecordPlace place;
        const char* computer;
    } expected[] = {
        {"2026-10-01T09:00:00+02:00", RecordPlace::FleetOnly, "b"},
        {"2026-11-01T09:00:00+01:00", RecordPlace::Both, "a"},
        {"2026-12-01T10:00:00+01:00", RecordPlace::Both, "a"},
        {"2026-12-01T10:01:00+01:00", RecordPlace::Both, "a"},
        {"2026-12-02T08:00:00+01:00", RecordPlace::LocalOnly, ""},
        {"2026-12-02T07:30:00+00:00", RecordPlace::FleetOnly, "c"},
    };
    for (size_t i = 0; i < merged.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(wxString(expected[i].time), merged[i].Cell(wxT("time")));
        EXPECT_EQ(expected[i].place, merged[i].place);
        EXPECT_EQ(wxString(expected[i].computer), merged[i].Cell(wxT("computer")));
    }
    // A record in both keeps the journal's cells.
    EXPECT_EQ(wxT("AAAA-1"), merged[2].Cell(wxT("record_id")));
}

TEST(HistoryMerge, IdenticalOlderLinesPairOneToOne)
{
    const std::vector<const char*> line = {"2026-11-01T09:00:00+01:00", "SN1", "check", "done", ""};
    const ServiceLogTable local = Table({line, line});
    const ServiceLogTable fleet =
        Table({{"2026-11-01T09:00:00+01:00", "SN1", "check", "done", "5555-1", "a"}}, true);
    const std::vector<MergedRecord> merged = MergeHistories(local, fleet);
    ASSERT_EQ(2u, merged.size());
    EXPECT_EQ(RecordPlace::Both, merged[0].place);
    EXPECT_EQ(RecordPlace::LocalOnly, merged[1].place);
}

TEST(HistoryMerge, ReportCellNamesAFileInTheReportsFolderOnly)
{
    const wxString folder = wxT("/srv/service");
    EXPECT_EQ(wxFileName(ServiceReportsFolder(folder), wxT("SN1_2026.html")).GetFullPath(),
              LocalReportFile(folder, wxT("reports/SN1_2026.html")));
    for (const char* cell : {"", "reports/", "reports/../settings.ini", "reports/a/b.html",
                             "/etc/passwd", "reports\\x.html", "other/x.html", "reports/c:x"})
    {
        SCOPED_TRACE(cell);
        EXPECT_EQ(wxString(), LocalReportFile(folder, wxString::FromUTF8(cell)));
    }
}

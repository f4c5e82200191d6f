// The batch summary: one line per transmitter with its own report linked, outside text
// escaped, a port that never ran named, and a page that never overwrites another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

#include "record/batch_report.h"
#include "tests/service/service_test_util.h"
#include "tests/support/file_text.h"

using namespace svctest;

namespace
{

bool Has(const wxString& html, const wxString& part)
{
    return html.find(part) != wxString::npos;
}

// Three different endings for both tests: COM3 finished with a report, COM4 was interrupted and
// has no report path, COM5 never ran.
std::vector<BatchReportRow> ThreeRows()
{
    std::vector<BatchReportRow> rows(3);
    rows[0].port = wxT("COM3");
    rows[0].ended = true;
    rows[0].outcome = CalibrationDone(wxT("SN111"));
    rows[0].record.reportWritten = true;
    rows[0].record.reportPath = wxT("/x/reports/SN111_2026-12-15_103309.html");
    rows[1].port = wxT("COM4");
    rows[1].ended = true;
    // Markup and an ampersand in one serial, so a page that inserts it raw shows up in the
    // escaping checks.
    rows[1].outcome = CalibrationDone(wxT("<b>SN&2</b>"));
    rows[1].outcome.result = OperationResult::Interrupted;
    // Neither ended nor an outcome is set here, so the note alone carries the reason.
    rows[2].port = wxT("COM5");
    rows[2].note = wxT("Port belegt");
    return rows;
}

}  // namespace

TEST(BatchReportTest, OneLinePerTransmitterWithItsReportLinked)
{
    TimeZone tz("UTC0");
    const wxString html = BuildBatchReport(ThreeRows(), TestContext(), wxT("BATCH_x"));
    EXPECT_TRUE(Has(html, wxT("<td>COM3</td><td>SN111</td>")));
    // The href drops the folder /x/reports/ and the link text also drops .html, so the link
    // resolves only beside the report.
    EXPECT_TRUE(
        Has(html, wxT("<a href=\"SN111_2026-12-15_103309.html\">SN111_2026-12-15_103309</a>")));
    EXPECT_TRUE(Has(html, wxT("1040.0 ppm")));  // as found
    // The interrupted transmitter: its serial escaped, no link, its result named.
    EXPECT_TRUE(Has(html, wxT("&lt;b&gt;SN&amp;2&lt;/b&gt;")));
    // Searching for the tag together with the serial keeps bold markup of the page itself from
    // failing this.
    EXPECT_FALSE(Has(html, wxT("<b>SN")));
    // The port that never ran: its row and why.
    EXPECT_TRUE(Has(html, wxT("<td>COM5</td><td></td>")));
    EXPECT_TRUE(Has(html, wxT("Port belegt")));
    size_t rowsSeen = 0;
    // Each search resumes one character past the last hit, so the loop ends; a row counts only if
    // its first cell starts with COM.
    for (size_t at = html.find(wxT("<tr><td>COM")); at != wxString::npos;
         at = html.find(wxT("<tr><td>COM"), at + 1))
        ++rowsSeen;
    EXPECT_EQ(rowsSeen, 3u);
}

TEST(BatchReportTest, FileIsNamedByTheTimeAndNeverOverwritten)
{
    TimeZone tz("UTC0");
    TempDir dir;
    const wxString folder = wxString::FromUTF8((dir.Path() + "/reports").c_str());
    ServiceContext context = TestContext();
    wxString first, second, error;
    ASSERT_TRUE(WriteBatchReport(folder, ThreeRows(), context, &first, &error)) << error;
    // The same context means the same time and so the same wanted name, which forces the _2
    // suffix.
    ASSERT_TRUE(WriteBatchReport(folder, ThreeRows(), context, &second, &error)) << error;
    EXPECT_EQ(wxFileName(first).GetFullName(), BatchReportFileName(context.when));
    EXPECT_TRUE(wxFileName(first).GetFullName().StartsWith(wxT("BATCH_")));
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.EndsWith(wxT("_2.html")));
    // Read after the second write, so the first file must still exist and hold a summary.
    EXPECT_TRUE(Has(wxString::FromUTF8(testutil::ReadFile(first.ToStdString()).c_str()),
                    wxT("Sammelprotokoll")));
}

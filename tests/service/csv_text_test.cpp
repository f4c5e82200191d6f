// CSV cells: quoting, the spreadsheet formula rule, line breaks, splitting back, numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "record/csv_text.h"

namespace
{

// Each row is checked both ways, text to cell and cell to text. readBack differs from text just
// where line breaks were flattened to blanks, which cannot be undone.
struct CellCase
{
    const char* text;      // outside text as it came in
    const char* cell;      // what the line holds
    const char* readBack;  // what SplitCsvLine + RestoreFormulaText give back
};

TEST(CsvTextTest, OutsideTextBecomesOneSafeCellAndReadsBack)
{
    // The apostrophe goes in before the quoting, so it ends up inside the quotes in the HYPERLINK
    // row. Text that already starts with an apostrophe gets a second one, or reading back would
    // strip its own.
    const CellCase cases[] = {
        {"SN123456", "SN123456", "SN123456"},
        {"", "", ""},
        {"a,b", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"quoted\", with comma", "\"\"\"quoted\"\", with comma\"", "\"quoted\", with comma"},
        {"line1\nline2", "line1 line2", "line1 line2"},
        {"line1\r\nline2\rline3", "line1 line2 line3", "line1 line2 line3"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
         "=HYPERLINK(\"http://x\",\"y\")"},
        {"=1+2", "'=1+2", "=1+2"},
        {"+49 30", "'+49 30", "+49 30"},
        {"-5", "'-5", "-5"},
        {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
        {"\tx", "'\tx", "\tx"},
        {"\rx", "' x", " x"},  // neutralised, then the CR flattened
        {"'quoted", "''quoted", "'quoted"},
        {" =x", " =x", " =x"},  // only the first character counts
        {"a=b", "a=b", "a=b"},
    };
    for (const CellCase& c : cases)
    {
        const wxString text = wxString::FromUTF8(c.text);
        const wxString cell = CsvTextCell(text);
        EXPECT_EQ(cell, wxString::FromUTF8(c.cell)) << "text: " << c.text;

        // Between two other cells, as in a record.
        std::vector<wxString> cells;
        EXPECT_TRUE(SplitCsvLine(wxT("x,") + cell + wxT(",y"), &cells)) << c.text;
        // ASSERT, because the indexing below needs three cells; a comma leaking out of the quotes
        // would make more.
        ASSERT_EQ(cells.size(), 3u) << c.text;
        EXPECT_EQ(cells[0], wxT("x"));
        EXPECT_EQ(RestoreFormulaText(cells[1]), wxString::FromUTF8(c.readBack)) << c.text;
        EXPECT_EQ(cells[2], wxT("y"));
    }
}

TEST(CsvTextTest, NonAsciiTextStaysAsItIs)
{
    // The UTF-8 bytes are escaped; a hex escape runs on over any following hex digit, so the next
    // letter must not be a to f.
    const wxString name = wxString::FromUTF8("J\xc3\xbcrgen M\xc3\xbcller");
    EXPECT_EQ(CsvTextCell(name), name);
}

TEST(CsvTextTest, SplitTellsAnUnclosedQuote)
{
    std::vector<wxString> cells;
    EXPECT_FALSE(SplitCsvLine(wxT("a,\"b,c"), &cells));
    // Inside quotes the doubled quote is one character and the comma is text, giving b", as the
    // middle cell.
    EXPECT_TRUE(SplitCsvLine(wxT("a,\"b\"\",\",c"), &cells));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1], wxT("b\","));
    EXPECT_TRUE(SplitCsvLine(wxT(",,"), &cells));
    // Two commas bound three empty cells. The vector still held three, so this also shows that a
    // split replaces old contents.
    EXPECT_EQ(cells.size(), 3u);
}

TEST(CsvTextTest, FileNumbersUseAPointAndNoNeedlessDecimals)
{
    // -0.0001 at two decimals rounds to zero and must lose its sign; NaN and infinity become an
    // empty cell.
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1000, 3, "1000"}, {-25, 3, "-25"},       {1040.25, 2, "1040.25"},
        {15.5, 1, "15.5"}, {0.1 + 0.2, 3, "0.3"}, {-0.0001, 2, "0"},
        {NAN, 2, ""},      {INFINITY, 2, ""},     {33182.78, 1, "33182.8"},
    };
    // A German number format must not reach the file.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, since the next setlocale call may overwrite the returned string.
    const std::string saved = old != nullptr ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileNumber(c.value, c.decimals), wxString(c.text)) << c.value;
    // The locale is process-wide, so later tests would inherit it; EXPECT in the loop lets a
    // failure still reach this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace

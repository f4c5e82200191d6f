// The calibration report: content, escaping of outside text, self-contained A4 page, safe
// file names, both languages.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/translation.h>

#include "tests/support/file_text.h"
#include "record/calibration_report.h"
#include "tests/service/service_test_util.h"

using namespace svctest;

namespace
{

bool Has(const wxString& html, const wxString& part)
{
    return html.find(part) != wxString::npos;
}

// Installs the build's catalogue for a language for the test's lifetime.
class Catalogue
{
public:
    explicit Catalogue(const wxString& language)
    {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(BRENTA_TEST_LANG_DIR);
        auto* translations = new wxTranslations;
        wxTranslations::Set(translations);
        translations->SetLanguage(language);
        m_loaded = translations->AddCatalog(wxT("brenta"));
    }
    ~Catalogue() { wxTranslations::Set(nullptr); }
    bool Loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

TEST(CalibrationReportTest, HoldsWhatTheRecordOfACalibrationNeeds)
{
    TimeZone tz("UTC0");
    const wxString html = BuildCalibrationReport(CalibrationDone(), TestContext());
    // Identity and range, reference, as-found reading and its deviation, the point used,
    // as-left words, versions, date, technician, a line for the signature.
    for (const char* part : {"ZT123-FT",
                             "SN123456",
                             "0 - 2000 ppm",
                             "1000.0 ppm",
                             "1040.0 ppm",
                             "+40.0 ppm",
                             "(+4.00 %)",
                             "oberer Kalibrationspunkt",
                             "31508 (0.9615)",
                             "32768 (1.0000)",
                             "2010-03-05",
                             "2026-12-15",
                             "V1.00.000.0001",
                             "4.1",
                             "COM7 (/tmp/brenta-com7)",
                             "Erika Muster",
                             "2026-12-15 11:33:09+00:00",
                             "Unterschrift",
                             "Kalibrationsprotokoll",
                             "lang=\"de\"",
                             "<meta charset=\"utf-8\">"})
        EXPECT_TRUE(Has(html, wxString::FromUTF8(part))) << part;

    // Self-contained and laid out for A4 paper.
    EXPECT_TRUE(Has(html, wxT("@page { size: A4")));
    for (const char* outside : {"http:", "https:", "src=", "<link", "<script", "@import", "url("})
        EXPECT_FALSE(Has(html, wxString(outside))) << outside;
}

TEST(CalibrationReportTest, OutsideTextIsEscaped)
{
    TimeZone tz("UTC0");
    OperationOutcome o = CalibrationDone(wxT("<script>alert(1)</script>"));
    o.asFound.typeText = wxT("ZT\"><img src=x onerror=alert(2)>");
    o.devicePath = wxT("/tmp/a&b");
    ServiceContext c = TestContext();
    c.technician = wxT("O'Brien <b>");
    c.programVersion = wxString::FromUTF8("V1\x01");
    const wxString html = BuildCalibrationReport(o, c);
    EXPECT_FALSE(Has(html, wxT("<script")));
    EXPECT_FALSE(Has(html, wxT("<img")));
    EXPECT_FALSE(Has(html, wxT("<b>")));
    EXPECT_TRUE(Has(html, wxT("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(Has(html, wxT("ZT&quot;&gt;&lt;img src=x onerror=alert(2)&gt;")));
    EXPECT_TRUE(Has(html, wxT("/tmp/a&amp;b")));
    EXPECT_TRUE(Has(html, wxT("O&#39;Brien &lt;b&gt;")));
    EXPECT_FALSE(Has(html, wxT("\x01")));
}

TEST(CalibrationReportTest, FileNamesAreSafeWhateverTheSerialNumber)
{
    TimeZone tz("UTC0");
    const struct
    {
        const char* serial;
        const char* name;
    } cases[] = {
        {"SN123456", "SN123456_2026-12-15_113309.html"},
        {"../../etc/passwd", "_._.._etc_passwd_2026-12-15_113309.html"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j_2026-12-15_113309.html"},
        {"", "unknown_2026-12-15_113309.html"},
        {"///", "unknown_2026-12-15_113309.html"},
        {".hidden", "_hidden_2026-12-15_113309.html"},
        // Never an option to a command run on the file name.
        {"-rf", "_rf_2026-12-15_113309.html"},
        {"--x-1", "_-x-1_2026-12-15_113309.html"},
        {"\xc3\xa4\xc3\xb6\xc3\xbc", "unknown_2026-12-15_113309.html"},
        {"0123456789012345678901234567890123456789",
         "01234567890123456789012345678901_2026-12-15_113309.html"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CalibrationReportFileName(wxString::FromUTF8(k.serial), TestContext().when),
                  wxString(k.name))
            << k.serial;
}

TEST(CalibrationReportTest, EnglishCatalogueGivesAnEnglishReport)
{
    TimeZone tz("UTC0");
    Catalogue english(wxT("en"));
    ASSERT_TRUE(english.Loaded()) << "no English catalogue in " << BRENTA_TEST_LANG_DIR;
    const wxString html = BuildCalibrationReport(CalibrationDone(), TestContext());
    for (const char* part : {"lang=\"en\"", "Calibration record", "Serial number",
                             "Reference value", "Signature", "upper calibration point"})
        EXPECT_TRUE(Has(html, wxString(part))) << part;
    EXPECT_FALSE(Has(html, wxT("Kalibrationsprotokoll")));
    EXPECT_FALSE(Has(html, wxT("Unterschrift")));
}

TEST(CalibrationReportTest, GermanCatalogueKeepsTheGermanTexts)
{
    TimeZone tz("UTC0");
    Catalogue german(wxT("de"));
    ASSERT_TRUE(german.Loaded());
    const wxString html = BuildCalibrationReport(CalibrationDone(), TestContext());
    for (const char* part :
         {"lang=\"de\"", "Kalibrationsprotokoll", "Referenzwert", "Unterschrift"})
        EXPECT_TRUE(Has(html, wxString(part))) << part;
}

TEST(CalibrationReportTest, ReferenceGasVerdictsPlotAndDueDate)
{
    TimeZone tz("UTC0");
    ServiceContext c = TestContext();
    c.calibrationIntervalMonths = 12;
    const wxString html =
        BuildCalibrationReport(CalibrationDone(), c, wxT("SN123456_2026-12-15_113309"));
    for (const char* part :
         {"Bericht-Nr. SN123456_2026-12-15_113309", "CO2-1000-LOT7", "\u00b110.0 ppm", "2027-06-30",
          "1013.2 hPa", "22.5 \u00b0C", "\u00b160.0 ppm", "<td class=\"pass\">bestanden",
          "+0.0 ppm", "<svg", "<polyline", "2027-12-15"})
        EXPECT_TRUE(Has(html, wxString::FromUTF8(part))) << part;
    EXPECT_FALSE(Has(html, wxT("ueberfaellig")));
    for (const char* outside : {"<script", "href=", "src=", "url("})
        EXPECT_FALSE(Has(html, wxString(outside))) << outside;

    // A skipped as-left check judges nothing and says why; an expired certificate used with
    // confirmation says so; a due date in the past is overdue.
    OperationOutcome o = CalibrationDone();
    o.evidence.leftCheck = AsLeftCheck::Skipped;
    o.evidence.left = CheckVerdict::None;
    o.evidence.leftReading = NAN;
    o.evidence.found = CheckVerdict::Fail;
    o.evidence.gas.expiredConfirmed = true;
    o.asLeft.lastCalibration = wxT("2024-01-10");
    const wxString skipped = BuildCalibrationReport(o, c, wxT("N1"));
    for (const char* part : {"<td class=\"none\">nicht geprueft", "Wartezeit uebersprungen",
                             "<td class=\"fail\">nicht bestanden",
                             "abgelaufen, Verwendung bestaetigt", "2025-01-10 (ueberfaellig)"})
        EXPECT_TRUE(Has(skipped, wxString::FromUTF8(part))) << part;

    // The drawing's coordinates keep "." under a German locale (a "," breaks the SVG).
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    {
        const wxString german = BuildCalibrationReport(CalibrationDone(), c, wxT("N1"));
        std::setlocale(LC_NUMERIC, previous.c_str());
        const wxString svg = german.Mid(german.find(wxT("<svg")));
        EXPECT_TRUE(Has(german, wxT("1040,0 ppm")));  // the text follows the locale
        EXPECT_FALSE(svg.BeforeFirst(wxT('>'), nullptr).empty());
        for (const wxChar* attr : {wxT("cx=\""), wxT("cy=\""), wxT(" y=\""), wxT(" x=\"")})
        {
            const size_t at = svg.find(attr);
            ASSERT_NE(at, wxString::npos) << attr;
            const wxString value = svg.Mid(at + wxStrlen(attr)).BeforeFirst(wxT('"'));
            EXPECT_EQ(value.find(wxT(',')), wxString::npos) << attr << value;
        }
    }

    // The gas identifier is outside text like any other.
    o.evidence.gas.id = wxT("=cmd|' /C calc'!A0 <script>\"x\",y");
    const wxString hostile = BuildCalibrationReport(o, c, wxT("N1"));
    EXPECT_FALSE(Has(hostile, wxT("<script")));
    EXPECT_TRUE(Has(hostile, wxT("=cmd|&#39; /C calc&#39;!A0 &lt;script&gt;&quot;x&quot;,y")));
}

// A two-point calibration: both gases in the gas table and in the results with their
// verdicts, both references with their bands in the plot, both points named as written.
TEST(CalibrationReportTest, TwoPointCalibrationShowsBothGases)
{
    TimeZone tz("UTC0");
    const wxString html = BuildCalibrationReport(TwoPointDone(), TestContext(), wxT("N2"));
    for (const char* part :
         {"<tr><th>Pruefgas 1 (niedrig)</th><td class=\"nw\">400.0 ppm, N2-LOT3, \u00b15.0 "
          "ppm</td>",
          "Pruefgas 2 (hoch) / Zertifikat</th><td>CO2-1600-LOT8",
          "beide Kalibrationspunkte (Zweipunkt-Kalibration)",
          "<tr><th>Pruefgas 1 wie vorgefunden</th><td class=\"nw\">470.0 ppm</td><td "
          "class=\"nw\">+70.0 ppm (+17.50 %)</td><td class=\"nw\">\u00b142.0 ppm</td><td "
          "class=\"fail\">nicht bestanden",
          "<tr><th>Pruefgas 1 nach der Kalibration</th><td class=\"nw\">401.0 ppm</td><td "
          "class=\"nw\">+1.0 ppm (+0.25 %)</td><td class=\"nw\">\u00b142.0 ppm</td><td "
          "class=\"pass\">bestanden",
          "<tr><th>Pruefgas 2 wie vorgefunden</th><td class=\"nw\">1790.0 ppm</td>",
          "<tr><th>Pruefgas 2 nach der Kalibration</th><td class=\"nw\">1600.0 ppm</td>"})
        EXPECT_TRUE(Has(html, wxString::FromUTF8(part))) << part << "\n" << html;
    // Two labelled reference lines, each with its band inside the plot.
    const wxString svg = html.Mid(html.find(wxT("<svg")));
    size_t lines = 0;
    for (size_t at = svg.find(wxT("stroke-dasharray")); at != wxString::npos;
         at = svg.find(wxT("stroke-dasharray"), at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    auto count = [&](const wxString& what)
    {
        size_t n = 0;
        for (size_t at = svg.find(what); at != wxString::npos; at = svg.find(what, at + 1))
            ++n;
        return n;
    };
    // Both plateaus as found (four circles) and the as-left readings (two squares), each
    // mark once more in the legend.
    EXPECT_EQ(count(wxT("<circle")), 5u);
    EXPECT_EQ(count(wxT("width=\"6\" height=\"6\"")), 3u);
    EXPECT_TRUE(Has(svg, wxT(">Referenz 400 ppm<"))) << svg;
    EXPECT_TRUE(Has(svg, wxT(">Referenz 1600 ppm<"))) << svg;
    // Both bands (400 +/- 42 ppm and 1600 +/- 78 ppm) lie inside the plot area (y 10 to 150).
    const std::string text = svg.utf8_string();
    const std::regex bandRect(
        "<rect x=\"80\" y=\"([0-9.]+)\" width=\"550\" height=\"([0-9.]+)\" fill=\"#dfe9df\"/>");
    size_t bands = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), bandRect), end; m != end; ++m, ++bands)
    {
        const double top = std::stod((*m)[1]), height = std::stod((*m)[2]);
        EXPECT_GE(top, 10.0) << m->str();
        EXPECT_LE(top + height, 150.0) << m->str();
    }
    EXPECT_EQ(bands, 2u);
}

bool HaveBrowserAndPdfText()
{
    return std::system(
               "command -v chromium >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// The report file printed to PDF by a real browser (headless, without the browser's own
// header and footer: what is on the page is the report's), one text per page.
std::vector<std::string> PrintedPages(const TempDir& dir, const wxString& path)
{
    const std::string html = path.utf8_string();
    const std::string pdf = dir.Path() + "/report.pdf";
    const std::string profile = dir.Path() + "/profile";
    const std::string print = "timeout 120 chromium --headless --no-sandbox --disable-gpu "
                              "--no-first-run --user-data-dir='" +
                              profile + "' --no-pdf-header-footer --print-to-pdf='" + pdf +
                              "' 'file://" + html + "' >/dev/null 2>&1";
    std::vector<std::string> pages;
    EXPECT_EQ(std::system(print.c_str()), 0) << print;
    for (int page = 1; page <= 20; ++page)
    {
        const std::string txt = dir.Path() + "/page.txt";
        const std::string cmd = "pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " '" + pdf + "' '" + txt + "' 2>/dev/null";
        const std::string text =
            std::system(cmd.c_str()) == 0 ? testutil::ReadFile(txt) : std::string();
        if (text.empty())
            break;
        pages.push_back(text);
    }
    return pages;
}

// The report as a printer gets it: written to the reports folder, printed to PDF by a real
// browser, and the PDF's text read back.
TEST(CalibrationReportTest, PrintedByABrowserCarriesNumberVerdictsAndGasOnEveryPage)
{
    if (!HaveBrowserAndPdfText())
        GTEST_SKIP() << "chromium or pdftotext not installed (scripts/setup.sh installs them)";
    TimeZone tz("UTC0");
    Catalogue german(wxT("de"));
    TempDir dir;
    ServiceContext c = TestContext();
    c.calibrationIntervalMonths = 12;
    OperationOutcome o = CalibrationDone();
    o.evidence.gas.id = wxT("CO2-1000-LOT7 <b>&");
    wxString path, error;
    // Two reports within one second get two numbers.
    ASSERT_TRUE(WriteCalibrationReport(wxString::FromUTF8(dir.Path()), o, c, &path, &error))
        << error;
    ASSERT_TRUE(WriteCalibrationReport(wxString::FromUTF8(dir.Path()), o, c, &path, &error))
        << error;
    const std::string number = "SN123456_2026-12-15_113309_2";
    std::string all;
    const std::vector<std::string> printed = PrintedPages(dir, path);
    const int pages = static_cast<int>(printed.size());
    for (int page = 1; page <= pages; ++page)
    {
        const std::string& text = printed[page - 1];
        EXPECT_NE(text.find(number), std::string::npos) << "page " << page << ":\n" << text;
        all += text;
    }
    std::printf("report printed on %d A4 page(s)\n", pages);
    ASSERT_GE(pages, 1);
    for (const char* part :
         {"CO2-1000-LOT7 <b>&", "bestanden", "Prüfgas", "±60.0 ppm", "2027-12-15", "Unterschrift"})
        EXPECT_NE(all.find(part), std::string::npos) << part << " in:\n" << all;
}

// What an auditor looks for, on paper, in both languages, for a calibration and for a check
// without adjustment: who calibrated for whom and where, the method, the decision rule, the
// expanded uncertainty with its coverage factor, the gas's traceability, the issue date apart
// from the calibration date, the approval, the page counter and the end mark, printed by the
// report itself (the browser's own header and footer are off).
TEST(CalibrationReportTest, PrintedReportStatesWhatAnAuditorAsksFor)
{
    if (!HaveBrowserAndPdfText())
        GTEST_SKIP() << "chromium or pdftotext not installed (scripts/setup.sh installs them)";
    TimeZone tz("UTC0");
    // A check: the same transmitter read and judged, nothing written.
    OperationOutcome check = CalibrationDone();
    check.kind = OperationKind::Verification;
    check.writes.clear();
    check.asLeft = TransmitterSnapshot{};
    check.evidence.leftCheck = AsLeftCheck::NotRun;
    check.evidence.left = CheckVerdict::None;
    check.evidence.leftReading = NAN;
    check.evidence.readings = {{-4, 1041, false}, {-2, 1039, false}, {0, 1040, false}};
    const struct
    {
        const char* language;
        bool checkOnly;
        bool approved;  // [Service] ApprovedBy set
        std::vector<const char*> expected;
        std::vector<const char*> absent;
    } cases[] = {
        {"de",
         false,
         true,
         {"Kalibrationsprotokoll",
          "Prüflabor Nord",
          "Hafenstraße 5, 20457 Hamburg",
          "Stadtwerke Kiel",
          "Pumpwerk 3, Halle B",
          "Einpunkt-Justierung des CO2-Kanals",
          "Stabilitätsfenster von 180 s",
          "±(30 ppm + 3 % × Referenzwert) = ±60.0 ppm",
          "Einfache Akzeptanz",
          "nicht abgezogen",
          "±20.1 ppm (k = 2;",
          "Rückführung",
          "Zertifikat CO2-1000-LOT7",
          "Datum der Kalibration",
          "2026-12-15 11:33:09+00:00",
          "Ausgestellt am",
          "2026-12-16 08:00:00+00:00",
          "Freigegeben von",
          "Dr. Jana Prüfer",
          "Seite 1 von 2",
          "Seite 2 von 2",
          "Ende des Berichts",
          "Verlauf des CO2-Messwerts",
          "Referenz 1000 ppm",
          "1000 ppm",
          "wie vorgefunden",
          "nach der Kalibration"},
         {"n/a"}},
        {"en",
         false,
         false,
         {"Calibration record", "Laboratory", "Customer", "Location of the transmitter",
          "One-point adjustment of the CO2 channel", "Permitted error", "Simple acceptance",
          "Expanded uncertainty", "(k = 2;", "Traceability", "Issued on",
          "Approved by (name, "
          "date, signature)",
          "Page 1 of 2", "End of report", "Reference 1000 ppm"},
         {"Kalibration", "Seite"}},
        {"de",
         true,
         false,
         {"Prüfprotokoll", "Prüfung des CO2-Kanals gegen ein Prüfgas ohne Justierung",
          "Datum der Prüfung", "bei der Prüfung", "ausgelesen (unverändert)", "Seite 1 von",
          "Ende des Berichts", "Freigegeben von (Name, Datum, Unterschrift)", "–"},
         {"Kalibrationsprotokoll", "vor der Kalibration", "nach der Kalibration",
          "keine Justierung", "n/a"}},
        {"en",
         true,
         true,
         {"Verification record",
          "Check of the CO2 channel against a reference gas without "
          "adjustment",
          "Date of the check", "at the check", "as read (unchanged)", "Page 1 of", "End of report",
          "Approved by", "Dr. Jana Prüfer"},
         {"Calibration record", "before calibration", "after calibration", "As left",
          "no adjustment", "Kalibration"}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.language) + (k.checkOnly ? " check" : " calibration"));
        Catalogue catalogue(wxString(k.language));
        ASSERT_TRUE(catalogue.Loaded());
        TempDir dir;
        ServiceContext c = TestContext();
        c.issued = c.when + 20 * 3600 + 26 * 60 + 51;  // the next morning, 08:00:00
        c.laboratory = wxString::FromUTF8("Prüflabor Nord");
        c.laboratoryAddress = wxString::FromUTF8("Hafenstraße 5, 20457 Hamburg");
        if (k.approved)
            c.approvedBy = wxString::FromUTF8("Dr. Jana Prüfer");
        OperationOutcome o = k.checkOnly ? check : CalibrationDone();
        o.evidence.site.customer = wxT("Stadtwerke Kiel");
        // The check has no location: its cell says so in the report's words.
        if (!k.checkOnly)
            o.evidence.site.location = wxT("Pumpwerk 3, Halle B");
        o.evidence.tolerance = Tolerance{};
        o.stability.verdict = StabilityVerdict::Stable;
        o.stability.window = 180;
        o.stability.mean = 1040;
        o.stability.sd = 1.0;  // with the gas's 10 ppm: U = 2 x sqrt(100 + 1) = 20.1 ppm
        o.stability.slope = 0.1;
        o.stability.readings = 90;
        wxString path, error;
        ASSERT_TRUE(WriteCalibrationReport(wxString::FromUTF8(dir.Path()), o, c, &path, &error))
            << error;
        const std::vector<std::string> pages = PrintedPages(dir, path);
        // The text with every run of blanks and line ends as one blank: a sentence in a cell
        // wraps where the page width says.
        std::string all;
        for (const std::string& page : pages)
            for (const char ch : page + "\n")
            {
                const bool blank = ch == ' ' || ch == '\n' || ch == '\f';
                if (!blank)
                    all += ch;
                else if (!all.empty() && all.back() != ' ')
                    all += ' ';
            }
        std::printf("%s %s: %zu page(s)\n", k.language, k.checkOnly ? "check" : "calibration",
                    pages.size());
        ASSERT_FALSE(pages.empty());
        for (const char* part : k.expected)
            EXPECT_NE(all.find(part), std::string::npos) << part << " in:\n" << all;
        for (const char* part : k.absent)
            EXPECT_EQ(all.find(part), std::string::npos) << part << " in:\n" << all;
        // The counter names the true count on the last page, and the end mark is on it.
        const std::string last = pages.back();
        const std::string of =
            (std::string(k.language) == "de" ? " von " : " of ") + std::to_string(pages.size());
        EXPECT_NE(last.find(of), std::string::npos) << last;
        EXPECT_NE(
            last.find(k.language == std::string("de") ? "Ende des Berichts" : "End of report"),
            std::string::npos)
            << last;
    }
}

}  // namespace

// The calibration report: content, escaping of outside text, self-contained A4 page, safe
// file names, both languages.
#include <gtest/gtest.h>

#include <string>

#include <wx/intl.h>
#include <wx/translation.h>

#include "core/calibration_report.h"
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
    for (const char* part :
         {"ZT123-FT", "SN123456", "0 - 2000 ppm", "1000.0 ppm", "1040.0 ppm", "+40.0 ppm",
          "(+4.00 %)", "oberer Kalibrationspunkt", "31508 (0.9615)", "32768 (1.0000)",
          "2010-03-05", "2026-12-15", "V1.00.000.0001", "4.1", "COM7 (/tmp/brenta-com7)",
          "Erika Muster", "2026-12-15 11:33:09+00:00", "Unterschrift", "Kalibrationsprotokoll",
          "lang=\"de\"", "<meta charset=\"utf-8\">"})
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
    for (const char* part : {"lang=\"de\"", "Kalibrationsprotokoll", "Referenzwert", "Unterschrift"})
        EXPECT_TRUE(Has(html, wxString(part))) << part;
}

}  // namespace

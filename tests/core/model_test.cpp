// Decoding of the transmitter's memory images and the summary text (window-free).

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/transmitter_model.h"

using namespace transmitter;

namespace
{

wxString Identity(const wxString& text)
{
    return text;
}
// Marks every translated text, so the tests can see which parts went through the lookup.
wxString Bracket(const wxString& text)
{
    return wxT("[") + text + wxT("]");
}

void PutSingle(uint8_t* image, int addr, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        image[addr + i] = static_cast<uint8_t>(bits >> (8 * i));
}

struct Images
{
    uint8_t factory[kImageSize] = {};
    uint8_t customer[kImageSize] = {};
};

// Restores the C locale's number format after a test that switched it.
class NumericLocale
{
public:
    explicit NumericLocale(const char* name) : m_ok(std::setlocale(LC_NUMERIC, name) != nullptr) {}
    ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

TEST(TransmitterModel, FieldsAreLittleEndian)
{
    Images im;
    im.customer[0x58] = 0xe7;  // -25
    im.customer[0x59] = 0xff;
    im.customer[0x5a] = 0x00;  // 32768
    im.customer[0x5b] = 0x80;
    im.customer[0xc6] = 0x96;  // 150
    im.customer[0xc7] = 0x00;
    EXPECT_EQ(GetSignedWord(im.customer, kCustomerOffset), -25);
    EXPECT_EQ(GetWord(im.customer, kCustomerOffset), 0xffe7);
    EXPECT_EQ(GetWord(im.customer, kCustomerGain), 32768);
    EXPECT_EQ(DecodeMeasRate(im.customer), 150);
}

TEST(TransmitterModel, RangeSinglesDecodeFromBytes)
{
    Images im;
    // 2000.0f is 0x44FA0000: bytes 00 00 FA 44 at the lower address first.
    const uint8_t high[4] = {0x00, 0x00, 0xfa, 0x44};
    std::memcpy(im.factory + kFactoryRangeHigh, high, 4);
    PutSingle(im.factory, kFactoryRangeLow, -12.5f);
    EXPECT_EQ(DecodeRangeHigh(im.factory), 2000.0);
    EXPECT_EQ(DecodeRangeLow(im.factory), -12.5);

    PutSingle(im.factory, kFactoryRangeHigh, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(DecodeRangeHigh(im.factory)));
}

TEST(TransmitterModel, SerialNumberEndsAtZeroOrAfterSixteen)
{
    Images im;
    std::memcpy(im.factory + kFactorySerial, "SN123456", 8);
    im.factory[kFactorySerial + 9] = 'X';  // after the terminating zero: not part of it
    EXPECT_EQ(DecodeSerialNumber(im.factory), wxT("SN123456"));

    std::memcpy(im.factory + kFactorySerial, "ABCDEFGHIJKLMNOP", 16);
    im.factory[kFactorySerial + 16] = 'Q';  // the byte after the field is never taken
    EXPECT_EQ(DecodeSerialNumber(im.factory), wxT("ABCDEFGHIJKLMNOP"));

    std::memset(im.factory + kFactorySerial, 0, 16);
    EXPECT_EQ(DecodeSerialNumber(im.factory), wxT(""));

    // A byte above 127 keeps its value (ISO 8859-1) instead of breaking the text.
    im.factory[kFactorySerial] = 0xb5;
    im.factory[kFactorySerial + 1] = '1';
    const wxString s = DecodeSerialNumber(im.factory);
    ASSERT_EQ(s.length(), 2u);
    EXPECT_EQ(s[0].GetValue(), 0xb5u);
}

TEST(TransmitterModel, TypeSuffix)
{
    const struct
    {
        uint8_t measurands;
        const char* suffix;
    } cases[] = {
        {0x08, ""},   {0x0b, "-FT"}, {0x03, "-FT"}, {0x01, "-F"}, {0x02, "-T"},
        {0x09, "-F"}, {0x0a, "-T"},  {0x00, ""},    {0xf4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeSuffix(c.measurands), wxString(c.suffix)) << int(c.measurands);
}

TEST(TransmitterModel, CalibrationDateText)
{
    const struct
    {
        int y, m, d;
        const char* text;
    } cases[] = {
        {10, 3, 5, "2010-03-05"},
        {2, 12, 31, "2002-12-31"},
        {254, 1, 1, "2254-01-01"},
        {0, 1, 1, "[Werkskalibration]"},
        {1, 1, 1, "[Werkskalibration (rueckgesetzt)]"},
        {255, 3, 5, "[n/a]"},
        {10, 0, 5, "[n/a]"},
        {10, 13, 5, "[n/a]"},
        {10, 3, 0, "[n/a]"},
        {10, 3, 32, "[n/a]"},
        {0, 0, 0, "[n/a]"},  // month and day must be valid before year 0 counts
        {1, 0, 1, "[n/a]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationDateText(uint8_t(c.y), uint8_t(c.m), uint8_t(c.d), Bracket),
                  wxString(c.text))
            << c.y << "-" << c.m << "-" << c.d;
}

namespace
{

SummaryFields Typical()
{
    SummaryFields f;
    f.deviceType = 123;
    f.measurands = 0x0b;
    f.rangeLow = 0;
    f.rangeHigh = 2000;
    f.measRate = 150;
    f.serialNumber = wxT("SN123456");
    f.calYear = 10;
    f.calMonth = 3;
    f.calDay = 5;
    f.hasInterface = true;
    f.interfaceVersion = wxT("4.1");
    return f;
}

}  // namespace

TEST(TransmitterModel, SummaryOfTypicalTransmitter)
{
    EXPECT_EQ(BuildSummary(Typical(), Identity), wxT("Type:\tZT123-FT\n"
                                                     "CO2:\t0..2000 ppm\n"
                                                     "Messrate:\t15.0 Sekunden\n"
                                                     "Seriennummer:\tSN123456\n"
                                                     "Letzte Kunden-Kalibration:\t2010-03-05\n"
                                                     "\n"
                                                     "VexInterface-Version:\t4.1"));
}

TEST(TransmitterModel, SummaryUsesDecimalCommaUnderGerman)
{
    NumericLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    const wxString s = BuildSummary(Typical(), Identity);
    EXPECT_NE(s.Find(wxT("Messrate:\t15,0 Sekunden\n")), wxNOT_FOUND) << s;
    EXPECT_NE(s.Find(wxT("CO2:\t0..2000 ppm\n")), wxNOT_FOUND) << s;
}

TEST(TransmitterModel, SummaryEdgeCases)
{
    // CO2 only: no suffix; type padded to three digits.
    SummaryFields f = Typical();
    f.measurands = 0x08;
    f.deviceType = 5;
    wxString s = BuildSummary(f, Identity);
    EXPECT_TRUE(s.StartsWith(wxT("Type:\tZT005\n"))) << s;

    // Four-digit types are not cut.
    f.deviceType = 65535;
    s = BuildSummary(f, Identity);
    EXPECT_TRUE(s.StartsWith(wxT("Type:\tZT65535\n"))) << s;

    // No CO2 bit: range and rate are n/a (translated) although the fields hold values.
    f = Typical();
    f.measurands = 0x03;
    s = BuildSummary(f, Bracket);
    EXPECT_NE(s.Find(wxT("[CO2:\t[n/a]]\n")), wxNOT_FOUND) << s;
    EXPECT_NE(s.Find(wxT("[Messrate:\t[n/a]]\n")), wxNOT_FOUND) << s;
    EXPECT_EQ(s.Find(wxT("ppm")), wxNOT_FOUND) << s;
    EXPECT_EQ(s.Find(wxT("Sekunden")), wxNOT_FOUND) << s;

    // Without a protocol object the version lines are missing and nothing trails.
    f = Typical();
    f.hasInterface = false;
    s = BuildSummary(f, Identity);
    EXPECT_TRUE(s.EndsWith(wxT("Letzte Kunden-Kalibration:\t2010-03-05"))) << s;

    // An empty interface version still gives the line (the interface did not answer).
    f = Typical();
    f.interfaceVersion.clear();
    s = BuildSummary(f, Identity);
    EXPECT_TRUE(s.EndsWith(wxT("\n\nVexInterface-Version:\t"))) << s;

    // A serial number with a percent sign is shown as it is, not taken as a format.
    f = Typical();
    f.serialNumber = wxT("A%sB%d");
    s = BuildSummary(f, Identity);
    EXPECT_NE(s.Find(wxT("Seriennummer:\tA%sB%d\n")), wxNOT_FOUND) << s;
}

TEST(TransmitterModel, SummaryFormatsPassThroughTranslation)
{
    // A translation that changes the labels shows up in the summary (English catalogue).
    auto english = [](const wxString& t) -> wxString
    {
        if (t == wxT("Messrate:\t%s"))
            return wxT("Measurement rate:\t%s");
        if (t == wxT("%.1f Sekunden"))
            return wxT("%.1f seconds");
        if (t == wxT("Werkskalibration"))
            return wxT("Factory calibration");
        return t;
    };
    SummaryFields f = Typical();
    f.calYear = 0;
    f.calMonth = 1;
    f.calDay = 1;
    const wxString s = BuildSummary(f, +english);
    EXPECT_NE(s.Find(wxT("Measurement rate:\t15.0 seconds\n")), wxNOT_FOUND) << s;
    EXPECT_NE(s.Find(wxT("Letzte Kunden-Kalibration:\tFactory calibration\n")), wxNOT_FOUND) << s;
}

TEST(TransmitterModel, DateBytesComeFromCustomer0x80)
{
    Images im;
    im.customer[0x80] = 10;
    im.customer[0x81] = 3;
    im.customer[0x82] = 5;
    im.customer[0x8c] = 99;  // the copy is never read
    SummaryFields f;
    DecodeCalibrationDate(im.customer, &f);
    EXPECT_EQ(f.calYear, 10);
    EXPECT_EQ(f.calMonth, 3);
    EXPECT_EQ(f.calDay, 5);
}

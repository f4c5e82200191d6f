// The INI store on a real file on disk: groups, verbatim values, defaults that are not
// written back, comments that survive a write-back, and the numeric read/write overrides.
#include "framework/ini_config.h"
#include "test_util.h"

#include <wx/log.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Exercises wxMyINIConfig against a real file in a temporary folder that each test gets for
// itself. A typical test writes values through one object or lays down the file by hand, lets that
// object flush or go out of scope, and then checks the raw text or reads it back through a second
// object. The order matters, because values reach the disk on Flush or in the destructor, so the
// text is looked at after one of these. Text values go through ReadString and WriteString with a
// group name, numbers through Read and Write relative to a path set beforehand.
class IniConfigTest : public ::testing::Test
{
protected:
    // Every call builds a new object on the same path, so what a second one returns must have come
    // through the file and not from the memory of the first.
    std::unique_ptr<wxMyINIConfig> Open()
    {
        return std::make_unique<wxMyINIConfig>("brenta", "Halvor", m_file);
    }
    // Gives the bytes on disk, so values still held by an open object and not yet flushed do not
    // show up here.
    std::string FileText() const { return testutil::ReadFile(m_file); }

    // Must stay ahead of m_file, whose initializer uses it: members are initialized in the order
    // of their declaration.
    fwtest::TempDir m_dir;
    std::string m_file = m_dir / "brenta.ini";
};

// The keys run from k0 to k13, one for each value. The last literal is cut in two because an "e"
// directly after \x9F would count as a further hex digit of the escape.
TEST_F(IniConfigTest, ValuesReadBackExactlyFromTheFile)
{
    // Backslashes, quotes, a leading "#", ";" and "=" inside, brackets and trailing blanks are
    // stored verbatim (no escapes) and read back unchanged by a new object reading the file.
    const std::vector<wxString> values = {
        "C:\\dir\\file.txt",
        "\"quoted\"",
        "#hash",
        "; semi",
        "a=b",
        "x;y #z",
        "[grp]",
        "\\",
        "\"",
        "'s'",
        "trail  ",
        "/dev/ttyUSB0",
        "",
        wxString::FromUTF8("gr\xC3\xBC\xC3\x9F"
                           "e"),
    };
    {
        // The inner block ends the life of the writing object before the file is examined, so its
        // destructor cannot write in the middle of the checks.
        auto ini = Open();
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(ini->WriteString(values[i], "General", wxString::Format("k%zu", i)));
        EXPECT_TRUE(ini->Flush(false));
    }
    const std::string text = FileText();
    // Looks at the raw text as well, since an escape added on writing and removed again on reading
    // would pass the read-back loop unnoticed.
    EXPECT_NE(text.find("k0=C:\\dir\\file.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("k1=\"quoted\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("k2=#hash\n"), std::string::npos) << text;
    auto ini = Open();
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The preset text shows that ReadString really stores a result. This counts most for k12,
        // whose value is empty: it must give true and an empty string, neither "stale" nor
        // "DEFAULT".
        wxString v = "stale";
        EXPECT_TRUE(ini->ReadString(&v, "General", wxString::Format("k%zu", i), "DEFAULT"));
        EXPECT_EQ(v, values[i]) << i;
    }
}

TEST_F(IniConfigTest, HandWrittenFileIsReadVerbatim)
{
    // The blanks around the first "=" do not belong to key or value, so "COMPort = COM3" gives
    // "COM3", while backslashes and quotes in Path are ordinary characters.
    fwtest::WriteAll(m_file, "; settings\n"
                             "[General]\n"
                             "COMPort = COM3\n"
                             "Path=C:\\x\\\"y\"\n"
                             "Hash=#1\n"
                             "[Ports]\n"
                             "COM3=/dev/ttyUSB0\n");
    auto ini = Open();
    wxString v;
    EXPECT_TRUE(ini->ReadString(&v, "General", "COMPort", ""));
    EXPECT_EQ(v, "COM3");
    EXPECT_TRUE(ini->ReadString(&v, "/General", "Path", ""));
    EXPECT_EQ(v, "C:\\x\\\"y\"");
    EXPECT_TRUE(ini->ReadString(&v, "General", "Hash", ""));
    EXPECT_EQ(v, "#1");
    EXPECT_TRUE(ini->ReadString(&v, "Ports", "COM3", ""));
    EXPECT_EQ(v, "/dev/ttyUSB0");
}

TEST_F(IniConfigTest, GroupWithAndWithoutLeadingSlashIsTheSame)
{
    auto ini = Open();
    EXPECT_TRUE(ini->WriteString("7", "General", "Baud"));
    wxString v;
    EXPECT_TRUE(ini->ReadString(&v, "/General", "Baud", "0"));
    EXPECT_EQ(v, "7");
    // Overwrites through the other spelling: if "/General" were a separate group, the next read
    // would still give "7".
    EXPECT_TRUE(ini->WriteString("8", "/General", "Baud"));
    EXPECT_TRUE(ini->ReadString(&v, "General", "Baud", "0"));
    EXPECT_EQ(v, "8");
    // The current path comes back in absolute form, though the last call named the group without a
    // slash.
    EXPECT_EQ(ini->GetPath(), "/General");
}

TEST_F(IniConfigTest, MissingKeyGivesDefaultAndIsNotWritten)
{
    fwtest::WriteAll(m_file, "[General]\nLanguage=de_DE\n");
    {
        auto ini = Open();
        wxString v = "stale";
        // The return value tells a stored value from a default: false here, yet v still receives
        // the default in place of "stale".
        EXPECT_FALSE(ini->ReadString(&v, "General", "FontSize", "0"));
        EXPECT_EQ(v, "0");
        // Here the whole group is missing, and asking for it must not create an empty [VexBus]
        // section either.
        EXPECT_FALSE(ini->ReadString(&v, "VexBus", "PW", "1234"));
        EXPECT_EQ(v, "1234");
        // A real change makes the store write the file again. Without it the missing FontSize
        // below would prove little, as the file might simply not have been touched.
        EXPECT_TRUE(ini->WriteString("COM2", "General", "COMPort"));
        EXPECT_TRUE(ini->Flush(false));
    }  // the destructor writes again
    const std::string text = FileText();
    EXPECT_EQ(text.find("FontSize"), std::string::npos) << text;
    EXPECT_EQ(text.find("VexBus"), std::string::npos) << text;
    EXPECT_NE(text.find("COMPort=COM2"), std::string::npos) << text;
}

TEST_F(IniConfigTest, MissingFileIsEmptyAndCreatedOnlyByAWrite)
{
    {
        auto ini = Open();
        wxString v;
        EXPECT_FALSE(ini->ReadString(&v, "General", "COMPort", "COM1"));
        EXPECT_EQ(v, "COM1");
    }
    // Checked after the object is gone, because its destructor is the last chance for a mere read
    // to create the file.
    EXPECT_FALSE(fwtest::Exists(m_file));
    {
        auto ini = Open();
        // No Flush on purpose: the value has to reach the disk through the destructor alone.
        ini->WriteString("COM4", "General", "COMPort");
    }  // written at destruction, as at program end
    EXPECT_NE(FileText().find("COMPort=COM4"), std::string::npos);
}

TEST_F(IniConfigTest, CommentsAndUntouchedLinesSurviveAWriteBack)
{
    fwtest::WriteAll(m_file, "; top comment\n"
                             "[General]\n"
                             "# hash comment\n"
                             "Language=de_DE\n"
                             "[VexBus]\n"
                             "PW=0x1234\n");
    {
        auto ini = Open();
        // Adds a key to an existing group, so the file is rewritten with old and new lines
        // together. The check below asks that each line is still present, not where it stands.
        EXPECT_TRUE(ini->WriteString("COM3", "General", "COMPort"));
        EXPECT_TRUE(ini->Flush(false));
    }
    const std::string text = FileText();
    for (const char* keep :
         {"; top comment", "# hash comment", "Language=de_DE", "PW=0x1234", "COMPort=COM3"})
        EXPECT_NE(text.find(keep), std::string::npos) << keep << "\n" << text;
}

TEST_F(IniConfigTest, LineBreaksInAValueAreRefused)
{
    {
        auto ini = Open();
        EXPECT_TRUE(ini->WriteString("COM1", "General", "COMPort"));
        // Stored as it is, this value would turn into three lines of the file and open a [VexBus]
        // group with PW=0. The refusal must also leave the earlier "COM1" in place.
        EXPECT_FALSE(ini->WriteString("COM1\n[VexBus]\nPW=0", "General", "COMPort"));
        // A lone carriage return counts as a line break too, and a refused new key must not appear
        // at all.
        EXPECT_FALSE(ini->WriteString("a\rb", "General", "Other"));
        EXPECT_TRUE(ini->Flush(false));
    }
    auto ini = Open();
    wxString v;
    EXPECT_TRUE(ini->ReadString(&v, "General", "COMPort", ""));
    EXPECT_EQ(v, "COM1");
    // A fresh object parses the file here, so false means that neither the group nor the key got
    // into the text.
    EXPECT_FALSE(ini->ReadString(&v, "VexBus", "PW", "none"));
    EXPECT_FALSE(ini->ReadString(&v, "General", "Other", "none"));
}

TEST_F(IniConfigTest, NullValuePointer)
{
    auto ini = Open();
    // With no place to put the default, the call must return false without writing through the
    // pointer. The key is missing as well, since no file was written.
    EXPECT_FALSE(ini->ReadString(nullptr, "General", "COMPort", "x"));
}

TEST_F(IniConfigTest, EnvironmentVariablesAreExpandedOnRead)
{
    ::setenv("BRENTA_INI_TEST_VAR", "/opt/x", 1);
    auto ini = Open();
    // The variable is named inside the stored text, and the read gives "/opt/x/log".
    ini->WriteString("${BRENTA_INI_TEST_VAR}/log", "General", "Dir");
    wxString v;
    EXPECT_TRUE(ini->ReadString(&v, "General", "Dir", ""));
    EXPECT_EQ(v, "/opt/x/log");
    // Defaults are expanded in the same way, here with the form without braces, while the result
    // stays false because the key is missing.
    EXPECT_FALSE(ini->ReadString(&v, "General", "Missing", "$BRENTA_INI_TEST_VAR"));
    EXPECT_EQ(v, "/opt/x");
}

TEST_F(IniConfigTest, NumericReadsAcceptOnlyWholeNumbers)
{
    fwtest::WriteAll(m_file, "[N]\n"
                             "a=12\n"
                             "b=12   \n"
                             "c=12x\n"
                             "d=99999999999999999999999\n"
                             "e=\n"
                             "f=-7\n"
                             "g=1.5\n"
                             "h=1,5\n"
                             "i=1e999\n"
                             "j=0x10\n");
    // The decimal sign depends on the locale. "C" fixes it to a point, which makes g=1.5 valid and
    // h=1,5 invalid below.
    fwtest::LocaleGuard c("C");
    auto ini = Open();
    // Read takes a bare key and looks it up under the current path, unlike ReadString, which is
    // given the group.
    ini->SetPath("/N");
    struct L
    {
        const char* key;
        bool ok;
        long value;
    };
    // Trailing blanks are tolerated (b), but other trailing text (c), a value too large for long
    // (d), an empty value (e) and hex notation (j) are refused, not cut down to the part that
    // fits.
    for (const L& t : std::vector<L>{{"a", true, 12},
                                     {"b", true, 12},
                                     {"c", false, 0},
                                     {"d", false, 0},
                                     {"e", false, 0},
                                     {"f", true, -7},
                                     {"j", false, 0},
                                     {"missing", false, 0}})
    {
        long v = 0;
        EXPECT_EQ(ini->Read(t.key, &v), t.ok) << t.key;
        // The value is compared on success alone, so the test lays down nothing about v after a
        // failed read.
        if (t.ok)
        {
            EXPECT_EQ(v, t.value) << t.key;
        }
    }
    struct D
    {
        const char* key;
        bool ok;
        double value;
    };
    // 1e999 is beyond the range of double and fails instead of giving infinity; the whole number
    // 12 is also a valid real number.
    for (const D& t : std::vector<D>{{"g", true, 1.5},
                                     {"h", false, 0},
                                     {"i", false, 0},
                                     {"e", false, 0},
                                     {"a", true, 12.0}})
    {
        double v = 0;
        EXPECT_EQ(ini->Read(t.key, &v), t.ok) << t.key;
        if (t.ok)
        {
            EXPECT_DOUBLE_EQ(v, t.value) << t.key;
        }
    }
}

TEST_F(IniConfigTest, RealNumbersFollowTheGermanLocale)
{
    FWTEST_GERMAN_LOCALE(guard);
    fwtest::WriteAll(m_file, "[N]\ng=1.5\nh=1,5\n");
    auto ini = Open();
    ini->SetPath("/N");
    double v = 0;
    // The reverse of the "C" case: the comma is now the decimal sign, so "1,5" is read and "1.5"
    // is refused.
    EXPECT_TRUE(ini->Read("h", &v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    EXPECT_FALSE(ini->Read("g", &v));
}

TEST_F(IniConfigTest, NumericWritesAreDecimalText)
{
    // Keeps the point in "dbl=0.25"; a locale with a decimal comma could change the text written.
    fwtest::LocaleGuard c("C");
    {
        auto ini = Open();
        ini->SetPath("/N");
        EXPECT_TRUE(ini->Write("long", 42L));
        EXPECT_TRUE(ini->Write("int", -3));
        EXPECT_TRUE(ini->Write("yes", true));
        EXPECT_TRUE(ini->Write("no", false));
        EXPECT_TRUE(ini->Write("dbl", 0.25));
        EXPECT_TRUE(ini->Flush(false));
    }
    const std::string text = FileText();
    // The line end belongs to the search text, so "long=42" followed by more digits would not
    // match.
    for (const char* line : {"long=42\n", "int=-3\n", "yes=1\n", "no=0\n", "dbl=0.25\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(IniConfigTest, UnwritableFileKeepsValuesInMemory)
{
    // A file below a plain file cannot be created, also not by root.
    fwtest::WriteAll(m_dir / "plain", "x");
    // Declared before ini and therefore destroyed after it, so the write attempt in ini's
    // destructor is silenced too.
    wxLogNull quiet;  // the toolkit reports the failure through its log
    wxMyINIConfig ini("brenta", "Halvor", m_dir / "plain/brenta.ini");
    EXPECT_TRUE(ini.WriteString("COM5", "General", "COMPort"));
    EXPECT_FALSE(ini.Flush(false));
    wxString v;
    EXPECT_TRUE(ini.ReadString(&v, "General", "COMPort", ""));
    EXPECT_EQ(v, "COM5");
}

}  // namespace

// What the store passes over is named line by line; a file that is no text is said to be so.
TEST_F(IniConfigTest, ProblemsOfTheTextAreNamedByLine)
{
    const struct
    {
        // A std::string because one case contains a zero byte. That case passes its length, 21,
        // since construction from a plain literal would stop at the zero.
        std::string text;
        bool isText;
        // For text files the complete expected result, for others just the part that follows the
        // file name. Lines are counted from 1.
        const char* problems;
    } cases[] = {
        {"[General]\r\n; comment\n# comment\n\n  COMPort = COM7\n[Ports]  ; x\nCOM7=/dev/x\n", true,
         ""},
        {"[General]\n=x\n", true, "Zeile 2: Eintrag ohne Namen"},
        {"[General]\n  = x\nCOMPort\n[Ports\n[Ports] y\n", true,
         "Zeile 2: Eintrag ohne Namen\nZeile 3: kein Eintrag der Form Name=Wert\n"
         "Zeile 4: Gruppenname ohne ']'\nZeile 5: Text nach dem Gruppennamen"},
        {std::string("[General]\nA=1\nB\0\x01\x02=2\n", 21), false,
         "ist keine Textdatei (Zeile 3)"},
        {std::string(12, 'x') + "\n" + std::string(12, '=') + "\n", true,
         "Zeile 1: kein Eintrag der Form Name=Wert\nZeile 2: Eintrag ohne Namen"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.problems);
        fwtest::WriteAll(m_file, c.text);
        // Starts as the opposite of the expected answer, so the check fails if the call leaves the
        // flag alone.
        bool isText = !c.isText;
        const wxString problems = wxMyINIConfig::DescribeProblems(m_file, &isText);
        EXPECT_EQ(isText, c.isText);
        if (c.isText)
            EXPECT_EQ(problems, wxString(c.problems));
        else
            EXPECT_NE(problems.find(wxString(m_file) + wxT(" ") + c.problems), wxString::npos)
                << problems;
    }
    // More than ten: the rest summed up.
    std::string many;
    // Fifteen lines without a name: ten are listed one by one, which leaves 15 - 10 = 5 for the
    // closing summary.
    for (int i = 0; i < 15; ++i)
        many += "=x\n";
    fwtest::WriteAll(m_file, many);
    EXPECT_NE(
        wxMyINIConfig::DescribeProblems(m_file, nullptr).find(wxT("... und 5 weitere Zeilen")),
        wxString::npos);
}

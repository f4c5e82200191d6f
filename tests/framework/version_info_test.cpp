// Version numbers and texts, the embedded version record, the text rule, MD5 (RFC 1321 test
// suite) and release qualification with the .qok file.
#include "framework/version_info.h"
#include "framework/app_paths.h"
#include "framework/version_record.h"
#include "test_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Writes small files into temporary folders and lets wxMyVersionInfo and its helpers read them
// back. MarkerText and Record make an embedded version record, which the load tests surround with
// other bytes, cut or damage; without a usable record, Load looks for a version line in the text
// instead. QualificationTest puts a .qok file beside a program file, listing its version text with
// the MD5 of the whole file, so the digest has to be taken after the program is written. Without a
// match, the version texts end in TEST.
TEST(Md5, Rfc1321TestSuite)
{
    const std::vector<std::pair<std::string, const char*>> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    fwtest::TempDir dir;
    // Numbers the files, so each text is hashed from a file of its own.
    int i = 0;
    for (const auto& c : suite)
    {
        const std::string file = dir / ("m" + std::to_string(i++));
        fwtest::WriteAll(file, c.first);
        EXPECT_EQ(wxMyVersionInfo::ComputeFileDigest(file), c.second) << "[" << c.first << "]";
        unsigned char digest[16];
        EXPECT_EQ(Md5File(file, digest), 0);
    }
}

TEST(Md5, LongerThanOneBlockAndUnreadable)
{
    fwtest::TempDir dir;
    // One million "a" (the classic long test vector) crosses many 4096-byte blocks.
    fwtest::WriteAll(dir / "million", std::string(1000000, 'a'));
    EXPECT_EQ(wxMyVersionInfo::ComputeFileDigest(dir / "million"),
              "7707d6ae4e027c70eea2a935c2296f21");
    unsigned char digest[16];
    // Filled with a pattern so that the zeros checked below must have been written by the failing
    // call.
    std::memset(digest, 0xAB, sizeof digest);
    EXPECT_EQ(Md5File(dir / "missing", digest), -1);
    for (unsigned char b : digest)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(wxMyVersionInfo::ComputeFileDigest(dir / "missing"), wxString('0', 32));
    EXPECT_EQ(Md5File(dir.Path(), digest), -1);  // a directory opens but cannot be read
}

struct ParseCase
{
    const char* text;
    unsigned expected[4];
};

TEST(VersionParse, Table)
{
    // Every case starts from 9.9.9.9, so numbers left alone show.
    const std::vector<ParseCase> cases = {
        {"1.2.3.4", {1, 2, 3, 4}},
        {"V4.1", {4, 1, 9, 9}},
        {"4.01.002 (Build 0012)", {4, 1, 2, 9}},
        {"no digits", {9, 9, 9, 9}},
        {"", {9, 9, 9, 9}},
        {"70000.65536.65535.1", {4464, 0, 65535, 1}},
        {"99999999999999999999.1", {65535, 1, 9, 9}},  // 99999999999999999999 mod 65536
        {"0.0.0.0", {0, 0, 0, 0}},
        {"1.2.3.4.5.6", {1, 2, 3, 4}},
        {"1..3", {1, 0, 3, 9}},
        {"1.", {1, 0, 9, 9}},
        {"1.-2", {1, 65534, 9, 9}},
        {"1. 2", {1, 2, 9, 9}},
        {"release 2", {2, 9, 9, 9}},
        {"2 beta.5", {2, 5, 9, 9}},
    };
    for (const ParseCase& c : cases)
    {
        wxMyVersionInfo v;
        v.ParseVersion("9.9.9.9");
        v.ParseVersion(c.text);
        EXPECT_EQ(v.GetMajor(), c.expected[0]) << c.text;
        EXPECT_EQ(v.GetMinor(), c.expected[1]) << c.text;
        EXPECT_EQ(v.GetRelease(), c.expected[2]) << c.text;
        EXPECT_EQ(v.GetBuild(), c.expected[3]) << c.text;
    }
    wxMyVersionInfo v;
    // The cast picks the overload for narrow text; null has to leave the zeros of a new object.
    v.ParseVersion(static_cast<const char*>(nullptr));
    EXPECT_EQ(v.GetMajor(), 0u);
}

// The record marker, put together at run time so that the test program holds it only in its
// own version record.
std::string MarkerText()
{
    std::string m = "XRENTA-VERSION-1";
    // volatile keeps the optimiser from working out the finished marker and storing it as a
    // constant, which MarkerAppearsOnlyInTheRecord would count as a second one.
    volatile char first = 'B';
    m[0] = first;
    return m;
}

// A version record as the build makes it, for placing into test files.
std::string Record(unsigned major, unsigned minor, unsigned release, unsigned build,
                   const char* product, const char* company, const char* copyright)
{
    // Zeroed first: strncpy below copies at most size - 1 characters, so the last byte of a text
    // field stays NUL even when the text is too long.
    BrentaVersionRecord r{};
    std::memcpy(r.marker, MarkerText().data(), 16);
    const unsigned n[4] = {major, minor, release, build};
    for (int i = 0; i < 4; ++i)
    {
        // Two bytes per number, low byte first whatever the machine: 300 is stored as 2C 01.
        // Higher bits are dropped.
        r.numbers[2 * i] = static_cast<unsigned char>(n[i] & 0xFF);
        r.numbers[2 * i + 1] = static_cast<unsigned char>((n[i] >> 8) & 0xFF);
    }
    std::strncpy(r.product, product, sizeof r.product - 1);
    std::strncpy(r.company, company, sizeof r.company - 1);
    std::strncpy(r.copyright, copyright, sizeof r.copyright - 1);
    // Built with an explicit length, because the record is full of zero bytes that would otherwise
    // end the string.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

TEST(VersionLoad, RunningProgramCarriesTheProjectVersion)
{
    wxMyVersionInfo v;
    const wxString exe = GetExePath();
    // Reads the record of the running test program itself, whose numbers have to agree with the
    // version macros the build passes in.
    ASSERT_TRUE(v.Load(exe));
    EXPECT_EQ(v.GetMajor(), unsigned(BRENTA_TEST_VERSION_MAJOR));
    EXPECT_EQ(v.GetMinor(), unsigned(BRENTA_TEST_VERSION_MINOR));
    EXPECT_EQ(v.GetRelease(), unsigned(BRENTA_TEST_VERSION_RELEASE));
    EXPECT_EQ(v.GetBuild(), unsigned(BRENTA_TEST_VERSION_BUILD));
    EXPECT_EQ(v.GetProductName(), "Norvik");
    EXPECT_EQ(v.GetCompanyName(), "Halvor Elektronik");
    EXPECT_TRUE(v.GetLegalCopyright().StartsWith("Copyright")) << v.GetLegalCopyright();
    EXPECT_TRUE(v.GetLegalCopyright().EndsWith("Halvor Elektronik")) << v.GetLegalCopyright();
    EXPECT_EQ(v.GetFilePath(), exe);
}

TEST(VersionLoad, MarkerAppearsOnlyInTheRecord)
{
    // The reader must not carry the marker itself, or it could find its own code instead of
    // the record. (This test builds the marker at run time for the same reason.)
    const std::string bytes = testutil::ReadFile(std::string(GetExePath().fn_str()));
    ASSERT_FALSE(bytes.empty());
    const std::string marker = MarkerText();
    size_t count = 0;
    // Goes on one byte behind the last hit, so no later marker is missed.
    for (size_t p = bytes.find(marker); p != std::string::npos; p = bytes.find(marker, p + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST(VersionLoad, RecordInsideOtherBytes)
{
    fwtest::TempDir dir;
    const std::string junk(5000, '\x7F');
    fwtest::WriteAll(dir / "prog", junk + Record(1, 2, 3, 42, "Prod", "Comp", "(C) Comp") + junk);
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(dir / "prog"));
    // Minor, release and build are padded to two, three and four digits. TEST stands at the end
    // because no .qok file lies beside prog.
    EXPECT_EQ(v.GetVersionText(true), "V1.02.003.0042 TEST");
    EXPECT_EQ(v.GetVersionText(false), "V1.02.003 TEST");
    EXPECT_EQ(v.GetBuildText(), "V1.02.003 (Build 0042) TEST");
    EXPECT_EQ(v.GetProductName(), "Prod");
    EXPECT_EQ(v.GetCompanyName(), "Comp");
    EXPECT_EQ(v.GetLegalCopyright(), "(C) Comp");
}

TEST(VersionLoad, RecordAcrossChunkBoundaries)
{
    // The file is read in chunks of 64 KiB: a marker or record cut by a chunk end is found.
    fwtest::TempDir dir;
    const std::string rec = Record(3, 1, 4, 15, "P", "C", "R");
    // The offsets cut the record at different places: at 65536 - 15 the first chunk ends one byte
    // short of the whole marker, at 65536 - 1 it holds just the first letter, and at 65536 the
    // record opens the second chunk. 2 * 65536 - 3 repeats the cut at the next boundary.
    for (size_t offset : {size_t(0), size_t(65536 - 280), size_t(65536 - 279), size_t(65536 - 100),
                          size_t(65536 - 15), size_t(65536 - 8), size_t(65536 - 1), size_t(65536),
                          size_t(2 * 65536 - 3), size_t(300000)})
    {
        const std::string file = dir / ("at" + std::to_string(offset));
        // The filler is the first letter of the marker, so the search meets many false starts
        // directly before the real one. The seven bytes behind it keep the record from ending with
        // the file.
        fwtest::WriteAll(file, std::string(offset, 'B') + rec + std::string(7, 'B'));
        wxMyVersionInfo v;
        ASSERT_TRUE(v.Load(file)) << offset;
        // Cuts the text before " (Build", so the check covers the three numbers in front; the
        // build is compared on its own.
        EXPECT_EQ(v.GetBuildText().BeforeFirst(' '), "V3.01.004") << offset;
        EXPECT_EQ(v.GetBuild(), 15u) << offset;
    }
}

TEST(VersionLoad, BrokenRecordsAreSkipped)
{
    fwtest::TempDir dir;
    // A marker whose fields hold no NUL is no record; the real one behind it counts.
    std::string broken = Record(7, 7, 7, 7, "x", "y", "z");
    // 24 is the 16-byte marker plus four numbers of two bytes. These stay intact, so the search
    // does stop at this record and has to refuse it for its text fields.
    std::memset(&broken[24], 'A', broken.size() - 24);
    fwtest::WriteAll(dir / "two", broken + Record(2, 0, 1, 5, "P", "C", "R"));
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(dir / "two"));
    EXPECT_EQ(v.GetMajor(), 2u);
    EXPECT_EQ(v.GetBuild(), 5u);

    // A record cut off by the end of the file is not read past the end; the text rule
    // applies instead.
    const std::string full = Record(3, 0, 0, 0, "P", "C", "R");
    // 40 bytes hold the marker and the numbers but not the whole record, so a reader that skipped
    // the length check would report 3 instead of 4.
    fwtest::WriteAll(dir / "cut", "Version 4.5.6.7\n" + full.substr(0, 40));
    wxMyVersionInfo w;
    ASSERT_TRUE(w.Load(dir / "cut"));
    EXPECT_EQ(w.GetMajor(), 4u);
    EXPECT_EQ(w.GetBuild(), 7u);
    // The text rule yields numbers only; an empty product name shows that nothing came from the
    // cut record.
    EXPECT_TRUE(w.GetProductName().empty());
}

TEST(VersionLoad, TextRule)
{
    struct C
    {
        std::string text;
        bool ok;
        unsigned major, minor, release, build;
    };
    std::string tenLines, elevenLines;
    // Despite its name, tenLines holds nine lines, which puts the version line appended below on
    // line ten. elevenLines holds ten and puts it on line eleven, where it is no longer looked
    // for.
    for (int i = 0; i < 9; ++i)
        tenLines += "line\n";
    elevenLines = tenLines + "line\n";
    // The word is found in upper or lower case, behind leading signs, and as the start of a longer
    // word. Finding it is enough for success: a bare Version line gives true with four zeros,
    // while Vers gives false.
    const std::vector<C> cases = {
        {"// Version: 2.1.0.7\n", true, 2, 1, 0, 7},
        {"first\n  -- version = 3.4\n", true, 3, 4, 0, 0},
        {"; VERSION\t5.6.7.8\r\n", true, 5, 6, 7, 8},
        {"Versionless 1.2\n", true, 1, 2, 0, 0},
        {tenLines + "Version 9.8.7.6\n", true, 9, 8, 7, 6},
        {elevenLines + "Version 9.8.7.6\n", false, 0, 0, 0, 0},
        {"Version\n", true, 0, 0, 0, 0},
        {"\"Version 1.1\nstill quoted\"\n", true, 1, 1, 0, 0},
        {"nothing here\n", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"Vers 1.2\n", false, 0, 0, 0, 0},
    };
    fwtest::TempDir dir;
    int i = 0;
    for (const C& c : cases)
    {
        const std::string file = dir / ("v" + std::to_string(i++) + ".txt");
        fwtest::WriteAll(file, c.text);
        // A new object per case, so numbers missing in the text read as 0.
        wxMyVersionInfo v;
        EXPECT_EQ(v.Load(file), c.ok) << c.text;
        EXPECT_EQ(v.GetMajor(), c.major) << c.text;
        EXPECT_EQ(v.GetMinor(), c.minor) << c.text;
        EXPECT_EQ(v.GetRelease(), c.release) << c.text;
        EXPECT_EQ(v.GetBuild(), c.build) << c.text;
        // The path is stored on success only.
        EXPECT_EQ(v.GetFilePath(), c.ok ? wxString(file) : wxString()) << c.text;
    }
}

// A missing file, a folder and an empty path all make Load fail without touching what the earlier
// call had stored, so a caller can still use the old path and names.
TEST(VersionLoad, FailureKeepsEarlierState)
{
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "ok", Record(1, 0, 0, 0, "P", "C", "R"));
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(dir / "ok"));
    EXPECT_FALSE(v.Load(dir / "missing"));
    EXPECT_FALSE(v.Load(dir.Path()));
    EXPECT_FALSE(v.Load(""));
    EXPECT_EQ(v.GetFilePath(), wxString(dir / "ok"));
    EXPECT_EQ(v.GetProductName(), "P");
}

TEST(VersionText, FormatsWithoutLoad)
{
    wxMyVersionInfo v;
    v.ParseVersion("1.2.3.42");
    // Nothing loaded: the digest is that of the running program, which no .qok lists.
    EXPECT_EQ(v.GetVersionText(false), "V1.02.003 TEST");
    EXPECT_EQ(v.GetVersionText(true), "V1.02.003.0042 TEST");
    EXPECT_EQ(v.GetBuildText(), "V1.02.003 (Build 0042) TEST");
    // With no file loaded, the digest falls back to the running program.
    EXPECT_EQ(v.GetFileDigest(), wxMyVersionInfo::ComputeFileDigest(GetExePath()));
}

// A program file in a fresh folder, with its .qok beside it.
class QualificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The digest covers the whole file including the payload, so it must be computed after
        // this write, and changing the program later makes it stale.
        fwtest::WriteAll(m_prog, Record(1, 2, 3, 42, "P", "C", "R") + "payload");
        m_digest = std::string(wxMyVersionInfo::ComputeFileDigest(m_prog).utf8_str());
    }
    // Replaces the .qok file and loads the program into a new object. The new object is needed
    // because the answer is kept after the first question, see CheckedOnce.
    bool Qualified(const std::string& qok)
    {
        fwtest::WriteAll(m_dir / "prog.qok", qok);
        wxMyVersionInfo v;
        EXPECT_TRUE(v.Load(m_prog));
        return v.IsQualified();
    }
    static std::string Upper(std::string s)
    {
        // Cast to unsigned char first, since toupper is undefined for negative values.
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // Must stay declared before m_prog, whose initialiser uses it; members are set up in
    // declaration order.
    fwtest::TempDir m_dir;
    std::string m_prog = m_dir / "prog.bin";
    std::string m_digest;
};

TEST_F(QualificationTest, Table)
{
    struct C
    {
        std::string qok;
        bool qualified;
    };
    const std::string d = m_digest;
    // The section is the file name with its extension, so [prog] does not count, and the key is
    // the version text with the build. Case is ignored in section, key and digest. The digest must
    // have its full length: 31 or 33 digits are refused. A ;remark directly behind it is accepted,
    // but one with a blank before it is not.
    const std::vector<C> cases = {
        {"[prog.bin]\nV1.02.003.0042=" + d + "\n", true},
        {"[prog.bin]\nV1.02.003.0042=" + Upper(d) + "\n", true},
        {"[PROG.BIN]\nv1.02.003.0042=" + d + "\n", true},
        {"[ prog.bin ]\r\nV1.02.003.0042 = " + d + "  \r\n", true},
        {"[prog.bin]\nV1.02.003.0042=" + d + ";released\n", true},
        {"[prog.bin]\nV1.02.003.0042=" + d + " ;released\n", false},
        {"[prog.bin]\nV1.02.003.0043=" + d + "\n", false},
        {"[prog]\nV1.02.003.0042=" + d + "\n", false},
        {"[other]\nV1.02.003.0042=" + d + "\n[prog.bin]\n", false},
        {"[prog.bin]\n;V1.02.003.0042=" + d + "\n", false},
        {"[prog.bin]\nV1.02.003.0042=" + d.substr(1) + "\n", false},
        {"[prog.bin]\nV1.02.003.0042=" + d + "0\n", false},
        {"[prog.bin]\nV1.02.003.0042=\n", false},
        {"[prog.bin]\nV1.02.003.0041=x\nV1.02.003.0042=" + d + "\n", true},
        {"[a]\nx=1\n[prog.bin]\nV1.02.003.0042=" + d + "\n[b]\n", true},
        {"", false},
        {"garbage without structure \x01\x02", false},
    };
    for (const C& c : cases)
        EXPECT_EQ(Qualified(c.qok), c.qualified) << c.qok;
}

TEST_F(QualificationTest, QualifiedTextsHaveNoSuffix)
{
    fwtest::WriteAll(m_dir / "prog.qok", "[prog.bin]\nV1.02.003.0042=" + m_digest + "\n");
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(m_prog));
    // The suffix is gone from the short text too, although the .qok key carries the build number.
    EXPECT_EQ(v.GetVersionText(false), "V1.02.003");
    EXPECT_EQ(v.GetVersionText(true), "V1.02.003.0042");
    EXPECT_EQ(v.GetBuildText(), "V1.02.003 (Build 0042)");
    EXPECT_EQ(v.GetFileDigest(), wxString(m_digest));
}

TEST_F(QualificationTest, CheckedOnce)
{
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(m_prog));
    // This first question fixes the answer for the object, so the matching .qok file written next
    // changes nothing. Seeing it takes a new object.
    EXPECT_FALSE(v.IsQualified());
    fwtest::WriteAll(m_dir / "prog.qok", "[prog.bin]\nV1.02.003.0042=" + m_digest + "\n");
    EXPECT_FALSE(v.IsQualified());
}

TEST_F(QualificationTest, MissingQokFile)
{
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(m_prog));
    // No .qok file means not qualified; it is not an error of Load.
    EXPECT_FALSE(v.IsQualified());
}

TEST_F(QualificationTest, ProgramWithoutExtension)
{
    const std::string prog = m_dir / "brenta";
    fwtest::WriteAll(prog, Record(1, 0, 0, 1, "P", "C", "R"));
    const std::string digest(wxMyVersionInfo::ComputeFileDigest(prog).utf8_str());
    // Without an extension to replace, .qok is appended to the name, and the section is the bare
    // name.
    fwtest::WriteAll(m_dir / "brenta.qok", "[brenta]\nV1.00.000.0001=" + digest + "\n");
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(prog));
    EXPECT_TRUE(v.IsQualified());
    EXPECT_EQ(v.GetVersionText(false), "V1.00.000");
}

TEST_F(QualificationTest, UnreadableFileIsNeverQualified)
{
    // The file vanishes after Load: its digest becomes all zeros, which a listing of zeros
    // must not match.
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(m_prog));
    fwtest::WriteAll(m_dir / "prog.qok",
                     "[prog.bin]\nV1.02.003.0042=" + std::string(32, '0') + "\n");
    // Has to come after Load and before the first question: the digest is worked out when it is
    // needed, not while loading.
    ASSERT_EQ(::unlink(m_prog.c_str()), 0);
    EXPECT_FALSE(v.IsQualified());
    EXPECT_EQ(v.GetFileDigest(), wxString('0', 32));
}

TEST(PrivateProfile, Table)
{
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "p.ini", "; comment\n"
                                    "[Sec]\n"
                                    "Key = value with blanks  \n"
                                    "Quote=\"q\"\n"
                                    "Empty=\n"
                                    "NoEquals\n"
                                    "[sec2]\n"
                                    "key=second\n");
    const std::string f = dir / "p.ini";
    // Section and key are found whatever their case, and blanks around the value are dropped.
    EXPECT_EQ(ReadPrivateProfileString("sec", "KEY", "d", f), "value with blanks");
    // Quotes belong to the value and are kept.
    EXPECT_EQ(ReadPrivateProfileString("Sec", "Quote", "d", f), "\"q\"");
    // A key with nothing behind the equals sign gives an empty text, not the default. A line
    // without the sign counts as no key, so NoEquals below gives the default.
    EXPECT_EQ(ReadPrivateProfileString("Sec", "Empty", "d", f), "");
    EXPECT_EQ(ReadPrivateProfileString("Sec", "NoEquals", "d", f), "d");
    // The same key stands in both sections, so this shows that the search keeps to the section
    // asked for.
    EXPECT_EQ(ReadPrivateProfileString("SEC2", "key", "d", f), "second");
    EXPECT_EQ(ReadPrivateProfileString("Sec3", "key", "d", f), "d");
    // A missing file is treated like a missing key.
    EXPECT_EQ(ReadPrivateProfileString("Sec", "key", "d", dir / "missing.ini"), "d");
}

}  // namespace

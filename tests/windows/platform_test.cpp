// The Windows platform files on their own: DCB line settings, COM device names, path rules
// with "\" (and "/" accepted), the program file's path, text files with any name, the version
// resource, MD5 from CNG and the private-profile reader of the release qualification.

#include "framework/app_paths.h"
#include "framework/version_info.h"
#include "core/transmitter_connection.h"
#include "link/serial_dcb_win.h"
#include "link/serial_device.h"
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace
{

// A fresh folder in the user's temporary folder, removed with its files at the end.
class TempDir
{
public:
    // Tries numbered names until one folder can be created. If the temporary path can't be had or
    // all 100 names fail, m_path stays empty, so each test asserts Ok() before it asks for files.
    TempDir()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
        for (int i = 0; n > 0 && i < 100 && m_path.empty(); ++i)
        {
            // CreateDirectoryW also fails when the folder already exists, so a folder left by an
            // earlier process with the same id only moves the search to the next number.
            const wxString p = wxString(base, n) +
                               wxString::Format("brenta_win_%lu_%d", ::GetCurrentProcessId(), i);
            if (::CreateDirectoryW(p.wc_str(), nullptr))
                m_path = p;
        }
    }
    ~TempDir()
    {
        // The files go first because RemoveDirectoryW refuses a folder that isn't empty. Names
        // that were never created just fail to delete. Subfolders aren't handled here: a test that
        // makes some has to remove them itself.
        for (const wxString& f : m_files)
            ::DeleteFileW(f.wc_str());
        ::RemoveDirectoryW(m_path.wc_str());
    }
    // Only builds the path and notes it for deletion; nothing is created on disk. The path is
    // returned by value, so it stays valid when later calls grow the vector.
    wxString File(const wxString& name)
    {
        m_files.push_back(JoinPath(m_path, name));
        return m_files.back();
    }
    bool Ok() const { return !m_path.empty(); }

private:
    wxString m_path;
    std::vector<wxString> m_files;
};

// Binary mode keeps "\r\n" and "\n" exactly as given, which the digest and profile tests depend
// on.
bool WriteBytes(const wxString& path, const std::string& bytes)
{
    std::FILE* f = ::_wfopen(path.wc_str(), L"wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

TEST(WinDcb, LineSettingsTable)
{
    // One row pairs the line settings with the DCB fields they must produce; the name appears in
    // the trace of a failing row.
    struct Case
    {
        const char* name;
        SerialLineSettings in;
        DWORD baud;
        BYTE parity;
        bool parityCheck;
        BYTE byteSize;
        BYTE stopBits;
        bool ctsFlow;
        DWORD rtsControl;
        bool xonXoff;
    };
    // Parity checking is expected only with a parity, and RTS is a plain raised line unless
    // RTS/CTS is on, when the driver takes it over as handshake. XON/XOFF leaves RTS raised.
    const std::vector<Case> cases = {
        {"8N1",
         {19200, SerialParity::None, 8, 1, false, false},
         19200,
         NOPARITY,
         false,
         8,
         ONESTOPBIT,
         false,
         RTS_CONTROL_ENABLE,
         false},
        {"7E1",
         {9600, SerialParity::Even, 7, 1, false, false},
         9600,
         EVENPARITY,
         true,
         7,
         ONESTOPBIT,
         false,
         RTS_CONTROL_ENABLE,
         false},
        {"8O2",
         {1200, SerialParity::Odd, 8, 2, false, false},
         1200,
         ODDPARITY,
         true,
         8,
         TWOSTOPBITS,
         false,
         RTS_CONTROL_ENABLE,
         false},
        {"8N1 RTS/CTS",
         {115200, SerialParity::None, 8, 1, true, false},
         115200,
         NOPARITY,
         false,
         8,
         ONESTOPBIT,
         true,
         RTS_CONTROL_HANDSHAKE,
         false},
        {"5N1 XON/XOFF",
         {921600, SerialParity::None, 5, 1, false, true},
         921600,
         NOPARITY,
         false,
         5,
         ONESTOPBIT,
         false,
         RTS_CONTROL_ENABLE,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DCB dcb{};
        // These four flags start set and must all be zero afterwards, which shows that the
        // function clears them instead of relying on a zeroed structure.
        dcb.fAbortOnError = TRUE;  // what a driver may leave behind
        dcb.fNull = TRUE;
        dcb.fErrorChar = TRUE;
        dcb.fOutxDsrFlow = TRUE;
        ASSERT_TRUE(ApplyLineSettingsToDcb(c.in, &dcb));
        EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.fParity != 0, c.parityCheck);
        EXPECT_EQ(dcb.ByteSize, c.byteSize);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        EXPECT_EQ(dcb.fOutxCtsFlow != 0, c.ctsFlow);
        EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
        EXPECT_EQ(dcb.fOutX != 0, c.xonXoff);
        // Software flow control has to be switched in both directions together: fOutX for sending,
        // fInX for receiving.
        EXPECT_EQ(dcb.fInX != 0, c.xonXoff);
        // Always: binary, DTR raised, every byte unchanged, errors do not stop the port.
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
        EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
        EXPECT_EQ(dcb.fNull, 0u);
        EXPECT_EQ(dcb.fErrorChar, 0u);
        EXPECT_EQ(dcb.fAbortOnError, 0u);
    }
}

TEST(WinDcb, ImpossibleSettingsLeaveTheDcbAlone)
{
    // One value per row is out of range: baud rate 0, then data bits just below 5 and just above
    // 8, then stop bits 0 and 3.
    const std::vector<SerialLineSettings> bad = {
        {0, SerialParity::None, 8, 1, false, false},
        {19200, SerialParity::None, 4, 1, false, false},
        {19200, SerialParity::None, 9, 1, false, false},
        {19200, SerialParity::None, 8, 0, false, false},
        {19200, SerialParity::None, 8, 3, false, false},
    };
    for (const SerialLineSettings& s : bad)
    {
        DCB dcb{};
        // A marker value: if it is still there after the refusal, the settings were checked before
        // the baud rate was written.
        dcb.BaudRate = 4711;
        EXPECT_FALSE(ApplyLineSettingsToDcb(s, &dcb));
        EXPECT_EQ(dcb.BaudRate, 4711u);
    }
    // A null DCB is answered with false, even with default settings.
    EXPECT_FALSE(ApplyLineSettingsToDcb(SerialLineSettings{}, nullptr));
}

TEST(WinPorts, ComNamesOpenTheDeviceNamespaceFromTen)
{
    // Lower case is raised and a bare number gets the COM prefix. Windows reserves only COM1 to
    // COM9 as plain file names, so from 10 on the device needs the "\\.\" prefix: "12" becomes
    // "\\.\COM12".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"com3", "COM3"},          {"5", "COM5"},
        {"COM9", "COM9"},          {"COM10", "\\\\.\\COM10"},
        {"com10", "\\\\.\\COM10"}, {"12", "\\\\.\\COM12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransmitterConnection::ResolvePort(c.first, nullptr).device, wxString(c.second))
            << c.first;
    EXPECT_FALSE(PortsGroupApplies());
}

TEST(WinPaths, BackslashIsTheSeparatorAndSlashIsAccepted)
{
    struct C
    {
        const char* path;
        bool strip;
        const char* dir;
    };
    // With strip set, the path is cut before a vc_msw folder, and a folder starting with "release"
    // counts only when there is none. So C:\tool\VC_MSW\Release gives C:\tool, D:\x\release\vc_msw
    // keeps its release, D:\Releases\tool gives D: and build-release stays whole. Case doesn't
    // matter, the separators stay as written, and a file in the root keeps its "\".
    const std::vector<C> cases = {
        {"C:\\a\\b\\c.exe", false, "C:\\a\\b"},
        {"C:/a/b/c.exe", false, "C:/a/b"},
        {"C:\\a/b\\c.exe", false, "C:\\a/b"},
        {"c.exe", false, ""},
        {"\\brenta.exe", false, "\\"},
        {"C:\\tool\\VC_MSW\\Release\\brenta.exe", true, "C:\\tool"},
        {"C:\\tool\\VC_MSW\\Release\\brenta.exe", false, "C:\\tool\\VC_MSW\\Release"},
        {"C:/tool/vc_msw/debug/brenta.exe", true, "C:/tool"},
        {"D:\\Programs\\RELEASE\\brenta.exe", true, "D:\\Programs"},
        {"D:\\Releases\\tool\\brenta.exe", true, "D:"},
        {"D:\\build-release\\brenta.exe", true, "D:\\build-release"},
        {"D:\\x\\release\\vc_msw\\brenta.exe", true, "D:\\x\\release"},
    };
    for (const C& c : cases)
        EXPECT_EQ(GetDirOf(c.path, c.strip), wxString(c.dir)) << c.path << " strip=" << c.strip;

    EXPECT_EQ(GetFileNameOf("C:\\x\\brenta.exe"), "brenta.exe");
    EXPECT_EQ(GetFileNameOf("C:/x/brenta.exe"), "brenta.exe");
    // The last separator of either kind decides, so for a member of an archive the name inside the
    // archive is returned.
    EXPECT_EQ(GetFileNameOf("C:\\x\\data.zip#zip:dir/file.txt"), "file.txt");
    // The dot belongs to the folder, not to the file name, so there is no extension to strip.
    wxString p("C:\\my.dir\\file");
    EXPECT_FALSE(StripFileExt(p));
    p = "C:\\dir\\brenta.exe";
    EXPECT_TRUE(StripFileExt(p));
    EXPECT_EQ(p, "C:\\dir\\brenta");
    EXPECT_EQ(JoinPath("C:\\d", "a"), "C:\\d\\a");
    // A separator already at the end, of either kind, isn't doubled.
    EXPECT_EQ(JoinPath("C:\\d\\", "a"), "C:\\d\\a");
    EXPECT_EQ(JoinPath("C:/d/", "a"), "C:/d/a");
    // The settings file takes the program's base name and sits in the folder that remains after
    // the build folders are stripped.
    EXPECT_EQ(IniFileNameOf("C:\\tool\\VC_MSW\\Release\\brenta.exe"), "C:\\tool\\brenta.ini");
    EXPECT_EQ(IniFileNameOf("C:\\Norvik\\brenta.exe"), "C:\\Norvik\\brenta.ini");
}

TEST(WinPaths, TheRunningProgram)
{
    const wxString exe = GetExePath();
    // Compared in lower case because the path may come back in the case used to start the program.
    EXPECT_TRUE(exe.Lower().EndsWith("\\windows_tests.exe")) << exe;
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(GetExeBaseName(), "windows_tests");
    EXPECT_EQ(GetIniFileName(), JoinPath(GetDirOf(exe, true), "windows_tests.ini"));
}

// Where the settings go: the program folder when this user may create files in it, else the
// user's roaming application-data folder, started from a copy of the administrator's file.
TEST(WinSettingsDir, RoamingFolderAndTheWritableProgramFolder)
{
    wxString appData;
    ASSERT_TRUE(wxGetEnv("APPDATA", &appData));
    EXPECT_EQ(GetUserSettingsDir().Lower(), JoinPath(appData, "Norvik").Lower());

    // This test program sits in a writable build folder: the settings stay beside it, and
    // asking leaves no trace there.
    const wxString app = GetAppDir(true);
    EXPECT_TRUE(IsWritableDir(app));
    EXPECT_EQ(GetSettingsDir(), app);
    // The wildcard search must find nothing: the writability question may create a probe file, but
    // must not leave it behind.
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(JoinPath(app, ".brenta-write-test*").wc_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        ::FindClose(h);

    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const wxString admin = dir.File("brenta.ini");
    // "Roaming" is only a name so far; PrepareSettingsDirFor has to create it and "Norvik" below
    // it. TempDir can't remove folders, so both are removed by hand at the end of the test.
    const wxString user = JoinPath(dir.File("Roaming"), "Norvik");
    const wxString userIni = dir.File("Roaming\\Norvik\\brenta.ini");
    EXPECT_FALSE(IsWritableDir(JoinPath(user, "none")));
    ASSERT_TRUE(WriteBytes(admin, "[General]\r\nCOMPort=COM3\r\n"));
    // A plain file copy on Windows carries the read-only attribute along. The administrator's file
    // is marked so that the check below can show the user's copy doesn't inherit it.
    ASSERT_TRUE(::SetFileAttributesW(admin.wc_str(), FILE_ATTRIBUTE_READONLY));

    // Made with its parents; the copy is whole and the user's to change.
    ASSERT_TRUE(PrepareSettingsDirFor(user, GetDirOf(admin, false), "brenta.ini"));
    wxString text;
    // Read in binary, so the CR LF line ends are compared as they are on disk.
    ASSERT_TRUE(ReadTextFile(userIni, &text, "rb"));
    EXPECT_EQ(text, "[General]\r\nCOMPort=COM3\r\n");
    EXPECT_EQ(::GetFileAttributesW(userIni.wc_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Text mode: the C runtime writes the line end as CR LF.
    EXPECT_TRUE(AppendToFile(userIni, "FontSize=2\n", "a", ""));

    // The user's own file is never replaced.
    ASSERT_TRUE(PrepareSettingsDirFor(user, GetDirOf(admin, false), "brenta.ini"));
    // The appended FontSize line is still there after the second call, so the existing file was
    // kept and not copied over again.
    ASSERT_TRUE(ReadTextFile(userIni, &text, "rb"));
    EXPECT_EQ(text, "[General]\r\nCOMPort=COM3\r\nFontSize=2\r\n");

    ::SetFileAttributesW(admin.wc_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(userIni.wc_str());
    ::RemoveDirectoryW(user.wc_str());
    ::RemoveDirectoryW(GetDirOf(user, false).wc_str());
}

TEST(WinFiles, AnyFileNameWorks)
{
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // Umlaut, Greek and CJK: outside every ANSI code page at once.
    const wxString name = dir.File(wxString::FromUTF8("Pr\xC3\xBC"
                                                      "fung_\xCE\xA9_\xE6\xB8\xAC.log"));
    EXPECT_FALSE(FileExists(name));
    // The last argument is a header that goes in only when the file is new: "eins" comes before
    // "zwei" here, while the "nie" of the next call must not appear.
    EXPECT_TRUE(AppendToFile(name, "zwei\n", "a", "eins\n"));
    EXPECT_TRUE(AppendToFile(name, wxString::FromUTF8("dr\xC3\xAB\n"), "a", "nie\n"));
    EXPECT_TRUE(FileExists(name));
    wxString text;
    // Text mode turns the CR LF on disk back into "\n", which is what the comparison expects.
    ASSERT_TRUE(ReadTextFile(name, &text, "r"));
    EXPECT_EQ(text, wxString::FromUTF8("eins\nzwei\ndr\xC3\xAB\n"));
}

TEST(WinVersion, TheProgramFilesVersionResource)
{
    wxMyVersionInfo v;
    ASSERT_TRUE(v.Load(GetExePath()));
    EXPECT_EQ(v.GetMajor(), 1u);
    EXPECT_EQ(v.GetMinor(), 2u);
    EXPECT_EQ(v.GetRelease(), 3u);
    EXPECT_EQ(v.GetBuild(), 42u);
    EXPECT_EQ(v.GetProductName(), "Norvik Test");
    EXPECT_EQ(v.GetCompanyName(), "Halvor Elektronik");
    EXPECT_TRUE(v.GetLegalCopyright().StartsWith("Copyright (C) ")) << v.GetLegalCopyright();
    // With true the text includes the build number. The parts after the major number are padded to
    // two, three and four digits: 1, 2, 3, 42 gives V1.02.003.0042.
    EXPECT_EQ(v.GetVersionText(true), "V1.02.003.0042 TEST");
    // The digest kept by Load must be the one computed directly from the same file.
    EXPECT_EQ(v.GetFileDigest(), wxMyVersionInfo::ComputeFileDigest(GetExePath()));
}

TEST(WinVersion, Md5FromTheSystem)
{
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // MD5 works on 64-byte blocks: the cases are no data at all, less than one block, and 10000
    // bytes, which are 156 whole blocks and 16 bytes over.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(10000, 'a'), "0d0c9c4db6953fee9e03f528cafd7d3e"},  // several blocks
    };
    int i = 0;
    for (const auto& c : cases)
    {
        // The running number gives each case a file of its own, and TempDir removes them all.
        const wxString f = dir.File(wxString::Format("md5_%d.bin", i++));
        ASSERT_TRUE(WriteBytes(f, c.first));
        EXPECT_EQ(wxMyVersionInfo::ComputeFileDigest(f), c.second) << c.first.size() << " bytes";
    }
    unsigned char digest[16];
    std::fill(digest, digest + 16, 0xAA);
    // A file that can't be opened is reported as -1 here, while the text form below has no error
    // value and gives 32 zeros.
    EXPECT_EQ(Md5File(dir.File("missing.bin"), digest), -1);
    EXPECT_EQ(wxMyVersionInfo::ComputeFileDigest(dir.File("missing.bin")),
              "00000000000000000000000000000000");
}

TEST(WinVersion, QualificationFileReadByThePrivateProfileReader)
{
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const wxString program = dir.File("tool.txt");
    ASSERT_TRUE(WriteBytes(program, "// Version: 2.1.0.7\n"));
    // Computed from the file just written, so the rows that should match hold the real digest.
    const wxString digest = wxMyVersionInfo::ComputeFileDigest(program);
    const wxString qok = dir.File("tool.qok");
    struct Case
    {
        const char* name;
        wxString content;
        bool qualified;
    };
    // Section, key and digest match in any case. A comment directly after the digest is accepted,
    // but with a blank before it the same line no longer qualifies. Another version or section
    // leaves the program unqualified.
    const std::vector<Case> cases = {
        {"upper-case digest", "[TOOL.TXT]\r\nV2.01.000.0007=" + digest.Upper() + "\r\n", true},
        {"comment right behind", "[tool.txt]\r\nv2.01.000.0007 = " + digest + ";ok\r\n", true},
        {"blank before comment", "[tool.txt]\r\nV2.01.000.0007=" + digest + " ;ok\r\n", false},
        {"other version", "[tool.txt]\r\nV2.01.000.0008=" + digest + "\r\n", false},
        {"other section", "[Q-Version]\r\nV2.01.000.0007=" + digest + "\r\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(qok, std::string(c.content.utf8_str())));
        // A fresh object for each row, so nothing read for the previous content of the .qok file
        // can carry over.
        wxMyVersionInfo v;
        ASSERT_TRUE(v.Load(program));
        EXPECT_EQ(v.GetMajor(), 2u);
        EXPECT_EQ(v.GetBuild(), 7u);
        EXPECT_EQ(v.IsQualified(), c.qualified);
        // Without the build number the text stops after the release part; " TEST" marks a program
        // that isn't qualified.
        EXPECT_EQ(v.GetVersionText(false), c.qualified ? "V2.01.000" : "V2.01.000 TEST");
    }
    // The default comes back both for a key missing from an existing section and for a file that
    // doesn't exist.
    EXPECT_EQ(ReadPrivateProfileString("tool.txt", "missing", "dflt", qok), "dflt");
    EXPECT_EQ(ReadPrivateProfileString("tool.txt", "x", "dflt", dir.File("none.qok")), "dflt");
}

}  // namespace

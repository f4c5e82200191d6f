// Path rules, the program's own location, and appending to / reading text files on disk.
#include "framework/app_paths.h"
#include "test_util.h"

#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

TEST(AppPathsDirOf, Table)
{
    struct C
    {
        const char* path;
        bool strip;
        const char* dir;
    };
    const std::vector<C> cases = {
        {"/a/b/c", false, "/a/b"},
        {"/a/b/c", true, "/a/b"},
        {"c", false, ""},
        {"", true, ""},
        {"/brenta", false, "/"},
        {"a/b", false, "a"},
        {"/work/tool/VC_MSW/Release/brenta", true, "/work/tool"},
        {"/work/tool/VC_MSW/Release/brenta", false, "/work/tool/VC_MSW/Release"},
        {"/d/vc_msw/debug/brenta", true, "/d"},
        {"/programs/Release/brenta", true, "/programs"},
        {"/opt/Releases/tool/brenta", true, "/opt"},
        {"/opt/build-release/brenta", true, "/opt/build-release"},
        {"/Release/brenta", true, "/"},
        {"/x/release/vc_msw/brenta", true, "/x/release"},  // VC_MSW wins over RELEASE
        {"rel/Release/x", true, "rel"},
        {"/a/b/", false, "/a/b"},
        {"C:\\a\\b\\c.exe", false, ""},  // a backslash is a file-name character here
    };
    for (const C& c : cases)
        EXPECT_EQ(GetDirOf(c.path, c.strip), wxString(c.dir)) << c.path << " strip=" << c.strip;
}

TEST(AppPathsFileNameOf, Table)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/x/data.zip#zip:dir/file.txt", "file.txt"},
        {"/x/data.zip#ZIP:file.txt", "file.txt"},
        {"/x/a#zip:b#zip:c/d", "d"},
        {"/x/y/brenta", "brenta"},
        {"brenta", "brenta"},
        {"/x/y/", ""},
        {"", ""},
        {"#zip:", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileNameOf(c.first), wxString(c.second)) << c.first;
}

TEST(AppPathsStripFileExt, Table)
{
    struct C
    {
        const char* path;
        bool changed;
        const char* after;
    };
    const std::vector<C> cases = {
        {"/my.dir/file", false, "/my.dir/file"},
        {"/dir/file.tar.gz", true, "/dir/file.tar"},
        {"file.ini", true, "file"},
        {"file", false, "file"},
        {"/dir/.hidden", true, "/dir/"},
        {"/dir/file.", true, "/dir/file"},
        {"", false, ""},
    };
    for (const C& c : cases)
    {
        wxString p(c.path);
        EXPECT_EQ(StripFileExt(p), c.changed) << c.path;
        EXPECT_EQ(p, wxString(c.after)) << c.path;
    }
}

TEST(AppPathsIniFile, FromGivenProgramPath)
{
    EXPECT_EQ(IniFileNameOf("/work/tool/VC_MSW/Release/brenta"), "/work/tool/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/opt/norvik/brenta"), "/opt/norvik/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/opt/norvik/brenta.bin"), "/opt/norvik/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/brenta"), "/brenta.ini");
    EXPECT_EQ(ExeBaseNameOf("/a/b/brenta"), "brenta");
    EXPECT_EQ(AppDirOfExe("/d/VC_MSW/Release/x", true), "/d");
    EXPECT_EQ(JoinPath("", "a"), "a");
    EXPECT_EQ(JoinPath("/", "a"), "/a");
    EXPECT_EQ(JoinPath("/d", "a"), "/d/a");
}

TEST(AppPathsIniFile, OfTheRunningProgram)
{
    const wxString exe = GetExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.EndsWith("/framework_tests")) << exe;
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(GetAppDir(false), GetDirOf(exe, false));
    EXPECT_EQ(GetAppDir(true), GetDirOf(exe, true));
    EXPECT_EQ(GetExeBaseName(), "framework_tests");
    EXPECT_EQ(GetIniFileName(), JoinPath(GetDirOf(exe, true), "framework_tests.ini"));
    // Cached: a new working directory changes nothing.
    fwtest::TempDir dir;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(GetAppDir(false), GetDirOf(exe, false));
    ASSERT_EQ(::chdir(cwd), 0);
}

std::string Today(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[128];
    const size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

TEST(AppPathsExpandDate, Table)
{
    wxString plain("trace.log");
    EXPECT_FALSE(ExpandDateInName(plain));
    EXPECT_EQ(plain, "trace.log");

    const std::string before = Today("trace_%Y%m%d.log");
    wxString name("trace_%Y%m%d.log");
    EXPECT_TRUE(ExpandDateInName(name));
    const std::string after = Today("trace_%Y%m%d.log");
    EXPECT_TRUE(name == before || name == after) << name;

    const std::vector<std::pair<const char*, const char*>> odd = {
        {"100%", "100%"}, {"%%", "%"}, {"%Q", "%Q"}};
    for (const auto& c : odd)
    {
        wxString n(c.first);
        EXPECT_TRUE(ExpandDateInName(n));
        EXPECT_EQ(n, wxString(c.second)) << c.first;
    }
    wxString umlaut = wxString::FromUTF8("M\xC3\xBCll_%Y");
    EXPECT_TRUE(ExpandDateInName(umlaut));
    EXPECT_TRUE(umlaut.StartsWith(wxString::FromUTF8("M\xC3\xBCll_"))) << umlaut;
    wxString huge = wxString('x', 5000) + "%Y";
    EXPECT_TRUE(ExpandDateInName(huge));
    EXPECT_EQ(huge.length(), 5004u);
}

TEST(AppPathsFileExists, Table)
{
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "f", "x");
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir / "f/below"));
}

TEST(AppPathsAppend, NewFileGetsHeaderExistingDoesNot)
{
    fwtest::TempDir dir;
    const std::string file = dir / "log.txt";
    EXPECT_TRUE(AppendToFile(file, "one\n", "a", "HEADER\n"));
    EXPECT_TRUE(AppendToFile(file, "two\n", "a", "HEADER\n"));
    EXPECT_EQ(fwtest::ReadAll(file), "HEADER\none\ntwo\n");
}

TEST(AppPathsAppend, TextIsWrittenAsUtf8Unchanged)
{
    fwtest::TempDir dir;
    const std::string file = dir / "u.txt";
    const wxString text = wxString::FromUTF8("gr\xC3\xBC\xC3\x9F" "e \\ \"q\"\n");
    EXPECT_TRUE(AppendToFile(file, text, "a", ""));
    EXPECT_EQ(fwtest::ReadAll(file), "gr\xC3\xBC\xC3\x9F" "e \\ \"q\"\n");
}

TEST(AppPathsAppend, DateFieldsInTheName)
{
    fwtest::TempDir dir;
    const std::string before = Today("d_%Y%m%d.log");
    EXPECT_TRUE(AppendToFile(dir / "d_%Y%m%d.log", "x\n", "a", ""));
    const std::string after = Today("d_%Y%m%d.log");
    EXPECT_TRUE(fwtest::Exists(dir / before) || fwtest::Exists(dir / after));
    EXPECT_FALSE(fwtest::Exists(dir / "d_%Y%m%d.log"));
}

TEST(AppPathsAppend, FailuresCreateNothing)
{
    fwtest::TempDir dir;
    EXPECT_FALSE(AppendToFile("", "x", "a", ""));
    // Missing directory: false, and neither directory nor file appears.
    EXPECT_FALSE(AppendToFile(dir / "missing/log.txt", "x", "a", "h"));
    EXPECT_FALSE(fwtest::Exists(dir / "missing"));
    // A path below a plain file (even root cannot create it).
    fwtest::WriteAll(dir / "plain", "keep");
    EXPECT_FALSE(AppendToFile(dir / "plain/log.txt", "x", "a", "h"));
    EXPECT_EQ(fwtest::ReadAll(dir / "plain"), "keep");
    // The name of a directory.
    EXPECT_FALSE(AppendToFile(dir.Path(), "x", "a", "h"));
    // A mode that cannot write leaves the file alone and fails.
    EXPECT_FALSE(AppendToFile(dir / "plain", "x", "r", ""));
    EXPECT_EQ(fwtest::ReadAll(dir / "plain"), "keep");
}

TEST(AppPathsAppend, NoAccessIsFalse)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file mode bits";
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "ro.txt", "keep");
    ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
    EXPECT_FALSE(AppendToFile(dir / "ro.txt", "x", "a", ""));
    EXPECT_EQ(fwtest::ReadAll(dir / "ro.txt"), "keep");
    ASSERT_EQ(::mkdir((dir / "rodir").c_str(), 0555), 0);
    EXPECT_FALSE(AppendToFile(dir / "rodir/new.txt", "x", "a", ""));
    EXPECT_FALSE(fwtest::Exists(dir / "rodir/new.txt"));
    ::chmod((dir / "rodir").c_str(), 0755);
}

TEST(AppPathsAppend, RelativeNameGoesToWorkingDirectory)
{
    fwtest::TempDir dir;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    const bool ok = AppendToFile("rel.txt", "x", "a", "h:");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fwtest::ReadAll(dir / "rel.txt"), "h:x");
}

TEST(AppPathsAppend, LinesFromSeveralThreadsStayWhole)
{
    fwtest::TempDir dir;
    const std::string file = dir / "threads.txt";
    const int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                AppendToFile(file, wxString::Format("thread %d line %03d end\n", t, i), "a", "");
        });
    for (auto& th : threads)
        th.join();
    std::istringstream in(fwtest::ReadAll(file));
    std::string line;
    int count = 0;
    while (std::getline(in, line))
    {
        int t = -1, i = -1;
        char end[8] = {};
        EXPECT_EQ(std::sscanf(line.c_str(), "thread %d line %d %3s", &t, &i, end), 3) << line;
        EXPECT_STREQ(end, "end");
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(AppPathsReadTextFile, Table)
{
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "utf8.txt", "a\n\xC3\xA4\n");
    fwtest::WriteAll(dir / "latin1.txt", "a\xE4");
    fwtest::WriteAll(dir / "bom.txt", "\xEF\xBB\xBFx");
    fwtest::WriteAll(dir / "empty.txt", "");

    wxString text;
    ASSERT_TRUE(ReadTextFile(dir / "utf8.txt", &text, "r"));
    EXPECT_EQ(text, wxString("a\n") + wxUniChar(0xE4) + "\n");
    ASSERT_TRUE(ReadTextFile(dir / "latin1.txt", &text, "r"));
    EXPECT_EQ(text, wxString("a") + wxUniChar(0xE4));
    ASSERT_TRUE(ReadTextFile(dir / "bom.txt", &text, "r"));
    EXPECT_EQ(text, "x");
    ASSERT_TRUE(ReadTextFile(dir / "empty.txt", &text, "r"));
    EXPECT_TRUE(text.empty());

    text = "unchanged";
    EXPECT_FALSE(ReadTextFile(dir / "missing.txt", &text, "r"));
    EXPECT_FALSE(ReadTextFile(dir.Path(), &text, "r"));
    EXPECT_FALSE(ReadTextFile("", &text, "r"));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(ReadTextFile(dir / "utf8.txt", nullptr, "r"));
}

}  // namespace

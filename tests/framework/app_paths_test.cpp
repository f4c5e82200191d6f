// Path rules, the program's own location, and appending to / reading text files on disk.
#include "framework/app_paths.h"
#include "test_util.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Checks path handling in two ways: rules that work on text alone run through tables of input and
// expected result, and functions that touch the disk work in a temporary folder of their own. The
// later tests join both for the settings folder: which one is chosen, how it is filled, and
// whether an ordinary user can then write there. Some tests change the working directory or the
// environment, which belong to the whole process, and put them back before they end. Root ignores
// file permissions, so tests that depend on them skip or switch user.
bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

TEST(AppPathsDirOf, Table)
{
    struct C
    {
        const char* path;
        // Whether build folders at the end of the path are cut off as well.
        bool strip;
        const char* dir;
    };
    // With strip, the path is cut at a folder whose name starts with VC_MSW or Release, in any
    // case: /opt/Releases/tool/brenta gives /opt, while build-release stays because the word is
    // not at the start. A root folder keeps its slash, and a bare name gives an empty folder.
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
    // The #zip: marker separates names just as a slash does, in any case. In
    // /x/data.zip#ZIP:file.txt the last slash alone would leave data.zip#ZIP:file.txt; cutting
    // after the marker gives file.txt.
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
        // The expected return value: whether there was an extension to remove.
        bool changed;
        const char* after;
    };
    // The last dot of the file name counts, not one in a folder name: /my.dir/file stays whole.
    // One extension goes at a time, and a name that starts with its single dot, such as .hidden,
    // goes entirely.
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
        // StripFileExt changes its argument, so each case works on a copy.
        wxString p(c.path);
        EXPECT_EQ(StripFileExt(p), c.changed) << c.path;
        EXPECT_EQ(p, wxString(c.after)) << c.path;
    }
}

TEST(AppPathsIniFile, FromGivenProgramPath)
{
    // The ini file sits in the stripped folder, so a program run from its build folder shares the
    // settings of the installed place. An extension such as .bin is replaced, not extended.
    EXPECT_EQ(IniFileNameOf("/work/tool/VC_MSW/Release/brenta"), "/work/tool/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/opt/norvik/brenta"), "/opt/norvik/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/opt/norvik/brenta.bin"), "/opt/norvik/brenta.ini");
    EXPECT_EQ(IniFileNameOf("/brenta"), "/brenta.ini");
    EXPECT_EQ(ExeBaseNameOf("/a/b/brenta"), "brenta");
    EXPECT_EQ(AppDirOfExe("/d/VC_MSW/Release/x", true), "/d");
    // An empty folder adds no slash, which would turn a relative name into an absolute one; the
    // root folder gets no second slash.
    EXPECT_EQ(JoinPath("", "a"), "a");
    EXPECT_EQ(JoinPath("/", "a"), "/a");
    EXPECT_EQ(JoinPath("/d", "a"), "/d/a");
}

TEST(AppPathsIniFile, OfTheRunningProgram)
{
    const wxString exe = GetExePath();
    ASSERT_FALSE(exe.empty());
    // Depends on the name of the test executable, as do the two checks of framework_tests below.
    EXPECT_TRUE(exe.EndsWith("/framework_tests")) << exe;
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(GetAppDir(false), GetDirOf(exe, false));
    EXPECT_EQ(GetAppDir(true), GetDirOf(exe, true));
    EXPECT_EQ(GetExeBaseName(), "framework_tests");
    EXPECT_EQ(GetIniFileName(), JoinPath(GetDirOf(exe, true), "framework_tests.ini"));
    // Cached: a new working directory changes nothing.
    fwtest::TempDir dir;
    // Kept to go back to: the temporary folder goes away with this test, and later tests need a
    // working directory that exists.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(GetAppDir(false), GetDirOf(exe, false));
    ASSERT_EQ(::chdir(cwd), 0);
}

// Formats the local time on its own, as the expected value for names with date fields.
std::string Today(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[128];
    // strftime returns 0 when the text does not fit, which gives an empty string here.
    const size_t n = std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

TEST(AppPathsExpandDate, Table)
{
    wxString plain("trace.log");
    // False means that the name has no percent sign, so nothing was there to expand.
    EXPECT_FALSE(ExpandDateInName(plain));
    EXPECT_EQ(plain, "trace.log");

    // The expected name is taken before and after the call, because midnight may pass in between;
    // either one is right.
    const std::string before = Today("trace_%Y%m%d.log");
    wxString name("trace_%Y%m%d.log");
    EXPECT_TRUE(ExpandDateInName(name));
    const std::string after = Today("trace_%Y%m%d.log");
    EXPECT_TRUE(name == before || name == after) << name;

    // Incomplete or unknown fields stay as they are, and a doubled percent sign becomes one.
    const std::vector<std::pair<const char*, const char*>> odd = {
        {"100%", "100%"}, {"%%", "%"}, {"%Q", "%Q"}};
    for (const auto& c : odd)
    {
        wxString n(c.first);
        // True even for 100%, which does not change: the result tells that a percent sign was
        // there, not that the text differs.
        EXPECT_TRUE(ExpandDateInName(n));
        EXPECT_EQ(n, wxString(c.second)) << c.first;
    }
    wxString umlaut = wxString::FromUTF8("M\xC3\xBCll_%Y");
    EXPECT_TRUE(ExpandDateInName(umlaut));
    EXPECT_TRUE(umlaut.StartsWith(wxString::FromUTF8("M\xC3\xBCll_"))) << umlaut;
    // Far longer than usual buffers, to show that nothing is cut: 5000 letters and a four-digit
    // year make 5004.
    wxString huge = wxString('x', 5000) + "%Y";
    EXPECT_TRUE(ExpandDateInName(huge));
    EXPECT_EQ(huge.length(), 5004u);
}

TEST(AppPathsFileExists, Table)
{
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "f", "x");
    EXPECT_TRUE(FileExists(dir / "f"));
    // A folder exists but is not a file, so the answer is false.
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
    // The header is passed again, as a caller does who does not know whether the file exists; it
    // must not appear twice.
    EXPECT_TRUE(AppendToFile(file, "two\n", "a", "HEADER\n"));
    EXPECT_EQ(testutil::ReadFile(file), "HEADER\none\ntwo\n");
}

TEST(AppPathsAppend, TextIsWrittenAsUtf8Unchanged)
{
    fwtest::TempDir dir;
    const std::string file = dir / "u.txt";
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // so \x9F and e would be read as one number.
    const wxString text = wxString::FromUTF8("gr\xC3\xBC\xC3\x9F"
                                             "e \\ \"q\"\n");
    EXPECT_TRUE(AppendToFile(file, text, "a", ""));
    EXPECT_EQ(testutil::ReadFile(file), "gr\xC3\xBC\xC3\x9F"
                                        "e \\ \"q\"\n");
}

TEST(AppPathsAppend, DateFieldsInTheName)
{
    fwtest::TempDir dir;
    // Taken on both sides of the call for the same midnight reason as in the date test above.
    const std::string before = Today("d_%Y%m%d.log");
    EXPECT_TRUE(AppendToFile(dir / "d_%Y%m%d.log", "x\n", "a", ""));
    const std::string after = Today("d_%Y%m%d.log");
    EXPECT_TRUE(fwtest::Exists(dir / before) || fwtest::Exists(dir / after));
    // The name with its raw percent fields must not appear as a second file.
    EXPECT_FALSE(fwtest::Exists(dir / "d_%Y%m%d.log"));
}

TEST(AppPathsAppend, FailuresCreateNothing)
{
    fwtest::TempDir dir;
    // An empty name is refused even though the folder is fine.
    EXPECT_FALSE(AppendToFile("", "x", "a", ""));
    // Missing directory: false, and neither directory nor file appears.
    EXPECT_FALSE(AppendToFile(dir / "missing/log.txt", "x", "a", "h"));
    EXPECT_FALSE(fwtest::Exists(dir / "missing"));
    // A path below a plain file (even root cannot create it).
    fwtest::WriteAll(dir / "plain", "keep");
    EXPECT_FALSE(AppendToFile(dir / "plain/log.txt", "x", "a", "h"));
    // The file in the way keeps its content.
    EXPECT_EQ(testutil::ReadFile(dir / "plain"), "keep");
    // The name of a directory.
    EXPECT_FALSE(AppendToFile(dir.Path(), "x", "a", "h"));
    // A mode that cannot write leaves the file alone and fails.
    EXPECT_FALSE(AppendToFile(dir / "plain", "x", "r", ""));
    EXPECT_EQ(testutil::ReadFile(dir / "plain"), "keep");
}

TEST(AppPathsAppend, NoAccessIsFalse)
{
    // For root both writes below would succeed.
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file mode bits";
    fwtest::TempDir dir;
    fwtest::WriteAll(dir / "ro.txt", "keep");
    ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
    EXPECT_FALSE(AppendToFile(dir / "ro.txt", "x", "a", ""));
    EXPECT_EQ(testutil::ReadFile(dir / "ro.txt"), "keep");
    // Making a file needs write permission on its folder, so this fails in another way than the
    // read-only file above.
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
    // The result is held in a variable and checked after the way back, so a failure cannot leave
    // the process in the temporary folder.
    const bool ok = AppendToFile("rel.txt", "x", "a", "h:");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(testutil::ReadFile(dir / "rel.txt"), "h:x");
}

TEST(AppPathsAppend, LinesFromSeveralThreadsStayWhole)
{
    fwtest::TempDir dir;
    const std::string file = dir / "threads.txt";
    // 4 threads with 200 lines each: 800 lines must arrive.
    const int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kLines; ++i)
                    AppendToFile(file, wxString::Format("thread %d line %03d end\n", t, i), "a",
                                 "");
            });
    for (auto& th : threads)
        th.join();
    std::istringstream in(testutil::ReadFile(file));
    std::string line;
    int count = 0;
    // A line torn or mixed with another would not match the pattern or would end in other text; a
    // lost one would lower the count. The order of the lines is left open.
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
    // C3 A4 is the UTF-8 form of U+00E4. The single E4 in the next file is not valid UTF-8 and is
    // read as Latin-1, giving the same letter.
    fwtest::WriteAll(dir / "utf8.txt", "a\n\xC3\xA4\n");
    fwtest::WriteAll(dir / "latin1.txt", "a\xE4");
    fwtest::WriteAll(dir / "bom.txt", "\xEF\xBB\xBFx");
    fwtest::WriteAll(dir / "empty.txt", "");

    wxString text;
    ASSERT_TRUE(ReadTextFile(dir / "utf8.txt", &text, "r"));
    EXPECT_EQ(text, wxString("a\n") + wxUniChar(0xE4) + "\n");
    ASSERT_TRUE(ReadTextFile(dir / "latin1.txt", &text, "r"));
    EXPECT_EQ(text, wxString("a") + wxUniChar(0xE4));
    // The byte order mark is dropped, so callers do not find it in front of the first word.
    ASSERT_TRUE(ReadTextFile(dir / "bom.txt", &text, "r"));
    EXPECT_EQ(text, "x");
    ASSERT_TRUE(ReadTextFile(dir / "empty.txt", &text, "r"));
    EXPECT_TRUE(text.empty());

    // A known value shows that failed reads leave the caller's text alone; one check after the
    // three calls covers them together.
    text = "unchanged";
    EXPECT_FALSE(ReadTextFile(dir / "missing.txt", &text, "r"));
    EXPECT_FALSE(ReadTextFile(dir.Path(), &text, "r"));
    EXPECT_FALSE(ReadTextFile("", &text, "r"));
    EXPECT_EQ(text, "unchanged");
    // Without a place for the text the call fails, even for a readable file.
    EXPECT_FALSE(ReadTextFile(dir / "utf8.txt", nullptr, "r"));
}

// Where the settings of an installed program go: beside the program when the user may write
// there, else the user's configuration folder.
TEST(AppPathsSettingsDir, Decision)
{
    struct C
    {
        bool writable;
        const char* xdg;
        const char* home;
        const char* dir;
    };
    // A writable program folder wins over everything else here. Otherwise an absolute XDG folder
    // comes first, then .config under the home folder, and with neither the program folder is all
    // that remains. A trailing slash does not lead to a double one.
    const std::vector<C> cases = {
        {true, "/x/config", "/home/t", "/opt/norvik"},
        {false, "/x/config", "/home/t", "/x/config/norvik"},
        {false, "/x/config/", "/home/t", "/x/config/norvik"},
        {false, "", "/home/t", "/home/t/.config/norvik"},
        {false, "relative/config", "/home/t", "/home/t/.config/norvik"},  // invalid: ignored
        {false, "", "", "/opt/norvik"},                                   // nowhere else to go
    };
    for (const C& c : cases)
    {
        SCOPED_TRACE(std::string(c.xdg) + " | " + c.home);
        EXPECT_EQ(SettingsDirFor("/opt/norvik", c.writable, c.xdg, c.home), c.dir);
    }
    // The system-neutral decision, with a folder of another system's shape.
    EXPECT_EQ(SettingsDirFor("C:\\Program Files\\Norvik", false,
                             "C:\\Users\\t\\AppData\\Roaming\\Norvik"),
              "C:\\Users\\t\\AppData\\Roaming\\Norvik");
    EXPECT_EQ(SettingsDirFor("/opt/norvik", false, ""), "/opt/norvik");

    // The running user's folder follows the environment as it is now.
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = savedXdg != nullptr ? savedXdg : "";
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(GetUserSettingsDir(), "/x/config/norvik");
    // A variable that was not set is removed again; setting it to empty text would be a different
    // state.
    if (savedXdg != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    // Installed under /usr: the user's folder whoever runs it, root included.
    EXPECT_EQ(SettingsDirFor("/usr/lib/norvik", true, "", "/root"), "/root/.config/norvik");
    EXPECT_EQ(SettingsDirFor("/usr/lib/norvik", false, "", "/home/t"), "/home/t/.config/norvik");
    // Only /usr as a whole folder name counts: /usrlocal begins with the same letters but is
    // treated like any other place.
    EXPECT_EQ(SettingsDirFor("/usrlocal/norvik", true, "", "/root"), "/usrlocal/norvik");
    // The running test program sits in a writable build folder: the designed place.
    EXPECT_EQ(GetSettingsDir(), GetAppDir(true));
    // Both names agree here because the settings folder is the program's own.
    EXPECT_EQ(GetIniFileName(), GetAppIniFileName());
}

TEST(AppPathsSettingsDir, StartsFromACopyOfTheFileBesideTheProgram)
{
    fwtest::TempDir dir;
    // The opt folders are made below, but nothing under home is, so the call has to create that
    // whole chain.
    const std::string app = dir / "opt/norvik";
    const std::string user = dir / "home/.config/norvik";
    ASSERT_EQ(::mkdir((dir / "opt").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(app.c_str(), 0755), 0);
    fwtest::WriteAll(app + "/brenta.ini", "[General]\nCOMPort=COM3\n");
    // The source is read-only, so a copy that kept its mode could not be changed by the user.
    ASSERT_EQ(::chmod((app + "/brenta.ini").c_str(), 0444), 0);

    // Folders made as needed, private to the user; the copy is the user's to change.
    ASSERT_TRUE(PrepareSettingsDirFor(user, app, "brenta.ini"));
    EXPECT_EQ(testutil::ReadFile(user + "/brenta.ini"), "[General]\nCOMPort=COM3\n");
    struct stat st;
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    // The mask drops the bits for the file type and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((user + "/brenta.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user),
                            std::filesystem::directory_iterator()),
              1);

    // The user's own settings are never replaced by the file beside the program.
    fwtest::WriteAll(user + "/brenta.ini", "[General]\nCOMPort=COM9\n");
    // An existing file counts as success, so calling this at each start does no harm.
    ASSERT_TRUE(PrepareSettingsDirFor(user, app, "brenta.ini"));
    EXPECT_EQ(testutil::ReadFile(user + "/brenta.ini"), "[General]\nCOMPort=COM9\n");

    // Nothing beside the program: an empty folder, no file.
    const std::string other = dir / "home/.config/other";
    // The opt folder exists but holds no brenta.ini of its own; that is not an error.
    ASSERT_TRUE(PrepareSettingsDirFor(other, dir / "opt", "brenta.ini"));
    EXPECT_FALSE(fwtest::Exists(other + "/brenta.ini"));

    // Settings beside the program: nothing is made or copied.
    EXPECT_TRUE(PrepareSettingsDirFor(app, app, "brenta.ini"));
    // With both folders the same, the call succeeds only if the folder exists, and it does not
    // create it.
    EXPECT_FALSE(PrepareSettingsDirFor(dir / "missing", dir / "missing", "brenta.ini"));
    EXPECT_FALSE(fwtest::Exists(dir / "missing"));

    // A folder that cannot be made (below a plain file) is reported.
    fwtest::WriteAll(dir / "plain", "x");
    EXPECT_FALSE(PrepareSettingsDirFor(dir / "plain/norvik", app, "brenta.ini"));
}

// The writability decision on real folders, made by an ordinary user: root may write anywhere,
// so as root the check runs in a child process that has become "nobody".
TEST(AppPathsSettingsDir, ReadOnlyProgramFolderSendsTheSettingsToTheUser)
{
    fwtest::TempDir dir;
    // A temporary folder may be closed to other users, and the child that becomes nobody has to
    // pass through it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string app = dir / "app";
    const std::string home = dir / "home";
    ASSERT_EQ(::mkdir(app.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    fwtest::WriteAll(app + "/brenta.ini", "[General]\nLanguage=German\n");
    ASSERT_EQ(::chmod((app + "/brenta.ini").c_str(), 0644), 0);
    const uid_t nobody = 65534;
    // As root the app folder stays root's, so nobody cannot write there, and home is handed over
    // to nobody. An ordinary user owns both and has to take the write permission from app.
    if (RunningAsRoot())
        ASSERT_EQ(::chown(home.c_str(), nobody, nobody), 0);
    else
        ASSERT_EQ(::chmod(app.c_str(), 0555), 0);

    // A change of user cannot be undone, so it happens in a process that ends afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed before the user, since a process that is no longer root may not change
    // it. _exit leaves out the exit handlers and buffered output inherited from the parent.
    if (child == 0)
    {
        // Only plain exit codes from here: gtest's assertions belong to the parent.
        if (RunningAsRoot() && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(10);
        if (::access(home.c_str(), X_OK) != 0)
            ::_exit(20);  // a private TMPDIR above the test folder
        // Covers a folder without write access, one with it, and one that does not exist, which
        // counts as not writable.
        if (IsWritableDir(app) || !IsWritableDir(home) || IsWritableDir(dir / "none"))
            ::_exit(11);
        const wxString settings = SettingsDirFor(app, IsWritableDir(app), "", home);
        if (settings != home + "/.config/norvik")
            ::_exit(12);
        if (!PrepareSettingsDirFor(settings, app, "brenta.ini"))
            ::_exit(13);
        // Shows that the copy can be written by the user who made it; the parent looks for this
        // line afterwards.
        if (!AppendToFile(JoinPath(settings, "brenta.ini"), "FontSize=2\n", "a", ""))
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(app.c_str(), 0755);
    // A child ended by a signal has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "the temporary folder is not reachable for user nobody";
    // Another value names the step: 10 change of user, 11 writability, 12 choice of folder, 13
    // preparation, 14 append.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testutil::ReadFile(home + "/.config/norvik/brenta.ini"),
              "[General]\nLanguage=German\nFontSize=2\n");
    // The file beside the program is as before: the added line went to the user's copy.
    EXPECT_EQ(testutil::ReadFile(app + "/brenta.ini"), "[General]\nLanguage=German\n");
}

}  // namespace

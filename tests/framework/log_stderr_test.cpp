// The log sink: line format, where the lines go, date fields in the name, silent loss.
#include "framework/log_stderr.h"
#include "framework/app_paths.h"
#include "framework/my_clock.h"
#include "test_util.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

// Checks MyLogStderr by sending lines through the ordinary wxLog calls and looking at what reaches
// the log file or the debugger output. The fixture makes a CapturingSink the active log target;
// the sink takes its folder, file name and outputs from a FixedSettings object, which tests may
// change between two lines. Active target, time stamp format, verbose flag and clock are shared by
// the whole process, so the fixture saves or resets them around each test. The last tests work
// without the fixture, on a plain MyLogStderr or on its path function alone.
struct FixedSettings : MyLogSettingsProvider
{
    MyLogSettings settings;
    MyLogSettings GetLogSettings() const override { return settings; }
};

// The sink with its debugger output captured instead of sent to syslog.
class CapturingSink : public MyLogStderr
{
public:
    explicit CapturingSink(const MyLogSettingsProvider* p) : MyLogStderr(p) {}
    std::vector<std::string> debuggerLines;

protected:
    void OutputToDebugger(const wxString& line) override
    {
        // Keeps the text as UTF-8 bytes. It arrives complete, with stamp, level prefix and line
        // end, as DebuggerOnlyWritesNothingToDisk checks.
        debuggerLines.emplace_back(line.utf8_str());
    }
};

// Installs a sink as the active log target for one test and restores the previous state.
class LogSinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file name has no folder, so the log lands in the temporary folder, where LogText
        // looks for it.
        m_settings.settings.appDir = m_dir.Path();
        m_settings.settings.fileName = "app.log";
        m_oldTimestamp = wxLog::GetTimestamp();
        m_oldVerbose = wxLog::GetVerbose();
        // HasStamp and the substr(21) calls rely on exactly this format: 19 characters of date and
        // time plus ": ".
        wxLog::SetTimestamp("%Y-%m-%d %H:%M:%S");
        m_old = wxLog::SetActiveTarget(&m_sink);
    }
    // Runs even when an ASSERT has ended the test early. The sink is a member of the fixture, so
    // it must stop being the active target before it is destroyed.
    void TearDown() override
    {
        wxLog::SetActiveTarget(m_old);
        wxLog::SetTimestamp(m_oldTimestamp);
        wxLog::SetVerbose(m_oldVerbose);
        // Removes the fake clock that the midnight test installs, so later tests do not get its
        // time.
        MySetClock(nullptr);
    }
    std::string LogText() const { return testutil::ReadFile(m_dir / "app.log"); }

    fwtest::TempDir m_dir;
    FixedSettings m_settings;
    // Holds a pointer to m_settings and is declared after it, so the settings exist before the
    // sink and outlive it.
    CapturingSink m_sink{&m_settings};
    wxLog* m_old = nullptr;
    wxString m_oldTimestamp;
    bool m_oldVerbose = false;
};

// True if line begins with a time stamp "YYYY-MM-DD hh:mm:ss" and ": ".
bool HasStamp(const std::string& line)
{
    // A "d" stands for any digit and every other character for itself. Only the shape is tested,
    // so a month of 99 would pass.
    const std::string shape = "dddd-dd-dd dd:dd:dd: ";
    // Keeps the loop below from reading past the end of a short line.
    if (line.size() < shape.size())
        return false;
    // The cast is needed because isdigit is undefined for negative values, which a plain char may
    // have for bytes above 127.
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                            : line[i] != shape[i])
            return false;
    return true;
}

TEST_F(LogSinkTest, LinesCarryTimeStampAndLevelPrefix)
{
    wxLogWarning("disk %d almost full", 2);
    wxLogError("port gone");
    wxLogMessage("plain");
    const std::string text = LogText();
    std::vector<std::string> lines;
    // Collects only text that ends in a line feed; a last piece without one is dropped. The count
    // of three therefore also shows that each line was terminated.
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // ASSERT rather than EXPECT, since the loop below indexes three elements.
    ASSERT_EQ(lines.size(), 3u) << text;
    const std::vector<std::string> bodies = {"Warning: disk 2 almost full", "Error: port gone",
                                             "plain"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(HasStamp(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(21), bodies[i]);
    }
}

TEST_F(LogSinkTest, InfoOnlyWhenVerboseDebugNever)
{
    wxLog::SetVerbose(false);
    wxLogInfo("info quiet");
    wxLogVerbose("verbose quiet");
    wxLogDebug("debug");
    wxLogTrace("mask", "trace");
    // The file comes into being with the first line written, so its absence shows that all four
    // calls were dropped.
    EXPECT_FALSE(fwtest::Exists(m_dir / "app.log"));
    wxLog::SetVerbose(true);
    wxLogInfo("info loud");
    // Repeated with verbose on, to show that this flag lets info lines through but not debug
    // lines.
    wxLogDebug("debug");
    const std::string text = LogText();
    EXPECT_NE(text.find(": info loud\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("debug"), std::string::npos) << text;
    EXPECT_EQ(text.find("quiet"), std::string::npos) << text;
}

TEST_F(LogSinkTest, NoTimeStampFormatNoPrefix)
{
    wxLog::SetTimestamp("");
    wxLogMessage("bare");
    // Compared as a whole, because the ": " after the stamp has to disappear together with the
    // stamp.
    EXPECT_EQ(LogText(), "bare\n");
}

TEST_F(LogSinkTest, NameWithoutFolderGoesToAppDirAfterChdir)
{
    fwtest::TempDir elsewhere;
    char cwd[4096];
    // The working directory belongs to the whole process, so it is remembered and put back before
    // the checks and before the temporary folder goes away.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    wxLogMessage("here");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_NE(LogText().find("here"), std::string::npos);
    EXPECT_FALSE(fwtest::Exists(elsewhere / "app.log"));
}

TEST_F(LogSinkTest, FullPathIsUsedAsItStands)
{
    fwtest::TempDir other;
    // The folder part of the name takes precedence over appDir, which still points to m_dir.
    m_settings.settings.fileName = other / "full.log";
    wxLogMessage("full");
    EXPECT_NE(testutil::ReadFile(other / "full.log").find("full"), std::string::npos);
    EXPECT_FALSE(fwtest::Exists(m_dir / "full.log"));
}

// Time in milliseconds, set by the test and handed out by FakeClock.
int64_t g_fakeNow = 0;
int64_t FakeClock()
{
    return g_fakeNow;
}

// Works out the date in local time, as the test expects for the file name; the buffer needs eight
// digits and the closing zero.
std::string LocalDay(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &local);
    return buf;
}

TEST_F(LogSinkTest, DateInNameStartsANewFileAtMidnight)
{
    // Local midnight of some day, found from the local calendar.
    std::tm day{};
    day.tm_year = 2010 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 16;
    // Lets mktime find out for itself whether daylight saving time applies on that day.
    day.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&day);
    ASSERT_NE(midnight, static_cast<std::time_t>(-1));
    // The date fields are filled in anew for each line, so one unchanged setting leads to two
    // files.
    m_settings.settings.fileName = "trace_%Y%m%d.log";
    MySetClock(&FakeClock);
    // One second before midnight gives trace_20100315.log, one second after it trace_20100316.log.
    // The factor 1000 turns seconds into the clock's milliseconds.
    g_fakeNow = (static_cast<int64_t>(midnight) - 1) * 1000;
    wxLogMessage("before");
    g_fakeNow = (static_cast<int64_t>(midnight) + 1) * 1000;
    wxLogMessage("after");
    const std::string first =
        testutil::ReadFile(m_dir / ("trace_" + LocalDay(midnight - 1) + ".log"));
    const std::string second =
        testutil::ReadFile(m_dir / ("trace_" + LocalDay(midnight + 1) + ".log"));
    EXPECT_NE(first.find("before"), std::string::npos);
    EXPECT_EQ(first.find("after"), std::string::npos);
    EXPECT_NE(second.find("after"), std::string::npos);
    EXPECT_EQ(second.find("before"), std::string::npos);
    // The stamp in the line must follow the same clock as the file name, not the system time.
    EXPECT_NE(second.find("2010-03-16 00:00:01: after"), std::string::npos) << second;
}

TEST_F(LogSinkTest, DebuggerOnlyWritesNothingToDisk)
{
    m_settings.settings.toFile = false;
    m_settings.settings.toDebugger = true;
    wxLogWarning("w");
    wxLogMessage("m");
    EXPECT_FALSE(fwtest::Exists(m_dir / "app.log"));
    ASSERT_EQ(m_sink.debuggerLines.size(), 2u);
    EXPECT_TRUE(HasStamp(m_sink.debuggerLines[0]));
    // The captured text still has its line feed, unlike the lines split from the file in the first
    // test.
    EXPECT_EQ(m_sink.debuggerLines[0].substr(21), "Warning: w\n");
    EXPECT_EQ(m_sink.debuggerLines[1].substr(21), "m\n");
}

TEST_F(LogSinkTest, BothOutputs)
{
    // File output stays on as the fixture left it, so the one message must arrive at both places,
    // and just once at the debugger.
    m_settings.settings.toDebugger = true;
    wxLogMessage("twice");
    EXPECT_NE(LogText().find("twice"), std::string::npos);
    EXPECT_EQ(m_sink.debuggerLines.size(), 1u);
}

TEST_F(LogSinkTest, UnwritableFileLosesLinesSilently)
{
    // A log file below a plain file cannot be created, also not by root.
    fwtest::WriteAll(m_dir / "plain", "x");
    m_settings.settings.fileName = m_dir / "plain/app.log";
    wxLogError("lost");
    EXPECT_EQ(testutil::ReadFile(m_dir / "plain"), "x");
    // Logging goes on with the next line once the file can be written.
    m_settings.settings.fileName = "app.log";
    // The failed line is not kept for later: only "kept" may appear once a usable name is set.
    wxLogError("kept");
    const std::string text = LogText();
    EXPECT_NE(text.find("kept"), std::string::npos);
    EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST_F(LogSinkTest, ReadOnlyFileLosesLinesSilently)
{
    // Root may write despite mode 0444, so the line would arrive and the test would fail for no
    // good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores file mode bits";
    fwtest::WriteAll(m_dir / "app.log", "old\n");
    ASSERT_EQ(::chmod((m_dir / "app.log").c_str(), 0444), 0);
    wxLogError("lost");
    EXPECT_EQ(LogText(), "old\n");
}

TEST_F(LogSinkTest, EmptyNameWritesNothing)
{
    // File output is still switched on; the empty name alone must keep the line from being
    // written.
    m_settings.settings.fileName.clear();
    wxLogMessage("nowhere");
    EXPECT_FALSE(fwtest::Exists(m_dir / "app.log"));
}

TEST(LogSink, WithoutSettingsProviderNothingIsWritten)
{
    // No application object here: the default sink has no settings and stays silent.
    MyLogStderr sink;
    wxLog* old = wxLog::SetActiveTarget(&sink);
    wxLogError("nothing");
    // The sink is a local object, so the previous target has to be back before the scope ends.
    wxLog::SetActiveTarget(old);
    SUCCEED();
}

TEST(LogSink, SyslogOutputDoesNotFail)
{
    FixedSettings s;
    s.settings.toFile = false;
    s.settings.toDebugger = true;
    // The plain class, not CapturingSink, so the real debugger output runs. Its result is not
    // examined; the test passes if the call returns.
    MyLogStderr sink(&s);
    wxLog* old = wxLog::SetActiveTarget(&sink);
    wxLogMessage("to syslog at debug level");
    wxLog::SetActiveTarget(old);
    SUCCEED();
}

TEST(LogSink, LogFilePath)
{
    // Only a bare name is joined to the folder. A name with a folder part stays as it is, even a
    // relative one like "logs/app.log", and an empty name stays empty. Without an application
    // folder the settings folder takes its place.
    EXPECT_EQ(MyLogStderr::LogFilePath("app.log", "/opt/n"), "/opt/n/app.log");
    EXPECT_EQ(MyLogStderr::LogFilePath("logs/app.log", "/opt/n"), "logs/app.log");
    EXPECT_EQ(MyLogStderr::LogFilePath("/var/log/app.log", "/opt/n"), "/var/log/app.log");
    EXPECT_EQ(MyLogStderr::LogFilePath("", "/opt/n"), "");
    EXPECT_EQ(MyLogStderr::LogFilePath("app.log", ""), JoinPath(GetSettingsDir(), "app.log"));
}

}  // namespace

// The application base under the running application: version titles, message boxes, the
// Yield guard and the optional log file.

#include "tests/support/gui_test.h"
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

#include <wx/log.h>

#include "ui/my_app.h"

using namespace guitest;

namespace
{
// Language and COMPort are both set, so start-up has no reason to open either choice dialog. COM7
// maps to a path that does not exist, so a connection attempt ends in a status text instead of a
// box.
const std::string kIni =
    "[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=/nonexistent/brenta\n";

class AppBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The INI must be on disk before Start, which reads the port and language from it.
        WriteIni(kIni);
        ASSERT_TRUE(app.Start());
    }
    AppRunner app;
};

// An application that names a log file before start-up.
class LoggingApp : public MyApp
{
public:
    bool OnInit() override
    {
        // Set before the base OnInit, so the name is already there when start-up runs.
        m_logFileName = "brenta.log";
        return MyApp::OnInit();
    }
};

}  // namespace

TEST_F(AppBaseTest, VersionTitles)
{
    MyApp& a = app.App();
    const wxString version = a.GetVersionInfo().GetVersionText(false);
    const wxString build = a.GetVersionInfo().GetBuildText();
    EXPECT_EQ(a.GetProductName(), "Norvik");
    EXPECT_EQ(a.BuildVersionTitle(2), version);  // no leading blank
    EXPECT_EQ(a.BuildVersionTitle(1 | 8), "Norvik\n" + a.GetCopyright());
    EXPECT_EQ(a.GetVersionTitle(false, false), "Norvik " + version);
    EXPECT_EQ(a.GetVersionTitle(true, true), "Norvik " + build + "\n" + a.GetCopyright());
    EXPECT_EQ(a.BuildVersionTitle(0), "");
    EXPECT_EQ(a.BuildVersionTitle(8), a.GetCopyright());
}

TEST_F(AppBaseTest, ShowMessageIsAModalBoxOnTopWithTheAppNameAsCaption)
{
    MessageBoxSeen seen;
    int rc = 0;
    // Style 0 still has to arrive as wxOK | wxSTAY_ON_TOP.
    wxTEST_DIALOG(rc = app.App().ShowMessage("Hallo", 0),
                  ExpectMessage("Hallo", wxOK | wxSTAY_ON_TOP, wxID_OK, &seen));
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(seen.caption, "Brenta");
    EXPECT_EQ(seen.message, "Hallo");
    wxTEST_DIALOG(rc = app.App().ShowMessage("Frage?", wxYES_NO | wxICON_QUESTION),
                  ExpectMessage("Frage?", wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP, wxID_NO));
    EXPECT_EQ(rc, wxID_NO);
}

TEST_F(AppBaseTest, NestedYieldReturnsAtOnce)
{
    int calls = 0;
    bool nestedResult = false;
    bool laterRanInside = false;
    bool laterRan = false;
    wxTheApp->CallAfter(
        [&]
        {
            ++calls;
            nestedResult =
                app.App().Yield(false);  // nested: must not reach the toolkit's complaint
            // Copied right after the nested Yield. The second event is still queued behind this
            // one, so true here would mean that the nested call had dispatched it.
            laterRanInside = laterRan;
        });
    wxTheApp->CallAfter([&] { laterRan = true; });
    app.App().Yield(false);  // the outer Yield runs both events
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(nestedResult);
    EXPECT_FALSE(laterRanInside);  // the nested Yield processed nothing
}

TEST_F(AppBaseTest, LogChainIsCreatedOnceAndPassesMessagesOn)
{
    // Fetched before GetLogChain, because creating a wxLogChain makes it the active target.
    wxLog* before = wxLog::GetActiveTarget();
    wxLogChain* chain = app.App().GetLogChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(app.App().GetLogChain(), chain);
    EXPECT_EQ(wxLog::GetActiveTarget(), chain);
    EXPECT_EQ(chain->GetOldLog(), before);
    EXPECT_TRUE(chain->IsPassingMessages());
}

TEST(AppBaseLogTest, NamedLogFileReceivesTheMessagesInsteadOfABox)
{
    WriteIni(kIni);
    // Needs its own runner, since the fixture's would start a plain MyApp without a log file name.
    AppRunner app([] { return new LoggingApp; });
    ASSERT_TRUE(app.Start());
    wxLogError("boom %d", 42);
    wxLog::FlushActive();
    PumpFor(100);  // the toolkit's own target would show a box now
    const std::string log = testutil::ReadFile(AppDir() + "/brenta.log");
    EXPECT_NE(log.find(": Error: boom 42"), std::string::npos) << log;
    EXPECT_EQ(app.App().GetLogFileName(), "brenta.log");
}

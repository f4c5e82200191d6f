// End to end: the real program, built for this system, against the simulated VexInterface
// running as its own program (tools/vexsim) on a pseudo-terminal. The same test runs in the
// Linux build (COM7 mapped by [Ports]) and in the Windows build under Wine (COM7 is a link in
// the Wine prefix's dosdevices folder), and scripts/e2e_run.sh compares the two simulator logs
// line by line: same frames, same bytes written.
//
// Environment (set by scripts/e2e_run.sh):
//   BRENTA_E2E_DIR   folder of the simulator's log (vexsim.log); the test creates "hangup"
//                    there when the simulator is to end, and the script then ends it
//   BRENTA_E2E_LINK  the simulator's device path ([Ports] COM7; ignored on Windows)

#include "tests/support/gui_test.h"
#include "tests/support/file_text.h"
#include "tests/ui/kal_dlg_expect.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/textctrl.h>

#include "ui/my_app.h"
#include "ui/main_frame.h"

using namespace guitest;

namespace
{
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string SimLog()
{
    return testutil::ReadFile(Env("BRENTA_E2E_DIR") + "/vexsim.log");
}

bool LogHas(const std::string& line)
{
    return SimLog().find(line + "\n") != std::string::npos;
}
}  // namespace

TEST(EndToEnd, EveryJobAgainstTheSimulatorProgram)
{
    if (Env("BRENTA_E2E_DIR").empty())
        GTEST_SKIP() << "run by scripts/e2e_run.sh, which starts the simulator";
    // A window this short counts the reading taken after the reference as settled.
    WriteIni("[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=" + Env("BRENTA_E2E_LINK") +
             "\n[Calibration]\nStableWindow=0.001\n");
    AppRunner app;
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    MyApp& a = app.App();
    MyFrame* frame = app.Frame();
    ASSERT_NE(frame, nullptr);
    // Connected: the interface was asked for its firmware and judged without a message box.
    EXPECT_EQ(StatusText(frame), wxT("Bereit"));

    EXPECT_TRUE(a.GetSession().ReadTransmitter());
    EXPECT_EQ(frame->m_serialText, wxT("SN123456"));

    wxTEST_DIALOG(a.GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000", wxID_OK));
    EXPECT_EQ(StatusText(frame), wxT("Bereit"));

    wxTEST_DIALOG(
        a.GetSession().ResetToFactory(),
        ExpectMessage(wxT("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"), wxYES_NO, wxID_YES));
    // The factory state of the default transmitter (range 0..2000 ppm), date 1.1.2001.
    EXPECT_TRUE(LogHas("write 10 at 58: 00 00 00 80 00 00 D0 07"));
    EXPECT_TRUE(LogHas("write 10 at 80: 01 01 01"));

    a.GetSession().SetMeasurementRate(wxT("30"));
    EXPECT_TRUE(LogHas("write 10 at C6: 2C 01"));  // 300 tenths of a second
    EXPECT_EQ(a.GetSession().GetMeasRate(), 300);

    wxTEST_DIALOG(a.GetSession().StartAutoCalibration(),
                  ExpectMessage(wxT("Autokalibration wurde gestartet, Dauer 1,5 Minuten!"),
                                wxICON_INFORMATION));
    EXPECT_TRUE(LogHas("request 50: 10 D9 01"));

    a.SetPolling(1, 500);
    EXPECT_TRUE(WaitUntil([&] { return !frame->m_co2AvgCtrl->GetValue().empty(); }, 10000));
    const wxString shown = frame->m_co2AvgCtrl->GetValue();
    EXPECT_TRUE(shown.StartsWith(wxT("1000"))) << shown;

    // The interface goes away: the program says so once and keeps running.
    std::ofstream(Env("BRENTA_E2E_DIR") + "/hangup") << "1\n";
    EXPECT_TRUE(WaitUntil(
        [&] { return StatusText(frame) == wxT("Verbindung zum COM-Port COM7 unterbrochen!"); },
        15000))
        << StatusText(frame);
    a.SetPolling(0, 500);
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), shown);
}

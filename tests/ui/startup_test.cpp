// Start-up, the COM port setting, the idle-time connection to the VexInterface, the language
// choice and the shut-down of the application, with a real window, the real INI file and the
// simulated VexInterface on a pseudo-terminal.

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/settings.h>
#include <wx/snglinst.h>

#include "ui/my_app.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "ui/main_frame.h"

using namespace guitest;

namespace
{
// An INI whose COM7 leads nowhere: the connection fails quietly with a status text.
const std::string kNoDeviceIni =
    "[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=/nonexistent/brenta-com7\n";

constexpr uint8_t kReadVersion = 0x5A;

int ThreadCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task"))
    {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

// Another Brenta holding the single-instance lock: a child process started before the toolkit.
class OtherInstance
{
public:
    OtherInstance()
    {
        int ready[2];
        int stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(ready[0]);
            ::close(stop[1]);
            wxSingleInstanceChecker checker;
            const char ok = checker.Create("Brenta", wxEmptyString) && !checker.IsAnotherRunning();
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(stop[0], &c, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        char ok = 0;
        m_holding = ::read(ready[0], &ok, 1) == 1 && ok;
        ::close(ready[0]);
    }
    ~OtherInstance()
    {
        if (m_stop >= 0)
            ::close(m_stop);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool Holding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    bool m_holding = false;
};

class StartupTest : public ::testing::Test
{
protected:
    AppRunner app;
};

class ConnectionTest : public SimAppTest
{
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(StartupTest, SecondInstanceEndsSilently)
{
    WriteIni(kNoDeviceIni);
    OtherInstance other;
    ASSERT_TRUE(other.Holding());
    // No dialog of any kind (the strict hook would fail the test), no window.
    EXPECT_FALSE(app.Start());
    EXPECT_EQ(app.Frame(), nullptr);
    EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

TEST_F(StartupTest, BuildsEverythingInOrderAndSaysReady)
{
    WriteIni(kNoDeviceIni);
    ASSERT_TRUE(app.Start());
    MyApp& a = app.App();
    EXPECT_EQ(a.GetAppName(), "Brenta");
    EXPECT_EQ(a.GetVendorName(), "Halvor Elektronik");
    EXPECT_TRUE(a.IsInitialised());
    ASSERT_NE(app.Frame(), nullptr);
    EXPECT_TRUE(app.Frame()->IsShown());
    EXPECT_EQ(app.Frame()->GetId(), 10000);
    EXPECT_EQ(app.Frame()->m_locale, a.GetLocale());
    EXPECT_EQ(app.Frame()->GetTitle(), a.GetVersionTitle(false, false));
    EXPECT_EQ(app.Frame()->GetWindowStyleFlag() & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
    ASSERT_NE(a.GetConnection(), nullptr);
    EXPECT_FALSE(a.GetConnection()->IsReleased());
    EXPECT_TRUE(a.IsPollTimerRunning());
    // The port is opened by the first idle event, not by OnInit.
    EXPECT_FALSE(a.ConnectTried());
    EXPECT_FALSE(a.GetConnection()->IsOpen());
    EXPECT_EQ(StatusText(app.Frame()), "Bereit");
    // The working directory is the application directory.
    EXPECT_EQ(wxGetCwd().utf8_string(), AppDir());
}

TEST_F(StartupTest, MissingOrLowerCaseComPortAsksBeforeTheWindowExists)
{
    // Missing: the dialog opens preset to 1, without parent, before the main window.
    WriteIni("[General]\nLanguage=German\n");
    ComPortDialogSeen seen;
    bool frameExisted = true;
    bool configInstalled = false;
    wxTEST_DIALOG(app.Start(), ExpectDialog<SelComPortDlg>(
                                   [&](SelComPortDlg* dlg)
                                   {
                                       frameExisted = wxGetApp().GetFrame() != nullptr;
                                       configInstalled = wxConfigBase::Get(false) != nullptr;
                                       return AnswerComPortDialog(dlg, wxID_CANCEL, nullptr, false,
                                                                  &seen);
                                   }));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.fieldText, "1");
    EXPECT_FALSE(seen.remember);
    EXPECT_FALSE(seen.hasParent);
    EXPECT_EQ(seen.id, 10086);
    EXPECT_EQ(seen.title, "COM Port waehlen");
    EXPECT_FALSE(frameExisted);
    EXPECT_TRUE(configInstalled);
    // Cancelled: COM1.
    EXPECT_EQ(app.App().GetComPort(), "COM1");
    EXPECT_EQ(IniValue("General", "COMPort"), "<missing>");
}

TEST_F(StartupTest, LowerCaseComPortIsNoPortName)
{
    WriteIni("[General]\nCOMPort=com3\nLanguage=German\n");
    ComPortDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<SelComPortDlg>(wxID_CANCEL, nullptr, false, &seen));
    EXPECT_EQ(seen.fieldText, "1");
    EXPECT_EQ(app.App().GetComPort(), "COM1");
    app.Stop();
    // Nothing was chosen, so nothing was written.
    EXPECT_EQ(IniValue("General", "COMPort"), "com3");
}

TEST_F(StartupTest, RememberedChoiceReachesTheFileAtOnce)
{
    WriteIni("[General]\nLanguage=German\n[Ports]\nCOM12=/nonexistent/brenta\n");
    wxTEST_DIALOG(app.Start(), wxExpectModal<SelComPortDlg>(wxID_OK, "12", true));
    EXPECT_EQ(app.App().GetComPort(), "COM12");
    // Flushed when stored, not only at the end.
    EXPECT_EQ(IniValue("General", "COMPort"), "COM12");
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(StatusText(app.Frame()),
              "COM-Port COM12: Geraet /nonexistent/brenta nicht vorhanden!");
}

TEST_F(StartupTest, UnrememberedChoiceIsForThisRunOnly)
{
    WriteIni("[General]\nCOMPort=com5\nLanguage=German\n");
    wxTEST_DIALOG(app.Start(), wxExpectModal<SelComPortDlg>(wxID_OK, "4", false));
    EXPECT_EQ(app.App().GetComPort(), "COM4");
    app.Stop();
    EXPECT_EQ(IniValue("General", "COMPort"), "com5");
}

TEST_F(StartupTest, UnopenablePortSetsTheStatusAndShowsNoBox)
{
    WriteIni(kNoDeviceIni);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    // The status line names the cause.
    const std::string missing = "COM-Port COM7: Geraet /nonexistent/brenta-com7 nicht vorhanden!";
    EXPECT_EQ(StatusText(app.Frame()), missing);
    EXPECT_FALSE(app.App().GetConnection()->IsOpen());
    // No new attempt until the port is chosen again.
    PumpFor(300);
    EXPECT_EQ(StatusText(app.Frame()), missing);
}

TEST_F(StartupTest, PortNameWithoutDeviceSaysThatOpeningFailed)
{
    // COM0 stands for no device (no number, no [Ports] entry).
    WriteIni("[General]\nCOMPort=COM0\nLanguage=German\n");
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(StatusText(app.Frame()), "Fehler beim Oeffnen des COM-Ports COM0!");
}

// ---------------------------------------------------------------------------------------------
// Connection to the simulated interface

TEST_F(ConnectionTest, FirmwareCheck)
{
    // Below 4.1 draws the warning; 4.1 and later versions (also 5.0) pass.
    struct Case
    {
        char major, minor;
        bool warns;
    };
    const Case cases[] = {{'4', '1', false},
                          {'4', '0', true},
                          {'3', '9', true},
                          {'5', '0', false},
                          {'4', '9', false}};
    WriteStandardIni();
    sim->SetFirmware('4', '1');
    ASSERT_TRUE(StartAndConnect());
    EXPECT_EQ(StatusText(app.Frame()), "Bereit");
    EXPECT_EQ(app.App().GetConnection()->InterfaceVersion(), "4.1");
    EXPECT_TRUE(app.App().GetConnection()->IsOpen());
    for (const Case& c : cases)
    {
        const std::string version = std::string(1, c.major) + "." + c.minor;
        SCOPED_TRACE(version);
        sim->SetFirmware(c.major, c.minor);
        const size_t queries = sim->RequestCount(kReadVersion);
        // Choosing the port again (cancelled) reconnects at the next idle event.
        wxTEST_DIALOG(app.App().ChooseComPort(), wxExpectModal<SelComPortDlg>(wxID_CANCEL));
        EXPECT_FALSE(app.App().ConnectTried());
        EXPECT_FALSE(app.App().GetConnection()->IsOpen());
        MessageBoxSeen seen;
        if (c.warns)
        {
            wxTEST_DIALOG(
                app.WaitForConnection(),
                ExpectMessage("WARNUNG: VexInterface hat veraltete Firmware (" + version + ")!",
                              wxOK | wxCENTRE | wxICON_EXCLAMATION, wxID_OK, &seen));
            EXPECT_EQ(seen.caption, "WARNUNG");
        }
        else
        {
            EXPECT_TRUE(app.WaitForConnection());
        }
        EXPECT_EQ(sim->RequestCount(kReadVersion), queries + 1);
        EXPECT_EQ(StatusText(app.Frame()), "Bereit");
        EXPECT_TRUE(app.App().GetConnection()->IsOpen());
        EXPECT_EQ(app.App().GetComPort(), "COM7");
    }
}

TEST_F(ConnectionTest, OutdatedFirmwareAtStartWarnsOnce)
{
    WriteStandardIni();
    sim->SetFirmware('4', '0');
    ASSERT_TRUE(app.Start());
    MessageBoxSeen seen;
    wxTEST_DIALOG(app.WaitForConnection(),
                  ExpectMessage("WARNUNG: VexInterface hat veraltete Firmware (4.0)!",
                                wxICON_EXCLAMATION, wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "WARNUNG");
    PumpFor(200);  // no second box
    EXPECT_EQ(StatusText(app.Frame()), "Bereit");
}

TEST_F(ConnectionTest, SilentInterfaceShowsTheErrorOnceAndKeepsThePortOpen)
{
    WriteStandardIni();
    sim->AddFault({vexsim::FaultKind::Silence, kReadVersion, 0, -1});
    ASSERT_TRUE(app.Start());
    MessageBoxSeen seen;
    // The version query waits for its time-out twice (about 8 s).
    wxTEST_DIALOG(app.WaitForConnection(30000),
                  ExpectMessage("VexInterface nicht gefunden!", wxOK | wxCENTRE | wxICON_ERROR,
                                wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "FEHLER");
    EXPECT_EQ(app.App().GetConnection()->InterfaceVersion(), "");
    EXPECT_TRUE(app.App().GetConnection()->IsOpen());
    EXPECT_EQ(StatusText(app.Frame()), "Bereit");
    PumpFor(300);  // no second box, no second attempt
    EXPECT_EQ(sim->RequestCount(kReadVersion), 2u);
}

TEST_F(ConnectionTest, PortHeldByAnotherProgramIsNamedInTheStatusLine)
{
    WriteStandardIni();
    // Another program holds the device as the serial layer does: an exclusive lock.
    const int fd = ::open(SimPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(StatusText(app.Frame()),
              "COM-Port COM7 (" + SimPath() + ") wird von einem anderen Programm benutzt!");
    EXPECT_FALSE(app.App().GetConnection()->IsOpen());
    ::close(fd);
    EXPECT_EQ(sim->RequestCount(kReadVersion), 0u);
}

TEST_F(ConnectionTest, ChoosingAPortAfterConnectingReconnectsWithTheNewName)
{
    WriteStandardIni("German", "", "COM8=" + SimPath() + "\n");
    ASSERT_TRUE(StartAndConnect());
    EXPECT_EQ(sim->RequestCount(kReadVersion), 1u);
    ASSERT_TRUE(app.App().GetSession().ReadTransmitter());
    MyFrame* frame = app.Frame();
    const wxString serial = frame->m_serialText;
    ASSERT_FALSE(serial.empty());
    const wxString prompt = wxT("* LESEN druecken.");
    frame->ShowHint(wxT("Seriennummer konnte nicht gelesen werden!"), wxEmptyString);
    frame->ShowValues(0, 0, 400, 410);

    // The same port: the transmitter on screen stays.
    wxTEST_DIALOG(app.App().ChooseComPort(), wxExpectModal<SelComPortDlg>(wxID_CANCEL));
    wxTEST_DIALOG(app.App().ChooseComPort(), wxExpectModal<SelComPortDlg>(wxID_OK, "7"));
    EXPECT_EQ(frame->m_serialText, serial);
    ASSERT_TRUE(app.WaitForConnection());

    const size_t versionReads = sim->RequestCount(kReadVersion);
    ComPortDialogSeen seen;
    wxTEST_DIALOG(app.App().ChooseComPort(),
                  wxExpectModal<SelComPortDlg>(wxID_OK, "8", false, &seen));
    // Preset to the current port, on top of the main window.
    EXPECT_EQ(seen.fieldText, "7");
    EXPECT_TRUE(seen.hasParent);
    // Another port: nothing of the previous transmitter is left on screen.
    EXPECT_EQ(frame->FindWindow(MyFrame::ID_SERIAL_NUMBER)->GetLabel(), "");
    EXPECT_EQ(frame->m_infoCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_hintCtrl->GetValue(), prompt);
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), "");
    EXPECT_EQ(frame->m_rateInfoText, "");
    EXPECT_FALSE(app.App().GetConnection()->IsOpen());
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(app.App().GetComPort(), "COM8");
    EXPECT_TRUE(app.App().GetConnection()->IsOpen());
    EXPECT_EQ(sim->RequestCount(kReadVersion), versionReads + 1);
    app.Stop();
    EXPECT_EQ(IniValue("General", "COMPort"), "COM7");
}

TEST_F(ConnectionTest, InterfaceSwitchedOffBeforeReconnectIsReported)
{
    WriteStandardIni();
    ASSERT_TRUE(StartAndConnect());
    sim->AddFault({vexsim::FaultKind::Silence, kReadVersion, 0, -1});
    wxTEST_DIALOG(app.App().ChooseComPort(), wxExpectModal<SelComPortDlg>(wxID_CANCEL));
    // The version of the earlier connection does not count for this one.
    wxTEST_DIALOG(app.WaitForConnection(30000),
                  ExpectMessage("VexInterface nicht gefunden!", wxICON_ERROR));
}

// ---------------------------------------------------------------------------------------------
// Shut-down

TEST_F(ConnectionTest, ClosingReleasesThePortAndTheReceiveThreadOnce)
{
    WriteStandardIni();
    ASSERT_TRUE(StartAndConnect());
    MyFrame* frame = app.Frame();
    const int threadsBefore = ThreadCount();
    // "&Beenden": closes without asking and runs CleanUp.
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    frame->ProcessWindowEvent(quit);
    EXPECT_TRUE(app.App().IsCleanedUp());
    EXPECT_EQ(app.App().GetFrame(), nullptr);
    EXPECT_TRUE(app.App().GetConnection()->IsReleased());
    EXPECT_FALSE(app.App().IsPollTimerRunning());
    // The receive thread has ended.
    EXPECT_EQ(ThreadCount(), threadsBefore - 1);
    // The device is free again: another port can open it.
    {
        wxMySerialPort other;
        EXPECT_EQ(other.OpenPort(
                      TransmitterConnection::ResolvePort("COM7", wxConfigBase::Get(false)).device),
                  1);
        other.ClosePort();
    }
    ASSERT_TRUE(WaitUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    // OnExit does not clean up a second time.
    EXPECT_EQ(app.Stop(), 0);
}

// ---------------------------------------------------------------------------------------------
// Language

namespace
{
// COM7 leads nowhere (no box); no Language setting.
const std::string kNoLanguageIni = "[General]\nCOMPort=COM7\n[Ports]\nCOM7=/nonexistent/brenta\n";

// The language the locale uses: its canonical name ("de_DE"), also when it was initialised
// with wxLANGUAGE_DEFAULT (the system's language).
std::string LanguageOf(AppRunner& app)
{
    return app.App().GetLocale()->GetCanonicalName().utf8_string();
}

int IndexOf(const wxArrayString& list, const wxString& text)
{
    return list.Index(text);
}
}  // namespace

TEST_F(StartupTest, LanguageDialogPreselectsTheSystemLanguageAndRemembersIt)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("de");
    MakeLangFolder("en");
    MakeLangFolder("images", false);  // not a language
    ChoiceDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(-1, true, &seen));
    EXPECT_TRUE(seen.shown);
    ASSERT_EQ(seen.choices.size(), 2u);
    // Each language in its own name.
    EXPECT_NE(IndexOf(seen.choices, "Deutsch"), wxNOT_FOUND);
    EXPECT_NE(IndexOf(seen.choices, "English"), wxNOT_FOUND);
    EXPECT_EQ(seen.selection, IndexOf(seen.choices, "Deutsch"));
    EXPECT_TRUE(seen.hasCheckBox);
    EXPECT_TRUE(seen.checked);
    EXPECT_EQ(seen.title, "Language");
    // Cancelled: the system language, nothing stored; the dialog returns at the next start.
    EXPECT_EQ(LanguageOf(app), "de_DE");
    EXPECT_EQ(IniValue("General", "Language"), "<missing>");
}

TEST_F(StartupTest, ChosenLanguageIsRememberedWhenTicked)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("de");
    MakeLangFolder("en");
    const std::vector<std::string> order = ListLangFolders();
    const int english = order[0] == "en" ? 0 : 1;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(english, true));
    const wxLanguageInfo* en = wxLocale::FindLanguageInfo("en");
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(app.App().GetLocale()->GetLanguage(), en->Language);
    // Stored with its canonical name and flushed at once.
    EXPECT_EQ(IniValue("General", "Language"), en->CanonicalName.utf8_string());
    // The English catalogue is in use.
    EXPECT_EQ(app.Frame()->m_notebook->GetPageText(3), "Readings");
    EXPECT_EQ(StatusText(app.Frame()), "Ready");
}

TEST_F(StartupTest, UntickedLanguageIsForThisRunOnly)
{
    SetEnv("LANG", "en_US.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("de");
    const std::vector<std::string> order = ListLangFolders();
    ChoiceDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(0, false, &seen));
    ASSERT_EQ(seen.choices.size(), 1u);
    EXPECT_EQ(seen.selection, 0);  // no match: the first entry
    EXPECT_EQ(LanguageOf(app).substr(0, 2), "de");
    app.Stop();
    EXPECT_EQ(IniValue("General", "Language"), "<missing>");
}

TEST_F(StartupTest, ExactMatchWinsOverTheFirstPartialMatch)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("de_AT", false);
    MakeLangFolder("de_DE", false);
    MakeLangFolder("de_CH", false);
    ChoiceDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(-1, true, &seen));
    ASSERT_EQ(seen.choices.size(), 3u);
    EXPECT_EQ(seen.choices[seen.selection],
              wxMyApp::NativeLanguageName(wxLocale::FindLanguageInfo("de_DE")->Language));
    // Which of the three "German" entries: the one of de_DE, wherever it is listed.
    const std::vector<std::string> order = ListLangFolders();
    const auto it = std::find(order.begin(), order.end(), "de_DE");
    EXPECT_EQ(seen.selection, static_cast<int>(it - order.begin()));
}

TEST_F(StartupTest, FirstPartialMatchIsPreselectedWithoutAnExactOne)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("en", false);
    MakeLangFolder("de_AT", false);
    MakeLangFolder("de_CH", false);
    ChoiceDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(-1, true, &seen));
    const std::vector<std::string> order = ListLangFolders();
    int firstGerman = -1;
    for (size_t i = 0; i < order.size() && firstGerman < 0; ++i)
        if (order[i].rfind("de", 0) == 0)
            firstGerman = static_cast<int>(i);
    EXPECT_EQ(seen.selection, firstGerman);
}

TEST_F(StartupTest, LanguageDialogUsesTheFontSize)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni("[General]\nCOMPort=COM7\nFontSize=2\n[Ports]\nCOM7=/nonexistent/brenta\n");
    MakeLangFolder("de", false);
    ChoiceDialogSeen seen;
    wxTEST_DIALOG(app.Start(), wxExpectModal<wxMySingleChoiceDialog>(0, false, &seen));
    // (The toolkit's fonts exist once it is initialised.)
    const int normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    EXPECT_EQ(seen.fontPointSize, normal + 2);
    EXPECT_EQ(app.App().GetFontSize(), 2);
}

TEST_F(StartupTest, NoLanguageFolderMeansNoDialog)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni(kNoLanguageIni);
    MakeLangFolder("images", false);  // a folder that names no language
    ASSERT_TRUE(app.Start());         // any dialog would fail the test
    EXPECT_EQ(LanguageOf(app), "de_DE");
}

class LanguageSettingTest : public ::testing::TestWithParam<std::pair<std::string, std::string>>
{
protected:
    AppRunner app;
};

TEST_P(LanguageSettingTest, SelectsWithoutDialog)
{
    SetEnv("LANG", "en_US.UTF-8");
    WriteIni(std::string("[General]\nCOMPort=COM7\nLanguage=") + GetParam().first +
             "\n[Ports]\nCOM7=/nonexistent/brenta\n");
    MakeLangFolder("de");
    MakeLangFolder("en");
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    const std::string language = GetParam().second;
    EXPECT_EQ(LanguageOf(app).substr(0, language.size()), language);
    if (language == "de")
    {
        // German texts and the decimal comma.
        EXPECT_EQ(app.Frame()->m_intervalCtrl->GetValue(), "3,0");
        EXPECT_EQ(StatusText(app.Frame()),
                  wxString::FromUTF8("COM-Port COM7: Gerät /nonexistent/brenta nicht vorhanden!"));
    }
    else
    {
        EXPECT_EQ(app.Frame()->m_intervalCtrl->GetValue(), "3.0");
        EXPECT_EQ(StatusText(app.Frame()),
                  "COM port COM7: device /nonexistent/brenta not present!");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LanguageSettingTest,
                         ::testing::Values(std::make_pair("German", "de"),
                                           std::make_pair("de", "de"),
                                           std::make_pair("de_DE", "de"),
                                           // unknown: the system's language (en_US here)
                                           std::make_pair("Klingon", "en_US")),
                         [](const auto& info) { return info.param.first; });

TEST_F(StartupTest, LanguageWithoutInstalledLocaleStartsQuietly)
{
    // Only de_DE and en_US locales are generated on the test machines: for en_GB, Init fails,
    // which must not show the toolkit's complaint; the catalogue is still used, and numbers
    // keep the decimal point.
    WriteIni("[General]\nCOMPort=COM7\nLanguage=en_GB\n[Ports]\nCOM7=/nonexistent/brenta\n");
    MakeLangFolder("en");
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(LanguageOf(app), "en_GB");
    EXPECT_EQ(app.Frame()->m_intervalCtrl->GetValue(), "3.0");
    EXPECT_EQ(StatusText(app.Frame()), "COM port COM7: device /nonexistent/brenta not present!");
    PumpFor(200);  // a pending log message would show its box now
}

TEST_F(StartupTest, DamagedCatalogueLeavesTheTextsUntranslated)
{
    // A valid magic number, three strings, and a table of originals far outside the 64-byte
    // file: the toolkit's parser would read there and crash before any window.
    std::string mo(64, '\0');
    const uint32_t header[] = {0x950412de, 0, 3, 0x7FFFFFF0, 28, 0, 52};
    std::memcpy(&mo[0], header, sizeof header);
    WriteIni("[General]\nCOMPort=COM7\nLanguage=en_GB\n[Ports]\nCOM7=/nonexistent/brenta\n");
    MakeLangFolder("en", false);
    {
        std::ofstream out(AppDir() + "/lang/en/brenta.mo", std::ios::binary);
        out << mo;
    }
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForConnection());
    EXPECT_EQ(LanguageOf(app), "en_GB");
    EXPECT_EQ(StatusText(app.Frame()),
              "COM-Port COM7: Geraet /nonexistent/brenta nicht vorhanden!");
    PumpFor(200);  // a pending log message would show its box now
}

class FontSizeSettingTest : public ::testing::TestWithParam<std::pair<std::string, int>>
{
protected:
    AppRunner app;
};

TEST_P(FontSizeSettingTest, IsKeptWithinBounds)
{
    WriteIni("[General]\nCOMPort=COM7\nLanguage=German\nFontSize=" + GetParam().first +
             "\n[Ports]\nCOM7=/nonexistent/brenta\n");
    ASSERT_TRUE(app.Start());
    const int points = GetParam().second;
    EXPECT_EQ(app.App().GetFontSize(), points);
    const int normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    EXPECT_EQ(app.Frame()->GetFont().GetPointSize(), normal + points);
}

// A FontSize of 200 would make the window larger than any screen.
INSTANTIATE_TEST_SUITE_P(Values, FontSizeSettingTest,
                         ::testing::Values(std::make_pair("200", wxMyApp::kMaxFontSize),
                                           std::make_pair("-50", wxMyApp::kMinFontSize),
                                           std::make_pair("3", 3)),
                         [](const auto& info) { return "index" + std::to_string(info.index); });

TEST_F(StartupTest, SettingsFileComplaintIsInTheProgramsLanguage)
{
    SetEnv("LANG", "de_DE.UTF-8");
    WriteIni("[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=/nonexistent/brenta\n"
             "eine Zeile ohne Gleichheitszeichen\n");
    MakeLangFolder("de");
    MessageBoxSeen seen;
    wxTEST_DIALOG(
        {
            ASSERT_TRUE(app.Start());
            ASSERT_TRUE(app.WaitForConnection());
            PumpFor(300);
        },
        ExpectMessage("Die Einstellungsdatei", 0, wxID_OK, &seen));
    EXPECT_TRUE(seen.shown);
    EXPECT_NE(seen.message.Find(wxString::FromUTF8(IniPath())), wxNOT_FOUND);
    // The line named in the program's language, not in the toolkit's English.
    EXPECT_NE(seen.message.Find("Zeile 6: kein Eintrag der Form Name=Wert"), wxNOT_FOUND)
        << seen.message;
    EXPECT_EQ(seen.message.Find("line 6"), wxNOT_FOUND) << seen.message;
    EXPECT_EQ(IniValue("General", "COMPort"), "COM7");  // the good lines are read
}

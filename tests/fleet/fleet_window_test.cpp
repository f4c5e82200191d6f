// The window program's fleet part against the test server and the simulated VexInterface:
// the background sync at start and after each operation with its state in the status bar (up
// to date, records not uploaded, unreachable: a port without a server, a server stopped and
// started again), the Information page's last calibration in the fleet after "Lesen", and the
// history window with local and fleet records and their reports.

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/gui_test.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include "record/fleet_store.h"
#include "record/fleet_sync.h"
#include "record/record_digest.h"
#include "record/service_log.h"
#include "tests/fleet/fleet_test_server.h"
#include "tests/support/service_log_records.h"
#include "ui/history_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"
#include "ui/window_fleet.h"

using namespace guitest;

namespace
{

class FleetWindowTest : public SimAppTest
{
protected:
    // A fresh database with the schema, and the app's [Fleet] Database for role: over TLS
    // on the main server, over the socket folder on the spare (whose certificate has expired).
    static std::string Conn(const std::string& db, const std::string& role, bool spare)
    {
        FleetTestServer& s = FleetTestServer::Get();
        return spare ? s.Socket(db, role, true) : s.Tls(db, role);
    }
    void MakeDatabase(const std::string& role, bool spare = false)
    {
        db = FleetTestServer::Get().NewDatabase(spare);
        FleetStore owner;
        FleetError e;
        ASSERT_TRUE(owner.Connect(Conn(db, "brenta_owner", spare), &e)) << e.message;
        ASSERT_TRUE(owner.InitSchema(&e)) << e.message;
        database = Conn(db, role, spare);
    }
    // Starts the window program with [Fleet] Database (none when empty) and 12 months.
    void StartWith(const std::string& fleet, const std::string& language = "German")
    {
        std::string extra = "[Service]\nTechnician=Anna\nCalibrationIntervalMonths=12\n";
        if (!fleet.empty())
            extra += "[Fleet]\nDatabase=" + fleet + "\n";
        WriteStandardIni(language, "", extra);
        // The catalogues of the build: the texts as the technician sees them.
        MakeLangFolder("de");
        MakeLangFolder("en");
        ASSERT_TRUE(StartAndConnect());
    }
    wxString FleetStatus() const
    {
        wxStatusBar* bar = app.Frame() ? app.Frame()->GetStatusBar() : nullptr;
        return bar && bar->GetFieldsCount() > 1 ? bar->GetStatusText(1) : wxString();
    }
    // Waits until the status bar's fleet field says text.
    bool WaitForStatus(const wxString& text)
    {
        const bool ok = WaitUntil([&] { return FleetStatus() == text; }, 30000);
        if (!ok)
            ADD_FAILURE() << "fleet status: \"" << FleetStatus() << "\", expected \"" << text
                          << "\"";
        return ok;
    }
    void Calibrate(int result = wxID_OK)
    {
        sim->SetUncorrectedCo2(1040);
        wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                      wxExpectModal<KalDlg>("1000", result));
    }
    std::string Folder() const { return AppDir() + "/service"; }
    size_t LocalLines() const
    {
        return testutil::ServiceLogRecords(wxString(Folder() + "/service-log.csv")).size();
    }
    std::string ServerValue(const std::string& sql, bool spare = false) const
    {
        std::string value;
        const std::string state =
            FleetTestServer::Sql(Conn(db, "brenta_owner", spare), sql, &value);
        return state.empty() ? value : "SQLSTATE " + state;
    }
    // A calibration of serial by another laptop, with its report.
    // recordedSha256: the record's report_sha256 ("" : none).
    void UploadColleague(const std::string& serial, const std::string& id, const std::string& html,
                         const std::string& recordedSha256 = "",
                         const std::string& time = "2026-06-01T10:00:00+02:00")
    {
        FleetRecord r = MakeFleetRecord(id, time, serial);
        r.cells["technician"] = "Kollege";
        r.cells["report"] = "reports/colleague.html";
        if (!recordedSha256.empty())
            r.cells["report_sha256"] = recordedSha256;
        r.hasReport = true;
        r.reportHtml = html;
        r.reportSha256 = std::string(64, 'a');
        FleetStore tech;
        FleetError e;
        size_t added = 0;
        std::vector<std::string> rejected;
        ASSERT_TRUE(tech.Connect(FleetTestServer::Get().Tls(db, "brenta_tech2"), &e)) << e.message;
        ASSERT_TRUE(tech.Upload({r}, "laptop-b", &added, &rejected, &e)) << e.message;
        ASSERT_EQ(1u, added);
    }
    wxString InfoText() const { return app.Frame()->m_infoCtrl->GetValue(); }

    std::string db, database;
};

}  // namespace

TEST_F(FleetWindowTest, SyncsAtStartAndAfterEachOperation)
{
    REQUIRE_FLEET_SERVER();
    MakeDatabase("brenta_tech1");
    StartWith(database);
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: aktuell")));

    // The operation ends without the network; the sync after it brings its lines over.
    app.Frame()->ShowFleetStatus(wxEmptyString);
    Calibrate();
    ASSERT_EQ(2u, LocalLines());  // started, done
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: aktuell")));
    EXPECT_EQ("2", ServerValue("SELECT count(*) FROM service_record"));
    EXPECT_EQ("1", ServerValue("SELECT count(*) FROM calibration_report"));
    EXPECT_EQ("Anna", ServerValue("SELECT technician FROM service_record WHERE result = 'done'"));
}

TEST_F(FleetWindowTest, NothingOfTheFleetWithoutTheSetting)
{
    StartWith("");
    PumpFor(300);
    EXPECT_EQ(nullptr, app.App().GetFleet());
    EXPECT_EQ(1, app.Frame()->GetStatusBar()->GetFieldsCount());
    ASSERT_TRUE(app.App().ReadTransmitter());
    EXPECT_EQ(wxString::npos, InfoText().find(wxT("Flotte")));
}

// A role that may only read: the lines stay on the laptop, counted; the plural from the
// catalogue, in German and English.
struct NotUploadedCase
{
    const char* language;
    const char* afterCalibration;
    const char* afterCheck;
};

void PrintTo(const NotUploadedCase& c, std::ostream* os)
{
    *os << c.language;
}

class FleetWindowNotUploadedTest : public FleetWindowTest,
                                   public ::testing::WithParamInterface<NotUploadedCase>
{
};

TEST_P(FleetWindowNotUploadedTest, CountsTheLinesTheServerLacks)
{
    REQUIRE_FLEET_SERVER();
    MakeDatabase("brenta_audit");
    StartWith(database, GetParam().language);
    Calibrate();
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8(GetParam().afterCalibration)));
    sim->SetUncorrectedCo2(1002);
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", KalDlg::ID_CHECK_ONLY));
    ASSERT_EQ(3u, LocalLines());
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8(GetParam().afterCheck)));
    EXPECT_EQ("0", ServerValue("SELECT count(*) FROM service_record"));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, FleetWindowNotUploadedTest,
    ::testing::Values(NotUploadedCase{"German", "Flotte: 2 Einträge nicht übertragen",
                                      "Flotte: 3 Einträge nicht übertragen"},
                      NotUploadedCase{"English", "Fleet: 2 records not uploaded",
                                      "Fleet: 3 records not uploaded"}),
    [](const ::testing::TestParamInfo<NotUploadedCase>& info)
    { return std::string(info.param.language); });

TEST_F(FleetWindowTest, UnreachableServerNeverHoldsUpTheWork)
{
    REQUIRE_FLEET_SERVER();
    // A port where no server listens.
    StartWith("host=localhost port=1 dbname=brenta user=brenta_tech1 sslmode=disable");
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: nicht erreichbar")));
    Calibrate();
    EXPECT_EQ(2u, LocalLines());
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: nicht erreichbar")));

    // The Information page says so after "Lesen".
    ASSERT_TRUE(app.App().ReadTransmitter());
    ASSERT_TRUE(WaitUntil(
        [&] { return InfoText().find(wxT("nicht erreichbar")) != wxString::npos; }, 30000))
        << InfoText();
    EXPECT_NE(wxString::npos, InfoText().find(wxT("Seriennummer:"))) << InfoText();

    // The history window lists the local records and says the fleet is not there.
    app.App().ShowHistory();
    auto* dlg = dynamic_cast<HistoryDlg*>(wxWindow::FindWindowByLabel(wxT("Historie")));
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->FleetPending(); }, 30000));
    EXPECT_EQ(wxString::FromUTF8("Flotte: nicht erreichbar"), dlg->Note());
    ASSERT_EQ(2u, dlg->Records().size());
    for (const MergedRecord& r : dlg->Records())
        EXPECT_EQ(RecordPlace::LocalOnly, r.place);
}

TEST_F(FleetWindowTest, ServerStoppedThenBackAgain)
{
    REQUIRE_FLEET_SERVER();
    FleetTestServer& s = FleetTestServer::Get();
    MakeDatabase("brenta_tech1", true);
    StartWith(database);
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: aktuell")));
    ASSERT_TRUE(s.Script("stop-spare"));
    Calibrate();
    const bool unreachable = WaitForStatus(wxString::FromUTF8("Flotte: nicht erreichbar"));
    ASSERT_TRUE(s.Script("start-spare"));
    ASSERT_TRUE(unreachable);
    // The next operation's sync reconnects and sends what was left behind.
    sim->SetUncorrectedCo2(1002);
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", KalDlg::ID_CHECK_ONLY));
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: aktuell")));
    EXPECT_EQ("3", ServerValue("SELECT count(*) FROM service_record", true));
}

// The spare server's postmaster frozen (as behind a network that stalls) with a long
// connect_timeout: the operation ends although its sync waits for the server.
TEST_F(FleetWindowTest, AStalledServerNeverHoldsUpAnOperation)
{
    REQUIRE_FLEET_SERVER();
    MakeDatabase("brenta_tech1", true);
    pid_t postmaster = 0;
    std::ifstream(FleetTestServer::Get()["DIR"] + "/spare/postmaster.pid") >> postmaster;
    ASSERT_GT(postmaster, 0);
    ASSERT_EQ(0, kill(postmaster, SIGSTOP));
    struct Resume
    {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{postmaster};
    StartWith(database + " connect_timeout=600");
    Calibrate();
    const size_t lines = LocalLines();
    const wxString during = FleetStatus();
    kill(postmaster, SIGCONT);
    EXPECT_EQ(2u, lines);
    EXPECT_EQ(wxString(), during);  // the first sync still waited for the server
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: aktuell")));
    EXPECT_EQ("2", ServerValue("SELECT count(*) FROM service_record", true));
}

TEST_F(FleetWindowTest, InformationPageShowsTheFleetsLastCalibration)
{
    REQUIRE_FLEET_SERVER();
    MakeDatabase("brenta_tech1");
    StartWith(database);
    ASSERT_TRUE(app.App().ReadTransmitter());
    // None yet in the fleet.
    ASSERT_TRUE(WaitUntil([&] { return InfoText().find(wxT("keine")) != wxString::npos; }, 30000))
        << InfoText();
    UploadColleague(std::string(app.App().GetSession().GetSerialNumber().utf8_str()), NumberedId(1),
                    "<html>x</html>");
    ASSERT_TRUE(app.App().ReadTransmitter());
    ASSERT_TRUE(WaitUntil([&] { return InfoText().find(wxT("Kollege")) != wxString::npos; }, 30000))
        << InfoText();
    const wxString info = InfoText();
    EXPECT_NE(wxString::npos, info.find(wxT("2026-06-01, Kollege, bestanden"))) << info;
    EXPECT_NE(wxString::npos, info.find(wxString::FromUTF8("Flotte, nächste Kalibration fällig:")))
        << info;
    EXPECT_NE(wxString::npos, info.find(wxT("2027-06-01"))) << info;
    // The read's own summary stays above it.
    EXPECT_LT(info.find(wxT("Seriennummer:")), info.find(wxT("Kollege")));
}

TEST_F(FleetWindowTest, HistoryListsLocalAndFleetRecordsAndOpensTheirReports)
{
    REQUIRE_FLEET_SERVER();
    MakeDatabase("brenta_audit");
    std::vector<wxString> opened;
    StartWith(database);
    app.App().SetFolderOpener(
        [&](const wxString& path)
        {
            opened.push_back(path);
            return true;
        });
    Calibrate();
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: 2 Einträge nicht übertragen")));
    // Another laptop's calibration (with a report holding markup and quotes as they are), and
    // this laptop's calibration uploaded by a technician.
    const std::string serial(app.App().GetSession().GetSerialNumber().utf8_str());
    const std::string html = "<html><body>Kollege &amp; \"Bert\" <b>ok</b> \xc3\xa4</body></html>";
    UploadColleague(serial, NumberedId(7), html, Sha256Hex(html));
    // One whose report is not the one its record names.
    UploadColleague(serial, NumberedId(8), "<html>other</html>", Sha256Hex(html),
                    "2026-05-01T10:00:00+02:00");
    {
        FleetStore tech;
        FleetError e;
        FleetSyncResult r;
        ASSERT_TRUE(tech.Connect(FleetTestServer::Get().Tls(db, "brenta_tech1"), &e));
        ASSERT_TRUE(SyncToFleet(tech, wxString(Folder()), "laptop-a", &r, &e)) << e.message;
    }
    // A check only this laptop has.
    sim->SetUncorrectedCo2(1002);
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", KalDlg::ID_CHECK_ONLY));
    ASSERT_TRUE(WaitForStatus(wxString::FromUTF8("Flotte: 1 Eintrag nicht übertragen")));

    // "Datei" > "Historie...": the transmitter last read.
    wxCommandEvent menu(wxEVT_MENU, MyFrame::ID_HISTORY);
    app.Frame()->ProcessWindowEvent(menu);
    auto* dlg = dynamic_cast<HistoryDlg*>(wxWindow::FindWindowByLabel(wxT("Historie")));
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->FleetPending(); }, 30000));
    EXPECT_EQ(wxString(), dlg->Note());
    const std::vector<MergedRecord>& records = dlg->Records();
    ASSERT_EQ(5u, records.size());
    // Oldest first: the colleague's two, this laptop's calibration (started, done), the check.
    EXPECT_EQ(RecordPlace::FleetOnly, records[0].place);
    EXPECT_EQ(RecordPlace::FleetOnly, records[1].place);
    EXPECT_EQ(wxT("Kollege"), records[1].Cell(wxT("technician")));
    EXPECT_EQ(RecordPlace::Both, records[2].place);
    EXPECT_EQ(RecordPlace::Both, records[3].place);
    EXPECT_EQ(wxT("laptop-a"), records[3].Cell(wxT("computer")));
    EXPECT_EQ(RecordPlace::LocalOnly, records[4].place);
    auto* list = dynamic_cast<wxListCtrl*>(dlg->FindWindow(HistoryDlg::ID_LIST));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(wxT("nur Flotte"), list->GetItemText(1, 8));
    EXPECT_EQ(wxT("lokal und Flotte"), list->GetItemText(3, 8));
    EXPECT_EQ(wxT("nur lokal"), list->GetItemText(4, 8));
    EXPECT_EQ(wxT("bestanden"), list->GetItemText(3, 4));

    // This laptop's report: the file in the service folder.
    ASSERT_TRUE(dlg->OpenReport(3));
    ASSERT_EQ(1u, opened.size());
    EXPECT_TRUE(opened[0].StartsWith(wxString(Folder() + "/reports/"))) << opened[0];
    // The colleague's: fetched from the server into a file of its own, byte for byte.
    ASSERT_TRUE(dlg->OpenReport(1));
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 2; }, 30000)) << dlg->Note();
    EXPECT_TRUE(opened[1].EndsWith(wxT(".html"))) << opened[1];
    EXPECT_NE(wxString::npos, opened[1].find(wxString(NumberedId(7)))) << opened[1];
    std::ifstream in(std::string(opened[1].utf8_str()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(html, text.str());
    // A report that is not the one its record names is not opened.
    ASSERT_TRUE(dlg->OpenReport(0));
    ASSERT_TRUE(
        WaitUntil([&] { return dlg->Note().find(wxT("SHA-256")) != wxString::npos; }, 30000))
        << dlg->Note();
    // The started record has no report.
    EXPECT_FALSE(dlg->OpenReport(2));
    EXPECT_EQ(2u, opened.size());

    // Another serial number typed: its records (none, here or in the fleet); the local ones
    // can be picked.
    auto* serialBox = dynamic_cast<wxComboBox*>(dlg->FindWindow(HistoryDlg::ID_SERIAL));
    ASSERT_NE(nullptr, serialBox);
    EXPECT_NE(wxNOT_FOUND, serialBox->FindString(wxString(serial)));
    serialBox->SetValue(wxT(" SN-OTHER "));
    wxCommandEvent show(wxEVT_BUTTON, HistoryDlg::ID_SHOW);
    dlg->ProcessWindowEvent(show);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->FleetPending(); }, 30000));
    EXPECT_TRUE(dlg->Records().empty());
    EXPECT_EQ(wxT("SN-OTHER"), serialBox->GetValue());
}

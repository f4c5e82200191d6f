// The window program's service log against the simulated VexInterface: a record for every
// operation that wrote, was refused or failed, with its as-found and as-left values; a report
// for every calibration that was done; hostile serial numbers; a folder that cannot be
// written (the operation stands, a warning says what is missing); the "Datei" menu's item that
// opens the folder.

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/gui_test.h"
#include "tests/support/file_text.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include "record/csv_service_journal.h"
#include "record/service_log.h"
#include "record/service_recorder.h"
#include "tests/support/service_log_records.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

using namespace guitest;

namespace
{

const wxString kComm = wxT("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!");

class WindowServiceLogTest : public SimAppTest
{
protected:
    MyApp& App() { return app.App(); }

    std::string Folder() const { return AppDir() + "/service"; }

    // The log's records, each as column -> cell.
    std::vector<std::map<wxString, wxString>> AllRecords()
    {
        return testutil::ServiceLogRecords(wxString(Folder() + "/service-log.csv"));
    }
    // The records that end operations (without the started records before their writes).
    std::vector<std::map<wxString, wxString>> Records()
    {
        std::vector<std::map<wxString, wxString>> ended;
        for (const auto& r : AllRecords())
            if (r.at("result") != "started")
                ended.push_back(r);
        return ended;
    }

    uint16_t CustomerWord(int addr) const
    {
        return uint16_t(sim->Customer(addr) | (sim->Customer(addr + 1) << 8));
    }
};

TEST_F(WindowServiceLogTest, CalibrationDoneRefusedAndFailedHalfWay)
{
    StartGerman();
    const wxString version = App().GetVersionInfo().GetVersionText(true);

    // Done: reading 1040, reference 1000.
    sim->SetUncorrectedCo2(1040);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"));
    // Back to the factory words, so each step starts from the same transmitter.
    const std::vector<uint8_t> factoryWords = {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xd0, 0x07};
    sim->SetCustomer(0x58, factoryWords);
    // Refused: the gain would stray too far.
    sim->SetUncorrectedCo2(1500);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
                  ExpectMessage(wxT("weicht zu stark"), wxICON_ERROR));
    // Cancelled: nothing written, nothing recorded.
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", wxID_CANCEL),
                  ExpectMessage(wxT("abgebrochen"), wxICON_INFORMATION));
    // Failed half-way: the interface refuses the second write.
    sim->SetUncorrectedCo2(420);
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 1, 1});
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("400"),
                  ExpectMessage(kComm, wxICON_ERROR));

    const auto r = Records();
    ASSERT_EQ(r.size(), 3u);

    const auto& done = r[0];
    EXPECT_EQ(done.at("operation"), "calibration");
    EXPECT_EQ(done.at("result"), "done");
    EXPECT_EQ(done.at("reason"), "");
    EXPECT_EQ(done.at("serial_number"), "SN123456");
    EXPECT_EQ(done.at("transmitter_type"), "ZT123-FT");
    EXPECT_EQ(done.at("port"), "COM7");
    EXPECT_EQ(done.at("device"), wxString(SimPath()));
    EXPECT_EQ(done.at("interface_firmware"), "4.1");
    EXPECT_EQ(done.at("program_version"), version);
    EXPECT_FALSE(done.at("computer_user").empty());
    EXPECT_EQ(done.at("technician"), done.at("computer_user"));
    EXPECT_EQ(done.at("range_high_ppm"), "2000");
    EXPECT_EQ(done.at("reference_ppm"), "1000");
    // As found: the factory state reading 1040; as left: the new gain and point, reading 1000.
    EXPECT_EQ(done.at("found_reading_ppm"), "1040");
    EXPECT_EQ(done.at("found_gain"), "32768");
    EXPECT_EQ(done.at("found_point_high_ppm"), "2000");
    EXPECT_EQ(done.at("found_interval_s"), "15");
    EXPECT_EQ(done.at("left_gain"), "31508");
    EXPECT_EQ(done.at("left_offset"), "0");
    EXPECT_EQ(done.at("left_point_high_ppm"), "1000");
    EXPECT_EQ(done.at("left_last_calibration"), wxDateTime::Now().Format(wxT("%Y-%m-%d")));
    EXPECT_TRUE(done.at("writes").StartsWith(
        "customer 0x58: 00 00 14 7B ok; customer 0x5e: E8 03 ok; customer 0x80:"))
        << done.at("writes");
    // Local time with its offset: "2026-12-15T12:33:09+01:00".
    const wxString time = done.at("time");
    ASSERT_EQ(time.length(), 25u) << time;
    EXPECT_EQ(time[10], 'T');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
    EXPECT_TRUE(time.StartsWith(wxDateTime::Now().Format(wxT("%Y-%m-%d")))) << time;

    // Its report: in service/reports, named by the record.
    const wxString report = done.at("report");
    ASSERT_TRUE(report.StartsWith("reports/SN123456_")) << report;
    const std::string html = testutil::ReadFile(Folder() + "/" + report.ToStdString());
    EXPECT_NE(html.find("SN123456"), std::string::npos);
    EXPECT_NE(html.find("31508"), std::string::npos);
    EXPECT_NE(html.find("Unterschrift"), std::string::npos);

    const auto& refused = r[1];
    EXPECT_EQ(refused.at("result"), "refused");
    EXPECT_TRUE(refused.at("reason").StartsWith("Die aktuelle Kalibration weicht zu stark"))
        << refused.at("reason");
    EXPECT_EQ(refused.at("writes"), "");
    EXPECT_EQ(refused.at("found_reading_ppm"), "1500");
    EXPECT_EQ(refused.at("report"), "");

    const auto& failed = r[2];
    EXPECT_EQ(failed.at("result"), "failed");
    EXPECT_EQ(failed.at("reason"), kComm);
    EXPECT_EQ(failed.at("writes"), "customer 0x58: E7 FF 9F 81 ok; customer 0x5c: 90 01 FAILED");
    EXPECT_EQ(failed.at("found_reading_ppm"), "420");
    EXPECT_EQ(failed.at("left_gain"), "33183");  // re-read after the failure: the first write
    EXPECT_EQ(failed.at("report"), "");
    // What the record says took effect did.
    EXPECT_EQ(CustomerWord(0x5a), 0x819f);

    wxArrayString reports;
    EXPECT_EQ(wxDir::GetAllFiles(wxString(Folder() + "/reports"), &reports), 1u);
}

TEST_F(WindowServiceLogTest, ResetRateAndAutoCalibrationLeaveTheirRecords)
{
    StartGerman();
    sim->SetCustomer(0x58, {0xe7, 0xff, 0x9f, 0x81});
    // Declined: no record.
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_NO));
    wxTEST_DIALOG(App().GetSession().ResetToFactory(),
                  ExpectMessage(wxT("WERKSEINSTELLUNGEN"), wxYES_NO, wxID_YES));
    App().GetSession().SetMeasurementRate(wxT("30,5"));
    wxTEST_DIALOG(App().GetSession().SetMeasurementRate(wxT("5")),
                  ExpectMessage(wxT("CO2-Messrate ausserhalb"), wxICON_ERROR));
    wxTEST_DIALOG(App().GetSession().StartAutoCalibration(),
                  ExpectMessage(wxT("Autokalibration wurde gestartet"), wxICON_INFORMATION));

    const auto r = Records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].at("operation"), "factory-reset");
    EXPECT_EQ(r[0].at("result"), "done");
    EXPECT_EQ(r[0].at("found_offset"), "-25");
    EXPECT_EQ(r[0].at("found_gain"), "33183");
    EXPECT_EQ(r[0].at("left_offset"), "0");
    EXPECT_EQ(r[0].at("left_gain"), "32768");
    EXPECT_EQ(r[0].at("left_last_calibration"), "factory");
    EXPECT_EQ(r[0].at("writes"), "customer 0x58: 00 00 00 80 00 00 D0 07 ok; "
                                 "customer 0x80: 01 01 01 ok; customer 0x8c: 01 01 01 ok");
    EXPECT_EQ(r[0].at("report"), "");

    EXPECT_EQ(r[1].at("operation"), "measurement-rate");
    EXPECT_EQ(r[1].at("result"), "done");
    EXPECT_EQ(r[1].at("new_interval_s"), "30.5");
    EXPECT_EQ(r[1].at("left_interval_s"), "30.5");
    EXPECT_EQ(r[1].at("writes"), "customer 0xc6: 31 01 ok");

    EXPECT_EQ(r[2].at("operation"), "measurement-rate");
    EXPECT_EQ(r[2].at("result"), "refused");
    EXPECT_EQ(r[2].at("writes"), "");

    EXPECT_EQ(r[3].at("operation"), "auto-calibration");
    EXPECT_EQ(r[3].at("result"), "done");
    EXPECT_EQ(r[3].at("writes"), "register 0xd9: 01 ok");
}

class HostileSerialTest : public WindowServiceLogTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = WindowServiceLogTest::SimConfig();
        config.transmitter.serialNumber = "=1+2<b>";
        return config;
    }
};

TEST_F(HostileSerialTest, SerialNumbersCannotActAsFormulaOrBreakTheFile)
{
    StartGerman();
    sim->SetUncorrectedCo2(1040);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"));
    // Quotes and a comma.
    vexsim::TransmitterConfig other;
    other.serialNumber = "SN\"12,34\"";
    sim->SetTransmitter(other);
    App().GetSession().SetMeasurementRate(wxT("20"));

    const auto r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].at("serial_number"), "=1+2<b>");
    EXPECT_EQ(r[1].at("serial_number"), "SN\"12,34\"");
    EXPECT_EQ(r[1].at("operation"), "measurement-rate");  // no column shifted

    const std::string csv = testutil::ReadFile(Folder() + "/service-log.csv");
    EXPECT_NE(csv.find(",'=1+2<b>,"), std::string::npos);  // neutralised in the file
    EXPECT_NE(csv.find(",\"SN\"\"12,34\"\"\","), std::string::npos);

    const std::string html = testutil::ReadFile(Folder() + "/" + r[0].at("report").ToStdString());
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("=1+2&lt;b&gt;"), std::string::npos);
    EXPECT_TRUE(r[0].at("report").StartsWith("reports/_1_2_b_")) << r[0].at("report");
}

TEST_F(WindowServiceLogTest, UnwritableFolderLeavesTheOperationDoneAndWarns)
{
    // A plain file where the folder should be: not even root can write the log.
    {
        std::ofstream(Folder()) << "x";
    }
    WriteStandardIni("German", "", "[Service]\nTechnician=Erika Muster\n");
    ASSERT_TRUE(StartAndConnect());
    sim->SetUncorrectedCo2(1040);
    // The log cannot take the start: the question (No by default) comes before any write.
    // No: nothing is written, and no further box.
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
                  ExpectMessage(wxT("Das Serviceprotokoll kann nicht geschrieben werden (") +
                                    wxString(Folder()),
                                wxYES_NO | wxNO_DEFAULT, wxID_NO));
    wxTEST_DIALOG(
        App().GetSession().SetMeasurementRate(wxT("20")),
        ExpectMessage(wxT("Trotzdem ohne Eintrag schreiben?"), wxYES_NO | wxNO_DEFAULT, wxID_NO));
    EXPECT_EQ(CustomerWord(0x5a), 32768);
    EXPECT_EQ(CustomerWord(0xc6), 150);
    EXPECT_EQ(StatusText(app.Frame()), wxT("Bereit"));
    // Yes: written without a record, and the warning says what is missing.
    MessageBoxSeen warning;
    wxTEST_DIALOG(
        App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"),
        ExpectMessage(wxT("Trotzdem ohne Eintrag schreiben?"), wxYES_NO | wxNO_DEFAULT, wxID_YES),
        ExpectMessage(wxT("nicht im Serviceprotokoll vermerkt"), wxICON_WARNING, wxID_OK,
                      &warning));
    EXPECT_NE(warning.message.Find(wxT("Das Kalibrationsprotokoll konnte nicht geschrieben")),
              wxNOT_FOUND)
        << warning.message;
    EXPECT_NE(warning.message.Find(wxString(Folder())), wxNOT_FOUND) << warning.message;
    // The calibration itself is done and shown.
    EXPECT_EQ(CustomerWord(0x5a), 31508);
    EXPECT_EQ(StatusText(app.Frame()), wxT("Bereit"));
    EXPECT_FALSE(App().GetServiceRecorder()->LastResult().recordWritten);

    // Once the folder can be written again, records follow, with the technician's name.
    std::remove(Folder().c_str());
    App().GetSession().SetMeasurementRate(wxT("20"));
    const auto r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at("technician"), "Erika Muster");
}

TEST_F(WindowServiceLogTest, FileMenuOpensTheServiceFolder)
{
    StartGerman();
    wxString opened;
    App().SetFolderOpener(
        [&](const wxString& folder)
        {
            opened = folder;
            return true;
        });
    wxCommandEvent event(wxEVT_MENU, MyFrame::ID_OPEN_SERVICE_FOLDER);
    app.Frame()->ProcessWindowEvent(event);
    EXPECT_EQ(opened, wxString(Folder()));
    EXPECT_TRUE(wxFileName::DirExists(opened));  // made when missing, so there is a place to look

    // The desktop cannot open it: said so.
    App().SetFolderOpener([](const wxString&) { return false; });
    wxTEST_DIALOG(app.Frame()->ProcessWindowEvent(event),
                  ExpectMessage(wxT("kann nicht geoeffnet werden"), wxICON_ERROR));
}

// A caller's observer still gets every outcome, after the record is written.
TEST_F(WindowServiceLogTest, CallersObserverFollowsTheRecord)
{
    StartGerman();
    struct Counter : OperationObserver
    {
        int calls = 0;
        size_t recordsSeen = 0;
        std::string log;
        void OnOperationEnd(const OperationOutcome&) override
        {
            ++calls;
            ServiceLogTable table;
            wxString error;
            ReadServiceLog(wxString(log), &table, &error);
            recordsSeen = table.rows.size();
        }
    } counter;
    counter.log = Folder() + "/service-log.csv";
    App().SetOperationObserver(&counter);
    App().GetSession().SetMeasurementRate(wxT("20"));
    App().SetOperationObserver(nullptr);
    App().GetSession().SetMeasurementRate(wxT("25"));
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.recordsSeen, 2u);  // the started record and its completion
    EXPECT_EQ(Records().size(), 2u);
}

}  // namespace

// A started record without its completion (the program was killed after the first write):
// the next read of that transmitter tells the technician, with what was planned.
TEST_F(WindowServiceLogTest, NextReadTellsOfAnInterruptedOperation)
{
    StartGerman();
    App().GetSession().SetMeasurementRate(wxT("30"));
    ASSERT_EQ(AllRecords().size(), 2u);
    EXPECT_EQ(AllRecords()[0].at("result"), "started");
    EXPECT_TRUE(App().ReadTransmitter());  // completed: nothing to tell

    // As a kill leaves it: the started record is the transmitter's last.
    OperationOutcome started;
    started.kind = OperationKind::Calibration;
    started.result = OperationResult::Started;
    started.asFound.valid = true;
    started.asFound.serialNumber = wxT("SN123456");
    started.writes = {{MemoryArea::Customer, 0x58, {0, 0, 0x14, 0x7b}, WriteState::Planned}};
    CsvServiceJournal journal{wxString(Folder())};
    ServiceRecorder(&journal, wxT("V1")).OnOperationStart(started);
    wxTEST_DIALOG(
        EXPECT_TRUE(App().ReadTransmitter()),
        ExpectMessage(wxT("letzte Operation unterbrochen (calibration, "), wxICON_WARNING));
}

// The trend's "Export..." writes through the writer of `values --csv`: the service log and the
// settings file are refused with a message and stay as they were; another file takes the
// readings appended under their header, a second export adds its rows after the first.
TEST_F(WindowServiceLogTest, TrendExportRefusesTheServiceLogAndAppendsElsewhere)
{
    StartGerman();
    App().GetSession().SetMeasurementRate(wxT("30"));  // the log exists now
    App().PollValues();
    MyFrame* frame = App().GetFrame();
    ASSERT_NE(frame, nullptr);

    for (const std::string& kept : {Folder() + "/service-log.csv", IniPath()})
    {
        const std::string before = testutil::ReadFile(kept);
        ASSERT_FALSE(before.empty()) << kept;
        wxTEST_DIALOG(
            EXPECT_FALSE(frame->ExportTrend(wxString(kept))),
            ExpectMessage(wxT("Serviceprotokoll oder zu den Einstellungen"), wxICON_ERROR));
        EXPECT_EQ(testutil::ReadFile(kept), before) << kept;
    }

    const std::string csv = AppDir() + "/trend.csv";
    ASSERT_TRUE(frame->ExportTrend(wxString(csv)));
    const std::string first = testutil::ReadFile(csv);
    ASSERT_EQ(first.rfind("time,", 0), 0u) << first;
    ASSERT_TRUE(frame->ExportTrend(wxString(csv)));
    const std::string both = testutil::ReadFile(csv);
    const std::string rows = first.substr(first.find('\n') + 1);
    EXPECT_NE(rows.find("\n"), std::string::npos) << "no reading exported";
    EXPECT_EQ(both, first + rows);
}

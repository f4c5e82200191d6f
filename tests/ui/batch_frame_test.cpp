// The window for several transmitters ("Datei" > "Mehrere Transmitter..."), real, under Xvfb,
// against several simulated VexInterfaces on pseudo-terminals (COM3, COM4, COM5 beside the
// main window's COM7): a row per chosen port with its serial number and live reading, the
// choice remembered in [Batch] Ports, "Alle kalibrieren" with one gas that does not settle
// (the settled ones written, recorded and reported, the summary page, the unsettled one
// marked and then calibrated with "Trotzdem kalibrieren"), "Alle pruefen", ports that fail
// (silent, busy, unplugged), an interrupted operation told in its row, and the window closed in
// the middle of a wait or a write.

#include <map>
#include <memory>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/gui_test.h"
#include "tests/support/service_log_records.h"
#include "tests/support/sim_fixture.h"

#include <wx/checklst.h>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "record/csv_service_journal.h"
#include "record/service_log.h"
#include "record/service_recorder.h"
#include "ui/batch_frame.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

using namespace guitest;

namespace
{
// Drives the real batch window against simulated transmitters and compares what three places say:
// the table cells, the simulators' memory and write lists, and the log, report and summary files
// on disk. A test first adds its simulators, then writes the INI from the map that holds them,
// then starts the application and opens the window through its menu command; a simulator added
// after the INI was written would have no port entry. Port work and batches go on while the test
// runs, so the tests wait on row phases, on BatchRunning or on cell texts before they judge a
// result. The gas of a settling simulator keeps climbing, which holds its row in the waiting state
// for as long as the configured timeout allows.
class BatchFrameTest : public SimAppTest
{
protected:
    // A transmitter on COM<n> with its own serial number; settling: its gas is still flowing
    // in (the reading climbs by 2 ppm a second).
    vexsim::VexSim& AddSim(int n, bool settling = false)
    {
        vexsim::Config config;
        config.linkPath = AppDir() + "/com" + std::to_string(n);
        config.transmitter.serialNumber = "SN00000" + std::to_string(n);
        config.transmitter.uncorrectedCo2 = 1040;
        if (settling)
        {
            config.transmitter.uncorrectedCo2 = 1000;
            config.transmitter.driftPpmPerMin = 120;
        }
        auto sim = std::make_unique<vexsim::VexSim>(config);
        EXPECT_TRUE(sim->Start());
        vexsim::VexSim& ref = *sim;
        // The reference was taken before the move and stays valid, because moving the unique_ptr
        // leaves the simulator where it is on the heap. Each n may be used once per test: a second
        // simulator under the same number would destroy the first and leave its reference
        // dangling. The local sim hides the fixture's member of that name, which serves COM7.
        sims[n] = std::move(sim);
        return ref;
    }

    // Short stability settings: a 2 s window read every half second, 10 s to settle at most.
    void WriteBatchIni(const std::string& batch = "", const std::string& timeout = "10")
    {
        std::string ports = "[Ports]\nCOM7=" + SimPath() + "\n";
        for (const auto& s : sims)
            ports += "COM" + std::to_string(s.first) + "=" + s.second->DevicePath() + "\n";
        // The batch text lands directly after the Timeout line, so it belongs to [Batch] and must
        // consist of whole lines ending in a newline; the [Ports] section follows it. With
        // "Ports=COM3\n" the section reads Timeout=10, Ports=COM3.
        WriteIni("[General]\nCOMPort=COM7\nLanguage=German\n"
                 "[Calibration]\nVerifyDelay=0\nStableRule=window\nStableWindow=2\n"
                 "PollInterval=0.5\n[Batch]\nTimeout=" +
                 timeout + "\n" + batch + ports);
    }

    // Sends the menu command straight to the main frame, which handles it before
    // ProcessWindowEvent returns, and then finds the window by its name. The result is null when
    // no window of that name and class exists, so callers assert on it before using it.
    BatchFrame* OpenBatch()
    {
        wxCommandEvent event(wxEVT_MENU, MyFrame::ID_BATCH);
        app.Frame()->ProcessWindowEvent(event);
        Pump();
        return wxDynamicCast(wxWindow::FindWindowByName(wxT("batch")), BatchFrame);
    }

    // A port without a row gives the largest size_t, which is no valid index; use the result as an
    // index only for ports known to have a row.
    static size_t RowOf(BatchFrame* f, const wxString& port)
    {
        for (size_t i = 0; i < f->Rows().size(); ++i)
            if (f->Rows()[i]->Port() == port)
                return i;
        return size_t(-1);
    }

    // A port that failed counts as opened too, since just the Connecting phase holds this back. It
    // is also true for an empty table, so check the number of rows separately where that matters.
    static bool AllOpened(BatchFrame* f)
    {
        for (const auto& row : f->Rows())
            if (row->phase == BatchRowPhase::Connecting)
                return false;
        return true;
    }

    static void Select(BatchFrame* f, size_t row)
    {
        // The state is given as value and as mask, so the other state bits of the item stay as
        // they are. Pumping afterwards lets pending events run before a test looks at the buttons.
        f->Table()->SetItemState(static_cast<long>(row), wxLIST_STATE_SELECTED,
                                 wxLIST_STATE_SELECTED);
        Pump();
    }

    wxString ServiceFolder() const { return app.App().GetServiceFolder(); }

    // The records that end operations, by serial number.
    std::map<wxString, std::vector<std::map<wxString, wxString>>> Completions() const
    {
        std::map<wxString, std::vector<std::map<wxString, wxString>>> out;
        // Started records are left out, so a calibration that logged its start and its end counts
        // once. Records of one serial number keep the order in which they were read, which lets a
        // test take index 1 as the later operation.
        for (const auto& r : testutil::ServiceLogRecords(ServiceLogFile(ServiceFolder())))
            if (r.at("result") != "started")
                out[r.at("serial_number")].push_back(r);
        return out;
    }

    std::vector<wxString> Reports(const wxString& pattern) const
    {
        wxArrayString files;
        // With wxDIR_FILES alone the search stays in the reports folder itself and does not
        // descend into subfolders.
        wxDir::GetAllFiles(ServiceReportsFolder(ServiceFolder()), &files, pattern, wxDIR_FILES);
        return std::vector<wxString>(files.begin(), files.end());
    }

    // Reads the memory from the simulator object, so a test sees what really arrived there and not
    // what the window claims to have written.
    static std::vector<uint8_t> Bytes(vexsim::VexSim& sim, int addr, int n)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < n; ++i)
            out.push_back(sim.Customer(addr + i));
        return out;
    }

    // Keyed by COM number, so the ports are written to the INI in ascending order. As a member of
    // the derived class it is destroyed before the base's app and sim: these simulators go first
    // at the end of a test, unless the test has already stopped the application.
    std::map<int, std::unique_ptr<vexsim::VexSim>> sims;
};

std::vector<uint8_t> TodayBytes()
{
    const wxDateTime today = wxDateTime::Today();
    // wxDateTime counts months from January = 0, hence the + 1: March is stored as 3. The year is
    // kept as its distance from 2000 to fit one byte.
    return {uint8_t(today.GetYear() - 2000), uint8_t(today.GetMonth() + 1),
            uint8_t(today.GetDay())};
}
}  // namespace

TEST_F(BatchFrameTest, RowsShowEachPortAndTheChoiceIsRemembered)
{
    for (int n : {3, 4, 5})
        AddSim(n);
    WriteBatchIni();
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTitle(), wxT("Mehrere Transmitter"));
    // The INI has no Ports line under [Batch] here, so the window must open without rows.
    EXPECT_TRUE(f->Rows().empty());
    for (const char* port : {"COM3", "COM4", "COM5"})
        ASSERT_TRUE(f->ChoosePort(port, true)) << port;
    EXPECT_EQ(IniValue("Batch", "Ports"), "COM3,COM4,COM5");
    ASSERT_EQ(f->Rows().size(), 3u);
    // The ports deliver independently, so the test waits until the last of the three has a
    // reading. The checks below rely on serial number, type and stability being filled in by then.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            for (size_t i = 0; i < 3; ++i)
                if (f->CellText(i, BatchFrame::COL_READING).empty())
                    return false;
            return true;
        },
        20000));
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string n = std::to_string(i + 3);
        EXPECT_EQ(f->CellText(i, BatchFrame::COL_PORT), wxString("COM" + n));
        EXPECT_EQ(f->CellText(i, BatchFrame::COL_SERIAL), wxString("SN00000" + n));
        EXPECT_FALSE(f->CellText(i, BatchFrame::COL_TYPE).empty());
        // The reading the transmitter shows in factory state (uncorrected 1040 ppm).
        EXPECT_EQ(f->CellText(i, BatchFrame::COL_READING), wxT("1040 ppm"));
        EXPECT_FALSE(f->CellText(i, BatchFrame::COL_STABILITY).empty());
        EXPECT_GT(f->Rows()[i]->trend.Size(), 0u);
    }
    // One port less, then the window again: the remembered ports come back as rows.
    ASSERT_TRUE(f->ChoosePort("COM4", false));
    EXPECT_EQ(IniValue("Batch", "Ports"), "COM3,COM5");
    EXPECT_EQ(f->Rows().size(), 2u);
    f->Close(true);
    // Close leads to a deferred destruction, so the old window can still be found for a moment.
    // Without this wait OpenBatch could return the dying window; the old pointer must not be used
    // any more either way.
    ASSERT_TRUE(WaitUntil([] { return wxWindow::FindWindowByName(wxT("batch")) == nullptr; }));
    f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Rows().size(), 2u);
    EXPECT_EQ(f->Rows()[0]->Port(), wxT("COM3"));
    EXPECT_EQ(f->Rows()[1]->Port(), wxT("COM5"));
    // A serial number in the new row shows that the port could be opened again, so the closed
    // window had let go of it.
    ASSERT_TRUE(WaitUntil([&] { return f->CellText(1, BatchFrame::COL_SERIAL) == "SN000005"; }));
}

TEST_F(BatchFrameTest, CalibrateAllWritesTheSettledAndMarksTheOneThatDoesNotSettle)
{
    AddSim(3);
    AddSim(4);
    vexsim::VexSim& unsettled = AddSim(5, true);
    WriteBatchIni("Ports=COM3,COM4,COM5\n");
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Rows().size(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    // ChangeValue sends no text event, so the batch has to take the gas data from the fields
    // themselves when it starts.
    f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1000"));
    f->Field(BatchFrame::ID_GAS_ID)->ChangeValue(wxT("LOT-77"));
    f->CalibrateAll();
    // CalibrateAll returns while the rows are still at work; the result cells mean something only
    // after BatchRunning has become false.
    EXPECT_TRUE(f->BatchRunning());
    ASSERT_TRUE(WaitUntil([&] { return !f->BatchRunning(); }, 60000));
    ASSERT_FALSE(f->SummaryPath().empty()) << f->SummaryError();

    // Upper half: gain 31508, offset 0, the reference at 0x5e, today's date twice.
    for (int n : {3, 4})
    {
        SCOPED_TRACE(n);
        vexsim::VexSim& sim = *sims[n];
        // The last two bytes are the gain, low byte first: 0x7b14 = 31508. That is 32768 * 1000 /
        // 1040 rounded, the factor that brings the 1040 ppm reading down to the 1000 ppm
        // reference. In the same byte order e8 03 below is 0x03e8 = 1000.
        EXPECT_EQ(Bytes(sim, 0x58, 4), (std::vector<uint8_t>{0x00, 0x00, 0x14, 0x7b}));
        EXPECT_EQ(Bytes(sim, 0x5e, 2), (std::vector<uint8_t>{0xe8, 0x03}));
        EXPECT_EQ(Bytes(sim, 0x80, 3), TodayBytes());
        EXPECT_EQ(Bytes(sim, 0x8c, 3), TodayBytes());
        const size_t row = RowOf(f, wxString::Format(wxT("COM%d"), n));
        EXPECT_TRUE(f->CellText(row, BatchFrame::COL_RESULT).StartsWith(wxT("kalibriert")))
            << f->CellText(row, BatchFrame::COL_RESULT) << " / "
            << f->CellText(row, BatchFrame::COL_NOTE);
        // This is the reading from before the write: 40 ppm above the reference and still a pass.
        // The comma comes from the German interface.
        EXPECT_EQ(f->CellText(row, BatchFrame::COL_AS_FOUND), wxT("1040,0 ppm (bestanden)"));
        EXPECT_EQ(f->CellText(row, BatchFrame::COL_VERDICT), wxT("bestanden"));
    }
    // Not settled within [Batch] Timeout: nothing written, marked.
    EXPECT_TRUE(unsettled.Writes().empty());
    const size_t row5 = RowOf(f, wxT("COM5"));
    EXPECT_TRUE(f->Rows()[row5]->unsettled);
    EXPECT_EQ(f->CellText(row5, BatchFrame::COL_RESULT), wxT("abgelehnt"));
    EXPECT_NE(f->CellText(row5, BatchFrame::COL_NOTE).Find(wxT("nicht stabil geworden")),
              wxNOT_FOUND);

    // One record and one report each; the unsettled one's refusal is recorded too.
    auto done = Completions();
    for (const char* serial : {"SN000003", "SN000004"})
    {
        ASSERT_EQ(done[serial].size(), 1u) << serial;
        EXPECT_EQ(done[serial][0].at("result"), "done");
        // Index 7 is the last character of the serial number, so "SN000003" must have been
        // recorded with port COM3.
        EXPECT_EQ(done[serial][0].at("port"), wxString::Format(wxT("COM%c"), serial[7]));
        EXPECT_EQ(Reports(wxString(serial) + wxT("*.html")).size(), 1u)
            << serial << " " << done[serial][0].at("report") << " in "
            << ServiceReportsFolder(ServiceFolder());
    }
    ASSERT_EQ(done["SN000005"].size(), 1u);
    EXPECT_EQ(done["SN000005"][0].at("result"), "refused");
    const wxString summary =
        wxString::FromUTF8(testutil::ReadFile(f->SummaryPath().utf8_string()).c_str());
    EXPECT_TRUE(wxFileName(f->SummaryPath()).GetFullName().StartsWith(wxT("BATCH_")));
    for (const char* text : {"SN000003", "SN000004", "SN000005", "COM5", "LOT-77"})
        EXPECT_NE(summary.Find(text), wxNOT_FOUND) << text;

    // "Trotzdem kalibrieren" for the marked row: written on its reading as it is.
    EXPECT_FALSE(f->FindWindow(BatchFrame::ID_FORCE)->IsEnabled());
    Select(f, row5);
    EXPECT_TRUE(f->FindWindow(BatchFrame::ID_FORCE)->IsEnabled());
    // Kept as a copy, because SummaryPath gives the new file once the forced calibration has
    // ended.
    const wxString firstSummary = f->SummaryPath();
    f->ForceSelected();
    ASSERT_TRUE(WaitUntil([&] { return !f->BatchRunning(); }, 30000));
    EXPECT_TRUE(f->CellText(row5, BatchFrame::COL_RESULT).StartsWith(wxT("kalibriert")))
        << f->CellText(row5, BatchFrame::COL_RESULT) << " / "
        << f->CellText(row5, BatchFrame::COL_NOTE);
    ASSERT_FALSE(unsettled.Writes().empty());
    // The block at 0x58 must be the first write, ahead of the date at 0x80. The assertion before
    // it guards front(), which is undefined on an empty list.
    EXPECT_EQ(unsettled.Writes().front().address, 0x58);
    EXPECT_EQ(Bytes(unsettled, 0x80, 3), TodayBytes());
    done = Completions();
    ASSERT_EQ(done["SN000005"].size(), 2u);
    EXPECT_EQ(done["SN000005"][1].at("result"), "done");
    // Two completed records but one report: the refusal recorded earlier left no report file of
    // its own.
    EXPECT_EQ(Reports(wxT("SN000005*.html")).size(), 1u);
    // A new summary beside the first; the first stays.
    EXPECT_FALSE(f->SummaryPath().empty());
    EXPECT_NE(f->SummaryPath(), firstSummary);
    EXPECT_TRUE(wxFileName::FileExists(firstSummary));
}

TEST_F(BatchFrameTest, FailedPortsShowWhyAndTheOthersFinish)
{
    AddSim(3);
    vexsim::VexSim& silent = AddSim(4);
    // Set before the application starts, so the port can be opened but its row never learns a
    // serial number.
    silent.AddFault({vexsim::FaultKind::Silence, -1, 0, -1});
    // Unplugged in the middle of the batch, while its gas has not settled.
    vexsim::VexSim& unplugged = AddSim(5, true);
    // COM7 is held by the main window: busy for the batch.
    WriteBatchIni("Ports=COM3,COM4,COM5,COM7\n");
    // Start-up connects the main window to COM7 first, so the port is already taken when the batch
    // window tries it.
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Rows().size(), 4u);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }, 30000));
    const size_t ok = RowOf(f, wxT("COM3")), quiet = RowOf(f, wxT("COM4")),
                 gone = RowOf(f, wxT("COM5")), busy = RowOf(f, wxT("COM7"));
    EXPECT_EQ(f->Rows()[ok]->phase, BatchRowPhase::Ready);
    EXPECT_EQ(f->Rows()[gone]->phase, BatchRowPhase::Ready);
    // The silent and the busy port end in the same phase; it is the note that tells them apart.
    EXPECT_EQ(f->Rows()[quiet]->phase, BatchRowPhase::PortFailed);
    EXPECT_EQ(f->Rows()[busy]->phase, BatchRowPhase::PortFailed);
    EXPECT_NE(f->CellText(busy, BatchFrame::COL_NOTE).Find(wxT("anderen Programm")), wxNOT_FOUND)
        << f->CellText(busy, BatchFrame::COL_NOTE);
    EXPECT_FALSE(f->CellText(quiet, BatchFrame::COL_NOTE).empty());
    EXPECT_TRUE(f->CellText(quiet, BatchFrame::COL_SERIAL).empty());

    // "Alle pruefen": the reachable one is checked while the other waits for its gas.
    f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1040"));
    f->CheckAll();
    ASSERT_TRUE(WaitUntil([&] { return f->Rows()[ok]->phase == BatchRowPhase::Ended; }, 30000));
    EXPECT_EQ(f->CellText(ok, BatchFrame::COL_RESULT), wxT("geprueft"));
    EXPECT_EQ(f->CellText(ok, BatchFrame::COL_VERDICT), wxT("bestanden"));
    // COM5 must still be waiting when its simulator stops. Had its 10 s run out before, the row
    // would end as refused and not as failed, and the checks below would test something else.
    EXPECT_TRUE(f->BatchRunning());
    unplugged.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !f->BatchRunning(); }, 30000));
    EXPECT_EQ(f->Rows()[gone]->phase, BatchRowPhase::PortFailed);
    EXPECT_EQ(f->CellText(gone, BatchFrame::COL_RESULT), wxT("fehlgeschlagen"));
    EXPECT_TRUE(sims[3]->Writes().empty());
    EXPECT_TRUE(unplugged.Writes().empty());
    auto done = Completions();
    ASSERT_EQ(done["SN000003"].size(), 1u);
    EXPECT_EQ(done["SN000003"][0].at("operation"), "verification");
    EXPECT_EQ(done["SN000003"][0].at("result"), "done");
    ASSERT_EQ(done["SN000005"].size(), 1u);
    EXPECT_EQ(done["SN000005"][0].at("result"), "failed");
    ASSERT_FALSE(f->SummaryPath().empty()) << f->SummaryError();
    const wxString summary =
        wxString::FromUTF8(testutil::ReadFile(f->SummaryPath().utf8_string()).c_str());
    // Ports that never took part are listed as well, with the reason; the text about the other
    // program comes from COM7.
    for (const char* text : {"COM3", "COM4", "COM5", "COM7", "anderen Programm"})
        EXPECT_NE(summary.Find(text), wxNOT_FOUND) << text;

    // Unplugged while idle: the row says the line went.
    sims[3]->Stop();
    // No batch is running now, so the row must notice the loss through its own idle polling and
    // leave the Ended phase by itself.
    ASSERT_TRUE(WaitUntil([&] { return f->Rows()[ok]->phase == BatchRowPhase::PortFailed; }));
    EXPECT_NE(f->CellText(ok, BatchFrame::COL_NOTE).Find(wxT("Verbindung verloren")), wxNOT_FOUND);
}

TEST_F(BatchFrameTest, GasFieldsAreCheckedByTheValidator)
{
    AddSim(3);
    WriteBatchIni("Ports=COM3\n");
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    struct Case
    {
        const char* reference;
        const char* uncertainty;
        const char* expiry;
        int field;
    };
    // Each case breaks one field and expects the focus there: a missing reference, a word in place
    // of a number, and a day that February does not have. The third case also shows that an empty
    // uncertainty is accepted.
    const Case cases[] = {
        {"", "", "", BatchFrame::ID_REFERENCE},
        {"1000", "viel", "", BatchFrame::ID_GAS_UNCERTAINTY},
        {"1000", "", "2026-02-30", BatchFrame::ID_GAS_EXPIRY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        // The three fields are set anew in each round, so a bad value from the case before cannot
        // cause the error box.
        f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(c.reference);
        f->Field(BatchFrame::ID_GAS_UNCERTAINTY)->ChangeValue(c.uncertainty);
        f->Field(BatchFrame::ID_GAS_EXPIRY)->ChangeValue(c.expiry);
        MessageBoxSeen seen;
        // The hook answers the modal box with OK, which would otherwise block the test. The seen
        // flag is checked separately to prove that a box really came up.
        wxTEST_DIALOG(f->CalibrateAll(), ExpectMessage(wxString(), wxICON_ERROR, wxID_OK, &seen));
        EXPECT_TRUE(seen.shown);
        EXPECT_FALSE(f->BatchRunning());
        EXPECT_EQ(wxWindow::FindFocus(), f->Field(c.field));
    }
    EXPECT_TRUE(sims[3]->Writes().empty());
}

TEST_F(BatchFrameTest, ClosingTheWindowStopsEveryWorker)
{
    AddSim(3, true);
    AddSim(4, true);
    // With 600 s to settle the batch cannot time out during the test, so it is the closing of the
    // window that ends the waiting.
    WriteBatchIni("Ports=COM3,COM4\n", "600");
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1000"));
    f->CalibrateAll();
    ASSERT_TRUE(f->BatchRunning());
    // Waiting for their gas: the readings come in while the window stays usable.
    ASSERT_TRUE(WaitUntil([&] { return f->Rows()[0]->trend.Size() > 2; }));
    f->Close(true);
    ASSERT_TRUE(WaitUntil([] { return wxWindow::FindWindowByName(wxT("batch")) == nullptr; }));
    EXPECT_TRUE(sims[3]->Writes().empty());
    EXPECT_TRUE(sims[4]->Writes().empty());
    // The main window goes on working.
    EXPECT_TRUE(app.App().GetSession().ReadTransmitter());
}

TEST_F(BatchFrameTest, ClosingInTheMiddleOfAWriteCompletesItsRecordAsInterrupted)
{
    // The interface takes the block write and never answers it: the row waits on the line.
    vexsim::VexSim& stuck = AddSim(3);
    // The fault is limited to the block write command 0x57, so identification and readings still
    // work and the row gets as far as its first write.
    stuck.AddFault({vexsim::FaultKind::Silence, 0x57, 0, -1});
    WriteBatchIni("Ports=COM3\n");
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1000"));
    f->CalibrateAll();
    // The started record is on disk before the first write leaves.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            // The existence test comes first and short-circuits, since the log file appears only
            // with the first record. The request count then proves that the write has reached the
            // simulator, so the closing falls between the write and its missing answer.
            return wxFileName::FileExists(ServiceLogFile(ServiceFolder())) &&
                   testutil::ReadFile(ServiceLogFile(ServiceFolder()).utf8_string())
                           .find(",started,") != std::string::npos &&
                   stuck.RequestCount(0x57) > 0;
        },
        30000));
    f->Close(true);
    ASSERT_TRUE(WaitUntil([] { return wxWindow::FindWindowByName(wxT("batch")) == nullptr; }));
    // The raw records are read here and not Completions, because the started record has to be seen
    // too: the pair shows that the interruption was added and did not replace it.
    const auto records = testutil::ServiceLogRecords(ServiceLogFile(ServiceFolder()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("result"), "started");
    EXPECT_EQ(records[1].at("result"), "interrupted");
    EXPECT_EQ(records[1].at("serial_number"), "SN000003");
}

TEST_F(BatchFrameTest, ClosingTheMainWindowEndsTheBatchWindowAndItsWorkers)
{
    AddSim(3, true);
    WriteBatchIni("Ports=COM3\n", "600");
    ASSERT_TRUE(StartAndConnect());
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    f->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1000"));
    f->CalibrateAll();
    ASSERT_TRUE(WaitUntil([&] { return f->Rows()[0]->trend.Size() > 2; }));
    // After Stop the window is gone and f dangles, while the simulators belong to the fixture and
    // can still be asked about their writes.
    EXPECT_EQ(app.Stop(), 0);
    EXPECT_TRUE(sims[3]->Writes().empty());
}

TEST_F(BatchFrameTest, RowTellsOfAnInterruptedOperation)
{
    AddSim(3);
    AddSim(4);
    WriteBatchIni("Ports=COM3,COM4\n");
    ASSERT_TRUE(StartAndConnect());
    // As a kill leaves it: the started record is SN000003's last.
    OperationOutcome started;
    started.kind = OperationKind::Calibration;
    started.result = OperationResult::Started;
    started.asFound.valid = true;
    started.asFound.serialNumber = wxT("SN000003");
    started.writes = {{MemoryArea::Customer, 0x58, {0, 0, 0x14, 0x7b}, WriteState::Planned}};
    CsvServiceJournal journal{ServiceFolder()};
    // Only the start is reported and no completion follows, so the started record remains the last
    // one for this serial number. It has to be in the log before the window opens, as the rows
    // look for it when they connect.
    ServiceRecorder(&journal, wxT("V1")).OnOperationStart(started);
    BatchFrame* f = OpenBatch();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return AllOpened(f); }));
    // The interruption is a notice and not a failure: the row is ready for use all the same.
    EXPECT_EQ(f->Rows()[0]->phase, BatchRowPhase::Ready);
    EXPECT_NE(f->CellText(0, BatchFrame::COL_NOTE).Find(wxT("letzte Operation unterbrochen")),
              wxNOT_FOUND)
        << f->CellText(0, BatchFrame::COL_NOTE);
    // The record is matched by serial number, so the transmitter SN000004 on COM4 gets no note.
    EXPECT_TRUE(f->CellText(1, BatchFrame::COL_NOTE).empty());
}

// The live calibration dialog against a gas that is still flowing in (the simulator's settling
// profile): on an unsettled reading the calibration asks first and the record says what was
// chosen; once the dialog's own polling has seen the reading settle, it calibrates without a
// question. Short window and time constant, so the test settles in seconds.

#include <cmath>
#include <vector>

#include "tests/support/gui_test.h"
#include "tests/support/service_log_records.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/stattext.h>

#include "ui/main_frame.h"
#include "ui/my_app.h"
#include "ui/trend_plot.h"

using namespace guitest;

namespace
{
// 1250 ppm flowing down to 1040 ppm with a time constant of half a second. Even the first
// reading stays inside what a calibration against 1000 ppm may change (a quarter of the gain),
// however fast the test runs to it, so the answer to the question decides the outcome.
vexsim::TransmitterConfig Settling()
{
    vexsim::TransmitterConfig t;
    t.settleFrom = 1250;
    t.settleTo = 1040;
    t.settleTau = 0.5;
    return t;
}

// Waits in the open dialog, polling as its timer does, until the rule calls the reading
// stable; records the states it showed; then types the reference and presses "&Speichern".
class WaitInDialog : public wxExpectModalBase<KalDlg>
{
public:
    WaitInDialog(std::vector<wxString>* texts, bool* live) : m_texts(texts), m_live(live) {}

protected:
    int OnInvoked(KalDlg* dlg) const override
    {
        *m_live = dlg->m_stabilityText && dlg->FindWindow(KalDlg::ID_TREND) &&
                  dlg->FindWindow(KalDlg::ID_CHECK_ONLY);
        for (int i = 0; i < 60 && dlg->m_state.kind != StabilityKind::Stable; ++i)
        {
            PumpFor(250);
            wxTimerEvent tick;
            dlg->OnPollTimer(tick);
            if (dlg->m_stabilityText)
                m_texts->push_back(dlg->m_stabilityText->GetLabel());
        }
        dlg->m_referenceCtrl->ChangeValue(wxT("1000"));
        return PressButton(dlg, wxID_OK);
    }

private:
    std::vector<wxString>* m_texts;
    bool* m_live;
};

class StabilityDialogTest : public SimAppTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = SimAppTest::SimConfig();
        config.transmitter = Settling();
        return config;
    }
    void StartSettling()
    {
        WriteStandardIni("German", "",
                         "[Calibration]\nStableWindow=2\nStableBand=0.5\nStableDrift=30\n"
                         "PollInterval=0.5\n");
        ASSERT_TRUE(StartAndConnect());
        // The gas starts flowing in now.
        sim->SetTransmitter(Settling());
        sim->ClearLog();
    }
    // The records that end operations (a started record comes before the first write).
    std::vector<std::map<wxString, wxString>> Records()
    {
        std::vector<std::map<wxString, wxString>> ended;
        for (const auto& r :
             testutil::ServiceLogRecords(app.App().GetServiceFolder() + wxT("/service-log.csv")))
            if (r.at(wxT("result")) != wxT("started"))
                ended.push_back(r);
        return ended;
    }
};

}  // namespace

TEST_F(StabilityDialogTest, AskedOnAnUnsettledReadingAndTheRecordSaysWhatWasChosen)
{
    StartSettling();
    // No: back to the dialog, the reference kept; then Yes calibrates on the moving reading.
    KalDlgSeen again;
    wxTEST_DIALOG(
        app.App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000", wxID_OK),
        ExpectMessage(wxT("Der CO2-Messwert ist noch nicht stabil ("), wxICON_QUESTION, wxID_NO),
        wxExpectModal<KalDlg>(nullptr, wxID_OK, &again),
        ExpectMessage(wxT("Trotzdem kalibrieren?"), wxICON_QUESTION, wxID_YES));
    EXPECT_EQ(again.referenceText, wxT("1000,00"));
    EXPECT_EQ(sim->Writes().size(), 4u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at(wxT("result")), wxT("done"));
    EXPECT_EQ(records[0].at(wxT("stability")), wxT("confirmed-unstable"));
    EXPECT_GT(std::stod(records[0].at(wxT("found_reading_ppm")).ToStdString()), 1040);
}

TEST_F(StabilityDialogTest, NoQuestionOnceTheDialogHasSeenTheReadingSettle)
{
    StartSettling();
    std::vector<wxString> shown;
    bool live = false;
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(), WaitInDialog(&shown, &live));
    EXPECT_TRUE(live);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front().StartsWith(wxT("Stabilisierung")) ||
                shown.front().StartsWith(wxT("Nicht stabil")))
        << shown.front();
    EXPECT_TRUE(shown.back().StartsWith(wxT("Stabil seit"))) << shown.back();
    // The words of 1040 ppm against 1000 ppm.
    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{0x00, 0x00, 0x14, 0x7b}));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at(wxT("stability")), wxT("stable"));
    EXPECT_EQ(records[0].at(wxT("window_s")), wxT("2"));
    EXPECT_EQ(records[0].at(wxT("found_reading_ppm")), wxT("1040"));
    // The dialog's readings are the session's: the main window's trend has them too.
    EXPECT_GE(app.App().GetSession().GetReadings().Size(), 5u);
}

// The readings go on while the question about an unsettled reading is on the screen: the
// series (and the rule on it) shows no gap after it.
TEST_F(StabilityDialogTest, ReadingsGoOnWhileTheQuestionIsOpen)
{
    StartSettling();
    const ReadingSeries& series = app.App().GetSession().GetReadings();
    size_t before = 0, after = 0;
    wxTEST_DIALOG(app.App().GetSession().CalibrateCustomer(),
                  wxExpectModal<KalDlg>("1000", wxID_OK),
                  ExpectDialog<wxMessageDialog>(
                      [&](wxMessageDialog*)
                      {
                          // The question stays open for several poll intervals (0.5 s).
                          before = series.Size();
                          for (int i = 0; i < 50 && series.Size() < before + 3; ++i)
                              PumpFor(100);
                          after = series.Size();
                          return wxID_YES;
                      }));
    EXPECT_GE(after, before + 3);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at(wxT("stability")), wxT("confirmed-unstable"));
}

TEST_F(StabilityDialogTest, NoOnTheUnsettledQuestionKeepsPressureAndTemperature)
{
    StartSettling();
    auto fill = [](KalDlg* dlg)
    {
        dlg->m_referenceCtrl->ChangeValue(wxT("1000"));
        dlg->m_pressureCtrl->ChangeValue(wxT("1013"));
        dlg->m_temperatureCtrl->ChangeValue(wxT("22,5"));
        return PressButton(dlg, wxID_OK);
    };
    wxString pressure, temperature;
    auto look = [&](KalDlg* dlg)
    {
        pressure = dlg->m_pressureCtrl->GetValue();
        temperature = dlg->m_temperatureCtrl->GetValue();
        return PressButton(dlg, wxID_OK);
    };
    wxTEST_DIALOG(
        app.App().GetSession().CalibrateCustomer(), ExpectDialog<KalDlg>(fill),
        ExpectMessage(wxT("Der CO2-Messwert ist noch nicht stabil ("), wxICON_QUESTION, wxID_NO),
        ExpectDialog<KalDlg>(look),
        ExpectMessage(wxT("Trotzdem kalibrieren?"), wxICON_QUESTION, wxID_YES));
    EXPECT_EQ(pressure, wxT("1013"));
    EXPECT_EQ(temperature, wxT("22,5"));
    EXPECT_EQ(sim->Writes().size(), 4u);
    // The record carries what was typed, not "n/a".
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The file's numbers have a decimal point whatever the language.
    double pressureHpa = 0, temperatureC = 0;
    EXPECT_TRUE(records[0].at(wxT("pressure_hpa")).ToCDouble(&pressureHpa));
    EXPECT_TRUE(records[0].at(wxT("temperature_c")).ToCDouble(&temperatureC));
    EXPECT_EQ(pressureHpa, 1013);
    EXPECT_EQ(temperatureC, 22.5);
}

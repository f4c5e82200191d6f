// The window program's two-point calibration against the simulated transmitter whose zero and
// span have drifted: gas 1 in the live dialog, gas 2 (the simulator's next gas) in the same
// dialog, the planned correction, the writes, gas 1 checked again; afterwards both references
// read within 1 ppm. A cancel at each step writes and records nothing.

#include <cmath>
#include <fstream>
#include <vector>

#include "tests/support/gui_test.h"
#include "tests/support/service_log_records.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "tools/vexsim/vex_model.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"
#include "ui/two_point_plan_dlg.h"

using namespace guitest;

namespace
{
// Zero +30 ppm and span x 1.1: gas 1 (400 ppm) shows 470 uncorrected, gas 2 (1600 ppm) 1790.
constexpr double kSensor1 = 470, kSensor2 = 1790;

class TwoPointDialogTest : public SimAppTest
{
protected:
    vexsim::Config SimConfig() override
    {
        vexsim::Config config = SimAppTest::SimConfig();
        config.transmitter.uncorrectedCo2 = kSensor1;
        config.transmitter.laterGases = {{kSensor2, 0, 0, 0}};
        return config;
    }
    void SetUp() override
    {
        SimAppTest::SetUp();
        // A short window, so that each gas settles within seconds (the standard settings take
        // the as-left reading at once).
        WriteStandardIni("German", "",
                         "[Calibration]\nStableWindow=2\nStableBand=0.5\nStableDrift=30\n"
                         "PollInterval=0.5\n");
        ASSERT_TRUE(StartAndConnect());
        sim->ClearLog();
    }
    std::vector<std::map<wxString, wxString>> Records()
    {
        const wxString log = app.App().GetServiceFolder() + wxT("/service-log.csv");
        if (!std::ifstream(log.ToStdString()).good())
            return {};
        return testutil::ServiceLogRecords(log);
    }
    double Reads(double uncorrected) const
    {
        const uint16_t gain = sim->Customer(0x5a) | (sim->Customer(0x5b) << 8);
        const int16_t offset =
            static_cast<int16_t>(sim->Customer(0x58) | (sim->Customer(0x59) << 8));
        return vexsim::CorrectedCo2(uncorrected, gain, offset);
    }
    // One gas's step: (gas 2: the gas is applied first) polls as the dialog's timer does until
    // the reading is stable, then types the reference and gas and takes the point.
    std::function<int(KalDlg*)> Step(int gas, const wxString& reference, const wxString& gasId,
                                     wxString* title = nullptr)
    {
        return [=](KalDlg* dlg)
        {
            if (title)
                *title = dlg->GetTitle() + wxT("|") + dlg->FindWindow(wxID_OK)->GetLabel() +
                         wxT("|") +
                         (dlg->FindWindow(KalDlg::ID_CHECK_ONLY) ? wxT("check") : wxT(""));
            if (gas == 2)
                sim->NextGas();
            for (int i = 0; i < 60 && (dlg->m_state.kind != StabilityKind::Stable ||
                                       dlg->m_measured != (gas == 1 ? kSensor1 : kSensor2));
                 ++i)
            {
                PumpFor(250);
                wxTimerEvent tick;
                dlg->OnPollTimer(tick);
            }
            dlg->m_referenceCtrl->ChangeValue(reference);
            dlg->m_gasIdCtrl->ChangeValue(gasId);
            return PressButton(dlg, wxID_OK);
        };
    }
};

}  // namespace

TEST_F(TwoPointDialogTest, BothGasesOneCorrectionAndGasOneCheckedAgain)
{
    wxString firstTitle, secondTitle, figures;
    wxTEST_DIALOG(app.App().GetSession().CalibrateTwoPoint(),
                  ExpectDialog<KalDlg>(Step(1, wxT("400"), wxT("N2-LOT3"), &firstTitle)),
                  ExpectDialog<KalDlg>(Step(2, wxT("1600"), wxT("CO2-1600-LOT8"), &secondTitle)),
                  ExpectDialog<TwoPointPlanDlg>(
                      [&](TwoPointPlanDlg* dlg)
                      {
                          figures = dynamic_cast<wxStaticText*>(
                                        dlg->FindWindow(TwoPointPlanDlg::ID_FIGURES))
                                        ->GetLabel();
                          EXPECT_TRUE(sim->Writes().empty());  // nothing before "Speichern"
                          return wxID_OK;
                      }),
                  ExpectDialog<wxMessageDialog>(
                      [&](wxMessageDialog* dlg)
                      {
                          EXPECT_NE(dlg->GetMessage().find(wxT("erneut pr")), wxString::npos)
                              << dlg->GetMessage();
                          sim->SetUncorrectedCo2(kSensor1);  // gas 1 applied again
                          return wxID_YES;
                      }));
    // The steps' titles and button (the message identifiers: no catalogue installed).
    EXPECT_EQ(firstTitle, wxT("Zweipunkt-Kalibration: Pruefgas 1 (niedrig)|&Punkt uebernehmen|"));
    EXPECT_EQ(secondTitle, wxT("Zweipunkt-Kalibration: Pruefgas 2 (hoch)|&Punkt uebernehmen|"));
    // The readings as found (the German interface writes a decimal comma).
    EXPECT_NE(figures.find(wxT("470,0")), wxString::npos) << figures;
    EXPECT_NE(figures.find(wxT("1790,0")), wxString::npos) << figures;
    EXPECT_NE(figures.find(wxT("-27 ppm")), wxString::npos) << figures;
    EXPECT_NE(figures.find(wxT("29789")), wxString::npos) << figures;

    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].bytes,
              (std::vector<uint8_t>{0xe5, 0xff, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06}));
    EXPECT_NEAR(Reads(kSensor1), 400, 1.0);
    EXPECT_NEAR(Reads(kSensor2), 1600, 1.0);

    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);  // started, done
    const auto& r = records[1];
    EXPECT_EQ(r.at(wxT("operation")), wxT("two-point-calibration"));
    EXPECT_EQ(r.at(wxT("result")), wxT("done"));
    EXPECT_EQ(r.at(wxT("stability")), wxT("stable"));
    EXPECT_EQ(r.at(wxT("gas_id")), wxT("CO2-1600-LOT8"));
    EXPECT_EQ(r.at(wxT("left_reading_ppm")), wxT("1600"));
    EXPECT_EQ(r.at(wxT("low_gas_id")), wxT("N2-LOT3"));
    EXPECT_EQ(r.at(wxT("low_found_reading_ppm")), wxT("470"));
    EXPECT_EQ(r.at(wxT("low_left_reading_ppm")), wxT("400"));
    EXPECT_EQ(r.at(wxT("low_left_verdict")), wxT("pass"));
}

// Cancel in gas 1's step, in gas 2's, or at the planned correction: nothing written or recorded.
TEST_F(TwoPointDialogTest, CancelAtEachStepWritesAndRecordsNothing)
{
    auto cancel = [](KalDlg* dlg) { return PressButton(dlg, wxID_CANCEL); };
    wxTEST_DIALOG(app.App().GetSession().CalibrateTwoPoint(), ExpectDialog<KalDlg>(cancel),
                  ExpectMessage(wxT("abgebrochen"), wxICON_INFORMATION));
    wxTEST_DIALOG(app.App().GetSession().CalibrateTwoPoint(),
                  ExpectDialog<KalDlg>(Step(1, wxT("400"), wxT("N2"))),
                  ExpectDialog<KalDlg>(cancel),
                  ExpectMessage(wxT("abgebrochen"), wxICON_INFORMATION));
    wxTEST_DIALOG(app.App().GetSession().CalibrateTwoPoint(),
                  ExpectDialog<KalDlg>(Step(1, wxT("400"), wxT("N2"))),
                  ExpectDialog<KalDlg>(Step(2, wxT("1600"), wxT("CO2"))),
                  ExpectDialog<TwoPointPlanDlg>([](TwoPointPlanDlg*) { return wxID_CANCEL; }),
                  ExpectMessage(wxT("abgebrochen"), wxICON_INFORMATION));
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(sim->RequestCount(0x57), 0u);
    EXPECT_TRUE(Records().empty());
}

// The window program around a calibration with its reference gas: the question for an expired
// certificate, the result window with "Bericht oeffnen", and the countdown before the reading
// after the calibration, which can be skipped. Real windows against the simulator.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "record/service_log.h"
#include "tests/support/gui_test.h"
#include "tests/support/service_log_records.h"
#include "tests/support/sim_fixture.h"
#include "tests/ui/kal_dlg_expect.h"
#include "ui/as_left_countdown_dlg.h"
#include "ui/calibration_result_dlg.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

namespace
{
// The calibration dialog filled with a reference and a gas, then saved.
class ExpectKalDlgWithGas : public wxExpectModalBase<KalDlg>
{
public:
    ExpectKalDlgWithGas(const char* reference, const wxString& gasId, const wxString& expiry)
        : m_reference(reference), m_gasId(gasId), m_expiry(expiry)
    {
    }

protected:
    int OnInvoked(KalDlg* dlg) const override
    {
        EXPECT_NE(dlg->m_gasIdCtrl, nullptr);
        if (!dlg->m_gasIdCtrl)
            return wxID_CANCEL;
        dlg->m_referenceCtrl->ChangeValue(wxString::FromUTF8(m_reference));
        dlg->m_gasIdCtrl->ChangeValue(m_gasId);
        dlg->m_gasUncertaintyCtrl->ChangeValue(wxT("12,5"));
        dlg->m_gasExpiryCtrl->ChangeValue(m_expiry);
        dlg->m_pressureCtrl->ChangeValue(wxT("1013"));
        return guitest::PressButton(dlg, wxID_OK);
    }

private:
    const char* m_reference;
    wxString m_gasId, m_expiry;
};

template <class T> T* FindTopLevel()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (T* t = dynamic_cast<T*>(w))
            if (!t->IsBeingDeleted() && !wxPendingDelete.Member(w))
                return t;
    return nullptr;
}

class CalibrationResultTest : public guitest::SimAppTest
{
protected:
    std::vector<std::map<wxString, wxString>> AllRecords()
    {
        return testutil::ServiceLogRecords(ServiceLogFile(App().GetServiceFolder()));
    }
    // The records that end operations (a started record comes before the first write).
    std::vector<std::map<wxString, wxString>> Records()
    {
        std::vector<std::map<wxString, wxString>> ended;
        for (const auto& r : AllRecords())
            if (r.at(wxT("result")) != wxT("started"))
                ended.push_back(r);
        return ended;
    }
    MyApp& App() { return app.App(); }
};
}  // namespace

TEST_F(CalibrationResultTest, ExpiredCertificateIsAskedAndTheResultWindowOpensTheReport)
{
    StartGerman();
    sim->SetUncorrectedCo2(1040);
    const wxString yesterday = (wxDateTime::Today() - wxDateSpan::Day()).Format(wxT("%Y-%m-%d"));

    // No (the default): nothing written, nothing recorded, no result window.
    guitest::MessageBoxSeen box;
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectKalDlgWithGas("1000", wxT("LOT-7 \"A\""), yesterday),
                  guitest::ExpectMessage(
                      wxT("Das Zertifikat des Pruefgases ist abgelaufen. Trotzdem fortfahren?"),
                      wxYES_NO | wxNO_DEFAULT, wxID_NO, &box),
                  guitest::ExpectMessage(wxT("Kundenkalibration abgebrochen"), 0, wxID_OK));
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(sim->Writes().size(), 0u);
    EXPECT_TRUE(AllRecords().empty());
    EXPECT_EQ(FindTopLevel<CalibrationResultDlg>(), nullptr);

    // Yes: calibrated, and the record keeps that the expired gas was confirmed.
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                  ExpectKalDlgWithGas("1000", wxT("LOT-7 \"A\""), yesterday),
                  guitest::ExpectMessage(wxT("Das Zertifikat des Pruefgases ist abgelaufen."),
                                         wxYES_NO, wxID_YES));
    EXPECT_EQ(sim->Writes().size(), 4u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at(wxT("gas_id")), wxT("LOT-7 \"A\""));
    EXPECT_EQ(records[0].at(wxT("gas_expired_confirmed")), wxT("yes"));
    EXPECT_EQ(records[0].at(wxT("gas_uncertainty_ppm")), wxT("12.5"));
    EXPECT_EQ(records[0].at(wxT("left_verdict")), wxT("pass"));
    // The gas is remembered for the next calibration.
    EXPECT_EQ(wxConfigBase::Get()->Read(wxT("/Calibration/GasId")), wxT("LOT-7 \"A\""));

    CalibrationResultDlg* result = FindTopLevel<CalibrationResultDlg>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsShown());
    const wxString summary = result->GetSummary();
    for (const wxChar* part :
         {wxT("Wie vorgefunden:\t1040,0 ppm"), wxT("bestanden"),
          wxT("Nach der Kalibration:\t1000,0 ppm"), wxT("Bericht-Nr.:\t"), wxT("LOT-7")})
        EXPECT_NE(summary.find(part), wxString::npos) << part << " in " << summary;
    wxString opened;
    App().SetFolderOpener(
        [&](const wxString& path)
        {
            opened = path;
            return true;
        });
    wxCommandEvent click(wxEVT_BUTTON, CalibrationResultDlg::ID_OPEN_REPORT);
    result->ProcessWindowEvent(click);
    EXPECT_TRUE(opened.EndsWith(wxT(".html"))) << opened;
    EXPECT_NE(opened.find(records[0].at(wxT("report_number"))), wxString::npos) << opened;
    result->Destroy();
}

TEST_F(CalibrationResultTest, CountdownBeforeTheReadingAfterTheCalibrationCanBeSkipped)
{
    StartGerman();
    sim->SetUncorrectedCo2(1040);
    wxConfigBase::Get()->Write(wxT("/Calibration/VerifyDelay"), wxT("60"));
    // Presses "Ueberspringen" as soon as the countdown shows.
    bool sawCountdown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (AsLeftCountdownDlg* countdown = FindTopLevel<AsLeftCountdownDlg>())
                   {
                       sawCountdown = countdown->IsShown();
                       wxCommandEvent click(wxEVT_BUTTON, AsLeftCountdownDlg::ID_SKIP);
                       countdown->ProcessWindowEvent(click);
                       timer.Stop();
                   }
               });
    timer.Start(50);
    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"));
    EXPECT_TRUE(sawCountdown);
    EXPECT_EQ(FindTopLevel<AsLeftCountdownDlg>(), nullptr);  // closed after the skip
    EXPECT_EQ(sim->Writes().size(), 4u);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at(wxT("result")), wxT("done"));
    EXPECT_EQ(records[0].at(wxT("left_verdict")), wxT(""));  // not verified
    CalibrationResultDlg* result = FindTopLevel<CalibrationResultDlg>();
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->GetSummary().find(wxT("Wartezeit uebersprungen")), wxString::npos)
        << result->GetSummary();
    result->Destroy();
}

TEST_F(CalibrationResultTest, ReadingFieldsShowTheReadingAfterTheWrite)
{
    StartGerman();
    sim->SetUncorrectedCo2(1040);
    ASSERT_TRUE(App().PollValues());
    MyFrame* frame = App().GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), wxT("1040"));

    wxTEST_DIALOG(App().GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000"));
    ASSERT_EQ(sim->Writes().size(), 4u);
    // Not the poll from before the write: the reading the check after the write took.
    EXPECT_EQ(frame->m_co2AvgCtrl->GetValue(), wxT("1000"));
    CalibrationResultDlg* result = FindTopLevel<CalibrationResultDlg>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetHeadline(), wxT("Kalibration bestanden"));
    result->Destroy();
}

// "Nur pruefen" goes straight to the result window (any message box before it would fail the
// expectation list), which shows the check as a table of whole cells under its verdict; a
// report that cannot be opened is named in the message that says so.
TEST_F(CalibrationResultTest, CheckOnlyGoesStraightToTheResultTable)
{
    StartGerman();
    // One gas, two references: the reading stays settled.
    sim->SetUncorrectedCo2(1040);
    const struct
    {
        const char* reference;
        const char* referenceCell;
        const char* headline;
        const char* deviation;
        const char* verdict;
    } cases[] = {
        {"1000", "1000,0 ppm", "Pruefung bestanden", "+40,0 ppm", "bestanden"},
        {"900", "900,0 ppm", "Pruefung nicht bestanden", "+140,0 ppm", "nicht bestanden"},
    };
    for (const auto& c : cases)
    {
        wxTEST_DIALOG(App().GetSession().CalibrateCustomer(),
                      wxExpectModal<KalDlg>(c.reference, KalDlg::ID_CHECK_ONLY));
        EXPECT_EQ(sim->Writes().size(), 0u);
        CalibrationResultDlg* result = FindTopLevel<CalibrationResultDlg>();
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->IsShown());
        EXPECT_EQ(result->GetHeadline(), wxString::FromUTF8(c.headline));
        std::vector<wxString> cells;
        for (wxStaticText* cell : result->GetCells())
        {
            cells.push_back(cell->GetLabel());
            // One line, and the whole text fits its cell.
            EXPECT_EQ(cell->GetLabel().find('\n'), wxString::npos) << cell->GetLabel();
            EXPECT_GE(cell->GetSize().x, cell->GetTextExtent(cell->GetLabel()).x)
                << cell->GetLabel();
        }
        for (const wxString& expected :
             {wxString(wxT("Referenzwert:")), wxString(c.referenceCell),
              wxString(wxT("Wie vorgefunden:")), wxString(wxT("1040,0 ppm")), wxString(c.deviation),
              wxString::FromUTF8("\xC2\xB1"), wxString(c.verdict)})
        {
            bool found = false;
            for (const wxString& cell : cells)
                found = found || cell == expected ||
                        (expected.length() == 1 && cell.StartsWith(expected));
            EXPECT_TRUE(found) << expected << " in " << result->GetSummary();
        }
        // No row of the calibration's words in a check.
        EXPECT_EQ(result->GetSummary().find(wxT("Nach der Kalibration")), wxString::npos);

        App().SetFolderOpener([](const wxString&) { return false; });
        const auto records = Records();
        ASSERT_FALSE(records.empty());
        wxCommandEvent click(wxEVT_BUTTON, CalibrationResultDlg::ID_OPEN_REPORT);
        guitest::MessageBoxSeen box;
        wxTEST_DIALOG(result->ProcessWindowEvent(click),
                      guitest::ExpectMessage(wxT("kann nicht geoeffnet werden"), wxICON_ERROR,
                                             wxID_OK, &box));
        EXPECT_NE(box.message.find(records.back().at(wxT("report_number"))), wxString::npos)
            << box.message;
        EXPECT_NE(box.message.find(wxT(".html")), wxString::npos) << box.message;
        result->Destroy();
    }
}

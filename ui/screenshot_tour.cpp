// The screenshot tour (see screenshot_tour.h). GUI thread only.

#include "ui/screenshot_tour.h"

#include "ui/kal_dlg.h"

#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "core/two_point_calibration.h"
#include "ui/my_app.h"
#include "ui/batch_frame.h"
#include "ui/calibration_result_dlg.h"
#include "ui/main_frame.h"
#include "ui/sel_com_port_dlg.h"
#include "ui/two_point_plan_dlg.h"

namespace
{
constexpr int kStepMs = 400;  // time for each page to be drawn before it is saved

// Saves what the window shows on screen: ImageMagick's import reads the X screen (the
// toolkit's screen DC shows stale contents under GTK 3); without it the screen DC is used.
bool SaveWindow(wxWindow* win, const wxString& path)
{
    // Pending repaints are carried out first, because both ways below copy pixels that are already
    // on the screen. Anything that covers the window is therefore in the picture too.
    win->Update();
    const wxRect r = win->GetScreenRect();
    if (r.width <= 0 || r.height <= 0)
        return false;
    // Geometry in X notation, size then position: a 400 by 300 window at (10, 20) gives
    // "400x300+10+20".
    const wxString geometry = wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y);
    const wxString command[] = {"import", "-window", "root", "-crop", geometry, path};
    // Six arguments and a closing null, which ends the list for wxExecute. The pointers lead into
    // the strings of command, so that array has to live until the call is over.
    const wchar_t* argv[7] = {};
    for (int i = 0; i < 6; ++i)
        argv[i] = command[i].wc_str();
    {
        // A missing import program is an expected case, so its log message is suppressed. The
        // block ends before the fallback, whose own errors are logged again. wxEXEC_NOEVENTS keeps
        // timers and input from running while the program is waited for; exit code 0 means the
        // picture was written.
        wxLogNull noLog;
        if (wxExecute(argv, wxEXEC_SYNC | wxEXEC_NOEVENTS) == 0)
            return true;
    }
    wxScreenDC screen;
    wxBitmap bitmap(r.width, r.height);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    // The bitmap has to be out of the memory DC before it is used elsewhere, here for saving.
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

class ScreenshotTour : public wxEvtHandler
{
public:
    ScreenshotTour(MyFrame* frame, const wxString& dir) : m_frame(frame), m_dir(dir)
    {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, &ScreenshotTour::OnTick, this);
        m_timer.Start(kStepMs);
    }

private:
    void OnTick(wxTimerEvent&)
    {
        MyApp& app = wxGetApp();
        if (!app.ConnectTried() || app.GetSession().IsBusy() || !app.GetFrame())
            return;
        static const char* const names[] = {"page1-start", "page2-kalibration",
                                            "page3-konfiguration", "page4-messwerte",
                                            "page5-information"};
        m_timer.Stop();  // the steps below may run nested events
        switch (m_step)
        {
        case 0:
        {
            app.GetSession().ReadTransmitter();
            // Live values on the Messwerte page.
            m_frame->m_pollCheck->SetValue(true);
            wxCommandEvent toggled(wxEVT_CHECKBOX, MyFrame::ID_POLL_CHECK);
            toggled.SetInt(1);
            toggled.SetEventObject(m_frame->m_pollCheck);
            m_frame->m_pollCheck->ProcessWindowEvent(toggled);
            // Readings every half second, so that the trend has a curve to show.
            app.SetPolling(1, 500);
            m_frame->m_notebook->SetSelection(0);
            break;
        }
        case 4:
            // The Messwerte page once the trend holds half a minute of readings.
            if (app.GetSession().GetReadings().Size() < 60 && ++m_waits < 150)
            {
                m_timer.Start(kStepMs);
                return;
            }
            SaveWindow(m_frame, Path(names[m_step - 1]));
            m_frame->m_notebook->SetSelection(m_step);
            break;
        case 1:
        case 2:
        case 3:
        case 5:
            SaveWindow(m_frame, Path(names[m_step - 1]));
            if (m_step < 5)
                m_frame->m_notebook->SetSelection(m_step);
            break;
        case 6:
        {
            auto* dialog = new SelComPortDlg;
            dialog->SetPortNumber(7);
            if (app.GetConnection() && app.GetConnection()->IsOpen())
                dialog->SetOwnDevice(app.GetConnection()->DevicePath());
            dialog->Create(m_frame, SelComPortDlg::ID_DIALOG, _("COM Port waehlen"));
            dialog->TransferDataToWindow();
            dialog->Show();
            m_dialog = dialog;
            break;
        }
        case 7:
            if (m_dialog)
            {
                SaveWindow(m_dialog, Path("com-port-dialog"));
                m_dialog->Destroy();
                m_dialog = nullptr;
            }
            break;
        case 8:
        {
            // The live calibration dialog, as a calibration opens it.
            auto* dialog = new KalDlg;
            dialog->m_isCO2 = 1;
            dialog->m_measured = app.GetSession().GetReadings().Empty()
                                     ? 0.0
                                     : app.GetSession().GetReadings().Newest().co2Avg;
            dialog->m_rangeLow = app.GetSession().GetRangeLow();
            dialog->m_rangeHigh = app.GetSession().GetRangeHigh();
            dialog->m_readings = &app.GetSession().GetReadings();
            dialog->m_stability = app.GetSession().GetStabilitySettings();
            dialog->m_poll = [&app] { app.PollValues(); };
            dialog->Create(m_frame, 10084, _("Kalibration"));
            dialog->Show();
            m_dialog = dialog;
            break;
        }
        case 9:
            break;  // a poll or two in the dialog
        case 10:
            if (m_dialog)
            {
                SaveWindow(m_dialog, Path("calibration-dialog-live"));
                m_dialog->Destroy();
                m_dialog = nullptr;
            }
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            TwoPointStep(m_step - 11);
            break;
        case 17:
            m_dialog = new CalibrationResultDlg(m_frame, DemoOutcome(), DemoRecord(),
                                                [](const wxString&) { return true; });
            m_dialog->Show();
            break;
        case 18:
            if (m_dialog)
            {
                SaveWindow(m_dialog, Path("calibration-result"));
                m_dialog->Destroy();
                m_dialog = nullptr;
            }
            break;
        case 19:
        case 20:
        case 21:
            if (!BatchStep(m_step - 19))
            {
                m_timer.Start(kStepMs);
                return;
            }
            break;
        default:
            wxTheApp->ScheduleForDestruction(this);
            m_frame->Close(true);
            return;
        }
        ++m_step;
        m_timer.Start(kStepMs);
    }

    // The window for several transmitters ([Batch] Ports of the demo's settings): opened with
    // the gas filled in (step 0), "Alle kalibrieren" once every row shows some readings (1),
    // saved while the rows wait for their gas and closed (2). False: wait a little longer.
    bool BatchStep(int step)
    {
        if (step == 0)
        {
            wxCommandEvent open(wxEVT_MENU, MyFrame::ID_BATCH);
            m_frame->ProcessWindowEvent(open);
            m_batch = wxDynamicCast(wxWindow::FindWindowByName(wxT("batch")), BatchFrame);
            if (m_batch)
            {
                m_batch->Field(BatchFrame::ID_REFERENCE)->ChangeValue(wxT("1000"));
                m_batch->Field(BatchFrame::ID_GAS_ID)->ChangeValue(wxT("CO2-1000-LOT7"));
                m_batch->Field(BatchFrame::ID_GAS_UNCERTAINTY)->ChangeValue(wxT("10"));
                m_batch->Field(BatchFrame::ID_GAS_EXPIRY)->ChangeValue(wxT("2099-06-30"));
            }
            m_waits = 0;
            return true;
        }
        if (!m_batch)
            return true;
        if (step == 1)
        {
            bool filled = !m_batch->Rows().empty();
            for (const auto& row : m_batch->Rows())
                filled = filled && row->trend.Size() >= 8;
            if (!filled && ++m_waits < 150)
                return false;
            m_batch->CalibrateAll();
            return true;
        }
        SaveWindow(m_batch, Path("batch-window"));
        m_batch->Close(true);
        m_batch = nullptr;
        return true;
    }

    // The two-point calibration's three windows, each opened (even steps) and saved (odd):
    // gas 1, gas 2 and the planned correction for a sensor whose zero and span have drifted
    // (400 ppm read as 470, 1600 ppm as 1790).
    void TwoPointStep(int step)
    {
        static const char* const names[] = {"two-point-gas1", "two-point-gas2",
                                            "two-point-correction"};
        if (step % 2 == 1)
        {
            if (m_dialog)
            {
                SaveWindow(m_dialog, Path(names[step / 2]));
                m_dialog->Destroy();
                m_dialog = nullptr;
            }
            return;
        }
        TransmitterSession& session = wxGetApp().GetSession();
        if (step == 4)
        {
            m_dialog = new TwoPointPlanDlg(m_frame, DemoPlan(session));
            m_dialog->Show();
            return;
        }
        auto* dialog = new KalDlg;
        dialog->m_isCO2 = 1;
        // Step 0 gives 1 and step 2 gives 2, the number of the gas.
        dialog->m_twoPointStep = step / 2 + 1;
        dialog->m_measured =
            session.GetReadings().Empty() ? 0.0 : session.GetReadings().Newest().co2Avg;
        dialog->m_rangeLow = session.GetRangeLow();
        dialog->m_rangeHigh = session.GetRangeHigh();
        dialog->m_reference = step == 0 ? 400 : 1600;
        dialog->m_readings = &session.GetReadings();
        dialog->m_stability = session.GetStabilitySettings();
        dialog->m_poll = [] { wxGetApp().PollValues(); };
        dialog->Create(m_frame, 10084,
                       _("Zweipunkt-Kalibration") + wxT(": ") +
                           (step == 0 ? _("Pruefgas 1 (niedrig)") : _("Pruefgas 2 (hoch)")));
        dialog->Show();
        m_dialog = dialog;
    }

    // Runs the real calculation on the connected transmitter's parameters with invented readings.
    // Nothing is written to the device; the plan exists for display.
    static TwoPointPlan DemoPlan(const TransmitterSession& session)
    {
        const CalibrationParams p = MakeCO2CalibrationParams(
            session.GetCustomerImage(), session.GetRangeLow(), session.GetRangeHigh());
        TwoPointPlan plan;
        plan.low.reference = 400;
        plan.high.reference = 1600;
        SetTwoPointReading(p, 470, &plan.low);
        SetTwoPointReading(p, 1790, &plan.high);
        TwoPointResult result;
        EvaluateTwoPointCalibration(p, plan.low, plan.high, &result);
        EncodeTwoPointCalibration(p, result, plan.low, plan.high, plan.bytes);
        plan.oldOffset = static_cast<int>(p.offset);
        plan.oldGain = static_cast<int>(p.gain);
        // Both words are stored low byte first. The offset is signed, hence the cast: bytes b6 ff
        // make 0xffb6, which is -74. The gain is unsigned: 99 77 make 0x7799, which is 30617.
        plan.newOffset = static_cast<int16_t>(plan.bytes[0] | (plan.bytes[1] << 8));
        plan.newGain = plan.bytes[2] | (plan.bytes[3] << 8);
        // The preview uses the decoded words instead of the calculated result, so it includes
        // their rounding to whole numbers. A gain equal to gainUnity means factor 1. For example,
        // uncorrected values of 470 and 1790 with factor 0.909 and offset -27 come to about 400
        // and 1600.
        plan.lowCorrected = plan.low.uncorrected * plan.newGain / p.gainUnity + plan.newOffset;
        plan.highCorrected = plan.high.uncorrected * plan.newGain / p.gainUnity + plan.newOffset;
        plan.lowFound = plan.highFound = CheckVerdict::Fail;
        return plan;
    }

    // A one-point calibration as the result window shows it: found 1080 ppm against a
    // 1000 ppm gas (failed), left at 1001 ppm (passed).
    static OperationOutcome DemoOutcome()
    {
        OperationOutcome o{};
        o.kind = OperationKind::Calibration;
        o.result = OperationResult::Done;
        o.reference = 1000;
        o.asFound.valid = o.asLeft.valid = true;
        o.asFound.reading = 1080;
        o.asFound.gain = 32768;
        o.asFound.pointHigh = 1000;
        // Copied once the common fields are filled; the lines after it replace what the
        // calibration changed.
        o.asLeft = o.asFound;
        o.asLeft.reading = 1001;
        o.asLeft.offset = -74;
        o.asLeft.gain = 32768 * 1000 / 1074;
        o.writes.push_back({MemoryArea::Customer, 0x58, {0xb6, 0xff, 0x99, 0x77}, WriteState::Ok});
        // A reference into o, so what is set through it is returned with the outcome. The verdicts
        // are entered by hand and have to agree with the numbers: 1080 is 80 ppm off and beyond
        // the tolerance of 60, 1001 is 1 ppm off and within it.
        CalibrationEvidence& e = o.evidence;
        e.present = true;
        e.gas.id = wxT("CO2-1000-LOT7");
        e.gas.uncertaintyPpm = 10;
        e.tolerancePpm = 60;
        e.found = CheckVerdict::Fail;
        e.leftCheck = AsLeftCheck::Done;
        e.leftReading = 1001;
        e.left = CheckVerdict::Pass;
        return o;
    }

    // Claims a written record and report for the window's sake; no file is created.
    static ServiceRecordResult DemoRecord()
    {
        ServiceRecordResult r;
        r.recordWritten = r.reportWanted = r.reportWritten = true;
        r.reportNumber = wxT("SN123456_2026-12-16_101500");
        return r;
    }

    // The .png ending also tells import which format to write.
    wxString Path(const char* name) const
    {
        return wxFileName(m_dir, wxString(name) + ".png").GetFullPath();
    }

    MyFrame* m_frame;  // not owned
    wxString m_dir;
    wxTimer m_timer;
    int m_step = 0;
    int m_waits = 0;                // ticks spent waiting for readings
    wxDialog* m_dialog = nullptr;   // not owned: destroyed by the tour or with the frame
    BatchFrame* m_batch = nullptr;  // not owned: closed by the tour or with the frame
};
}  // namespace

// An unset or empty variable, or a null frame, means no tour. The ticks use GetSession, which
// needs the connection object, so the call belongs after its creation in OnInit. The directory is
// read as UTF-8 and is not created here.
void StartScreenshotTourIfAsked(MyFrame* frame)
{
    const char* dir = std::getenv("BRENTA_SCREENSHOT_DIR");
    if (!dir || !*dir || !frame)
        return;
    // Deletes itself when the tour is over.
    new ScreenshotTour(frame, wxString::FromUTF8(dir));
}

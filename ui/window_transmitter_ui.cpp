// The transmitter core's texts and questions on the window program's windows. Every display
// call asks the application for its main window again: a close of the window during a yield
// leaves none.

#include "ui/window_transmitter_ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "record/service_store.h"
#include "ui/as_left_countdown_dlg.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"
#include "ui/two_point_plan_dlg.h"
#include "ui/my_app.h"

namespace
{
constexpr int kKalDlgId = 10084;
}  // namespace

WindowTransmitterUi::WindowTransmitterUi(MyApp& app) : m_app(app) {}

WindowTransmitterUi::~WindowTransmitterUi()
{
    CloseCountdown();
}

void WindowTransmitterUi::ShowProgress(const wxString& text)
{
    // An operation that says "ready" has ended its wait.
    if (text.empty())
        CloseCountdown();
    m_app.SetStatus(text);
}

void WindowTransmitterUi::CloseCountdown()
{
    if (m_countdown)
    {
        m_countdown->Destroy();
        m_countdown = nullptr;
    }
}

bool WindowTransmitterUi::WaitAsLeftCheck(double secondsLeft)
{
    MyFrame* frame = m_app.GetFrame();
    if (!frame)
        return false;
    if (!m_countdown)
    {
        m_countdown = new AsLeftCountdownDlg(frame);
        m_countdown->Show();
    }
    m_countdown->SetSecondsLeft(static_cast<int>(std::ceil(secondsLeft)));
    // Let the window draw and its button work, in short steps.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::min(200, std::max(1, int(secondsLeft * 1000))));
    while (std::chrono::steady_clock::now() < end && m_countdown && !m_countdown->Skipped())
    {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool skipped = !m_countdown || m_countdown->Skipped() || !m_app.GetFrame();
    if (skipped)
        CloseCountdown();
    return !skipped;
}

void WindowTransmitterUi::BeginBusy()
{
    wxBeginBusyCursor();
}

void WindowTransmitterUi::EndBusy()
{
    wxEndBusyCursor();
}

void WindowTransmitterUi::ReadCleared()
{
    if (MyFrame* frame = m_app.GetFrame())
    {
        frame->ShowSerialNumber(wxEmptyString);
        frame->ShowTransmitterInfo(wxEmptyString, 0);
    }
}

void WindowTransmitterUi::ShowReadHint(const wxString& text)
{
    // Lets pending events run.
    if (MyFrame* frame = m_app.GetFrame())
        frame->ShowHint(text, wxEmptyString);
}

void WindowTransmitterUi::ShowSerialNumber(const wxString& text)
{
    if (MyFrame* frame = m_app.GetFrame())
        frame->ShowSerialNumber(text);
}

void WindowTransmitterUi::ShowReadResult(const wxString& summary, int rateTenths)
{
    if (MyFrame* frame = m_app.GetFrame())
        frame->ShowTransmitterInfo(summary, rateTenths);
}

namespace
{
// The title names the serial number of the transmitter the calibration has just read: the one
// it writes to.
wxString KalDlgTitle(const wxString& serial)
{
    return serial.empty() ? wxString(_("Kalibration"))
                          // TRANSLATORS: title of the calibration dialog; %s is the serial number
                          : wxString::Format(_("Kalibration, Seriennummer %s"), serial);
}
}  // namespace

bool WindowTransmitterUi::AskReference(double measured, double* reference)
{
    return AskCalibrationReference(measured, NAN, NAN, reference) != ReferenceChoice::Cancel;
}

ReferenceChoice WindowTransmitterUi::AskCalibrationReference(double measured, double rangeLow,
                                                             double rangeHigh, double* reference)
{
    KalDlg dlg;
    dlg.m_isCO2 = 1;
    dlg.m_isHumidity = 0;
    dlg.m_isCelsius = 1;
    dlg.m_measured = measured;
    // Asked again within one operation (after No on an unsettled reading) or after a refusal:
    // everything typed comes back, pressure and temperature included.
    const bool again = std::isfinite(*reference) || m_keepEntries;
    dlg.m_reference = std::isfinite(*reference) || !m_keepEntries ? *reference : m_reference;
    m_keepEntries = false;
    dlg.m_rangeLow = rangeLow;
    dlg.m_rangeHigh = rangeHigh;
    dlg.m_gas = again ? m_gas : m_app.GetSettings().LastGas();
    dlg.m_site = again ? m_site : ServiceSite{};
    // Customer and location as the record last named them for this transmitter.
    if (!again && m_app.GetServiceStore())
        dlg.m_site =
            LastServiceSite(*m_app.GetServiceStore(), m_app.GetSession().GetSerialNumber());
    // Live: the dialog reads through the core, so its readings join the session's series.
    TransmitterSession& session = m_app.GetSession();
    dlg.m_readings = &session.GetReadings();
    dlg.m_stability = session.GetStabilitySettings();
    dlg.m_poll = [this] { m_app.PollValues(); };
    dlg.Create(m_app.GetFrame(), kKalDlgId, KalDlgTitle(m_app.GetSession().GetSerialNumber()),
               wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (dlg.ShowModal() != wxID_OK || dlg.m_choice == ReferenceChoice::Cancel)
        return ReferenceChoice::Cancel;
    *reference = dlg.m_reference;
    m_reference = dlg.m_reference;
    m_gas = dlg.m_gas;
    m_site = dlg.m_site;
    // The gas is remembered for the next calibration, the conditions are not.
    m_app.GetSettings().RememberGas(m_gas);
    return dlg.m_choice;
}

bool WindowTransmitterUi::AskTwoPointReference(int point, double rangeLow, double rangeHigh,
                                               double* reference, ReferenceGas* gas)
{
    KalDlg dlg;
    dlg.m_isCO2 = 1;
    dlg.m_twoPointStep = point;
    TransmitterSession& session = m_app.GetSession();
    const ReadingSeries& readings = session.GetReadings();
    dlg.m_measured =
        readings.Empty() || std::isnan(readings.Newest().co2Avg) ? 0 : readings.Newest().co2Avg;
    dlg.m_reference = *reference;
    dlg.m_rangeLow = rangeLow;
    dlg.m_rangeHigh = rangeHigh;
    // Gas 2 starts with the gas of the last calibration and is remembered as it; gas 1 is
    // entered each time.
    if (point == 2)
        dlg.m_gas = m_app.GetSettings().LastGas();
    dlg.m_readings = &readings;
    dlg.m_stability = session.GetStabilitySettings();
    dlg.m_poll = [this] { m_app.PollValues(); };
    // TRANSLATORS: title of the two-point calibration's steps: gas 1 (low) and gas 2 (high).
    const wxString title = point == 1 ? _("Pruefgas 1 (niedrig)") : _("Pruefgas 2 (hoch)");
    dlg.Create(m_app.GetFrame(), kKalDlgId, _("Zweipunkt-Kalibration") + wxT(": ") + title,
               wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    *reference = dlg.m_reference;
    *gas = dlg.m_gas;
    if (point == 2)
        m_app.GetSettings().RememberGas(dlg.m_gas);
    return true;
}

bool WindowTransmitterUi::ConfirmTwoPointCalibration(const TwoPointPlan& plan)
{
    TwoPointPlanDlg dlg(m_app.GetFrame(), plan);
    return dlg.ShowModal() == wxID_OK;
}

bool WindowTransmitterUi::OfferLowGasRecheck(double lowReference)
{
    // TRANSLATORS: after a two-point calibration: %.1f is gas 1's reference (ppm).
    return AskYesNo(wxString::Format(_("Pruefgas 1 erneut pruefen? Bitte Pruefgas 1 (%.1f ppm) "
                                       "anschliessen und warten, bis der Messwert stabil ist."),
                                     lowReference));
}

namespace
{
// Reads on every poll interval while a question is on the screen, so that the series (and the
// stability rule on it) goes on through the question instead of showing a gap after it.
class QuestionPolling : public wxTimer
{
public:
    QuestionPolling(MyApp& app, double pollSeconds) : m_app(app)
    {
        Start(static_cast<int>(std::lround(std::max(kMinStablePoll, pollSeconds) * 1000)));
    }
    void Notify() override { m_app.PollValues(); }

private:
    MyApp& m_app;
};
}  // namespace

bool WindowTransmitterUi::AskYesNo(const wxString& question)
{
    QuestionPolling polling(m_app, m_app.GetSession().GetStabilitySettings().poll);
    return m_app.ShowMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxID_YES;
}

void WindowTransmitterUi::ShowFailure(const wxString& text)
{
    m_app.ShowMessage(text, wxICON_ERROR);
}

void WindowTransmitterUi::ShowNotice(const wxString& text)
{
    m_app.ShowMessage(text, wxICON_INFORMATION);
}

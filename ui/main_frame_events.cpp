// The main window's behaviour: event table, command handlers, polling preset, About box.
// Every command hands over to an operation of the application; the window decides nothing
// about the transmitter. GUI thread only.

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/typed_number.h"
#include "ui/my_app.h"
#include "core/transmitter_connection.h"
#include "framework/my_string.h"
#include "ui/main_frame.h"
#include "ui/batch_frame.h"

namespace
{
// True while OnRead runs: one guard for the whole program, so a click that arrives through a
// yield inside a running read is dropped.
bool g_readRunning = false;
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MyFrame, wxMyFrame)
    EVT_CLOSE(MyFrame::OnClose)
    EVT_IDLE(MyFrame::OnIdleSkip)
    EVT_MENU(MyFrame::ID_CHOOSE_COM_PORT, MyFrame::OnChooseComPort)
    EVT_MENU(MyFrame::ID_OPEN_SERVICE_FOLDER, MyFrame::OnOpenServiceFolder)
    EVT_MENU(MyFrame::ID_BATCH, MyFrame::OnBatch)
    EVT_MENU(MyFrame::ID_HISTORY, MyFrame::OnHistory)
    EVT_MENU(wxID_EXIT, MyFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_BUTTON(MyFrame::ID_READ, MyFrame::OnRead)
    EVT_UPDATE_UI(MyFrame::ID_READ, MyFrame::OnUpdateUISkip)
    EVT_BUTTON(MyFrame::ID_WRITE, MyFrame::OnButtonSkip)
    EVT_UPDATE_UI(MyFrame::ID_WRITE, MyFrame::OnUpdateUISkip)
    EVT_BUTTON(MyFrame::ID_IMAGE, MyFrame::OnButtonSkip)
    EVT_UPDATE_UI(MyFrame::ID_IMAGE, MyFrame::OnUpdateUISkip)
    EVT_BUTTON(MyFrame::ID_CALIBRATE_CO2, MyFrame::OnCalibrateCO2)
    EVT_BUTTON(MyFrame::ID_CALIBRATE_TWO_POINT, MyFrame::OnCalibrateTwoPoint)
    EVT_BUTTON(MyFrame::ID_CALIBRATE_HUMIDITY, MyFrame::OnCalibrateHumidity)
    EVT_BUTTON(MyFrame::ID_CALIBRATE_TEMPERATURE, MyFrame::OnCalibrateTemperature)
    EVT_BUTTON(MyFrame::ID_FACTORY_CALIBRATION, MyFrame::OnFactoryCalibration)
    EVT_BUTTON(MyFrame::ID_APPLY_RATE, MyFrame::OnApplyRate)
    EVT_UPDATE_UI(MyFrame::ID_APPLY_RATE, MyFrame::OnUpdateUISkip)
    EVT_BUTTON(MyFrame::ID_AUTO_CALIBRATE, MyFrame::OnAutoCalibrate)
    EVT_UPDATE_UI(MyFrame::ID_AUTO_CALIBRATE, MyFrame::OnUpdateUISkip)
    EVT_CHECKBOX(MyFrame::ID_POLL_CHECK, MyFrame::OnPollingToggled)
    EVT_TEXT(MyFrame::ID_INTERVAL, MyFrame::OnIntervalChanged)
wxEND_EVENT_TABLE()
// clang-format on

void MyFrame::OnIdleSkip(wxIdleEvent& event)
{
    event.Skip();
}

void MyFrame::OnUpdateUISkip(wxUpdateUIEvent& event)
{
    event.Skip();
}

void MyFrame::OnButtonSkip(wxCommandEvent& event)
{
    event.Skip();
}

void MyFrame::OnClose(wxCloseEvent& event)
{
    // No question and no veto: release the hardware, then let the toolkit destroy the window,
    // which ends the program.
    wxGetApp().CleanUp();
    event.Skip();
}

void MyFrame::OnChooseComPort(wxCommandEvent&)
{
    wxGetApp().ChooseComPort();
}

void MyFrame::OnOpenServiceFolder(wxCommandEvent&)
{
    wxGetApp().OpenServiceFolder();
}

void MyFrame::OnBatch(wxCommandEvent&)
{
    if (wxWindow* open = wxWindow::FindWindowByName(wxT("batch"), this))
    {
        open->Raise();
        return;
    }
    MyApp& app = wxGetApp();
    BatchFrame::Context context;
    context.settings = app.GetSettings();
    context.serviceFolder = app.GetServiceFolder();
    context.programVersion = app.GetVersionInfo().GetVersionText(true);
    context.open = [&app](const wxString& path) { return app.OpenInDesktop(path); };
    (new BatchFrame(this, std::move(context)))->Show();
}

void MyFrame::OnHistory(wxCommandEvent&)
{
    wxGetApp().ShowHistory();
}

void MyFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

wxString MyFrame::BuildAboutText() const
{
    // The language in its own name: "Sprache: Deutsch", "Language: English".
    const wxString language =
        m_locale ? wxMyApp::NativeLanguageName(m_locale->GetLanguage()) : wxString();
    return wxGetApp().GetVersionTitle(true, true) + "\n\n" +
           // TRANSLATORS: %s is the name of the user-interface language in that language
           wxString::Format(_("Language: %s\n"), language) + wxGetOsDescription();
}

void MyFrame::OnAbout(wxCommandEvent&)
{
    wxMessageDialog box(this, BuildAboutText(), _("Info ueber Norvik"), wxOK | wxICON_INFORMATION,
                        wxDefaultPosition);
    box.ShowModal();
}

bool MyFrame::IsReadRunning()
{
    return g_readRunning;
}

void MyFrame::OnRead(wxCommandEvent&)
{
    if (g_readRunning)
        return;
    g_readRunning = true;
    if (Validate() && TransferDataFromWindow())
    {
        // The old serial number disappears at once.
        m_serialText.clear();
        TransferDataToWindow();
        wxGetApp().Yield(true);
        // The yield may have closed the window (the application has then cleaned up and the
        // toolkit may already have destroyed this window): nothing more to do.
        if (wxGetApp().GetFrame() == this)
        {
            FocusReadButton();
            wxGetApp().ReadTransmitter();
        }
    }
    g_readRunning = false;
}

void MyFrame::OnCalibrateCO2(wxCommandEvent&)
{
    TransmitterSession& session = wxGetApp().GetSession();
    // A calibration refused for its deviation goes back to the dialog with everything typed
    // kept (the refusal said by how much), until one is done or the dialog is cancelled.
    for (;;)
    {
        const uint64_t before = session.GetOutcomeCount();
        session.CalibrateCustomer();
        const OperationOutcome& o = session.GetLastOutcome();
        if (wxGetApp().GetFrame() != this || session.GetOutcomeCount() == before ||
            o.result != OperationResult::Refused || !o.refusedForDeviation)
            break;
        wxGetApp().KeepCalibrationEntries();
    }
}

void MyFrame::OnCalibrateTwoPoint(wxCommandEvent&)
{
    wxGetApp().GetSession().CalibrateTwoPoint();
}

void MyFrame::OnCalibrateHumidity(wxCommandEvent&)
{
    // The humidity button is hidden; the event is consumed.
}

void MyFrame::OnCalibrateTemperature(wxCommandEvent&)
{
    // The temperature button is hidden; the event is consumed.
}

void MyFrame::OnFactoryCalibration(wxCommandEvent&)
{
    wxGetApp().GetSession().ResetToFactory();
}

void MyFrame::OnApplyRate(wxCommandEvent&)
{
    // Range check and messages belong to the operation.
    wxGetApp().GetSession().SetMeasurementRate(m_rateCtrl->GetValue());
}

void MyFrame::OnAutoCalibrate(wxCommandEvent&)
{
    wxGetApp().GetSession().StartAutoCalibration();
}

void MyFrame::PresetPollingControls()
{
    int enabled = 0;
    int intervalMs = 0;
    wxGetApp().GetPolling(&enabled, &intervalMs);
    m_pollCheck->SetValue(enabled != 0);
    // Setting the text raises the text-changed event: OnIntervalChanged hands the same
    // settings back to the application.
    m_intervalCtrl->SetValue(wxString::Format("%.1f", intervalMs * 0.001));
}

void MyFrame::OnPollingToggled(wxCommandEvent& event)
{
    int enabled = 0;
    int intervalMs = 0;
    wxGetApp().GetPolling(&enabled, &intervalMs);
    wxGetApp().SetPolling(event.IsChecked() ? 1 : 0, intervalMs);
}

void MyFrame::OnIntervalChanged(wxCommandEvent&)
{
    if (!m_intervalCtrl)
        return;
    // Any text is accepted (the core's poll policy: what is not a number, or is below half a
    // second, polls every 500 ms); the field keeps what was typed.
    double seconds = 0;
    if (!ParseTypedNumber(m_intervalCtrl->GetValue(), &seconds))
        seconds = 0;
    const int intervalMs = TransmitterConnection::WindowPollIntervalMs(seconds);

    int enabled = 0;
    int current = 0;
    wxGetApp().GetPolling(&enabled, &current);
    wxGetApp().SetPolling(enabled, intervalMs);
}

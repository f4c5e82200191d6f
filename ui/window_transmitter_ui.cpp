// The transmitter core's texts and questions on the window program's windows. Every display
// call asks the application for its main window again: a close of the window during a yield
// leaves none.

#include "ui/window_transmitter_ui.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ui/kal_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

namespace
{
constexpr int kKalDlgId = 10084;
} // namespace

void WindowTransmitterUi::ShowProgress(const wxString& text)
{
    m_app.SetStatus(text);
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

bool WindowTransmitterUi::AskReference(double measured, double* reference)
{
    KalDlg dlg;
    dlg.m_isCO2 = 1;
    dlg.m_isHumidity = 0;
    dlg.m_isCelsius = 1;
    dlg.m_measured = measured;
    // The serial number of the transmitter the calibration has just read: the one it writes to.
    const wxString serial = m_app.GetSession().GetSerialNumber();
    const wxString title =
        serial.empty() ? wxString(_("Kalibration"))
                       // TRANSLATORS: title of the calibration dialog; %s is the serial number
                       : wxString::Format(_("Kalibration, Seriennummer %s"), serial);
    dlg.Create(m_app.GetFrame(), kKalDlgId, title, wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    *reference = dlg.m_reference;
    return true;
}

bool WindowTransmitterUi::AskYesNo(const wxString& question)
{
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

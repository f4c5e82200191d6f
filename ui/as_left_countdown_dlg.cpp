/*
 * Shows how many seconds remain until the reading after a calibration, and records a click on the
 * skip button or a request to close in one flag. Neither handler hides or destroys the window: the
 * code running the wait has to read Skipped() and remove the dialog itself.
 */
#include "ui/as_left_countdown_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "framework/my_app.h"

AsLeftCountdownDlg::AsLeftCountdownDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Pruefung nach der Kalibration"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION)
{
    if (wxMyApp* app = wxDynamicCast(wxApp::GetInstance(), wxMyApp))
        app->ApplyFontSize(this);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_text = new wxStaticText(
        this, wxID_ANY,
        wxString::Format(
            _("Der Transmitter uebernimmt die neue Kalibration mit seiner naechsten Messung.\n"
              "Messwert wird gelesen in %d s."),
            0));
    top->Add(m_text, 0, wxALL, 10);
    wxButton* skip = new wxButton(this, ID_SKIP, _("&Ueberspringen"));
    top->Add(skip, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_skipped = true; }, ID_SKIP);
    // Closing the window skips the wait as well.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_skipped = true; });
    CentreOnParent();
}

// Repeats the constructor's message word for word, because translations are looked up by source
// text; change both together.
void AsLeftCountdownDlg::SetSecondsLeft(int seconds)
{
    m_text->SetLabel(wxString::Format(
        _("Der Transmitter uebernimmt die neue Kalibration mit seiner naechsten Messung.\n"
          "Messwert wird gelesen in %d s."),
        seconds));
}

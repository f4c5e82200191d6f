#include "ui/calibration_result_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/evidence_summary.h"
#include "framework/my_app.h"

CalibrationResultDlg::CalibrationResultDlg(wxWindow* parent, const OperationOutcome& o,
                                           const ServiceRecordResult& record,
                                           std::function<bool(const wxString&)> opener)
    : wxDialog(parent, wxID_ANY,
               o.kind == OperationKind::Verification ? _("Ergebnis der Pruefung")
                                                     : _("Ergebnis der Kalibration"),
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_reportPath(record.reportPath), m_opener(std::move(opener))
{
    if (wxMyApp* app = wxDynamicCast(wxApp::GetInstance(), wxMyApp))
        app->ApplyFontSize(this);
    if (o.kind == OperationKind::Verification)
        // TRANSLATORS: result window: reference of a check without adjustment.
        m_summary << wxString::Format(_("Referenzwert:\t%.1f ppm"), o.reference) << wxT("\n");
    for (const wxString& line : EvidenceSummaryLines(o))
        m_summary << line << wxT("\n");
    if (!o.writes.empty() && o.asLeft.valid)
        // TRANSLATORS: result window: the correction words the transmitter now holds.
        m_summary << wxString::Format(_("Geschrieben:\tOffset %d ppm, Verstaerkung %d, "
                                        "Kalibrationspunkte %d / %d ppm"),
                                      o.asLeft.offset, o.asLeft.gain, o.asLeft.pointLow,
                                      o.asLeft.pointHigh)
                  << wxT("\n");
    if (record.reportWritten)
        m_summary << wxString::Format(_("Bericht-Nr.:\t%s"), record.reportNumber) << wxT("\n");
    m_summary.Trim();

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // A read-only text: the figures can be selected and copied.
    wxTextCtrl* text = new wxTextCtrl(this, ID_SUMMARY, m_summary, wxDefaultPosition,
                                      wxSize(560, 130), wxTE_MULTILINE | wxTE_READONLY);
    top->Add(text, 1, wxEXPAND | wxALL, 8);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* open = new wxButton(this, ID_OPEN_REPORT, _("Bericht oeffnen"));
    open->Enable(record.reportWritten);
    buttons->Add(open, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CLOSE, _("Schliessen")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CLOSE);
    Bind(wxEVT_BUTTON, &CalibrationResultDlg::OnOpenReport, this, ID_OPEN_REPORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    CentreOnParent();
}

void CalibrationResultDlg::OnOpenReport(wxCommandEvent&)
{
    if (m_reportPath.empty())
        return;
    const bool opened =
        m_opener ? m_opener(m_reportPath) : wxLaunchDefaultBrowser(wxT("file://") + m_reportPath);
    if (!opened)
        wxMessageBox(
            wxString::Format(_("Der Bericht %s kann nicht geoeffnet werden!"), m_reportPath),
            GetTitle(), wxOK | wxICON_ERROR, this);
}

#include "ui/kal_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/typed_number.h"
#include "framework/my_app.h"
#include "framework/my_string.h"

wxIMPLEMENT_DYNAMIC_CLASS(KalDlg, wxDialog);

wxBEGIN_EVENT_TABLE(KalDlg, wxDialog)
    EVT_BUTTON(wxID_OK, KalDlg::OnOk)
wxEND_EVENT_TABLE()

KalDlg::KalDlg() = default;

KalDlg::~KalDlg() = default;

bool KalDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                    const wxSize& size, long style)
{
    m_box = nullptr;
    m_measuredCtrl = nullptr;
    m_measuredUnit = nullptr;
    m_referenceCtrl = nullptr;
    m_referenceUnit = nullptr;

    // Command events of the controls stay in the dialog instead of reaching the main window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, wxT("dialog"));

    BuildControls();
    if (GetSizer()) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);  // the fitted size becomes the minimum size
    }
    Centre(wxBOTH);
    return true;
}

void KalDlg::BuildControls()
{
    // The application may ask for larger fonts; the controls inherit the dialog's font.
    if (wxMyApp* app = wxDynamicCast(wxApp::GetInstance(), wxMyApp))
        app->ApplyFontSize(this);

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    m_box = new wxStaticBox(this, wxID_ANY, wxEmptyString);
    wxStaticBoxSizer* boxSizer = new wxStaticBoxSizer(m_box, wxHORIZONTAL);
    top->Add(boxSizer, 0, wxEXPAND | wxALL, 5);

    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    boxSizer->Add(grid, 1, wxEXPAND, 5);

    // Row 1: the transmitter's reading, read-only.
    grid->Add(new wxStaticText(this, wxID_STATIC, _("Transmitter-Messwert:")), 0,
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxBoxSizer* measuredRow = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(measuredRow, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_measuredCtrl = new wxTextCtrl(this, ID_MEASURED, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_READONLY);
    measuredRow->Add(m_measuredCtrl, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_measuredUnit = new wxStaticText(this, ID_MEASURED_UNIT, wxEmptyString);
    measuredRow->Add(m_measuredUnit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Row 2: the reference value, editable.
    grid->Add(new wxStaticText(this, wxID_STATIC, _("Referenz-Wert:")), 0,
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxBoxSizer* referenceRow = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(referenceRow, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_referenceCtrl = new wxTextCtrl(this, ID_REFERENCE, wxEmptyString);
    referenceRow->Add(m_referenceCtrl, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_referenceUnit = new wxStaticText(this, ID_REFERENCE_UNIT, wxEmptyString);
    referenceRow->Add(m_referenceUnit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Buttons. Cancelling is the default, so a stray Enter never stores a calibration:
    // only an explicit "&Speichern" saves.
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // TRANSLATORS: button of the calibration dialog that stores the calibration.
    wxButton* save = new wxButton(this, wxID_OK, _("&Speichern"));
    buttons->Add(save, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxButton* cancel = new wxButton(this, wxID_CANCEL, _("&Abbrechen"));
    buttons->Add(cancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    cancel->SetDefault();

    top->SetSizeHints(this);

    // The kind: frame label (translated) and the unit behind both values (not translated).
    wxString label;
    wxString unit;
    if (m_isCO2) {
        label = _("CO2-Kalibration");
        unit = wxT("ppm");
    } else if (m_isHumidity) {
        label = _("Feuchte-Kalibration");
        unit = wxT("%rH");
    } else {
        label = _("Temperatur-Kalibration");
        unit = wxString::FromUTF8(m_isCelsius ? "\xC2\xB0" "C" : "\xC2\xB0" "F");
    }
    m_box->SetLabel(label);
    m_measuredUnit->SetLabel(unit);
    m_referenceUnit->SetLabel(unit);

    // Greyed and out of the tab order: the reading is for information only.
    m_measuredCtrl->Disable();

    // Two decimals with the decimal separator of the interface language's C locale.
    m_measuredCtrl->SetValue(wxString::Format(wxT("%.02f"), m_measured));
    m_referenceCtrl->SetValue(wxString::Format(wxT("%.02f"), m_reference));
}

void KalDlg::OnOk(wxCommandEvent& event)
{
    // The grammar of every typed number (either decimal separator, blanks around the number
    // ignored); text that is not a whole number gives 0.0 and the caller's checks judge it.
    double value = 0.0;
    if (!ParseTypedNumber(m_referenceCtrl->GetValue(), &value))
        value = 0.0;
    m_reference = value;
    // The toolkit's own OK handling ends the modal loop with wxID_OK.
    event.Skip();
}

// The COM port dialog. GUI thread only.

#include "ui/sel_com_port_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "framework/my_app.h"

wxIMPLEMENT_DYNAMIC_CLASS(SelComPortDlg, wxDialog);

wxBEGIN_EVENT_TABLE(SelComPortDlg, wxDialog)
    EVT_BUTTON(wxID_OK, SelComPortDlg::OnOk)
wxEND_EVENT_TABLE()

namespace
{
constexpr int kBorder = 5;
} // namespace

SelComPortDlg::SelComPortDlg() = default;

SelComPortDlg::~SelComPortDlg() = default;

bool SelComPortDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos, const wxSize& size, long style)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    BuildControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void SelComPortDlg::BuildControls()
{
    if (wxMyApp* app = wxMyGetApp())
        app->ApplyFontSize(this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, _("COM Port waehlen")),
                                     wxHORIZONTAL);
    top->Add(box, 0, wxEXPAND | wxALL, kBorder);
    auto* column = new wxBoxSizer(wxVERTICAL);
    box->Add(column, 0, wxEXPAND, kBorder);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, kBorder);
    row->Add(new wxStaticText(this, wxID_STATIC, _("COM Port &Nummer:")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    auto* number = new wxTextCtrl(this, ID_PORT_NUMBER, wxEmptyString);
    row->Add(number, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    column->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                 wxLI_HORIZONTAL),
                0, wxEXPAND | wxALL, kBorder);

    auto* remember = new wxCheckBox(this, ID_REMEMBER, _("&Merken fuer's naechste Mal"));
    remember->SetValue(false);
    column->Add(remember, 0, wxALL, kBorder);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    auto* ok = new wxButton(this, wxID_OK, _("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("&Abbrechen")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    // The field shows the number in decimal and is read back with the C library's atoi rule
    // (leading blanks and a sign accepted, reading stops at the first non-digit, 0 without
    // digits).
    number->SetValidator(wxGenericValidator(&m_portNumber));
    remember->SetValidator(wxGenericValidator(&m_remember));

    top->SetSizeHints(this);
}

void SelComPortDlg::OnOk(wxCommandEvent& event)
{
    TransferDataFromWindow();
    event.Skip();
}

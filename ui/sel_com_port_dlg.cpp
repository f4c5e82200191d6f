// The COM port dialog. GUI thread only.

#include "ui/sel_com_port_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "framework/my_app.h"
#include "core/transmitter_connection.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

wxIMPLEMENT_DYNAMIC_CLASS(SelComPortDlg, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(SelComPortDlg, wxDialog)
    EVT_BUTTON(wxID_OK, SelComPortDlg::OnOk)
    EVT_TEXT(SelComPortDlg::ID_PORT_NUMBER, SelComPortDlg::OnNumberChanged)
    EVT_LISTBOX(SelComPortDlg::ID_DEVICE_LIST, SelComPortDlg::OnDeviceSelected)
    EVT_BUTTON(SelComPortDlg::ID_REFRESH, SelComPortDlg::OnRefresh)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
constexpr int kBorder = 5;

// The device file a path leads to (links followed), to tell whether two paths are one device;
// the path itself where it cannot be resolved (a Windows COM name, a device that is gone).
std::string ResolvedDevice(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved.string();
}
}  // namespace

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

    auto* box =
        new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, _("COM Port waehlen")), wxHORIZONTAL);
    top->Add(box, 0, wxEXPAND | wxALL, kBorder);
    auto* column = new wxBoxSizer(wxVERTICAL);
    box->Add(column, 0, wxEXPAND, kBorder);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, kBorder);
    row->Add(new wxStaticText(this, wxID_STATIC, _("COM Port &Nummer:")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    auto* number = new wxTextCtrl(this, ID_PORT_NUMBER, wxEmptyString);
    row->Add(number, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    m_numberCtrl = number;

    const int listWidth = FromDIP(420);
    m_mapped = TransmitterConnection::PortNamesAreMapped();
    if (m_mapped)
    {
        // What the typed number stands for now, so that a technician sees at once whether it
        // is the adapter. The line keeps the list's width whatever it says: a long by-id name
        // is shortened in the middle (its start and its serial number stay readable) instead
        // of running off the dialog; the tip shows it whole.
        m_mappingText =
            new wxStaticText(this, ID_MAPPING, wxEmptyString, wxDefaultPosition,
                             wxSize(listWidth, -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
        column->Add(m_mappingText, 0, wxEXPAND | wxALL, kBorder);
    }

    column->Add(
        new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
        wxEXPAND | wxALL, kBorder);

    column->Add(new wxStaticText(this, wxID_STATIC, _("Serielle &Geraete:")), 0,
                wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_deviceList = new wxListBox(this, ID_DEVICE_LIST, wxDefaultPosition,
                                 wxSize(listWidth, FromDIP(120)), 0, nullptr, wxLB_SINGLE);
    column->Add(m_deviceList, 1, wxEXPAND | wxALL, kBorder);
    column->Add(new wxButton(this, ID_REFRESH, _("&Neu suchen")), 0, wxALL, kBorder);
    RefreshDevices();

    auto* remember = new wxCheckBox(this, ID_REMEMBER, _("&Merken fuers naechste Mal"));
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
    // A name below COM1 stands for no port, so nothing is mapped to it.
    m_device = m_mapped && m_portNumber >= 1 ? m_picked : wxString();
    event.Skip();
}

int SelComPortDlg::TypedNumber() const
{
    return m_numberCtrl ? std::atoi(m_numberCtrl->GetValue().mb_str()) : m_portNumber;
}

void SelComPortDlg::UpdateMappingText()
{
    if (!m_mappingText)
        return;
    const wxString name = wxString::Format("COM%d", TypedNumber());
    wxString text;
    if (!m_picked.empty() && TypedNumber() >= 1)
    {
        // TRANSLATORS: %s is a port name ("COM3"), then the device picked for it
        text = wxString::Format(_("%s wird zugeordnet: %s"), name, m_picked);
    }
    else
    {
        const wxString path =
            TransmitterConnection::ResolvePort(name, m_settingsStore, m_runDevices).device;
        if (path.empty())
        {
            // TRANSLATORS: %s is a port name ("COM0")
            text = wxString::Format(_("%s ist keinem Geraet zugeordnet"), name);
        }
        else
        {
            // TRANSLATORS: %s is a port name ("COM3"), then the device it stands for now
            text = wxString::Format(_("%s ist zugeordnet: %s"), name, path);
            if (!wxFileName::Exists(path))
                text += _(" (nicht vorhanden)");
        }
    }
    m_mappingText->SetLabel(text);
    m_mappingText->SetToolTip(text);
}

void SelComPortDlg::RefreshDevices()
{
    if (!m_deviceList)
        return;
    m_listed.clear();
    m_held.clear();
    wxArrayString labels;
    const std::string own = ResolvedDevice(m_ownDevice.utf8_string());
    for (const SerialPortInfo& d : TransmitterConnection::ListPorts(m_devRoot))
    {
        m_listed.push_back(wxString(d.path.c_str(), *wxConvFileName));
        wxString label = wxString::FromUTF8(d.label.c_str());
        // On Windows the label is the friendly name, which names the port already.
        if (m_mapped)
        {
            const wxString device =
                wxFileName(wxString(d.device.c_str(), *wxConvFileName)).GetFullName();
            if (device != label)
                label += " (" + device + ")";
        }
        // Our own connection holds its device too; only someone else's hold is news.
        const bool held =
            ResolvedDevice(d.device) != own && TransmitterConnection::PortHeldElsewhere(d.device);
        m_held.push_back(held);
        if (held)
        {
            // TRANSLATORS: after a serial device in the COM port dialog's list
            label += _(" - von einem anderen Programm belegt");
        }
        labels.Add(label);
    }
    m_deviceList->Set(labels);
    int keep = wxNOT_FOUND;
    for (size_t i = 0; i < m_listed.size(); ++i)
        if (m_listed[i] == m_picked)
            keep = static_cast<int>(i);
    PickDevice(keep);
}

void SelComPortDlg::PickDevice(int index)
{
    if (!m_deviceList)
        return;
    if (index >= 0 && index < static_cast<int>(m_listed.size()))
    {
        m_deviceList->SetSelection(index);
        m_picked = m_listed[index];
        // Where the system names the ports, the entry is "COMn": its number goes into the field.
        const long number = std::atol(m_picked.Mid(3).mb_str());
        if (!m_mapped && m_numberCtrl && m_picked.StartsWith("COM") && number >= 1)
            m_numberCtrl->ChangeValue(wxString::Format("%ld", number));
    }
    else
    {
        m_deviceList->SetSelection(wxNOT_FOUND);
        m_picked.clear();
    }
    UpdateMappingText();
}

void SelComPortDlg::OnNumberChanged(wxCommandEvent& WXUNUSED(event))
{
    UpdateMappingText();
}

void SelComPortDlg::OnDeviceSelected(wxCommandEvent& event)
{
    PickDevice(event.GetSelection());
}

void SelComPortDlg::OnRefresh(wxCommandEvent& WXUNUSED(event))
{
    RefreshDevices();
}

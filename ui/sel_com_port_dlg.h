#pragma once
// The COM port dialog: the user types the number of the COM port that leads to the
// VexInterface and may tick that the choice is to be remembered. The dialog neither checks the
// number nor touches the configuration; ChooseComPort of the application presets it, shows it
// and stores the result. GUI thread only.

#include <wx/dialog.h>

class SelComPortDlg : public wxDialog
{
public:
    // Window identifiers.
    enum
    {
        ID_DIALOG = 10086,
        ID_PORT_NUMBER = 10087,
        ID_REMEMBER = 10088,
    };

    SelComPortDlg();
    ~SelComPortDlg() override;

    // Call before Create: the number the field shows when the dialog starts.
    void SetPortNumber(int number) { m_portNumber = number; }
    int GetPortNumber() const { return m_portNumber; }
    bool GetRemember() const { return m_remember; }

    // Always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    void BuildControls();

    // "&OK": copies the field and the check box into the members, then lets the toolkit's own
    // OK handling end the dialog.
    void OnOk(wxCommandEvent& event);

private:
    int m_portNumber = 1;     // transferred to/from field 10087 with the C library's atoi rule
    bool m_remember = false;  // state of check box 10088

    wxDECLARE_DYNAMIC_CLASS(SelComPortDlg);
    wxDECLARE_EVENT_TABLE();
};

#pragma once
// The calibration dialog: shows the transmitter's current reading and takes the reference
// value of a one-point calibration. It does no arithmetic and no checking; the customer
// calibration presets it, shows it modally and judges the value it returns.
//
// Usage: construct, set the kind flags and m_measured, Create, ShowModal; on wxID_OK read
// m_reference (a value in the unit of the kind, e.g. ppm). GUI thread only.

#include <cstdint>

#include <wx/dialog.h>

class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

class KalDlg : public wxDialog
{
public:
    // Window identifiers of the controls.
    enum
    {
        ID_MEASURED = 10000,
        ID_MEASURED_UNIT = 10001,
        ID_REFERENCE = 10002,
        ID_REFERENCE_UNIT = 10003,
    };

    KalDlg();
    ~KalDlg() override;

    // Builds the controls from the kind flags and values set before; always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    void BuildControls();

    // "&Speichern": takes the reference field's text (either decimal separator) into
    // m_reference, then lets the dialog end with wxID_OK.
    void OnOk(wxCommandEvent& event);

    // Controls (not owned; the dialog destroys its children).
    wxStaticBox* m_box = nullptr;
    wxTextCtrl* m_measuredCtrl = nullptr;
    wxStaticText* m_measuredUnit = nullptr;
    wxTextCtrl* m_referenceCtrl = nullptr;
    wxStaticText* m_referenceUnit = nullptr;

    // Kind: CO2 when m_isCO2, else humidity when m_isHumidity, else temperature in degrees
    // Celsius (m_isCelsius) or Fahrenheit. Set before Create.
    int32_t m_isCO2 = 0;
    int32_t m_isHumidity = 0;
    int32_t m_isCelsius = 1;
    // The transmitter's reading (shown) and the reference value (shown at build, the result
    // after wxID_OK), in the unit of the kind.
    double m_measured = 0.0;
    double m_reference = 0.0;

private:
    wxDECLARE_DYNAMIC_CLASS(KalDlg);
    wxDECLARE_EVENT_TABLE();
};

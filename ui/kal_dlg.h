#pragma once
// The calibration dialog: shows the transmitter's current reading and takes the reference
// value of a one-point calibration. It does no arithmetic and no checking; the customer
// calibration presets it, shows it modally and judges the value it returns.
//
// Usage: construct, set the kind flags and m_measured, Create, ShowModal; on wxID_OK read
// m_reference (a value in the unit of the kind, e.g. ppm). GUI thread only.

#include <cstdint>

#include <wx/dialog.h>

#include "core/reference_gas.h"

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
        ID_GAS_ID = 10010,
        ID_GAS_UNCERTAINTY = 10011,
        ID_GAS_EXPIRY = 10012,
        ID_PRESSURE = 10013,
        ID_TEMPERATURE = 10014,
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
    // The reference gas and conditions (CO2 only): shown at build, the result after wxID_OK.
    // A field left empty or holding no number leaves its value NaN ("" for the texts).
    ReferenceGas m_gas;
    wxTextCtrl* m_gasIdCtrl = nullptr;
    wxTextCtrl* m_gasUncertaintyCtrl = nullptr;
    wxTextCtrl* m_gasExpiryCtrl = nullptr;
    wxTextCtrl* m_pressureCtrl = nullptr;
    wxTextCtrl* m_temperatureCtrl = nullptr;

private:
    void BuildGasControls(wxSizer* top);
    void TakeGasControls();

    wxDECLARE_DYNAMIC_CLASS(KalDlg);
    wxDECLARE_EVENT_TABLE();
};

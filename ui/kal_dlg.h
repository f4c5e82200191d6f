#pragma once
// The calibration dialog: shows the transmitter's current reading and takes the reference
// value of a one-point calibration. It does no arithmetic; the customer calibration presets
// it, shows it modally and judges the value it returns. The fields pass the core's request
// validator: a reference that is no positive number (inside the measuring range, when one is
// set), a gas figure beyond its limits or an expiry that is no date is a typing error: the
// dialog names it and stays open.
//
// Live (m_poll set before Create): the dialog reads values every poll interval through m_poll,
// and shows the newest reading, a trend strip and the stability state of m_readings.
//
// Usage: construct, set the kind flags, m_measured and what else applies, Create, ShowModal;
// on wxID_OK read m_choice (Calibrate or CheckOnly) and m_reference (a value in the unit of
// the kind, e.g. ppm). GUI thread only.

#include <cmath>
#include <cstdint>
#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "core/calibration_request.h"
#include "core/stability.h"
#include "core/transmitter_ui.h"

#include "core/reference_gas.h"

class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class TrendPlot;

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
        ID_CHECK_ONLY = 10004,
        ID_STABILITY = 10005,
        ID_TREND = 10006,
        ID_GAS_ID = 10010,
        ID_GAS_UNCERTAINTY = 10011,
        ID_GAS_EXPIRY = 10012,
        ID_PRESSURE = 10013,
        ID_TEMPERATURE = 10014,
        ID_CUSTOMER = 10015,
        ID_LOCATION = 10016,
    };

    KalDlg();
    ~KalDlg() override;

    // Builds the controls from the kind flags and values set before; always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    void BuildControls();

    // "&Speichern" and "Nur pruefen": take the reference field's text (either decimal
    // separator) into m_reference and end the dialog with wxID_OK, the choice in m_choice;
    // a typing error is told and the dialog stays open.
    void OnOk(wxCommandEvent& event);
    void OnCheckOnly(wxCommandEvent& event);
    // Live: one poll and the display of its result.
    void OnPollTimer(wxTimerEvent& event);
    void UpdateLive();

    // Controls (not owned; the dialog destroys its children).
    wxStaticBox* m_box = nullptr;
    wxTextCtrl* m_measuredCtrl = nullptr;
    wxStaticText* m_measuredUnit = nullptr;
    wxTextCtrl* m_referenceCtrl = nullptr;
    wxStaticText* m_referenceUnit = nullptr;
    wxStaticText* m_stabilityText = nullptr;  // live only
    TrendPlot* m_trend = nullptr;             // live only

    // Kind: CO2 when m_isCO2, else humidity when m_isHumidity, else temperature in degrees
    // Celsius (m_isCelsius) or Fahrenheit. Set before Create.
    int32_t m_isCO2 = 0;
    int32_t m_isHumidity = 0;
    int32_t m_isCelsius = 1;
    // The transmitter's reading (shown) and the reference value (shown at build, the result
    // after wxID_OK), in the unit of the kind.
    double m_measured = 0.0;
    double m_reference = NAN;  // NaN: the field starts empty
    // The measuring range a reference must lie in (NaN: any positive number).
    double m_rangeLow = NAN;
    double m_rangeHigh = NAN;
    ReferenceChoice m_choice = ReferenceChoice::Cancel;
    // 1 or 2: a step of the two-point calibration (gas 1 low, gas 2 high): "Punkt uebernehmen"
    // takes the point, there is no check without writing. 0: the one-point dialog.
    int m_twoPointStep = 0;

    // Live: reads one set of values (appending to m_readings); the readings and the rule.
    std::function<void()> m_poll;
    const ReadingSeries* m_readings = nullptr;
    StabilitySettings m_stability;
    // The state of the last live update.
    StabilityState m_state;

    // The reference gas and conditions (CO2 only): shown at build, the result after wxID_OK.
    // An optional field left empty leaves its value NaN ("" for the texts).
    ReferenceGas m_gas;
    wxTextCtrl* m_gasIdCtrl = nullptr;
    wxTextCtrl* m_gasUncertaintyCtrl = nullptr;
    wxTextCtrl* m_gasExpiryCtrl = nullptr;
    wxTextCtrl* m_pressureCtrl = nullptr;
    wxTextCtrl* m_temperatureCtrl = nullptr;
    // Whose transmitter and where (CO2 only): shown at build, the result after wxID_OK.
    ServiceSite m_site;
    wxTextCtrl* m_customerCtrl = nullptr;
    wxTextCtrl* m_locationCtrl = nullptr;

private:
    bool TakeReference();
    void FitStabilityText();

    wxTimer m_pollTimer;
    StabilityMonitor m_monitor;
    void BuildValueRows(wxSizer* top);
    void BuildButtons(wxSizer* top);
    // The kind: frame label (translated) and the unit behind both values (not translated).
    void ShowKind();
    void BuildGasControls(wxSizer* top);
    // The control of a field the validator named.
    wxTextCtrl* FieldOf(RequestField field) const;

    wxDECLARE_DYNAMIC_CLASS(KalDlg);
    wxDECLARE_EVENT_TABLE();
};

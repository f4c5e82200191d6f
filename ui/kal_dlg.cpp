#include "ui/kal_dlg.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/msgdlg.h>

#include "core/calibration.h"
#include "core/transmitter_session.h"
#include "core/typed_number.h"
#include "framework/my_app.h"
#include "framework/my_string.h"
#include "ui/trend_plot.h"

wxIMPLEMENT_DYNAMIC_CLASS(KalDlg, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(KalDlg, wxDialog)
    EVT_BUTTON(wxID_OK, KalDlg::OnOk)
    EVT_BUTTON(KalDlg::ID_CHECK_ONLY, KalDlg::OnCheckOnly)
    EVT_TIMER(wxID_ANY, KalDlg::OnPollTimer)
wxEND_EVENT_TABLE()
// clang-format on

KalDlg::KalDlg()
{
    m_pollTimer.SetOwner(this);
}

KalDlg::~KalDlg()
{
    m_pollTimer.Stop();
}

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
    if (GetSizer())
    {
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

    // Live: the stability state and a trend strip of the readings.
    if (m_poll && m_readings)
    {
        m_stabilityText = new wxStaticText(this, ID_STABILITY, _("Noch kein Messwert"));
        top->Add(m_stabilityText, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        m_trend = new TrendPlot(this, ID_TREND, wxSize(360, 90));
        m_trend->SetCompact(true);
        m_trend->SetSeries(m_readings);
        m_trend->SetStability(m_stability);
        m_trend->SetSpan(std::max(120.0, 2 * m_stability.window));
        top->Add(m_trend, 1, wxEXPAND | wxALL, 5);
    }
    if (m_isCO2)
        BuildGasControls(top);

    // Buttons. Cancelling is the default, so a stray Enter never stores a calibration:
    // only an explicit "&Speichern" saves.
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // TRANSLATORS: button of the calibration dialog that stores the calibration, and of a
    // two-point calibration step that takes the gas's point.
    wxButton* save =
        new wxButton(this, wxID_OK, m_twoPointStep ? _("&Punkt uebernehmen") : _("&Speichern"));
    buttons->Add(save, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    if (m_isCO2 && !m_twoPointStep)
    {
        // TRANSLATORS: button of the calibration dialog: compare the reading with the
        // reference gas and record it, without calibrating.
        wxButton* check = new wxButton(this, ID_CHECK_ONLY, _("Nur pruefen"));
        buttons->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    wxButton* cancel = new wxButton(this, wxID_CANCEL, _("&Abbrechen"));
    buttons->Add(cancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    cancel->SetDefault();

    top->SetSizeHints(this);

    // The kind: frame label (translated) and the unit behind both values (not translated).
    wxString label;
    wxString unit;
    if (m_isCO2)
    {
        label = _("CO2-Kalibration");
        unit = wxT("ppm");
    }
    else if (m_isHumidity)
    {
        label = _("Feuchte-Kalibration");
        unit = wxT("%rH");
    }
    else
    {
        label = _("Temperatur-Kalibration");
        unit = wxString::FromUTF8(m_isCelsius ? "\xC2\xB0"
                                                "C"
                                              : "\xC2\xB0"
                                                "F");
    }
    m_box->SetLabel(label);
    m_measuredUnit->SetLabel(unit);
    m_referenceUnit->SetLabel(unit);

    // Greyed and out of the tab order: the reading is for information only.
    m_measuredCtrl->Disable();

    // Two decimals with the decimal separator of the interface language's C locale.
    m_measuredCtrl->SetValue(wxString::Format(wxT("%.02f"), m_measured));
    // An empty field until a reference is known: a preset 0 would invite saving it.
    m_referenceCtrl->SetValue(
        std::isfinite(m_reference) ? wxString::Format(wxT("%.02f"), m_reference) : wxString());

    if (m_stabilityText)
    {
        UpdateLive();
        m_pollTimer.Start(static_cast<int>(std::lround(m_stability.poll * 1000)));
    }
}

void KalDlg::OnPollTimer(wxTimerEvent&)
{
    if (m_poll)
        m_poll();
    UpdateLive();
}

void KalDlg::UpdateLive()
{
    if (!m_readings || !m_stabilityText)
        return;
    m_state = m_monitor.Update(*m_readings, m_stability, TransmitterSession::MonotonicNow());
    if (!m_readings->Empty() && !std::isnan(m_readings->Newest().co2Avg))
    {
        m_measured = m_readings->Newest().co2Avg;
        m_measuredCtrl->SetValue(wxString::Format(wxT("%.02f"), m_measured));
    }
    m_stabilityText->SetLabel(StabilityStateText(m_state));
    FitStabilityText();
    m_stabilityText->SetForegroundColour(
        m_state.kind == StabilityKind::Stable ? wxColour(0, 120, 0) : wxColour(160, 60, 0));
    if (m_trend)
        m_trend->Refresh();
}

void KalDlg::FitStabilityText()
{
    // Wrapped to the dialog's width, so that no language cuts the line off; the dialog grows
    // when the wrapped lines need more room than it has.
    const int width = GetClientSize().x - 20;
    if (width > 100)
        m_stabilityText->Wrap(width);
    if (wxSizer* sizer = GetSizer())
    {
        const wxSize need = sizer->GetMinSize();
        const wxSize have = GetClientSize();
        if (need.x > have.x || need.y > have.y)
            SetClientSize(std::max(need.x, have.x), std::max(need.y, have.y));
        Layout();
    }
}

bool KalDlg::TakeReference()
{
    // The grammar of every typed number (either decimal separator, blanks around the number
    // ignored); the whole text must be a positive number, inside the measuring range when one
    // is set.
    double value = NAN;
    const bool number = ParseTypedNumber(m_referenceCtrl->GetValue(), &value);
    const bool ok = number && value > 0 &&
                    (!std::isfinite(m_rangeLow) || !std::isfinite(m_rangeHigh) ||
                     IsReferenceAcceptable(value, m_rangeLow, m_rangeHigh));
    if (!ok)
    {
        wxMessageDialog message(this, TransmitterSession::ReferenceTypingErrorText(), GetTitle(),
                                wxOK | wxICON_ERROR);
        message.ShowModal();
        m_referenceCtrl->SetFocus();
        m_referenceCtrl->SelectAll();
        return false;
    }
    m_reference = value;
    return true;
}

void KalDlg::OnCheckOnly(wxCommandEvent&)
{
    if (!TakeReference())
        return;
    TakeGasControls();
    m_choice = ReferenceChoice::CheckOnly;
    m_pollTimer.Stop();
    // As the OK button ends it: modal or not.
    EndDialog(wxID_OK);
}

void KalDlg::OnOk(wxCommandEvent& event)
{
    if (!TakeReference())
        return;
    TakeGasControls();
    m_choice = ReferenceChoice::Calibrate;
    m_pollTimer.Stop();
    // The toolkit's own OK handling ends the modal loop with wxID_OK.
    event.Skip();
}

// The reference gas: identifier, uncertainty and expiry of its certificate, and the
// conditions. Prefilled from m_gas (the last gas used).
void KalDlg::BuildGasControls(wxSizer* top)
{
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Pruefgas und Bedingungen"));
    top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    box->Add(grid, 1, wxEXPAND, 5);
    auto number = [](double v)
    { return std::isfinite(v) ? wxString::Format(wxT("%g"), v) : wxString(); };
    auto row = [&](const wxString& label, int id, const wxString& value, const wxString& unit)
    {
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_STATIC, label), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 4);
        wxTextCtrl* ctrl = new wxTextCtrl(box->GetStaticBox(), id, value);
        grid->Add(ctrl, 1, wxEXPAND | wxALL, 4);
        grid->Add(new wxStaticText(box->GetStaticBox(), wxID_STATIC, unit), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 4);
        return ctrl;
    };
    // Wide enough for a whole lot number such as "CO2-1000-LOT7-2026".
    auto wide = [](wxTextCtrl* ctrl)
    {
        const wxSize text = ctrl->GetTextExtent(wxT("CO2-1000-LOT7-2026-X"));
        ctrl->SetMinSize(wxSize(ctrl->GetSizeFromTextSize(text.x).x, -1));
        return ctrl;
    };
    m_customerCtrl = wide(row(_("Kunde:"), ID_CUSTOMER, m_site.customer, wxString()));
    m_locationCtrl = row(_("Standort:"), ID_LOCATION, m_site.location, wxString());
    m_gasIdCtrl = wide(row(_("Pruefgas / Zertifikat:"), ID_GAS_ID, m_gas.id, wxString()));
    m_gasUncertaintyCtrl =
        row(_("Unsicherheit:"), ID_GAS_UNCERTAINTY, number(m_gas.uncertaintyPpm), wxT("ppm"));
    // TRANSLATORS: the date format the field takes.
    m_gasExpiryCtrl =
        row(_("Zertifikat gueltig bis:"), ID_GAS_EXPIRY, m_gas.expiry, _("JJJJ-MM-TT"));
    m_pressureCtrl =
        row(_("Luftdruck (optional):"), ID_PRESSURE, number(m_gas.pressureHpa), wxT("hPa"));
    m_temperatureCtrl = row(_("Temperatur (optional):"), ID_TEMPERATURE, number(m_gas.temperatureC),
                            wxString::FromUTF8("\xC2\xB0"
                                               "C"));
}

void KalDlg::TakeGasControls()
{
    if (!m_gasIdCtrl)
        return;
    auto number = [](wxTextCtrl* ctrl)
    {
        wxMyString text = ctrl->GetValue();
        text.Trim(true).Trim(false);
        double value = NAN;
        if (text.empty() || !text.ToDouble(&value, true) || !std::isfinite(value))
            return static_cast<double>(NAN);
        return value;
    };
    m_site.customer = wxString(m_customerCtrl->GetValue()).Trim(true).Trim(false);
    m_site.location = wxString(m_locationCtrl->GetValue()).Trim(true).Trim(false);
    m_gas.id = wxString(m_gasIdCtrl->GetValue()).Trim(true).Trim(false);
    m_gas.uncertaintyPpm = number(m_gasUncertaintyCtrl);
    m_gas.expiry = wxString(m_gasExpiryCtrl->GetValue()).Trim(true).Trim(false);
    m_gas.pressureHpa = number(m_pressureCtrl);
    m_gas.temperatureC = number(m_temperatureCtrl);
}

/*
 * Checks and compares a gas's expiry date and moves id, uncertainty and expiry between the struct
 * and the settings store. The expiry travels as the text given: loading and saving pass it on
 * unchecked, and IsGasExpired parses it when it is needed.
 */
#include "core/reference_gas.h"

#include <wx/config.h>

#include "core/settings.h"

bool ParseIsoDate(const wxString& text, wxDateTime* date)
{
    const wxString t = wxString(text).Trim(true).Trim(false);
    if (t.length() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    long y = 0, m = 0, d = 0;
    if (!t.Mid(0, 4).ToLong(&y) || !t.Mid(5, 2).ToLong(&m) || !t.Mid(8, 2).ToLong(&d))
        return false;
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const auto month = static_cast<wxDateTime::Month>(m - 1);
    // The day is held against the month's real length before Set sees it: 2026-02-29 fails as 29 >
    // 28, while 2028-02-29 passes.
    if (d > wxDateTime::GetNumberOfDays(month, static_cast<int>(y)))
        return false;
    date->Set(static_cast<wxDateTime::wxDateTime_t>(d), month, static_cast<int>(y));
    return date->IsValid();
}

bool IsGasExpired(const ReferenceGas& gas, const wxDateTime& today)
{
    wxDateTime expiry;
    if (!ParseIsoDate(gas.expiry, &expiry))
        return false;
    // The parsed expiry is midnight, so today's time of day must go first; otherwise 14:00 on the
    // expiry day would already count as later.
    return today.GetDateOnly().IsLaterThan(expiry);
}

ReferenceGas LoadReferenceGas(wxConfigBase* config)
{
    ReferenceGas gas;
    if (!config)
        return gas;
    gas.id = config->Read(wxT("/Calibration/GasId"), wxString());
    gas.uncertaintyPpm = ReadSettingNumber(config, wxT("/Calibration/GasUncertainty"), NAN);
    gas.expiry = config->Read(wxT("/Calibration/GasExpiry"), wxString());
    return gas;
}

void SaveReferenceGas(wxConfigBase* config, const ReferenceGas& gas)
{
    if (!config)
        return;
    config->Write(wxT("/Calibration/GasId"), gas.id);
    // NaN or infinity is stored as empty text; FromCDouble writes "." in any locale.
    config->Write(wxT("/Calibration/GasUncertainty"),
                  std::isfinite(gas.uncertaintyPpm) ? wxString::FromCDouble(gas.uncertaintyPpm)
                                                    : wxString());
    config->Write(wxT("/Calibration/GasExpiry"), gas.expiry);
    config->Flush();
}

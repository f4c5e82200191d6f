/*
 * Reads typed values out of a wxConfigBase and writes the last gas and the batch ports back to it.
 * The members reach it through Store(), which prefers the store the object holds and otherwise
 * takes the one installed globally at that moment. Snapshot() cuts that tie by giving a worker its
 * own copy, which later edits of the live settings don't touch.
 */
#include "core/settings.h"

#include <cmath>

#include <wx/config.h>
#include <wx/tokenzr.h>

#include "core/calibration_due.h"
#include "framework/ini_config.h"
#include "framework/my_string.h"

Settings Settings::Load()
{
    return Settings(wxConfigBase::Get(false));
}

wxConfigBase* Settings::Store() const
{
    // False keeps wxWidgets from creating a default store on demand, so this can be null and
    // callers that read directly check for it.
    return m_store ? m_store : wxConfigBase::Get(false);
}

Settings Settings::Snapshot() const
{
    // No store installed: an empty copy, so that the worker never looks up one installed later.
    wxConfigBase* store = Store();
    wxMyINIConfig none(wxT("Brenta"), wxEmptyString, wxEmptyString, wxEmptyString,
                       wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    Settings copy;
    copy.m_copy =
        std::shared_ptr<wxConfigBase>(wxMyINIConfig::CopyOf(store ? *store : none).release());
    // m_copy owns the copied store and m_store only points to it; a non-null m_store is what stops
    // Store() from falling back to the global one.
    copy.m_store = copy.m_copy.get();
    return copy;
}

StabilitySettings Settings::Stability() const
{
    return LoadStabilitySettings(Store());
}

Tolerance Settings::GetTolerance() const
{
    return LoadTolerance(Store());
}

double Settings::VerifyDelay(int rateTenths) const
{
    return LoadVerifyDelay(Store(), rateTenths);
}

int Settings::CalibrationInterval() const
{
    return CalibrationIntervalMonths(Store());
}

wxString Settings::FleetDatabase() const
{
    wxConfigBase* config = Store();
    if (!config)
        return wxString();
    return config->Read(wxT("/Fleet/Database"), wxString()).Trim(true).Trim(false);
}

ServiceSettings Settings::Service() const
{
    ServiceSettings s;
    // Set before the null check, so the interval is filled in even without a store.
    s.calibrationIntervalMonths = CalibrationInterval();
    wxConfigBase* config = Store();
    if (!config)
        return s;
    auto text = [config](const wxChar* key)
    { return config->Read(wxString(wxT("/Service/")) + key, wxString()).Trim(true).Trim(false); };
    s.technician = text(wxT("Technician"));
    s.laboratory = text(wxT("Laboratory"));
    s.laboratoryAddress = text(wxT("LaboratoryAddress"));
    s.approvedBy = text(wxT("ApprovedBy"));
    return s;
}

ReferenceGas Settings::LastGas() const
{
    return LoadReferenceGas(Store());
}

void Settings::RememberGas(const ReferenceGas& gas) const
{
    SaveReferenceGas(Store(), gas);
}

std::vector<wxString> Settings::BatchPorts() const
{
    std::vector<wxString> ports;
    wxConfigBase* config = Store();
    if (!config)
        return ports;
    wxStringTokenizer names(config->Read(wxT("/Batch/Ports"), wxString()), wxT(","));
    while (names.HasMoreTokens())
    {
        const wxString name = names.GetNextToken().Trim(true).Trim(false);
        // Blank entries are dropped: "COM3, ,COM5" gives COM3 and COM5.
        if (!name.empty())
            ports.push_back(name);
    }
    return ports;
}

void Settings::RememberBatchPorts(const std::vector<wxString>& ports) const
{
    wxConfigBase* config = Store();
    if (!config)
        return;
    wxString list;
    for (const wxString& port : ports)
        list += (list.empty() ? wxString() : wxString(wxT(","))) + port;
    config->Write(wxT("/Batch/Ports"), list);
    // Written out at once, not left until the store is destroyed.
    config->Flush();
}

double Settings::BatchTimeout() const
{
    const double seconds = ReadSettingNumber(Store(), wxT("/Batch/Timeout"), 900);
    // Anything below one second, zero and negatives included, becomes 900: 0.5 gives 900, 1 stays
    // 1.
    return seconds >= 1 ? seconds : 900;
}

// The fallback is returned as given for a missing store or key, text that does not parse, or an
// infinite or NaN value. Ranges are left to the caller, as in BatchTimeout().
double ReadSettingNumber(wxConfigBase* config, const wxString& path, double fallback)
{
    wxString text;
    if (!config || !config->Read(path, &text))
        return fallback;
    double value = 0;
    wxMyString s(text.Trim(true).Trim(false));
    if (!s.ToDouble(&value, true) || !std::isfinite(value))
        return fallback;
    return value;
}

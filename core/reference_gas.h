#pragma once
// The reference gas of a calibration or verification and the conditions it was applied under:
// what an auditor needs to trace the result back (certificate, its uncertainty and expiry).
// Window-free; the settings functions read and write the given store (core/settings.h).

#include <cmath>

#include <wx/datetime.h>
#include <wx/string.h>

class wxConfigBase;

struct ReferenceGas
{
    wxString id;                    // gas or certificate identifier, as typed (outside text)
    double uncertaintyPpm = NAN;    // stated uncertainty of the certificate
    wxString expiry;                // "YYYY-MM-DD"; "" when not given
    double pressureHpa = NAN;       // ambient pressure, optional
    double temperatureC = NAN;      // ambient temperature, optional
    bool expiredConfirmed = false;  // the certificate had expired and the user went on anyway
};

// A date "YYYY-MM-DD" with a real calendar day (2026-02-30 is refused). False otherwise.
bool ParseIsoDate(const wxString& text, wxDateTime* date);

// True when the gas has an expiry date and today lies after it (the expiry day itself is
// still valid). A gas without a date or with one that does not parse is not expired.
bool IsGasExpired(const ReferenceGas& gas, const wxDateTime& today);

// The last gas used: [Calibration] GasId, GasUncertainty, GasExpiry. Conditions are not
// remembered: they change with every visit.
ReferenceGas LoadReferenceGas(wxConfigBase* config);
void SaveReferenceGas(wxConfigBase* config, const ReferenceGas& gas);

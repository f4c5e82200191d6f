#include "core/tolerance_verdict.h"

#include <algorithm>
#include <cmath>

#include <wx/intl.h>

#include "core/reference_gas.h"
#include "core/settings.h"

Tolerance LoadTolerance(wxConfigBase* config)
{
    Tolerance t;
    const double abs = ReadSettingNumber(config, wxT("/Calibration/ToleranceAbs"), t.absPpm);
    const double rel = ReadSettingNumber(config, wxT("/Calibration/ToleranceRel"), t.relPercent);
    if (abs >= 0)
        t.absPpm = abs;
    if (rel >= 0)
        t.relPercent = rel;
    return t;
}

double PermittedError(const Tolerance& tolerance, double reference)
{
    if (!std::isfinite(reference))
        return NAN;
    // rel x reference / 100 in this order keeps whole-number cases exact (3 % of 1000 is 30).
    return tolerance.absPpm + tolerance.relPercent * std::fabs(reference) / 100.0;
}

CheckVerdict JudgeReading(double reading, double reference, double permitted)
{
    if (!std::isfinite(reading) || !std::isfinite(reference) || !std::isfinite(permitted))
        return CheckVerdict::None;
    // A reading exactly at the edge passes; the small allowance only absorbs the rounding of
    // decimal fractions (a tolerance of 0.1 ppm is not exact in binary).
    const double slack = 1e-9 * std::max(1.0, std::fabs(reference));
    return std::fabs(reading - reference) <= permitted + slack ? CheckVerdict::Pass
                                                               : CheckVerdict::Fail;
}

wxString CheckVerdictName(CheckVerdict verdict)
{
    switch (verdict)
    {
    case CheckVerdict::Pass:
        return wxT("pass");
    case CheckVerdict::Fail:
        return wxT("fail");
    case CheckVerdict::None:
        break;
    }
    return wxString();
}

wxString CheckVerdictText(CheckVerdict verdict)
{
    switch (verdict)
    {
    case CheckVerdict::Pass:
        // TRANSLATORS: the verdict of a reading within the permitted error.
        return _("bestanden");
    case CheckVerdict::Fail:
        return _("nicht bestanden");
    case CheckVerdict::None:
        break;
    }
    return _("nicht geprueft");
}

double LoadVerifyDelay(wxConfigBase* config, int rateTenths)
{
    const double interval = rateTenths > 0 ? rateTenths / 10.0 : 15.0;
    const double delay = ReadSettingNumber(config, wxT("/Calibration/VerifyDelay"), interval);
    if (!(delay >= 0))
        return interval;
    return std::min(delay, 3600.0);
}

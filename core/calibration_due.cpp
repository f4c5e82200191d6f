/*
 * Adds the interval to the stored date in calendar months; an unusable interval or date leaves the
 * result unknown rather than guessed.
 */
#include "core/calibration_due.h"

#include <algorithm>

#include <wx/config.h>

#include "core/reference_gas.h"
#include "core/settings.h"

int CalibrationIntervalMonths(wxConfigBase* config)
{
    const double months = ReadSettingNumber(config, wxT("/Service/CalibrationIntervalMonths"), 0);
    // Written so that NaN is refused too; the upper limit comes before the cast, which keeps the
    // conversion within int. 6.5 gives 0.
    if (!(months >= 1) || months > 1200 || months != static_cast<int>(months))
        return 0;
    return static_cast<int>(months);
}

CalibrationDue ComputeCalibrationDue(const wxString& lastCalibration, int months,
                                     const wxDateTime& today)
{
    CalibrationDue due;
    wxDateTime last;
    if (months <= 0 || !ParseIsoDate(lastCalibration, &last))
        return due;
    // Months count from 0: 2025-11-30 plus 3 gives 24313, so year 2026, month 1 (February), day
    // 28.
    const int total = last.GetYear() * 12 + static_cast<int>(last.GetMonth()) + months;
    const int year = total / 12;
    const auto month = static_cast<wxDateTime::Month>(total % 12);
    const int day = std::min<int>(last.GetDay(), wxDateTime::GetNumberOfDays(month, year));
    const wxDateTime date(static_cast<wxDateTime::wxDateTime_t>(day), month, year);
    due.known = true;
    due.date = date.Format(wxT("%Y-%m-%d"));
    // The due day itself is not yet overdue.
    due.overdue = today.GetDateOnly().IsLaterThan(date);
    return due;
}

#pragma once
// When a transmitter's next calibration is due: its stored date of the last customer
// calibration plus [Service] CalibrationIntervalMonths. Window-free and pure apart from
// CalibrationIntervalMonths.

#include <wx/datetime.h>
#include <wx/string.h>

class wxConfigBase;

struct CalibrationDue
{
    bool known = false;    // false: no interval set, or no customer calibration date stored
    wxString date;         // "YYYY-MM-DD" when known
    bool overdue = false;  // today lies after the due date
};

// [Service] CalibrationIntervalMonths; 0 when not set, not a whole number or not positive.
int CalibrationIntervalMonths(wxConfigBase* config);

// lastCalibration as the snapshot records it ("2010-03-05", "factory", ""). A month end is
// kept as far as the target month has days (2026-01-31 + 1 month is 2026-02-28).
CalibrationDue ComputeCalibrationDue(const wxString& lastCalibration, int months,
                                     const wxDateTime& today);

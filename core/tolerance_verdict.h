#pragma once
// The tolerance a reading is judged against and the verdict: the permitted error at a
// reference is abs + rel x reference, and a reading passes when it lies within it of the
// reference. Window-free and pure apart from LoadTolerance.

#include <wx/string.h>

class wxConfigBase;

struct Tolerance
{
    double absPpm = 30;     // [Calibration] ToleranceAbs
    double relPercent = 3;  // [Calibration] ToleranceRel, % of the reference
};

enum class CheckVerdict
{
    None,  // not judged: no reading (a skipped or failed check) or no reference
    Pass,
    Fail,
};

// The settings, defaults where missing, not a number or negative.
Tolerance LoadTolerance(wxConfigBase* config);

// abs + rel% x |reference|, ppm; NaN when the reference is not a finite number.
double PermittedError(const Tolerance& tolerance, double reference);

// Pass when |reading - reference| <= permitted, Fail beyond it; None when any of the three is
// not a finite number.
CheckVerdict JudgeReading(double reading, double reference, double permitted);

// "pass", "fail" or "" (the record's words).
wxString CheckVerdictName(CheckVerdict verdict);
// The verdict in the run's language: "bestanden", "nicht bestanden", "nicht geprueft".
wxString CheckVerdictText(CheckVerdict verdict);

// [Calibration] VerifyDelay: seconds from the writes to the as-left reading, so that the
// transmitter has made a measurement with its new correction words. Default (missing, not a
// number, negative): one measurement interval (rateTenths, tenths of a second); 15 s when the
// interval is unknown. At most one hour.
double LoadVerifyDelay(wxConfigBase* config, int rateTenths);

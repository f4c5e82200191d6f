#pragma once
// The one grammar for a number a person types (a reference value, a measurement interval, a
// poll interval, a tolerance), in the window program's fields and on brenta-cli's command
// line alike. Locale-free: the result never depends on the C locale or the interface
// language.
//
// Accepted: blanks around the number, an optional sign, decimal digits with at most one
// decimal separator ("," or "."), at least one digit ("5", "-1,5", "0.25", ",5", "5.").
// Refused: anything else in the text (a unit "20s", a trailing word "1000abc"), a thousands
// separator ("1.234,5", "1 000"), an exponent ("1e3"), hex ("0x14"), "nan", "inf", an empty
// or blank text, non-ASCII digits, a value beyond the range of double.

#include <wx/string.h>

// True and *value set when the whole of text is a number by the grammar above; otherwise
// false and *value unchanged. value may be null (only the check).
bool ParseTypedNumber(const wxString& text, double* value);

#pragma once
// JSON text for the machine-readable outputs (brenta-cli info --json, history --json).
// Window-free and pure.

#include <string>

#include <wx/string.h>

// text as a JSON string in UTF-8, quotes included. Escaped: the quote, the backslash and every
// control character (below 0x20, and DEL 0x7f), so the result is one line a terminal shows as
// it is.
std::string JsonString(const wxString& text);

// value as a JSON number: the shortest form that reads back, "." as separator under any
// locale; "null" for NaN or an infinity, which JSON cannot carry.
std::string JsonNumber(double value);

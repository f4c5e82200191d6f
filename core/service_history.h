#pragma once
// The service log read back for people and scripts (brenta-cli history): records chosen by
// serial number, as lines of text or as JSON. Window-free and pure.

#include <string>

#include <wx/string.h>

#include "core/service_log.h"

// The records whose serial number is serial (compared without regard to case and surrounding
// blanks); all records when serial is empty. Columns stay as they are.
ServiceLogTable FilterBySerial(const ServiceLogTable& table, const wxString& serial);

// One line per record, tab-separated: time, serial number, type, operation, result, reference,
// as-found and as-left reading, technician, report (empty cells as "-"); a first line naming
// the columns, starting with "#".
wxString ServiceHistoryText(const ServiceLogTable& table);

// A JSON array with one object per record, keys the column names. Cells of number columns
// (names ending in _ppm, _s, _offset or _gain) are JSON numbers, empty cells null, the rest
// strings (UTF-8).
std::string ServiceHistoryJson(const ServiceLogTable& table);

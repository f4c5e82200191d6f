#pragma once
// The service log read back for people and scripts (brenta-cli history): records chosen by
// serial number, as lines of text or as JSON. One record at a time, so a caller streaming a
// log of any size needs memory for one record only. Window-free and pure.

#include <string>
#include <map>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/service_log.h"

// Whether the record (cells under columns) is of the transmitter serial (compared without
// regard to case and surrounding blanks); every record matches an empty serial.
bool RecordHasSerial(const std::vector<wxString>& columns, const std::vector<wxString>& cells,
                     const wxString& serial);

// The text form: a first line naming the columns, starting with "#", then one line per record,
// tab-separated: time, serial number, type, operation, result, reference, as-found reading and
// its verdict, as-left reading and its verdict ("pass", "fail"), technician, report (empty
// cells as "-"). Lines without their line end.
wxString ServiceHistoryTextHeader();
wxString ServiceHistoryTextLine(const std::vector<wxString>& columns,
                                const std::vector<wxString>& cells);

// One record as a JSON object, keys the column names (snake_case). Cells of number columns
// (names ending in _ppm, _s, _offset or _gain) are JSON numbers, empty cells null, the rest
// strings (UTF-8).
std::string ServiceHistoryJsonObject(const std::vector<wxString>& columns,
                                     const std::vector<wxString>& cells);

// The customer and the location of the transmitter's last record that names either (both
// empty when none does, or serial is empty): what a new calibration of it starts from.
ServiceSite LastServiceSite(const ServiceLogTable& table, const wxString& serial);

// The records whose serial number is serial (RecordHasSerial). Columns stay as they are.
ServiceLogTable FilterBySerial(const ServiceLogTable& table, const wxString& serial);
// The whole table as text (header line and record lines, each ended) or as a JSON array.
wxString ServiceHistoryText(const ServiceLogTable& table);
std::string ServiceHistoryJson(const ServiceLogTable& table);

// The transmitter's last operation was interrupted (a kill, a power cut) when its last record
// is a started one, with no completion after it. Returns the notice for the technician
// ("letzte Operation unterbrochen", the operation, when, what was planned; translated), or ""
// when the last operation ended. serial empty: "".
wxString InterruptedOperationNotice(const ServiceLogTable& table, const wxString& serial);
// The notices of every transmitter in table whose last operation was interrupted, in the order
// of their serial numbers' first records.
std::vector<wxString> InterruptedOperationNotices(const ServiceLogTable& table);

// The same, record by record as a log is read: memory grows with the number of transmitters,
// not of records.
class InterruptedOperations
{
public:
    void Add(const std::vector<wxString>& columns, const std::vector<wxString>& cells);
    std::vector<wxString> Notices() const;

private:
    std::vector<wxString> m_order;           // serial numbers as first seen
    std::map<wxString, wxString> m_notices;  // upper-case serial -> notice ("" once ended)
};

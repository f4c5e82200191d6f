#pragma once
// The service log read back for people and scripts (brenta-cli history): records chosen by
// serial number, as lines of text or as JSON. One record at a time, so a caller streaming a
// log of any size needs memory for one record only. Window-free and pure.

#include <string>
#include <map>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "record/service_log.h"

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
// notes: operations whose completion is known to be missing from the log (their notice says
// so instead); null: none.
class UnrecordedCompletions;
wxString InterruptedOperationNotice(const ServiceLogTable& table, const wxString& serial,
                                    const UnrecordedCompletions* notes = nullptr);
// The notices of every transmitter in table whose last operation was interrupted, in the order
// of those started records.
std::vector<wxString> InterruptedOperationNotices(const ServiceLogTable& table);

// The same, record by record as a log is read: memory grows with the number of operations
// left open (a started record last), neither with the records nor with the transmitters.
class InterruptedOperations
{
public:
    // Not owned; must outlive the use. Null: none.
    void SetNotes(const UnrecordedCompletions* notes) { m_notes = notes; }
    void Add(const std::vector<wxString>& columns, const std::vector<wxString>& cells);
    std::vector<wxString> Notices() const;

private:
    struct Open
    {
        size_t order;     // the started records in the order read
        wxString notice;  // of the last started record
    };
    std::map<wxString, Open> m_open;  // upper-case serial -> its open operation
    size_t m_seen = 0;                // started records read
    const UnrecordedCompletions* m_notes = nullptr;
};

// The side note of completions that could not be written (UnrecordedCompletionsFile): a started
// record it names ended after all, with the result and the writes noted.
class UnrecordedCompletions
{
public:
    // Reads the note of serviceFolder; a missing or unreadable note is an empty one.
    void Load(const wxString& serviceFolder);
    // "result: writes" noted for the started record of serial at time (its cells); "" none.
    wxString Find(const wxString& serial, const wxString& time) const;

private:
    std::map<wxString, wxString> m_notes;  // upper-case serial + tab + time -> result: writes
};

#pragma once
// The service log: the folder "service" beside the settings file, the file service-log.csv in
// it (UTF-8, one header line, one record per line, CR LF line ends) and the calibration
// reports in service/reports. Window-free; errors are results with a text for the user,
// never exceptions and never message boxes.
//
// Appending is safe against the things that happen to a file people rely on: another program
// appending at the same time (an exclusive lock; a record leaves in one write at the end),
// a power cut (each record is on the disk before the call returns; a last line torn by a cut
// is ended before the next record, so the two never merge), a full disk (a record that could
// not be written whole is taken back).

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "core/service_record.h"

// <folder of iniPath>/service, the service folder beside the settings file.
wxString ServiceFolderFor(const wxString& iniPath);
// <serviceFolder>/service-log.csv and <serviceFolder>/reports.
wxString ServiceLogFile(const wxString& serviceFolder);
wxString ServiceReportsFolder(const wxString& serviceFolder);
// <serviceFolder>/service-log-unrecorded.csv: the side note of operations whose started record
// is in the log but whose completion could not be written (columns serial_number, started,
// result, writes), so that the start does not read as an interrupted operation.
wxString UnrecordedCompletionsFile(const wxString& serviceFolder);

// Creates folder (and missing parents). True when it exists afterwards.
bool MakeFolder(const wxString& folder, wxString* error);

// How long an append waits for another program's lock before it gives up (ms).
constexpr int kServiceLogLockTimeoutMs = 10000;

// Appends record (one line, without its line end) to the CSV file at path, creating the file
// with headerLine when it is new or empty. See the top of this file for the guarantees.
// olderHeader: a file whose header is the start of headerLine (whole columns: a log begun by an
// older program) takes the record too; its header is never rewritten.
// roomAfter: bytes that must stay free on the file system after this record (the room for
// the record that completes it); with less, nothing is written and *error says so.
bool AppendCsvRecord(const wxString& path, const wxString& headerLine, const wxString& record,
                     wxString* error, bool olderHeader = false, uint64_t roomAfter = 0);

// The records of a service log as read back: the header's column names, and per record the
// cells under those names (outside text restored to what was written). Lines whose cell count
// differs from the header's (a line torn by a power cut, a line edited by hand) are counted,
// not returned.
struct ServiceLogTable
{
    std::vector<wxString> columns;
    std::vector<std::vector<wxString>> rows;
    int damagedLines = 0;

    // Index of a column by name; -1 when the file has no such column.
    int ColumnIndex(const wxString& name) const;
};

// Reads the log at path. A missing file is an empty table (true, no columns).
bool ReadServiceLog(const wxString& path, ServiceLogTable* table, wxString* error);

// What became of one operation's record and report.
struct ServiceRecordResult
{
    bool recordWritten = false;
    wxString recordError;       // why not, when not written
    bool reportWanted = false;  // a calibration or verification that was done
    bool reportWritten = false;
    wxString reportPath;    // when written
    wxString reportNumber;  // when written: the number in the report's page headers
    wxString reportError;   // why not, when wanted but not written
    // Nothing was written into the transmitter because its start could not be recorded (the
    // technician was asked, or the command line did not allow it); no record of the refusal.
    bool startRefused = false;
};

// What a front end tells the technician about a result: empty when record and report (if
// wanted) were written, else one paragraph per missing file with the reason. Translated.
wxString ServiceRecordWarning(const ServiceRecordResult& result);

// The service log of one program run: turns operation outcomes into records and, for every
// calibration that was done, a report. The front ends own one, install it as their operation
// observer and tell the technician when a result says something is missing.
class ServiceLog : public OperationObserver
{
public:
    // serviceFolder: ServiceFolderFor(the settings file); programVersion as the About box
    // shows it.
    ServiceLog(const wxString& serviceFolder, const wxString& programVersion);

    // Writes the report (calibration done) and then the record, which names the report.
    // roomAfter: see AppendCsvRecord.
    ServiceRecordResult Record(const OperationOutcome& outcome, const ServiceContext& context,
                               uint64_t roomAfter = 0);
    // The first half of a writing operation's record (result started, the planned writes),
    // appended before the first write; the completion follows as a record of its own.
    // The started record must leave room for its completion: with less free space than a few
    // records need, it is not written (and the operation asks before it writes anything).
    void OnOperationStart(const OperationOutcome& outcome) override;
    bool StartRecorded(wxString* reason) const override;
    // Record with MakeServiceContext; the result is kept for LastResult and handed to the
    // result handler, which is where a front end warns about a missing record or report.
    // Both records of an operation carry the time at which it took its date (outcome.when),
    // when it took one.
    void OnOperationEnd(const OperationOutcome& outcome) override;
    void SetResultHandler(std::function<void(const ServiceRecordResult&)> handler)
    {
        m_handler = std::move(handler);
    }

    const ServiceRecordResult& LastResult() const { return m_last; }
    // The started record's result (recordWritten false: the trace of the start is missing).
    const ServiceRecordResult& StartResult() const { return m_start; }
    const wxString& Folder() const { return m_folder; }
    wxString LogFile() const { return ServiceLogFile(m_folder); }

private:
    wxString m_folder;
    wxString m_programVersion;
    ServiceRecordResult m_last;
    ServiceRecordResult m_start;
    wxString m_startSerial;  // the started record's serial number and time cells
    wxString m_startTime;
    std::function<void(const ServiceRecordResult&)> m_handler;
};

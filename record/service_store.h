#pragma once
// Where the records of the operations go and come back from: the seam between the operations
// (ServiceRecorder) and the front ends on one side and a way of keeping records on the other.
// The CSV journal in the service folder (CsvServiceJournal) is one such store. Window-free.
//
// A writing operation leaves two records: a started one before its first write (the
// permission to write: no record, no write) and the completion after it. Records are only
// ever appended; history is streamed record by record, so a reader needs memory for one.

#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/operation_outcome.h"
#include "record/service_log_reader.h"
#include "record/service_record.h"

// What became of one operation's record and report.
struct ServiceRecordResult
{
    bool recordWritten = false;
    wxString recordError;       // why not, when not written
    bool reportWanted = false;  // a calibration or verification that was done
    bool reportWritten = false;
    wxString reportPath;    // when written
    wxString reportNumber;  // when written: the number in the report's page headers
    wxString reportSha256;  // when written: the SHA-256 of the report file (hex)
    wxString reportError;   // why not, when wanted but not written
    // Nothing was written into the transmitter because its start could not be recorded (the
    // technician was asked, or the command line did not allow it); no record of the refusal.
    bool startRefused = false;
};

// What a front end tells the technician about a result: empty when record and report (if
// wanted) were written, else one paragraph per missing file with the reason. Translated.
wxString ServiceRecordWarning(const ServiceRecordResult& result);

// Receives the history a store streams, in the order the records were written.
class ServiceHistorySink
{
public:
    virtual ~ServiceHistorySink() = default;
    // The column names of the records that follow (once, before the first record).
    virtual void OnColumns(const std::vector<wxString>& columns) { (void)columns; }
    // One record: its cells under columns, outside text restored to what was written.
    virtual void OnRecord(const std::vector<wxString>& columns,
                          const std::vector<wxString>& cells) = 0;
    // A line that is no record (1 = the first line of the file) and why.
    virtual void OnSkipped(size_t lineNumber, SkippedLine reason)
    {
        (void)lineNumber;
        (void)reason;
    }
    // After the last record: the notices of the transmitters among those streamed whose last
    // operation was interrupted (InterruptedOperationNotice), in the order they were started.
    virtual void OnInterrupted(const std::vector<wxString>& notices) { (void)notices; }
};

enum class HistoryRead
{
    Read,            // every record handed to the sink
    Failed,          // *error says why (the records before the failure were handed on)
    NotAServiceLog,  // the store's place holds something else (*error says what); nothing read
};

// A transmitter's last calibration that was done: what its next due date is reckoned from
// (with [Service] CalibrationIntervalMonths), and who to ask about it.
struct LastCalibration
{
    wxString serialNumber;
    wxString transmitterType;
    wxString time;  // local ISO 8601 with its offset, as recorded
    wxString technician;
    wxString customer;
    wxString location;
    wxString reportNumber;
};

class ServiceStore
{
public:
    virtual ~ServiceStore() = default;

    // The started record of a writing operation (result started, the planned writes). It must
    // leave room for its completion; when it cannot, nothing is written (recordWritten false)
    // and the operation writes nothing into the transmitter without asking.
    virtual ServiceRecordResult AppendStarted(const OperationOutcome& outcome,
                                              const ServiceContext& context) = 0;
    // The record of the operation's end, and the report of a calibration or check that was
    // done. started: what AppendStarted gave for this operation (a default result when the
    // operation wrote nothing and so had no started record).
    virtual ServiceRecordResult Complete(const OperationOutcome& outcome,
                                         const ServiceContext& context,
                                         const ServiceRecordResult& started) = 0;

    // Every record, or those of one transmitter (serial compared without regard to case and
    // surrounding blanks; empty: all), oldest first.
    virtual HistoryRead StreamHistory(const wxString& serial, ServiceHistorySink* sink,
                                      wxString* error) = 0;
    // The notice of the transmitter's interrupted last operation, "" when it ended (or the
    // store cannot be read: that is told where the history is read).
    virtual wxString InterruptedOperation(const wxString& serial) = 0;
    // Per transmitter its last calibration that was done, in the order of those records:
    // what the due dates need.
    virtual bool LastCalibrations(std::vector<LastCalibration>* calibrations, wxString* error) = 0;
};

// The customer and the location of the transmitter's last record that names either (both
// empty when none does, the store cannot be read, or serial is empty).
ServiceSite LastServiceSite(ServiceStore& store, const wxString& serial);

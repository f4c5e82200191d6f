#pragma once
// The service journal as a CSV file in the service folder (service_log.h): the first
// ServiceStore. A record is one line appended to service-log.csv; a calibration or check that
// was done gets its report in service/reports first, and the line names it. A completion that
// could not be appended after its start was is noted beside the log
// (UnrecordedCompletionsFile), so that the start does not read as an interrupted operation.
// Window-free; one object per operation at a time, on one thread. Several objects on threads
// of one program (one per transmitter of a batch) may record into the same folder at once:
// every append is one whole step under the file lock and the program's own lock.

#include <cstdint>

#include <wx/string.h>

#include "record/service_log.h"
#include "record/service_store.h"

class CsvServiceJournal : public ServiceStore
{
public:
    // serviceFolder: ServiceFolderFor(the settings file).
    explicit CsvServiceJournal(const wxString& serviceFolder);

    ServiceRecordResult AppendStarted(const OperationOutcome& outcome,
                                      const ServiceContext& context) override;
    ServiceRecordResult Complete(const OperationOutcome& outcome, const ServiceContext& context,
                                 const ServiceRecordResult& started) override;
    HistoryRead StreamHistory(const wxString& serial, ServiceHistorySink* sink,
                              wxString* error) override;
    wxString InterruptedOperation(const wxString& serial) override;
    bool LastCalibrations(std::vector<LastCalibration>* calibrations, wxString* error) override;

    // Writes the report (calibration done) and then the record, which names the report.
    // roomAfter: see AppendCsvRecord.
    ServiceRecordResult Record(const OperationOutcome& outcome, const ServiceContext& context,
                               uint64_t roomAfter = 0);

    const wxString& Folder() const { return m_folder; }
    wxString LogFile() const { return ServiceLogFile(m_folder); }

private:
    wxString m_folder;
    wxString m_startSerial;  // the started record's serial number and time cells
    wxString m_startTime;
};

#pragma once
// One line of the service log: what an operation did to which transmitter, when and by whom,
// as a CSV record (see csv_text.h for the quoting). Window-free and pure apart from
// MakeServiceContext, which reads the clock, the login name and the settings.
//
// The columns are fixed English names, so the file reads the same whatever language the
// program ran in and scripts can address columns by name; new columns only ever go at the end.

#include <ctime>
#include <vector>

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "record/record_chain.h"
#include "core/settings.h"

// Who, when and with which program a record is written.
struct ServiceContext
{
    time_t when = 0;          // seconds since the epoch; shown as local time with its offset
    wxString programVersion;  // e.g. "V1.00.000.0001"
    wxString user;            // login name of the computer user
    wxString technician;      // [Service] Technician, else the login name
    int calibrationIntervalMonths = 0;  // [Service] CalibrationIntervalMonths; 0: not set
    time_t issued = 0;                  // when the report was made (0: at when)
    wxString laboratory;                // [Service] Laboratory: who calibrates
    wxString laboratoryAddress;         // [Service] LaboratoryAddress
    wxString approvedBy;                // [Service] ApprovedBy: who authorises reports; "": signed
};

// Now, the login name, the technician from the installed settings (group "Service", key
// "Technician"; empty or missing: the login name), the calibration interval, the laboratory,
// its address and who approves reports (keys Laboratory, LaboratoryAddress, ApprovedBy).
ServiceContext MakeServiceContext(const wxString& programVersion,
                                  const Settings& settings = Settings());

// Local time in ISO 8601 with its offset from UTC: "2026-12-15T11:33:09+01:00".
wxString IsoLocalTime(time_t when);

// "calibration", "factory-reset", "measurement-rate", "auto-calibration", "verification".
wxString OperationKindName(OperationKind kind);
// "done", "refused", "failed", "unverified", "started", "interrupted".
wxString OperationResultName(OperationResult result);
// "ok", "FAILED", "unverified", "not-sent", "planned".
wxString WriteStateName(WriteState state);

// The writes as one readable cell, in order:
// "customer 0x58: 00 00 00 80 ok; customer 0x5e: E8 03 FAILED"; a started record lists the
// planned writes ("... planned").
wxString FormatWrites(const std::vector<TransmitterWrite>& writes);

// Names of the columns in file order.
const std::vector<wxString>& ServiceLogColumns();
// Whether columns is the header of a service log: today's columns, or their start (a log
// begun by an older program); none for a missing or empty file.
bool IsServiceLogHeader(const std::vector<wxString>& columns);
// Whether column i holds outside text (neutralised on writing, restored on reading) rather
// than a number or a word the program writes itself.
bool IsServiceLogTextColumn(size_t column);

// The report number of a report file name (or path): the name without its folder and ".html"
// (serial number, date and
// time, and "_2", "_3", ... when the name was taken), unique in the service folder.
wxString ReportNumberOf(const wxString& reportFile);

// The header line and a record, each without its line end. reportFile is the calibration
// report's file name ("" when there is none); chain: the last four cells (record_chain.h).
wxString ServiceLogHeaderLine();
wxString FormatServiceRecord(const OperationOutcome& outcome, const ServiceContext& context,
                             const wxString& reportFile,
                             const RecordChainCells& chain = RecordChainCells());

#pragma once
// The service log file: the folder "service" beside the settings file, the file
// service-log.csv in it (UTF-8, one header line, one record per line, CR LF line ends) and the
// calibration reports in service/reports; appending a line and reading the table back. What
// goes into a line is service_record.h's, the journal of operations csv_service_journal.h's.
// Window-free; errors are results with a text for the user, never exceptions and never
// message boxes.
//
// Appending is safe against the things that happen to a file people rely on: another program
// appending at the same time (an exclusive lock; a record leaves in one write at the end),
// a power cut (each record is on the disk before the call returns; a last line torn by a cut
// is ended before the next record, so the two never merge), a full disk (a record that could
// not be written whole is taken back).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "record/record_file.h"

// <folder of iniPath>/service, the service folder beside the settings file.
wxString ServiceFolderFor(const wxString& iniPath);
// <serviceFolder>/service-log.csv and <serviceFolder>/reports.
wxString ServiceLogFile(const wxString& serviceFolder);
wxString ServiceReportsFolder(const wxString& serviceFolder);
// <serviceFolder>/service-log-unrecorded.csv: the side note of operations whose started record
// is in the log but whose completion could not be written (columns serial_number, started,
// result, writes), so that the start does not read as an interrupted operation.
wxString UnrecordedCompletionsFile(const wxString& serviceFolder);

// How long an append waits for another program's lock before it gives up (ms).
constexpr int kServiceLogLockTimeoutMs = 10000;

// Appends record (one line, without its line end) to the CSV file at path, creating the file
// with headerLine when it is new or empty. See the top of this file for the guarantees.
// olderHeader: a file whose header is the start of headerLine (whole columns: a log begun by an
// older program) takes the record too; its header is never rewritten.
// roomAfter: bytes that must stay free on the file system after this record (the room for
// the record that completes it); with less, nothing is written and *error says so.
// Safe from several threads at once: the appends of one program take turns (and the file
// lock keeps other programs out), each reading the last line and appending after it.
bool AppendCsvRecord(const wxString& path, const wxString& headerLine, const wxString& record,
                     wxString* error, bool olderHeader = false, uint64_t roomAfter = 0);

// The record of an appended line made while the file is locked, from the file's last record
// line as it stands (bytes without the line end; "" when the file is new, holds its header
// only, or ends in a line torn by a power cut): how a line is chained to the one before it.
using CsvRecordMaker = std::function<wxString(const std::string& lastLine)>;
bool AppendCsvRecordAfter(const wxString& path, const wxString& headerLine,
                          const CsvRecordMaker& makeRecord, wxString* error,
                          bool olderHeader = false, uint64_t roomAfter = 0);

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

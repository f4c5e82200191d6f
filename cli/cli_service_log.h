#pragma once
// brenta-cli's service record: every outcome the core reports is recorded by a ServiceRecorder
// into the journal in the service folder beside the settings file in use (and a calibration
// that was done gets a report). After the command, FinishRecord tells the user on stderr what
// is missing and turns the exit status into its "record missing" form; `history` reads the
// journal back. Window-free.

#include <wx/string.h>

#include "record/service_recorder.h"
#include "record/service_store.h"

// Added to the exit status when an outcome's record or report could not be written: 4 (the
// operation was done) or 5 (it was refused or failed).
constexpr int kExitRecordMissing = 4;

// After the command: prints the warning (stderr) and the calibration report's path (stdout) of
// the operation's outcome the recorder recorded; returns status, plus kExitRecordMissing when
// something is missing. status as it is when no operation ended.
int FinishRecord(const ServiceRecorder& recorder, int status);

// The notice of the transmitter's interrupted last operation (ServiceStore), on stderr.
void TellInterruptedOperation(ServiceStore& store, const wxString& serial);

// The version text of the running program ("V1.00.000.0001"), as the About box shows it.
wxString CliProgramVersion();

// brenta-cli history: the records of the service folder, optionally of one serial number,
// as text or JSON on stdout. Exit status kExitDone, kExitFailed when the log cannot be read, or
// kExitRecordMissing when the file in its place is no service log (another header).
int RunHistory(const wxString& serviceFolder, const wxString& serial, bool json);

// brenta-cli history --verify: checks the service log's hash chain (record_chain.h). Exit
// status kExitDone with the number of lines checked on stdout, kExitFailed naming the first
// line changed, removed or inserted (stderr), or when the log cannot be read.
int RunHistoryVerify(const wxString& serviceFolder);

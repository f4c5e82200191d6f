#pragma once
// brenta-cli's service log: every outcome the core reports becomes a record in the service
// folder beside the settings file in use (and a calibration that was done a report); then the
// outcome goes on to the next observer. After the command, Finish tells the user on stderr
// what is missing and turns the exit status into its "record missing" form. Window-free.

#include "core/operation_outcome.h"
#include "core/service_log.h"

// Added to the exit status when an outcome's record or report could not be written: 4 (the
// operation was done) or 5 (it was refused or failed).
constexpr int kExitRecordMissing = 4;

class CliServiceLog : public OperationObserver
{
public:
    CliServiceLog(const wxString& serviceFolder, const wxString& programVersion,
                  OperationObserver* next);

    void OnOperationStart(const OperationOutcome& outcome) override;
    bool StartRecorded(wxString* reason) const override;
    void OnOperationEnd(const OperationOutcome& outcome) override;

    // Prints the warning (stderr) and the calibration report's path (stdout) of the
    // operation's outcome; returns status, plus kExitRecordMissing when something is missing.
    int Finish(int status) const;

private:
    ServiceLog m_log;
    OperationObserver* m_next;
    bool m_recorded = false;
};

// The version text of the running program ("V1.00.000.0001"), as the About box shows it.
wxString CliProgramVersion();

// brenta-cli history: the records of the service folder, optionally of one serial number,
// as text or JSON on stdout. Exit status kExitDone, kExitFailed when the log cannot be read, or
// kExitRecordMissing when the file in its place is no service log (another header).
int RunHistory(const wxString& serviceFolder, const wxString& serial, bool json);

#pragma once
// The window program's service log: records every operation's outcome (and writes the report
// of a calibration that was done), tells the technician in a warning box when a record or
// report is missing, and passes the outcome on to an observer a caller installed. GUI thread.

#include <functional>

#include "core/operation_outcome.h"
#include "core/service_log.h"

class WindowServiceLog : public OperationObserver
{
public:
    // warn shows a warning text (the application's message box); it is not called while the
    // program shuts down in the middle of an operation.
    WindowServiceLog(const wxString& serviceFolder, const wxString& programVersion,
                     std::function<void(const wxString&)> warn);

    void OnOperationStart(const OperationOutcome& outcome) override;
    bool StartRecorded(wxString* reason) const override;
    void OnOperationEnd(const OperationOutcome& outcome) override;

    // Shows the result of an operation once it is recorded (the result window).
    void
    SetResultShower(std::function<void(const OperationOutcome&, const ServiceRecordResult&)> show)
    {
        m_show = std::move(show);
    }
    // Called after the record (not owned; null: none).
    void SetNext(OperationObserver* next) { m_next = next; }
    ServiceLog& Log() { return m_log; }

private:
    ServiceLog m_log;
    std::function<void(const wxString&)> m_warn;
    OperationObserver* m_next = nullptr;
    std::function<void(const OperationOutcome&, const ServiceRecordResult&)> m_show;
};

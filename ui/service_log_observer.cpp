#include "ui/service_log_observer.h"

WindowServiceLog::WindowServiceLog(const wxString& serviceFolder, const wxString& programVersion,
                                   std::function<void(const wxString&)> warn)
    : m_log(serviceFolder, programVersion), m_warn(std::move(warn))
{
}

void WindowServiceLog::OnOperationStart(const OperationOutcome& outcome)
{
    m_log.OnOperationStart(outcome);
    if (m_next)
        m_next->OnOperationStart(outcome);
}

bool WindowServiceLog::StartRecorded(wxString* reason) const
{
    return m_log.StartRecorded(reason) && (!m_next || m_next->StartRecorded(reason));
}

void WindowServiceLog::OnOperationEnd(const OperationOutcome& outcome)
{
    // The record first: it must exist whatever the next observer does.
    m_log.OnOperationEnd(outcome);
    const wxString warning = ServiceRecordWarning(m_log.LastResult());
    // A refusal for want of a record was the technician's own answer to the question: no box.
    if (!warning.empty() && m_warn && !m_log.LastResult().startRefused)
        m_warn(warning);
    if (m_show)
        m_show(outcome, m_log.LastResult());
    if (m_next)
        m_next->OnOperationEnd(outcome);
}

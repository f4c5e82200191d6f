#include "record/service_recorder.h"

ServiceRecorder::ServiceRecorder(ServiceStore* store, const wxString& programVersion)
    : m_store(store), m_programVersion(programVersion)
{
}

ServiceContext ServiceRecorder::ContextOf(const OperationOutcome& outcome) const
{
    ServiceContext context = MakeServiceContext(m_programVersion, m_settings);
    if (outcome.when != 0)
        context.when = outcome.when;
    return context;
}

void ServiceRecorder::OnOperationStart(const OperationOutcome& outcome)
{
    m_start = m_store->AppendStarted(outcome, ContextOf(outcome));
    if (m_next)
        m_next->OnOperationStart(outcome);
}

bool ServiceRecorder::StartRecorded(wxString* reason) const
{
    if (!m_start.recordWritten)
    {
        *reason = m_start.recordError;
        return false;
    }
    return !m_next || m_next->StartRecorded(reason);
}

void ServiceRecorder::OnOperationEnd(const OperationOutcome& outcome)
{
    const bool startMissing = !m_start.recordWritten && !m_start.recordError.empty();
    if (startMissing && outcome.result == OperationResult::Refused && outcome.writes.empty())
    {
        // Refused because the start could not be recorded: nothing reached the transmitter,
        // and the store that could not take the start is not tried again.
        m_last = m_start;
        m_last.startRefused = true;
    }
    else
    {
        m_last = m_store->Complete(outcome, ContextOf(outcome), m_start);
        if (startMissing && m_last.recordWritten)
        {
            // The completion made it, the start did not: still a missing entry worth telling.
            m_last.recordWritten = false;
            m_last.recordError = m_start.recordError;
        }
    }
    m_start = ServiceRecordResult();
    m_reported = true;
    if (m_handler)
        m_handler(outcome, m_last);
    if (m_next)
        m_next->OnOperationEnd(outcome);
}

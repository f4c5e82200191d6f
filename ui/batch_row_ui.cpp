/*
 * Stands between a session and its row: questions are answered at once from m_request, while
 * readings and messages leave through the sink. Failures, notices and check results share the one
 * note function, so in the row a later text replaces an earlier one. A sink function that is not
 * set drops its message.
 */
#include "ui/batch_row_ui.h"

#include <chrono>
#include <thread>

#include "core/transmitter_session.h"

BatchRowUi::BatchRowUi(TransmitterSession& session, Sink sink)
    : m_session(session), m_sink(std::move(sink))
{
}

void BatchRowUi::ShowProgress(const wxString&)
{
    // The row's result column says that its operation runs; the steps are not shown.
}

bool BatchRowUi::AskReference(double, double* reference)
{
    *reference = m_request.reference;
    return true;
}

ReferenceChoice BatchRowUi::AskCalibrationReference(double, double, double, double* reference)
{
    *reference = m_request.reference;
    return m_request.checkOnly ? ReferenceChoice::CheckOnly : ReferenceChoice::Calibrate;
}

bool BatchRowUi::WaitAsLeftCheck(double secondsLeft)
{
    if (m_session.IsStopping())
        return false;
    // Short steps let a stop be noticed soon: with 5 s left it sleeps 0.2 s, with 0.05 s left just
    // that, and at zero or below not at all.
    const double step = secondsLeft < 0.2 ? secondsLeft : 0.2;
    if (step > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(step));
    return !m_session.IsStopping();
}

void BatchRowUi::ShowStability(const StabilityState& state)
{
    const ReadingSeries& readings = m_session.GetReadings();
    if (m_sink.reading && !readings.Empty())
        m_sink.reading(readings.Newest(), state);
}

bool BatchRowUi::AskYesNo(const wxString&)
{
    return m_request.answerYes;
}

bool BatchRowUi::AskWriteWithoutRecord(const wxString&)
{
    // A batch never writes without a record: the row ends refused and says why.
    return false;
}

void BatchRowUi::ShowFailure(const wxString& text)
{
    if (m_sink.note)
        m_sink.note(text);
}

void BatchRowUi::ShowNotice(const wxString& text)
{
    ShowFailure(text);
}

void BatchRowUi::ShowCheckResult(const wxString& text)
{
    ShowFailure(text);
}

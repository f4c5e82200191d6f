// One row of the window for several transmitters: the jobs on its worker thread and what their
// results make of the row on the window's thread.

#include "ui/batch_row.h"

#include <cmath>

#include <wx/intl.h>

#include "core/tolerance_verdict.h"
#include "core/transmitter_session.h"
#include "record/service_store.h"

// Wires up the chain from session to row, while no job has been posted yet: the recorder writes to
// the journal, the session speaks to m_ui and reports its outcomes to the recorder. The session
// and the recorder are handed plain pointers, so the objects behind them must stay in place while
// the worker lives; the order of the members in the class sees to that.
BatchRow::BatchRow(int id, const wxString& port, const PortAddress& address,
                   const Settings& settings, const wxString& serviceFolder,
                   const wxString& programVersion, Poster poster)
    : m_id(id), m_port(port), m_post(std::move(poster)),
      m_journal(std::make_unique<CsvServiceJournal>(serviceFolder)),
      m_recorder(std::make_unique<ServiceRecorder>(m_journal.get(), programVersion)),
      m_worker(std::make_unique<TransmitterWorker>(settings, address))
{
    report.port = port;
    TransmitterSession& session = m_worker->Connection().Session();
    BatchRowUi::Sink sink;
    // Reading and state are captured by value, because the posted function runs later on another
    // thread, when the session may have moved on.
    sink.reading = [this](const Reading& r, const StabilityState& s)
    { m_post([r, s](BatchRow& row) { row.OnReading(r, s); }); };
    sink.note = [this](const wxString& text)
    {
        // An empty text is dropped here; passed on, it would wipe the note the row already shows.
        if (text.empty())
            return;
        m_post([text](BatchRow& row) { row.note = text, row.Changed(); });
    };
    m_ui = std::make_unique<BatchRowUi>(session, std::move(sink));
    session.SetUi(m_ui.get());
    // The recorder records first (on the worker's thread), then the row hears of it.
    m_recorder->SetResultHandler(
        [this](const OperationOutcome& outcome, const ServiceRecordResult& record)
        { m_post([outcome, record](BatchRow& row) { row.OnOutcome(outcome, record); }); });
    session.SetOperationObserver(m_recorder.get());
}

BatchRow::~BatchRow()
{
    // Jobs hold this and use m_post, m_ui and m_journal, so the worker has to be gone before any
    // of them.
    m_worker.reset();
}

void BatchRow::Start()
{
    // The open is posted ahead of the job below, which relies on its LastResult(). Both are in
    // place before the worker starts.
    m_worker->PostOpen();
    m_worker->Post(
        [this](TransmitterConnection& connection)
        {
            const ConnectionResult result = connection.LastResult();
            TransmitterSession& session = connection.Session();
            // read: the transmitter answered and was read; the text is then a notice (its last
            // operation never completed, as the main window says after a read), else why not.
            const bool read = result.Reachable() && session.ReadTransmitter();
            // A reference into the session, which belongs to the worker. The strings are copied
            // out of it, and the function posted below must not use id itself.
            const TransmitterSnapshot& id = session.GetSnapshot();
            const wxString serialNumber = id.valid ? id.serialNumber : wxString();
            const wxString typeText = id.valid ? id.typeText : wxString();
            wxString text;
            if (!result.Reachable())
                text = TransmitterConnection::Describe(result);
            else if (!read)
                text = session.GetErrors();
            else
                text = m_journal->InterruptedOperation(serialNumber);
            m_post([=](BatchRow& row)
                   { row.OnOpened(result, read, text, serialNumber, typeText); });
        });
    m_worker->Start();
}

bool BatchRow::PostPoll()
{
    // One poll at a time: without the flag, a timer faster than a slow transmitter would pile up
    // jobs. The flag is set here and cleared in the posted functions, which run on the window's
    // thread, so it needs no lock.
    if (m_pollPending || (phase != BatchRowPhase::Ready && phase != BatchRowPhase::Ended))
        return false;
    m_pollPending = true;
    m_worker->Post(
        [this](TransmitterConnection& connection)
        {
            TransmitterSession& session = connection.Session();
            MeasuredValues values;
            // A read that reports success but leaves the series empty counts as a failed poll too,
            // as there is no newest reading to show.
            if (session.ReadValues(&values) && !session.GetReadings().Empty())
            {
                const Reading r = session.GetReadings().Newest();
                const StabilityState s = session.AssessStabilityNow();
                // The flag falls before OnReading(), so a changed handler called from there can
                // already post the next poll.
                m_post([r, s](BatchRow& row) { row.m_pollPending = false, row.OnReading(r, s); });
                return;
            }
            const bool lost = connection.IsLost();
            m_post([lost](BatchRow& row) { row.m_pollPending = false, row.OnPollFailed(lost); });
        });
    return true;
}

// Resets the row first and posts the job last, so nothing the job sends back can be overwritten by
// the reset. The phase is not tested here; choosing an idle, reachable row is up to the caller.
void BatchRow::PostOperation(const BatchRequest& request, bool force, double timeoutSeconds)
{
    phase = BatchRowPhase::Running;
    unsettled = false;
    inBatch = true;
    asFound.clear();
    result = request.checkOnly ? _("Pruefung laeuft...") : _("Kundenkalibration laeuft...");
    verdict.clear();
    note.clear();
    // A fresh report row drops the last outcome and its ended mark, and with them the port, which
    // is therefore set again.
    report = BatchReportRow();
    report.port = m_port;
    Changed();
    BatchRequest asked = request;
    asked.answerYes = request.answerYes || force;
    m_worker->Post(
        [this, asked, force, timeoutSeconds](TransmitterConnection& connection)
        {
            TransmitterSession& session = connection.Session();
            // Set inside the job, on the thread that reads it: an operation still running keeps
            // its own request until it is through.
            m_ui->SetRequest(asked);
            // With force the session asks instead of waiting, and BatchRowUi::AskYesNo() says yes,
            // because answerYes was set above.
            session.SetStabilityPolicy(force ? StabilityPolicy::Ask : StabilityPolicy::Wait,
                                       timeoutSeconds);
            // The count tells whether the operation came as far as an outcome: 3 before and 3
            // after means it ended earlier, 4 after means that there is one.
            const uint64_t before = session.GetOutcomeCount();
            if (asked.checkOnly)
                session.VerifyReading();
            else
                session.CalibrateCustomer();
            const bool hadOutcome = session.GetOutcomeCount() != before;
            const bool lost = connection.IsLost();
            // The recorder's handler posts from within the operation, so OnOutcome() is queued
            // ahead of this call.
            m_post([hadOutcome, lost](BatchRow& row)
                   { row.OnOperationReturned(hadOutcome, lost); });
        });
}

void BatchRow::Stop()
{
    m_worker->RequestStop();
}

void BatchRow::Changed()
{
    if (changed)
        changed(*this);
}

void BatchRow::OnOpened(const ConnectionResult& opened, bool read, const wxString& text,
                        const wxString& serialNumber, const wxString& typeText)
{
    serial = serialNumber;
    type = typeText;
    phase = read ? BatchRowPhase::Ready : BatchRowPhase::PortFailed;
    note = text;
    // The firmware hint gives way to the notice of an interrupted operation; it fills the note
    // only when that is empty.
    if (read && note.empty() && opened.status == ConnectionStatus::FirmwareOutdated)
        note = TransmitterConnection::Describe(opened);
    Changed();
}

void BatchRow::OnReading(const Reading& r, const StabilityState& state)
{
    // Comes from polls and from a running operation alike, so the phase is left as it is.
    trend.Add(r);
    reading = r.co2Avg;
    stability = StabilityStateText(state);
    Changed();
}

wxString BatchRow::LostText()
{
    // TRANSLATORS: a row of the window for several transmitters: its port's device went away
    // (adapter unplugged, the line hung up).
    return _("Verbindung verloren: das Geraet ist nicht mehr da!");
}

void BatchRow::OnPollFailed(bool lost)
{
    // TRANSLATORS: a row of the window for several transmitters: a value read got no answer.
    note = lost ? LostText() : _("Der Transmitter antwortet nicht!");
    // A lost device ends the polling, since PostPoll() refuses this phase. After a mere missing
    // answer the phase stays and the next poll tries again.
    if (lost)
        phase = BatchRowPhase::PortFailed;
    Changed();
}

void BatchRow::OnOutcome(const OperationOutcome& outcome, const ServiceRecordResult& record)
{
    // Set before BatchResultText() below, which is given the report as filled in here. The phase
    // stays Running until OnOperationReturned().
    report.ended = true;
    report.outcome = outcome;
    report.record = record;
    const CalibrationEvidence& e = outcome.evidence;
    const bool check = outcome.kind == OperationKind::Verification;
    asFound.clear();
    if (outcome.asFound.valid && std::isfinite(outcome.asFound.reading))
        asFound = wxString::Format(wxT("%.1f ppm"), outcome.asFound.reading);
    if (e.present && e.found != CheckVerdict::None)
        asFound += wxT(" (") + CheckVerdictText(e.found) + wxT(")");
    result = BatchResultText(report);
    if (!check && e.present && e.leftCheck == AsLeftCheck::Done)
        result += wxString::Format(wxT(", %.1f ppm"), e.leftReading);
    // A check is judged by the reading it found, a calibration by the one it left.
    verdict = e.present ? CheckVerdictText(check ? e.found : e.left) : wxString();
    note = outcome.reason;
    const wxString warning = ServiceRecordWarning(record);
    if (!warning.empty())
        note = note.empty() ? warning : note + wxT(" ") + warning;
    // Just this combination marks the row as unsettled: a calibration refused because the reading
    // was unstable. A refusal for another reason, or an unstable check, leaves it false.
    unsettled = outcome.kind == OperationKind::Calibration &&
                outcome.result == OperationResult::Refused &&
                outcome.stability.verdict == StabilityVerdict::Unstable;
    Changed();
}

void BatchRow::OnOperationReturned(bool hadOutcome, bool lost)
{
    phase = lost ? BatchRowPhase::PortFailed : BatchRowPhase::Ended;
    // Without an outcome OnOutcome() never ran, so report.ended is still false from
    // PostOperation(). The note then holds what the session last said through the sink, unless the
    // lost device replaces it.
    if (!hadOutcome)
    {
        // Ended before anything was recorded (a typing error, a stop): the row says why.
        result = BatchResultText(report);
        if (lost)
            note = LostText();
        report.note = note;
    }
    Changed();
    // Called last, when the phase is no longer Running and the row has been redrawn, so the
    // handler sees the final state.
    if (operationEnded)
        operationEnded(*this);
}

// The one-point customer calibration and the check against a reference gas, as small steps:
// read and assess, judge the as-found reading, ask for the request and take a settled reading,
// plan the writes as data, write through the single write path, take the as-left reading.
// The calibration and the check share their way to a settled reading and a reference; they
// differ only in what they do with it.

#include <algorithm>
#include <chrono>
#include <cmath>

#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/calibration.h"
#include "core/calibration_request.h"
#include "core/tolerance_verdict.h"
#include "core/transmitter_model.h"
#include "core/transmitter_session.h"
#include "core/transmitter_session_scopes.h"

using namespace transmitter;

// What one reference operation carries from step to step.
struct TransmitterSession::ReferenceRun
{
    bool verification = false;  // asked as a check: the dialog cannot make it a calibration
    bool checkOnly = false;     // this pass is a check (asked so, or chosen in the dialog)
    CalibrationParams params;
    CalibrationVerdict verdict = CalibrationVerdict::Accepted;
    StabilitySettings settings;
    CalibrationRequest request;  // one point, filled from the front end's answers
    MeasuredValues values;
    StabilityState state;
    StabilityVerdict stability = StabilityVerdict::NotAssessed;

    CalibrationPoint& Point() { return request.points.front(); }
    double Reference() const { return request.points.front().referencePpm; }
};

namespace
{

// By how much a calibration beyond the limits is off: the new offset and gain factor it would
// have written, each with its limit; "" when they could not be computed.
wxString DeviationFiguresText(const CalibrationParams& p, double newOffset, double newGain)
{
    if (!std::isfinite(newOffset) || !std::isfinite(newGain) || !(p.rawScale != 0) ||
        !(p.gainUnity != 0))
        return wxString();
    // TRANSLATORS: after "weicht zu stark ... ab": %+.0f the new offset in ppm, %s "+-" sign,
    // %.0f its limit; %.4f the new gain factor, then the lowest and highest one allowed.
    return wxT("\n") +
           wxString::Format(_("Offset %+.0f ppm (Grenze %s%.0f ppm), Verstaerkungsfaktor %.4f "
                              "(Grenze %.4f bis %.4f)."),
                            std::trunc(newOffset / p.rawScale), wxT("\u00b1"), p.maxOffset,
                            newGain / p.gainUnity, 1 - p.maxGainDeviation, 1 + p.maxGainDeviation);
}

// Why a calibration is refused without writing anything.
wxString RefusalText(CalibrationVerdict verdict)
{
    switch (verdict)
    {
    case CalibrationVerdict::Accepted:
        break;
    case CalibrationVerdict::DeviationTooLarge:
        return _("Die aktuelle Kalibration weicht zu stark von der Werkskalibration ab!\n"
                 "Bitte ueberpruefen Sie Ihren Aufbau oder kontaktieren Sie den Halvor "
                 "Kundendienst!");
    case CalibrationVerdict::StoredGainZero:
        // TRANSLATORS: the gain word stored in the transmitter is 0, so the current
        // correction cannot be taken out of the reading.
        return _("Kalibration nicht moeglich: gespeicherter Verstaerkungsfaktor ist 0, keine "
                 "Aenderungen vorgenommen!");
    case CalibrationVerdict::RangeNotFinite:
        // TRANSLATORS: the CO2 measuring range read from the factory area is not a number.
        return _("Kalibration nicht moeglich: Messbereich des Transmitters ungueltig, keine "
                 "Aenderungen vorgenommen!");
    case CalibrationVerdict::ReadingAtPivot:
        // TRANSLATORS: the current reading equals the stored calibration point of the other
        // half of the measuring range, so no correction line can be computed.
        return _("Kalibration nicht moeglich: Messwert liegt auf dem Kalibrationspunkt der "
                 "anderen Bereichshaelfte, keine Aenderungen vorgenommen!");
    case CalibrationVerdict::WordOutOfRange:
        // TRANSLATORS: a computed value does not fit the transmitter's 16-bit memory word.
        return _("Kalibration nicht moeglich: Kalibrationswerte ausserhalb des zulaessigen "
                 "Bereichs, keine Aenderungen vorgenommen!");
    case CalibrationVerdict::ReadingMissing:
        // TRANSLATORS: the answer to the value read did not carry the averaged CO2 reading.
        return _("Kalibration nicht moeglich: der Transmitter hat keinen CO2-Messwert "
                 "geliefert, keine Aenderungen vorgenommen!");
    }
    return wxString();
}

wxString CancelledText(bool verification)
{
    return verification ? _("Pruefung abgebrochen, keine Aenderungen vorgenommen!")
                        : _("Kundenkalibration abgebrochen, keine Aenderungen vorgenommen!");
}

}  // namespace

void TransmitterSession::CalibrateCustomer()
{
    RunReferenceOperation(false);
}

void TransmitterSession::VerifyReading()
{
    RunReferenceOperation(true);
}

void TransmitterSession::RunReferenceOperation(bool checkOnly)
{
    OperationScope scope(*this);
    // A refusal or failure is recorded, with what the read found: the technician asked for a
    // calibration (or a check) and it did not happen. A cancel or a typing error is not.
    if (!BeginOperationRead(checkOnly ? OperationKind::Verification : OperationKind::Calibration))
        return;
    BusyScope busy(m_ui);
    Progress(checkOnly ? _("Pruefung laeuft...") : _("Kundenkalibration laeuft..."));

    ReferenceRun run;
    run.verification = run.checkOnly = checkOnly;
    run.request.mode = checkOnly ? CalibrationMode::Verify : CalibrationMode::Calibrate;
    run.request.points.resize(1);
    run.request.policy = m_stabilityPolicy;
    run.request.timeoutSeconds = m_waitTimeout;
    if (!JudgeAsFound(&run))
        return;
    for (;;)
    {
        if (AskRequest(&run) == Step::Ended)
            return;
        const Step taken = TakeSettledReading(&run);
        if (taken == Step::Ended)
            return;
        if (taken == Step::Next)
            break;
        // Again: back to the dialog, with the reference kept, to wait a little longer.
    }
    RecordAsFound(&run);
    if (run.checkOnly)
        return CompleteCheck(run);

    std::vector<TransmitterWrite> writes;
    if (!PlanOnePointWrites(&run, &writes))
        return;
    const double reference = run.Reference();
    // The re-read shows the new calibration date; success is not announced. Once every write
    // took, the reading after the transmitter's next measurement is judged against the
    // reference.
    FinishWrites(RunWrites(writes), WriteFailedText(), [&] { CheckAsLeft(reference); });
}

// What was read must allow a calibration at all, before the technician is asked (a check
// writes nothing and needs only the reading); then the reading now is the as-found one.
bool TransmitterSession::JudgeAsFound(ReferenceRun* run)
{
    run->params = MakeCO2CalibrationParams(m_customerImage, m_rangeLow, m_rangeHigh);
    run->verdict = CheckCalibrationInputs(run->params);
    if (!run->checkOnly && run->verdict != CalibrationVerdict::Accepted)
    {
        EndEarly(OperationResult::Refused, RefusalText(run->verdict));
        return false;
    }
    run->settings = GetStabilitySettings();
    if (!ReadValues(&run->values))
    {
        EndReadFailed();
        return false;
    }
    return AcceptReading(run);
}

// Value 4 is the averaged CO2 reading (ppm, unscaled). One that the answer did not carry
// stays NaN and is refused: taken as 0 ppm it would make a gross miscalibration. A reading
// the answer did not carry is a failed read, not a refusal of the values.
bool TransmitterSession::AcceptReading(ReferenceRun* run)
{
    SetCalibrationReading(&run->params, run->values.co2Avg);
    m_outcome.asFound.reading = run->params.measured;
    run->verdict = CheckCalibrationReading(run->params);
    if (run->verdict == CalibrationVerdict::ReadingMissing ||
        (!run->checkOnly && run->verdict != CalibrationVerdict::Accepted))
    {
        EndEarly(run->verdict == CalibrationVerdict::ReadingMissing ? OperationResult::Failed
                                                                    : OperationResult::Refused,
                 RefusalText(run->verdict));
        return false;
    }
    return true;
}

// The front end's answer as the request's point, checked by the validator; an expired
// certificate only when the user says so.
TransmitterSession::Step TransmitterSession::AskRequest(ReferenceRun* run)
{
    CalibrationPoint& point = run->Point();
    const ReferenceChoice choice =
        m_ui ? m_ui->AskCalibrationReference(run->params.measured, m_rangeLow, m_rangeHigh,
                                             &point.referencePpm)
             : ReferenceChoice::Cancel;
    if (m_abandoned || IsStopping())
        return EndUnrecorded(), Step::Ended;
    if (choice == ReferenceChoice::Cancel)
    {
        Notice(CancelledText(run->verification));
        return EndUnrecorded(), Step::Ended;
    }
    run->checkOnly = run->verification || choice == ReferenceChoice::CheckOnly;
    run->request.mode = run->checkOnly ? CalibrationMode::Verify : CalibrationMode::Calibrate;
    m_outcome.kind = run->checkOnly ? OperationKind::Verification : OperationKind::Calibration;
    if (m_ui)
        m_ui->GetReferenceGas(&point.gas);
    const std::vector<RequestProblem> problems =
        ValidateCalibrationRequest(run->request, m_rangeLow, m_rangeHigh);
    if (!problems.empty())
    {
        // A typing error: nothing written, nothing recorded, as for a cancelled dialog.
        Failure(problems.front().text);
        return EndUnrecorded(), Step::Ended;
    }
    const bool gasConfirmed = ConfirmReferenceGas(&point.gas);
    if (m_abandoned || IsStopping())
        return EndUnrecorded(), Step::Ended;
    if (!gasConfirmed)
    {
        Notice(CancelledText(run->verification));
        return EndUnrecorded(), Step::Ended;
    }
    return Step::Next;
}

// The reading that counts, as the stability policy says. Again: the user wants to wait a
// little longer (back to the dialog).
TransmitterSession::Step TransmitterSession::TakeSettledReading(ReferenceRun* run)
{
    if (run->request.policy == StabilityPolicy::NotAssessed)
        return Step::Next;
    if (run->request.policy == StabilityPolicy::Wait)
        return WaitForSettledReading(run);

    // The reading taken now, after the reference was entered, is the one that counts.
    if (!ReadValues(&run->values))
        return EndReadFailed(), Step::Ended;
    if (!AcceptReading(run))
        return Step::Ended;
    run->state = AssessStabilityNow();
    if (run->state.kind == StabilityKind::Stable)
    {
        run->stability = StabilityVerdict::Stable;
        return Step::Next;
    }
    // TRANSLATORS: %s: why the reading is not yet stable (spread and drift with their
    // limits, or the time still to go).
    const wxString question = wxString::Format(
        run->checkOnly ? _("Der CO2-Messwert ist noch nicht stabil (%s). Trotzdem pruefen?")
                       : _("Der CO2-Messwert ist noch nicht stabil (%s). Trotzdem kalibrieren?"),
        StabilityFiguresText(run->state));
    const bool goOn = m_ui && m_ui->AskYesNo(question);
    if (m_abandoned || IsStopping())
        return EndUnrecorded(), Step::Ended;
    if (!goOn)
        return Step::Again;
    run->stability = StabilityVerdict::ConfirmedUnstable;
    return Step::Next;
}

TransmitterSession::Step TransmitterSession::WaitForSettledReading(ReferenceRun* run)
{
    const WaitResult waited = WaitForStable(run->settings, &run->values, &run->state);
    if (waited == WaitResult::Stopped)
        return EndUnrecorded(), Step::Ended;
    if (waited == WaitResult::ReadFailed)
        return EndReadFailed(), Step::Ended;
    if (waited == WaitResult::TimedOut)
    {
        // TRANSLATORS: %.0f: the time-out in seconds; %s: spread and drift with their
        // limits, or the time still to go.
        const wxString reason = wxString::Format(
            _("Der CO2-Messwert ist innerhalb von %.0f s nicht stabil geworden (%s), "
              "keine Aenderungen vorgenommen!"),
            run->request.timeoutSeconds, StabilityFiguresText(run->state));
        m_outcome.asFound.reading = run->state.latest;
        m_outcome.reference = run->Reference();
        m_outcome.stability = MakeStabilityRecord(StabilityVerdict::Unstable, run->state);
        StartEvidence(run->Point().gas, run->Reference(), run->state.latest);
        EndEarly(OperationResult::Refused, reason);
        return Step::Ended;
    }
    if (!AcceptReading(run))
        return Step::Ended;
    run->stability = StabilityVerdict::Stable;
    return Step::Next;
}

void TransmitterSession::RecordAsFound(ReferenceRun* run)
{
    run->params.reference = run->Reference();
    m_outcome.asFound.reading = run->params.measured;
    m_outcome.reference = run->Reference();
    m_outcome.stability = MakeStabilityRecord(run->stability, run->state);
    StartEvidence(run->Point().gas, run->Reference(), run->params.measured);
}

void TransmitterSession::CompleteCheck(const ReferenceRun& run)
{
    // TRANSLATORS: result of a check without calibrating: reading, reference, deviation.
    if (m_ui && !m_abandoned)
        m_ui->ShowCheckResult(wxString::Format(
            _("Pruefung: Messwert %.1f ppm, Referenz %.1f ppm, Abweichung "
              "%+.1f ppm. Keine Aenderungen vorgenommen."),
            run.params.measured, run.Reference(), run.params.measured - run.Reference()));
    Progress(wxEmptyString);
    EndOutcome(OperationResult::Done, wxString());
}

// The correction through the point, encoded and confirmed; false when refused or declined
// (the outcome is settled then).
bool TransmitterSession::PlanOnePointWrites(ReferenceRun* run,
                                            std::vector<TransmitterWrite>* writes)
{
    double newOffset = 0, newGain = 0;
    bool upperHalf = false;
    CalibrationVerdict verdict = EvaluateCalibration(run->params, &newOffset, &newGain, &upperHalf);
    CalibrationWrite words;
    if (verdict == CalibrationVerdict::DeviationTooLarge)
    {
        m_outcome.refusedForDeviation = true;
        EndEarly(OperationResult::Refused,
                 RefusalText(verdict) + DeviationFiguresText(run->params, newOffset, newGain));
        return false;
    }
    if (verdict == CalibrationVerdict::Accepted)
        verdict = EncodeCalibration(run->params, newOffset, newGain, upperHalf, &words);
    if (verdict != CalibrationVerdict::Accepted)
    {
        EndEarly(OperationResult::Refused, RefusalText(verdict));
        return false;
    }

    CalibrationPlan plan;
    StampCalibrationDate(plan.date);
    plan.measured = run->params.measured;
    plan.uncorrected = run->params.uncorrected;
    plan.reference = run->Reference();
    plan.newOffset = int16_t(words.words[0] | (words.words[1] << 8));
    plan.newGain = uint16_t(words.words[2] | (words.words[3] << 8));
    plan.upperHalf = upperHalf;
    plan.pointAddress = words.pointAddress;
    plan.pointValue = uint16_t(words.point[0] | (words.point[1] << 8));
    const bool go = !m_ui || m_ui->ConfirmCalibration(plan);
    if (m_abandoned || !go || IsStopping())
    {
        // Declined (or stopped at the question): nothing written, nothing recorded.
        if (!m_abandoned && !IsStopping())
            Notice(CancelledText(false));
        EndUnrecorded();
        return false;
    }
    *writes = CalibrationWrites(
        {{MemoryArea::Customer, kCustomerOffset, std::vector<uint8_t>(words.words, words.words + 4),
          WriteState::Planned},
         {MemoryArea::Customer, words.pointAddress,
          std::vector<uint8_t>(words.point, words.point + 2), WriteState::Planned}},
        plan.date);
    return true;
}

// An expired certificate is used only when the user says so; the record keeps that he did.
bool TransmitterSession::ConfirmReferenceGas(ReferenceGas* gas)
{
    gas->expiredConfirmed = false;
    if (!IsGasExpired(*gas, wxDateTime::Today()))
        return true;
    const bool yes =
        m_ui &&
        m_ui->AskYesNo(_("Das Zertifikat des Pruefgases ist abgelaufen. Trotzdem fortfahren?"));
    gas->expiredConfirmed = yes;
    return yes;
}

void TransmitterSession::StartEvidence(const ReferenceGas& gas, double reference,
                                       double foundReading)
{
    CalibrationEvidence& e = m_outcome.evidence;
    e = CalibrationEvidence{};
    e.present = true;
    e.gas = gas;
    if (m_ui)
        m_ui->GetServiceSite(&e.site);
    e.tolerance = m_settings.GetTolerance();
    e.tolerancePpm = PermittedError(e.tolerance, reference);
    e.found = JudgeReading(foundReading, reference, e.tolerancePpm);
    m_evidenceStart = std::chrono::steady_clock::now();
    // The readings of the stability window before it, for the report's plot; seconds are
    // counted from the reading the operation used (negative before it).
    const double now = MonotonicNow();
    const double from = std::max(now - GetStabilitySettings().window, m_readings.LastChange());
    for (size_t i = m_readings.LowerBound(from); i < m_readings.Size(); ++i)
    {
        const Reading& r = m_readings.At(i);
        if (!std::isnan(r.co2Avg) && r.monotonic < now - 0.001)
            e.readings.push_back({r.monotonic - now, r.co2Avg, false});
    }
    e.readings.push_back({0.0, foundReading, false});
}

// After the writes the transmitter still shows readings made with the old correction words
// until its next measurement: wait for it (the user may skip the wait), then read and judge.
void TransmitterSession::CheckAsLeft(double reference)
{
    using Clock = std::chrono::steady_clock;
    CalibrationEvidence& e = m_outcome.evidence;
    auto since = [](Clock::time_point t)
    { return std::chrono::duration<double>(Clock::now() - t).count(); };
    const double delay = m_settings.VerifyDelay(m_measRate);
    // Readings during the wait show the change in the report's plot.
    constexpr double kPollSeconds = 2;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastPoll = start;
    for (double elapsed = 0; elapsed < delay; elapsed = since(start))
    {
        const bool wait = m_ui && m_ui->WaitAsLeftCheck(delay - elapsed);
        if (m_abandoned)
            return;
        if (!wait)
        {
            e.leftCheck = AsLeftCheck::Skipped;
            return;
        }
        MeasuredValues v;
        if (since(lastPoll) >= kPollSeconds && since(start) < delay && ReadValues(&v))
        {
            lastPoll = Clock::now();
            if (!std::isnan(v.co2Avg))
                e.readings.push_back({since(m_evidenceStart), v.co2Avg, true});
        }
    }
    MeasuredValues v;
    if (!ReadValues(&v) || std::isnan(v.co2Avg))
    {
        e.leftCheck = AsLeftCheck::Failed;
        return;
    }
    e.leftCheck = AsLeftCheck::Done;
    e.leftReading = v.co2Avg;
    e.readings.push_back({since(m_evidenceStart), v.co2Avg, true});
    e.left = JudgeReading(v.co2Avg, reference, e.tolerancePpm);
    m_outcome.asLeft.reading = v.co2Avg;
}

// The two-point customer calibration as a sequence on the bus: the low gas, the high gas, one
// correction through both, written through the single write path, then the as-left check.
// Nothing is written before both points are taken; a cancel at any step writes and records
// nothing.

#include <chrono>
#include <cmath>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/tolerance_verdict.h"
#include "core/transmitter_model.h"
#include "core/transmitter_session.h"
#include "core/transmitter_session_scopes.h"
#include "core/two_point_calibration.h"

using namespace transmitter;

namespace
{

wxString CancelledText()
{
    return _("Zweipunkt-Kalibration abgebrochen, keine Aenderungen vorgenommen!");
}

wxString ReadingFailedText()
{
    return _("Fehler beim Lesen des aktuellen CO2-Messwertes!");
}

int SignedWordAt(const uint8_t* b)
{
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

int WordAt(const uint8_t* b)
{
    return b[0] | (b[1] << 8);
}

// Everything of the plan but the bytes (already encoded), the date and the verdicts.
void FillPlan(const CalibrationParams& params, const TwoPointReading& low,
              const TwoPointReading& high, TwoPointPlan* plan)
{
    plan->low = low;
    plan->high = high;
    plan->oldOffset = static_cast<int>(params.offset);
    plan->oldGain = static_cast<int>(params.gain);
    plan->newOffset = SignedWordAt(plan->bytes);
    plan->newGain = WordAt(plan->bytes + 2);
    plan->lowCorrected = low.uncorrected * plan->newGain / params.gainUnity + plan->newOffset;
    plan->highCorrected = high.uncorrected * plan->newGain / params.gainUnity + plan->newOffset;
}

// Gas 1's plot readings moved onto gas 2's time axis (shift: seconds from gas 2's as-found
// reading to gas 1's), followed by gas 2's.
std::vector<EvidenceReading> BothPlateaus(const std::vector<EvidenceReading>& low, double shift,
                                          const std::vector<EvidenceReading>& high)
{
    std::vector<EvidenceReading> both;
    for (EvidenceReading r : low)
    {
        r.seconds += shift;
        both.push_back(r);
    }
    both.insert(both.end(), high.begin(), high.end());
    return both;
}

}  // namespace

void TransmitterSession::RestartStabilityWindow()
{
    // The trend keeps the readings of the gas before; they count for nothing from now on.
    MarkReadingsChanged();
}

void TransmitterSession::EndTwoPointEarly(OperationResult result, const wxString& reason)
{
    if (!IsStopping())
        Failure(reason);
    Progress(wxEmptyString);
    EndOutcome(IsStopping() ? OperationResult::Interrupted : result, reason);
}

void TransmitterSession::EndTwoPointUnrecorded()
{
    m_recording = false;
    if (!m_abandoned)
        Progress(wxEmptyString);
}

// Asks for the point's reference and gas, then takes its reading as the stability policy says
// (gas 2's readings start a fresh window). On Ended the outcome is settled (recorded or not).
TransmitterSession::PointTaken
TransmitterSession::TakeTwoPointReading(int point, const CalibrationParams& params,
                                        TwoPointReading* reading, ReferenceGas* gas,
                                        StabilityRecord* stability)
{
    // Gas 2's step starts a fresh window: no reading of gas 1 counts for it (the window
    // program's dialog shows the new gas coming in from here on).
    if (point == 2)
        RestartStabilityWindow();
    for (;;)
    {
        double reference = NAN;
        *gas = ReferenceGas{};
        const bool given =
            m_ui && m_ui->AskTwoPointReference(point, m_rangeLow, m_rangeHigh, &reference, gas);
        if (m_abandoned || IsStopping())
            return EndTwoPointUnrecorded(), PointTaken::Ended;
        if (!given)
        {
            Notice(CancelledText());
            return EndTwoPointUnrecorded(), PointTaken::Ended;
        }
        if (!IsReferenceAcceptable(reference, m_rangeLow, m_rangeHigh))
        {
            // A typing error: nothing written, nothing recorded, as for a cancel.
            Failure(ReferenceTypingErrorText());
            return EndTwoPointUnrecorded(), PointTaken::Ended;
        }
        const bool gasConfirmed = ConfirmReferenceGas(gas);
        if (m_abandoned || IsStopping())
            return EndTwoPointUnrecorded(), PointTaken::Ended;
        if (!gasConfirmed)
        {
            Notice(CancelledText());
            return EndTwoPointUnrecorded(), PointTaken::Ended;
        }
        reading->reference = reference;

        StabilityState state;
        MeasuredValues values;
        StabilityVerdict verdict = StabilityVerdict::NotAssessed;
        if (m_stabilityPolicy == StabilityPolicy::Wait)
        {
            const WaitResult waited = WaitForStable(GetStabilitySettings(), &values, &state);
            if (waited == WaitResult::Stopped || m_abandoned)
                return EndTwoPointUnrecorded(), PointTaken::Ended;
            if (waited == WaitResult::ReadFailed)
                return EndTwoPointEarly(OperationResult::Failed, ReadingFailedText()),
                       PointTaken::Ended;
            if (waited == WaitResult::TimedOut)
            {
                // TRANSLATORS: %d: gas 1 or 2; %.0f: the time-out in seconds; %s: spread and
                // drift with their limits.
                const wxString reason = wxString::Format(
                    _("Der CO2-Messwert von Pruefgas %d ist innerhalb von %.0f s nicht stabil "
                      "geworden (%s), keine Aenderungen vorgenommen!"),
                    point, m_waitTimeout, StabilityFiguresText(state));
                *stability = MakeStabilityRecord(StabilityVerdict::Unstable, state);
                // The record's stability columns tell why, whichever gas did not settle.
                m_outcome.stability = *stability;
                return EndTwoPointEarly(OperationResult::Refused, reason), PointTaken::Ended;
            }
            verdict = StabilityVerdict::Stable;
        }
        else if (!ReadValues(&values))
        {
            if (m_abandoned)
                return EndTwoPointUnrecorded(), PointTaken::Ended;
            return EndTwoPointEarly(OperationResult::Failed, ReadingFailedText()),
                   PointTaken::Ended;
        }
        if (std::isnan(values.co2Avg))
            return EndTwoPointEarly(OperationResult::Failed,
                                    _("Kalibration nicht moeglich: der Transmitter hat keinen "
                                      "CO2-Messwert geliefert, keine Aenderungen vorgenommen!")),
                   PointTaken::Ended;
        SetTwoPointReading(params, values.co2Avg, reading);

        if (m_stabilityPolicy == StabilityPolicy::Ask)
        {
            state = AssessStabilityNow();
            verdict = StabilityVerdict::Stable;
            if (state.kind != StabilityKind::Stable)
            {
                // TRANSLATORS: %d: gas 1 or 2; %s: why the reading is not yet stable.
                const bool goOn = m_ui && m_ui->AskYesNo(wxString::Format(
                                              _("Der CO2-Messwert von Pruefgas %d ist noch nicht "
                                                "stabil (%s). Trotzdem uebernehmen?"),
                                              point, StabilityFiguresText(state)));
                if (m_abandoned || IsStopping())
                    return EndTwoPointUnrecorded(), PointTaken::Ended;
                if (!goOn)
                    continue;  // back to the step, to wait a little longer
                verdict = StabilityVerdict::ConfirmedUnstable;
            }
        }
        *stability = MakeStabilityRecord(verdict, state);
        return PointTaken::Taken;
    }
}

void TransmitterSession::CalibrateTwoPoint()
{
    OperationScope scope(*this);
    // As in the one-point calibration: a refusal or failure after the start is recorded with
    // what the read found; a cancel or a typing error is not.
    BeginOutcome(OperationKind::TwoPointCalibration);
    if (!m_protocol || !ReadTransmitter())
    {
        if (m_abandoned)
            return EndTwoPointUnrecorded();
        const wxString failed = _("Fehler beim Lesen der Transmitterdaten!");
        if (!IsStopping())
            Failure(failed);
        EndOutcome(IsStopping() ? OperationResult::Interrupted : OperationResult::Failed, failed);
        return;
    }
    m_outcome.asFound = m_snapshot;
    BusyScope busy(m_ui);
    Progress(_("Zweipunkt-Kalibration laeuft..."));

    const CalibrationParams params =
        MakeCO2CalibrationParams(m_customerImage, m_rangeLow, m_rangeHigh);
    TwoPointReading low, high;
    TwoPointResult result;
    TwoPointVerdict verdict = TwoPointVerdict::Accepted;
    if (CheckCalibrationInputs(params) != CalibrationVerdict::Accepted)
    {
        verdict = EvaluateTwoPointCalibration(params, low, high, &result);
        return EndTwoPointEarly(OperationResult::Refused,
                                TwoPointRefusalText(verdict, params, low, high, result));
    }

    ReferenceGas lowGas, highGas;
    StabilityRecord lowStability;
    if (TakeTwoPointReading(1, params, &low, &lowGas, &lowStability) != PointTaken::Taken)
        return;
    // Gas 1's evidence, kept while gas 2 is taken; its plot times are moved to gas 2's below.
    StartEvidence(lowGas, low.reference, low.measured);
    const CalibrationEvidence lowEvidence = m_outcome.evidence;
    const auto lowStart = m_evidenceStart;
    LowGasEvidence lowRecord;
    lowRecord.present = true;
    lowRecord.reference = low.reference;
    lowRecord.gas = lowGas;
    lowRecord.tolerancePpm = lowEvidence.tolerancePpm;
    lowRecord.foundReading = low.measured;
    lowRecord.found = lowEvidence.found;
    // Until gas 2 is taken the record knows gas 1 alone.
    m_outcome.evidence = CalibrationEvidence{};
    m_outcome.evidence.low = lowRecord;

    Progress(_("Zweipunkt-Kalibration laeuft..."));
    if (TakeTwoPointReading(2, params, &high, &highGas, &m_outcome.stability) != PointTaken::Taken)
        return;
    m_outcome.asFound.reading = high.measured;
    m_outcome.reference = high.reference;
    StartEvidence(highGas, high.reference, high.measured);
    CalibrationEvidence& e = m_outcome.evidence;
    e.low = lowRecord;
    e.readings =
        BothPlateaus(lowEvidence.readings,
                     std::chrono::duration<double>(lowStart - m_evidenceStart).count(), e.readings);

    verdict = EvaluateTwoPointCalibration(params, low, high, &result);
    TwoPointPlan plan;
    if (verdict == TwoPointVerdict::Accepted)
        verdict = EncodeTwoPointCalibration(params, result, low, high, plan.bytes);
    if (verdict != TwoPointVerdict::Accepted)
        return EndTwoPointEarly(OperationResult::Refused,
                                TwoPointRefusalText(verdict, params, low, high, result));

    // The date of the PC, taken once for the transmitter, the record and the report.
    const time_t now = Now();
    m_outcome.when = now;
    const wxDateTime today(now);
    EncodeCalibrationDate(today.GetYear(), MonthNumber(today.GetMonth()), today.GetDay(),
                          plan.date);
    FillPlan(params, low, high, &plan);
    plan.lowFound = lowRecord.found;
    plan.highFound = e.found;
    const bool go = !m_ui || m_ui->ConfirmTwoPointCalibration(plan);
    if (m_abandoned || !go || IsStopping())
    {
        if (!m_abandoned && !IsStopping())
            Notice(CancelledText());
        return EndTwoPointUnrecorded();
    }

    const std::vector<uint8_t> date(plan.date, plan.date + 3);
    const WriteState last =
        RunWrites({{MemoryArea::Customer, kCustomerOffset,
                    std::vector<uint8_t>(plan.bytes, plan.bytes + 8), WriteState::Planned},
                   {MemoryArea::Customer, kCustomerDate, date, WriteState::Planned},
                   {MemoryArea::Customer, kCustomerDateCopy, date, WriteState::Planned}});
    const double highReference = high.reference;
    FinishWrites(last, _("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!"),
                 [&]
                 {
                     CheckAsLeft(highReference);
                     if (m_outcome.evidence.leftCheck == AsLeftCheck::Done && !IsStopping())
                         RecheckLowGas();
                 });
}

// Gas 1 again after the writes, when the front end offers it: its reading under the new
// correction is judged against the low reference and added to the record.
void TransmitterSession::RecheckLowGas()
{
    LowGasEvidence& low = m_outcome.evidence.low;
    if (!m_ui || !m_ui->OfferLowGasRecheck(low.reference) || m_abandoned || IsStopping())
        return;
    RestartStabilityWindow();
    MeasuredValues values;
    StabilityState state;
    bool ok = false;
    if (m_stabilityPolicy == StabilityPolicy::Wait)
        ok = WaitForStable(GetStabilitySettings(), &values, &state) == WaitResult::Stable;
    else
        ok = ReadValues(&values) && !std::isnan(values.co2Avg);
    if (m_abandoned)
        return;
    low.leftCheck = ok ? AsLeftCheck::Done : AsLeftCheck::Failed;
    if (!ok)
        return;
    low.leftReading = values.co2Avg;
    low.left = JudgeReading(values.co2Avg, low.reference, low.tolerancePpm);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_evidenceStart).count();
    m_outcome.evidence.readings.push_back({seconds, values.co2Avg, true});
}

// The two-point customer calibration as a sequence on the bus: the low gas, the high gas, one
// correction through both, written through the single write path, then the as-left check.
// Nothing is written before both points are taken; a cancel at any step writes and records
// nothing.

#include <chrono>
#include <cmath>

#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/calibration_request.h"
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
        if (AskTwoPointGas(point, reading, gas) == Step::Ended)
            return PointTaken::Ended;
        const Step taken = ReadTwoPointGas(point, params, reading, stability);
        if (taken == Step::Again)
            continue;  // back to the step, to wait a little longer
        return taken == Step::Next ? PointTaken::Taken : PointTaken::Ended;
    }
}

// The point's reference and gas from the front end, checked by the request validator; an
// expired certificate only when the user says so.
TransmitterSession::Step TransmitterSession::AskTwoPointGas(int point, TwoPointReading* reading,
                                                            ReferenceGas* gas)
{
    double reference = NAN;
    *gas = ReferenceGas{};
    const bool given =
        m_ui && m_ui->AskTwoPointReference(point, m_rangeLow, m_rangeHigh, &reference, gas);
    if (m_abandoned || IsStopping())
        return EndUnrecorded(), Step::Ended;
    if (!given)
    {
        Notice(CancelledText());
        return EndUnrecorded(), Step::Ended;
    }
    CalibrationRequest request;
    request.points.push_back({reference, *gas});
    const std::vector<RequestProblem> problems =
        ValidateCalibrationRequest(request, m_rangeLow, m_rangeHigh);
    if (!problems.empty())
    {
        // A typing error: nothing written, nothing recorded, as for a cancel.
        Failure(problems.front().text);
        return EndUnrecorded(), Step::Ended;
    }
    const bool gasConfirmed = ConfirmReferenceGas(gas);
    if (m_abandoned || IsStopping())
        return EndUnrecorded(), Step::Ended;
    if (!gasConfirmed)
    {
        Notice(CancelledText());
        return EndUnrecorded(), Step::Ended;
    }
    reading->reference = reference;
    return Step::Next;
}

// The gas's reading as the stability policy says. Again: the user wants to wait longer.
TransmitterSession::Step TransmitterSession::ReadTwoPointGas(int point,
                                                             const CalibrationParams& params,
                                                             TwoPointReading* reading,
                                                             StabilityRecord* stability)
{
    StabilityState state;
    MeasuredValues values;
    StabilityVerdict verdict = StabilityVerdict::NotAssessed;
    if (m_stabilityPolicy == StabilityPolicy::Wait)
    {
        const Step waited = WaitTwoPointGas(point, &values, &state, stability);
        if (waited != Step::Next)
            return waited;
        verdict = StabilityVerdict::Stable;
    }
    else if (!ReadValues(&values))
    {
        if (m_abandoned)
            return EndUnrecorded(), Step::Ended;
        return EndEarly(OperationResult::Failed, ReadingFailedText()), Step::Ended;
    }
    if (std::isnan(values.co2Avg))
        return EndEarly(OperationResult::Failed,
                        _("Kalibration nicht moeglich: der Transmitter hat keinen "
                          "CO2-Messwert geliefert, keine Aenderungen vorgenommen!")),
               Step::Ended;
    SetTwoPointReading(params, values.co2Avg, reading);

    if (m_stabilityPolicy == StabilityPolicy::Ask)
    {
        state = AssessStabilityNow();
        verdict = StabilityVerdict::Stable;
        if (state.kind != StabilityKind::Stable)
        {
            // TRANSLATORS: %d: gas 1 or 2; %s: why the reading is not yet stable.
            const bool goOn =
                m_ui &&
                m_ui->AskYesNo(wxString::Format(_("Der CO2-Messwert von Pruefgas %d ist noch nicht "
                                                  "stabil (%s). Trotzdem uebernehmen?"),
                                                point, StabilityFiguresText(state)));
            if (m_abandoned || IsStopping())
                return EndUnrecorded(), Step::Ended;
            if (!goOn)
                return Step::Again;
            verdict = StabilityVerdict::ConfirmedUnstable;
        }
    }
    *stability = MakeStabilityRecord(verdict, state);
    return Step::Next;
}

TransmitterSession::Step TransmitterSession::WaitTwoPointGas(int point, MeasuredValues* values,
                                                             StabilityState* state,
                                                             StabilityRecord* stability)
{
    const WaitResult waited = WaitForStable(GetStabilitySettings(), values, state);
    if (waited == WaitResult::Stopped || m_abandoned)
        return EndUnrecorded(), Step::Ended;
    if (waited == WaitResult::ReadFailed)
        return EndEarly(OperationResult::Failed, ReadingFailedText()), Step::Ended;
    if (waited == WaitResult::TimedOut)
    {
        // TRANSLATORS: %d: gas 1 or 2; %.0f: the time-out in seconds; %s: spread and
        // drift with their limits.
        const wxString reason = wxString::Format(
            _("Der CO2-Messwert von Pruefgas %d ist innerhalb von %.0f s nicht stabil "
              "geworden (%s), keine Aenderungen vorgenommen!"),
            point, m_waitTimeout, StabilityFiguresText(*state));
        *stability = MakeStabilityRecord(StabilityVerdict::Unstable, *state);
        // The record's stability columns tell why, whichever gas did not settle.
        m_outcome.stability = *stability;
        return EndEarly(OperationResult::Refused, reason), Step::Ended;
    }
    return Step::Next;
}

void TransmitterSession::CalibrateTwoPoint()
{
    OperationScope scope(*this);
    // As in the one-point calibration: a refusal or failure after the start is recorded with
    // what the read found; a cancel or a typing error is not.
    if (!BeginOperationRead(OperationKind::TwoPointCalibration))
        return;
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
        return EndEarly(OperationResult::Refused,
                        TwoPointRefusalText(verdict, params, low, high, result));
    }

    ReferenceGas lowGas, highGas;
    StabilityRecord lowStability;
    if (TakeTwoPointReading(1, params, &low, &lowGas, &lowStability) != PointTaken::Taken)
        return;
    std::vector<EvidenceReading> lowReadings;
    std::chrono::steady_clock::time_point lowStart;
    const LowGasEvidence lowRecord = KeepLowGasEvidence(low, lowGas, &lowReadings, &lowStart);

    Progress(_("Zweipunkt-Kalibration laeuft..."));
    if (TakeTwoPointReading(2, params, &high, &highGas, &m_outcome.stability) != PointTaken::Taken)
        return;
    m_outcome.asFound.reading = high.measured;
    m_outcome.reference = high.reference;
    StartEvidence(highGas, high.reference, high.measured);
    CalibrationEvidence& e = m_outcome.evidence;
    e.low = lowRecord;
    e.readings = BothPlateaus(
        lowReadings, std::chrono::duration<double>(lowStart - m_evidenceStart).count(), e.readings);

    std::vector<TransmitterWrite> writes;
    if (!PlanTwoPointWrites(params, low, high, lowRecord, &writes))
        return;
    const double highReference = high.reference;
    FinishWrites(RunWrites(writes), WriteFailedText(),
                 [&]
                 {
                     CheckAsLeft(highReference);
                     if (m_outcome.evidence.leftCheck == AsLeftCheck::Done && !IsStopping())
                         RecheckLowGas();
                 });
}

// Gas 1's evidence, kept while gas 2 is taken (its plot readings and their start go out; their
// times are moved to gas 2's once that is taken). Until then the record knows gas 1 alone.
LowGasEvidence TransmitterSession::KeepLowGasEvidence(const TwoPointReading& low,
                                                      const ReferenceGas& lowGas,
                                                      std::vector<EvidenceReading>* readings,
                                                      std::chrono::steady_clock::time_point* start)
{
    StartEvidence(lowGas, low.reference, low.measured);
    const CalibrationEvidence& lowEvidence = m_outcome.evidence;
    *readings = lowEvidence.readings;
    *start = m_evidenceStart;
    LowGasEvidence lowRecord;
    lowRecord.present = true;
    lowRecord.reference = low.reference;
    lowRecord.gas = lowGas;
    lowRecord.tolerancePpm = lowEvidence.tolerancePpm;
    lowRecord.foundReading = low.measured;
    lowRecord.found = lowEvidence.found;
    m_outcome.evidence = CalibrationEvidence{};
    m_outcome.evidence.low = lowRecord;
    return lowRecord;
}

// One correction through both points, encoded and confirmed, as the writes to make; false
// when refused or declined (the outcome is settled then).
bool TransmitterSession::PlanTwoPointWrites(const CalibrationParams& params,
                                            const TwoPointReading& low, const TwoPointReading& high,
                                            const LowGasEvidence& lowRecord,
                                            std::vector<TransmitterWrite>* writes)
{
    TwoPointResult result;
    TwoPointVerdict verdict = EvaluateTwoPointCalibration(params, low, high, &result);
    TwoPointPlan plan;
    if (verdict == TwoPointVerdict::Accepted)
        verdict = EncodeTwoPointCalibration(params, result, low, high, plan.bytes);
    if (verdict != TwoPointVerdict::Accepted)
    {
        EndEarly(OperationResult::Refused, TwoPointRefusalText(verdict, params, low, high, result));
        return false;
    }
    StampCalibrationDate(plan.date);
    FillPlan(params, low, high, &plan);
    plan.lowFound = lowRecord.found;
    plan.highFound = m_outcome.evidence.found;
    const bool go = !m_ui || m_ui->ConfirmTwoPointCalibration(plan);
    if (m_abandoned || !go || IsStopping())
    {
        if (!m_abandoned && !IsStopping())
            Notice(CancelledText());
        EndUnrecorded();
        return false;
    }
    *writes =
        CalibrationWrites({{MemoryArea::Customer, kCustomerOffset,
                            std::vector<uint8_t>(plan.bytes, plan.bytes + 8), WriteState::Planned}},
                          plan.date);
    return true;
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

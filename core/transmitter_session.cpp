// The transmitter core's operations. Each one sequences bus operations, passes its texts to the
// front end and, when it wrote or was refused or failed after the user confirmed it, reports
// one outcome. Decoding and arithmetic are pure functions (transmitter_model, calibration).
//
// Every front-end call may let events run; a close of the main window among them makes the
// front end call Abandon. Every step after such a call therefore asks IsAbandoned() and, when
// set, stops without another question, message or bus operation.

#include "core/transmitter_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/calibration.h"
#include "core/calibration_due.h"
#include "core/calibration_request.h"
#include "core/tolerance_verdict.h"
#include "core/transmitter_model.h"
#include "core/transmitter_session_scopes.h"
#include "core/typed_number.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"

using namespace transmitter;

namespace
{
// Control byte of the single-byte writes into the customer area (the auto-calibration
// trigger).
constexpr uint8_t kRegisterWrite = 0x10;

wxString ReadFailedText()
{
    return _("Fehler beim Lesen der Transmitterdaten!");
}

// The state of the last customer calibration as a record: ISO date, "factory" after a reset
// mark, "" when there is none.
wxString CalibrationRecord(uint8_t year, uint8_t month, uint8_t day)
{
    if (year == kYearNoEntry || month < 1 || month > 12 || day < 1 || day > 31 ||
        year == kYearFactory)
        return wxString();
    if (year == kYearRestored)
        return wxT("factory");
    return wxString::Format(wxT("%04d-%02d-%02d"), year + 2000, int(month), int(day));
}
}  // namespace

void TransmitterSession::SetPortNames(const wxString& portName, const wxString& devicePath)
{
    // Readings through another port may be of another transmitter.
    if (portName != m_portName || devicePath != m_devicePath)
        m_readings.MarkOtherTransmitter(MonotonicNow());
    m_portName = portName;
    m_devicePath = devicePath;
}

void TransmitterSession::MarkReadingsChanged(double delaySeconds)
{
    m_readings.MarkChange(MonotonicNow() + std::max(0.0, delaySeconds));
}

void TransmitterSession::Abandon()
{
    m_protocol = nullptr;
    if (m_running > 0)
        m_abandoned = true;
}

void TransmitterSession::Progress(const wxString& text)
{
    if (m_ui && !m_abandoned)
        m_ui->ShowProgress(text);
}

void TransmitterSession::Failure(const wxString& text)
{
    if (m_ui && !m_abandoned)
        m_ui->ShowFailure(text);
}

void TransmitterSession::Notice(const wxString& text)
{
    if (m_ui && !m_abandoned)
        m_ui->ShowNotice(text);
}

// ---------------------------------------------------------------------------------------------
// Outcome records

void TransmitterSession::BeginOutcome(OperationKind kind)
{
    m_outcome = OperationOutcome{};
    m_outcome.kind = kind;
    m_outcome.result = OperationResult::Failed;
    m_outcome.portName = m_portName;
    m_outcome.devicePath = m_devicePath;
    if (m_protocol)
        m_outcome.interfaceVersion = m_protocol->GetVersion();
    m_recording = true;
    m_startRefused = false;
}

void TransmitterSession::EndOutcome(OperationResult result, const wxString& reason)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_outcome.result = result;
    m_outcome.reason = reason;
    m_lastOutcome = m_outcome;
    m_hasOutcome = true;
    ++m_outcomeCount;
    if (m_operationObserver)
        m_operationObserver->OnOperationEnd(m_lastOutcome);
}

void TransmitterSession::TakeSnapshot()
{
    TransmitterSnapshot s;
    s.valid = m_errors.empty();
    if (s.valid)
    {
        s.serialNumber = m_serialNumber;
        s.deviceType = m_deviceType;
        s.typeText =
            wxString::Format(wxT("ZT%03u%s"), unsigned(m_deviceType), TypeSuffix(m_measurands));
        s.rangeLow = m_rangeLow;
        s.rangeHigh = m_rangeHigh;
        s.offset = GetSignedWord(m_customerImage, kCustomerOffset);
        s.gain = GetWord(m_customerImage, kCustomerGain);
        s.pointLow = GetWord(m_customerImage, kCustomerLowPoint);
        s.pointHigh = GetWord(m_customerImage, kCustomerHighPoint);
        s.lastCalibration =
            CalibrationRecord(m_customerImage[kCustomerDate], m_customerImage[kCustomerDate + 1],
                              m_customerImage[kCustomerDate + 2]);
        s.measRateTenths = m_measRate;
    }
    m_snapshot = s;
}

// ReadTransmitter, and its snapshot into the outcome being recorded.
bool TransmitterSession::ReadInto(OperationOutcome* record, bool asFound)
{
    const bool ok = ReadTransmitter();
    if (record && m_recording)
    {
        if (asFound)
            record->asFound = m_snapshot;
        else
            record->asLeft = m_snapshot;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The single write path

bool TransmitterSession::LineLost() const
{
    if (!m_protocol)
        return true;
    const wxMySerialPort* port = m_protocol->GetSerialPort();
    return !port || port->IsLost();
}

// What the transmitter holds at the written place: the block (customer area) or the byte
// (register: selected, then read). False when no answer could be had.
bool TransmitterSession::ReadBack(MemoryArea area, uint16_t address, std::vector<uint8_t>* back)
{
    if (area == MemoryArea::Register)
    {
        uint8_t value = 0;
        if (!m_protocol->ReadRegister(static_cast<uint8_t>(address), &value))
            return false;
        back->assign(1, value);
        return true;
    }
    return m_protocol->ReadCustomerMemory(static_cast<uint8_t>(address),
                                          static_cast<int>(back->size()), back->data()) != 0;
}

bool TransmitterSession::Write(MemoryArea area, uint16_t address, const std::vector<uint8_t>& bytes)
{
    // Nothing leaves once the program is shutting down or stopping or without a bus layer;
    // the factory area is never written by this program.
    if (IsStopping() || !m_protocol || area == MemoryArea::Factory || bytes.empty())
        return false;
    if (area == MemoryArea::Register && bytes.size() != 1)
        return false;
    if (area == MemoryArea::Customer && address + bytes.size() > 256)
        return false;  // customer addresses are 8 bits; a write never wraps around

    // The frame that carries the bytes: the bus write itself for a register, the block writes
    // (after the unlock step) for the customer area.
    const uint8_t carrier = area == MemoryArea::Register ? MyVexBusProtocol::CMD_BUS_WRITE
                                                         : MyVexBusProtocol::CMD_WRITE_BLOCK;
    const uint64_t framesBefore = m_protocol->GetFramesSent(carrier);
    if (area == MemoryArea::Register)
        m_protocol->BusWrite(kRegisterWrite, static_cast<uint8_t>(address), bytes[0]);
    else
        m_protocol->WriteCustomerMemory(static_cast<uint8_t>(address),
                                        static_cast<int>(bytes.size()), bytes.data());
    const bool left = m_protocol->GetFramesSent(carrier) != framesBefore;
    // The readings so far were made with what the transmitter held before; they count for
    // nothing after a write that left. New correction words apply from its next measurement on.
    if (left)
        MarkReadingsChanged(area == MemoryArea::Customer ? m_settings.VerifyDelay(m_measRate)
                                                         : 0.0);

    // The acknowledgement only says that the interface took the frame, and an unreadable one
    // says nothing at all: the transmitter's memory decides. A failed re-read is tried once
    // more while the line still answers; without any, the outcome is not known.
    std::vector<uint8_t> back(bytes.size(), 0);
    bool reread = false;
    for (int attempt = 0; attempt < 2 && !reread && left; ++attempt)
    {
        if (IsStopping() || LineLost())
            break;
        reread = ReadBack(area, address, &back);
    }
    // A frame that never left cannot have changed the transmitter.
    WriteState state = left ? WriteState::Unverified : WriteState::NotSent;
    if (reread && area == MemoryArea::Register)
        // The register's written bits must read back set (the auto-calibration's bit 0 stays
        // clear when the transmitter did not start it).
        state = (back[0] & bytes[0]) == bytes[0] ? WriteState::Ok : WriteState::Failed;
    else if (reread)
    {
        state = back == bytes ? WriteState::Ok : WriteState::Failed;
        std::memcpy(m_customerImage + address, back.data(), back.size());
    }
    m_lastWriteState = state;

    const TransmitterWrite record{area, address, bytes, state};
    if (m_recording)
        m_outcome.writes.push_back(record);
    if (m_writeObserver)
        m_writeObserver->OnTransmitterWrite(record);
    return state == WriteState::Ok;
}

// Reports the start with the planned writes. The start on record is the permission to write:
// when the service log could not take it, only the technician's consent lets the writes go.
bool TransmitterSession::StartOnRecord()
{
    if (!m_operationObserver)
        return true;
    m_operationObserver->OnOperationStart(m_outcome);
    wxString reason;
    if (m_operationObserver->StartRecorded(&reason))
        return true;
    // TRANSLATORS: the service log cannot take the start of a writing operation; %s is the
    // file and the cause. The default answer is no.
    const wxString question = wxString::Format(_("Das Serviceprotokoll kann nicht geschrieben "
                                                 "werden (%s). Trotzdem ohne Eintrag schreiben?"),
                                               reason);
    return m_ui && !m_abandoned && m_ui->AskWriteWithoutRecord(question);
}

// After RunWrites: when the start could not be recorded and nothing was sent, ends the
// operation as refused (no as-left read; the question has told the technician) and returns
// true.
bool TransmitterSession::EndIfStartRefused()
{
    if (!m_startRefused)
        return false;
    m_startRefused = false;
    Progress(wxEmptyString);
    // TRANSLATORS: the reason of an operation that wrote nothing because its start could not
    // be recorded in the service log.
    EndOutcome(OperationResult::Refused,
               _("Nichts geschrieben: das Serviceprotokoll kann den Vorgang nicht aufnehmen."));
    return true;
}

// Reports the start with the planned writes, then sends them in order, each only while every
// earlier one took. Returns the state of the last write sent (Ok when all took; Failed when
// stopped before the first).
WriteState TransmitterSession::RunWrites(const std::vector<TransmitterWrite>& plan)
{
    if (IsStopping())
        return WriteState::Failed;
    m_outcome.result = OperationResult::Started;
    m_outcome.writes = plan;
    for (TransmitterWrite& w : m_outcome.writes)
        w.state = WriteState::Planned;
    if (!StartOnRecord())
    {
        m_outcome.writes.clear();
        m_startRefused = true;
        return WriteState::Failed;
    }
    m_outcome.writes.clear();
    WriteState last = WriteState::Failed;
    for (const TransmitterWrite& w : plan)
    {
        if (IsStopping())
            break;
        Write(w.area, w.address, w.bytes);
        last = m_lastWriteState;
        if (last != WriteState::Ok)
            break;
    }
    return last;
}

// The end of a writing operation: the as-left re-read while the line answers (also after a
// failure: the record shows what the transmitter now holds), the message, the outcome.
void TransmitterSession::FinishWrites(WriteState last, const wxString& failedText,
                                      const std::function<void()>& whenAllTook)
{
    if (EndIfStartRefused())
        return;
    const bool all = last == WriteState::Ok && !m_outcome.writes.empty();
    if (!IsStopping() && !LineLost())
    {
        ReadInto(&m_outcome, false);
        if (all && whenAllTook && !IsStopping())
            whenAllTook();
    }
    OperationResult result = OperationResult::Done;
    wxString reason;
    if (!all && IsStopping())
    {
        result = OperationResult::Interrupted;
        reason = _("Vorgang abgebrochen, das Programm wird beendet.");
    }
    else if (last == WriteState::Unverified)
    {
        result = OperationResult::Unverified;
        // TRANSLATORS: a write whose acknowledgement could not be read and whose re-read
        // failed: it may have taken.
        reason = _("Der Transmitter hat das Schreiben nicht bestaetigt und konnte nicht erneut "
                   "gelesen werden: er kann die neuen Werte bereits enthalten! Bitte lesen Sie "
                   "den Transmitter erneut aus.");
    }
    else if (!all)
    {
        result = OperationResult::Failed;
        reason = failedText;
    }
    else if (whenAllTook && m_stopFlag && m_stopFlag->load() &&
             m_outcome.evidence.leftCheck == AsLeftCheck::Skipped)
        // Stopped (a termination signal) in the wait before the check: done, but unchecked.
        // TRANSLATORS: the record's reason of a calibration whose writes all took but whose
        // program was ended before the reading after the calibration.
        reason = _("Alle Schreibvorgaenge sind erfolgt; die Pruefung nach der Kalibration wurde "
                   "nicht vorgenommen (Programm beendet).");
    if (result != OperationResult::Done && result != OperationResult::Interrupted)
        Failure(reason);
    Progress(wxEmptyString);
    EndOutcome(result, reason);
}

// Rate and auto-calibration name their transmitter in the record: the transmitter is read
// first (as found), also after an earlier read, which may have been of another transmitter
// since swapped on the bus. False (and the outcome ended as failed) when that read fails.
bool TransmitterSession::HaveIdentity()
{
    if (ReadInto(&m_outcome, true))
        return true;
    if (m_abandoned)
    {
        m_recording = false;  // the window closed before anything was written
        return false;
    }
    if (!IsStopping())
        Failure(ReadFailedText());
    EndOutcome(IsStopping() ? OperationResult::Interrupted : OperationResult::Failed,
               ReadFailedText());
    return false;
}

time_t TransmitterSession::Now() const
{
    return m_clock ? m_clock() : std::time(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TransmitterSession::ReadTransmitter()
{
    if (!m_protocol || IsStopping())
        return false;
    OperationScope scope(*this);

    const wxString errorPrefix = _("FEHLER:") + wxT(" ");
    auto addError = [&](const wxString& message) { m_errors += errorPrefix + message + wxT("\n"); };

    m_serialNumber.clear();
    m_errors.clear();
    m_summary.clear();
    std::memset(m_factoryImage, 0, sizeof m_factoryImage);
    std::memset(m_customerImage, 0, sizeof m_customerImage);
    if (m_ui)
        m_ui->ReadCleared();

    // TRANSLATORS: status line while a transmitter is read; " (Mem 1)" etc. are appended.
    const wxString progress = _("Bearbeitung laeuft");
    BusyScope busy(m_ui);
    Progress(progress + wxT("..."));
    if (m_ui)
        m_ui->ShowReadHint(_("Pruefling wird abgefragt, bitte warten..."));
    if (m_abandoned)
        return false;

    // From here to the end of the decoding the live poll stays off the bus.
    m_busy = true;
    Progress(progress + wxT(" (Mem 1)"));
    bool ok = true;
    for (const MemoryWindow& w : kFactoryWindows)
    {
        ok = m_protocol &&
             m_protocol->ReadFactoryMemory(w.address, w.length, m_factoryImage + w.address);
        if (!ok)
            break;
    }
    if (!ok)
        addError(_("Werks-Speicherbereich konnte nicht gelesen werden!"));

    Progress(progress + wxT(" (Mem 2)"));
    // The customer area is read even when the factory area failed.
    ok = true;
    for (const MemoryWindow& w : kCustomerWindows)
    {
        ok = m_protocol &&
             m_protocol->ReadCustomerMemory(w.address, w.length, m_customerImage + w.address);
        if (!ok)
            break;
    }
    if (!ok)
        addError(_("Kunden-Speicherbereich konnte nicht gelesen werden!"));

    if (m_errors.empty())
    {
        Progress(progress + wxT(" (Decode)"));
        m_serialNumber = DecodeSerialNumber(m_factoryImage);
        // Another transmitter on the same port: its readings start here.
        if (!m_readingsSerial.empty() && m_serialNumber != m_readingsSerial)
            m_readings.MarkOtherTransmitter(MonotonicNow());
        m_readingsSerial = m_serialNumber;
        if (m_ui && !m_abandoned)
            m_ui->ShowSerialNumber(m_serialNumber);

        // Each identification read runs whatever the previous one gave; a failed one leaves
        // what the bus layer left (0 for a byte that was not read).
        SummaryFields fields;
        if (!m_protocol || !m_protocol->ReadDeviceType(&fields.deviceType))
            addError(_("Geraetetype konnte nicht gelesen werden!"));
        uint8_t subgroup = 0;
        if (!m_protocol || !m_protocol->ReadDeviceSubgroup(&subgroup))
            addError(_("Geraetetype/Untergruppe konnte nicht gelesen werden!"));
        if (!m_protocol || !m_protocol->ReadMeasurands(&fields.measurands))
            addError(_("Messgroessen konnten nicht gelesen werden!"));

        m_rangeLow = DecodeRangeLow(m_factoryImage);
        m_rangeHigh = DecodeRangeHigh(m_factoryImage);
        m_measRate = DecodeMeasRate(m_customerImage);
        m_deviceType = fields.deviceType;
        m_measurands = fields.measurands;
        fields.rangeLow = m_rangeLow;
        fields.rangeHigh = m_rangeHigh;
        fields.measRate = m_measRate;
        fields.serialNumber = m_serialNumber;
        DecodeCalibrationDate(m_customerImage, &fields);
        fields.hasInterface = m_protocol != nullptr;
        if (m_protocol)
            fields.interfaceVersion = m_protocol->GetVersion();
        fields.calibrationDue = CalibrationDueText();
        m_summary = BuildSummary(fields, TranslateActive);
        if (m_ui && !m_abandoned)
            m_ui->ShowReadResult(m_summary, m_measRate);
    }

    m_busy = false;
    TakeSnapshot();
    if (m_ui && !m_abandoned)
        m_ui->ShowReadHint(m_errors);
    Progress(wxEmptyString);
    return m_errors.empty();
}

bool TransmitterSession::ReadValues(MeasuredValues* values)
{
    MeasuredValues v;
    if (!m_protocol || IsStopping())
        return false;
    const bool ok = m_protocol->ReadValues(4, &v.humidity, &v.temperature, &v.co2Raw, &v.co2Avg,
                                           &v.delivered) != 0;
    if (ok)
    {
        const double wall =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        m_readings.Add(MonotonicNow(), wall, v);
    }
    if (ok && values)
        *values = v;
    return ok;
}

bool TransmitterSession::ReadMeasurands(uint8_t* measurands)
{
    if (!m_protocol || m_abandoned)
        return false;
    return m_protocol->ReadMeasurands(measurands) != 0;
}

double TransmitterSession::MonotonicNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StabilitySettings TransmitterSession::GetStabilitySettings() const
{
    return ResolveStabilitySettings(m_stabilitySettings, m_measRate > 0 ? m_measRate / 10.0 : 0);
}

void TransmitterSession::SetStabilityPolicy(StabilityPolicy policy, double timeoutSeconds)
{
    m_stabilityPolicy = policy;
    m_waitTimeout = timeoutSeconds;
}

StabilityState TransmitterSession::AssessStabilityNow() const
{
    return AssessStability(m_readings, GetStabilitySettings(), MonotonicNow());
}

wxString TransmitterSession::ReferenceTypingErrorText()
{
    return RequestProblemText(RequestField::Reference);
}

wxString TransmitterSession::WriteFailedText()
{
    return _("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!");
}

// The start of every operation on a gas: the outcome begins, the transmitter is read (a
// failure is recorded with its cause) and the read is the as-found state.
bool TransmitterSession::BeginOperationRead(OperationKind kind)
{
    BeginOutcome(kind);
    if (!m_protocol || !ReadTransmitter())
    {
        if (m_abandoned)
        {
            m_recording = false;
            return false;
        }
        if (!IsStopping())
            Failure(ReadFailedText());
        EndOutcome(IsStopping() ? OperationResult::Interrupted : OperationResult::Failed,
                   ReadFailedText());
        return false;
    }
    m_outcome.asFound = m_snapshot;
    return true;
}

// A refusal or failure after the read: recorded (Interrupted when a stop was asked for).
void TransmitterSession::EndEarly(OperationResult result, const wxString& reason)
{
    if (!IsStopping())
        Failure(reason);
    Progress(wxEmptyString);
    EndOutcome(IsStopping() ? OperationResult::Interrupted : result, reason);
}

// Nothing written, nothing recorded (cancelled, a typing error, stopped while waiting).
void TransmitterSession::EndUnrecorded()
{
    m_recording = false;
    if (!m_abandoned)
        Progress(wxEmptyString);
}

// A value read failed during an operation: recorded as failed, unless the program is
// shutting down.
void TransmitterSession::EndReadFailed()
{
    if (m_abandoned)
        return EndUnrecorded();
    EndEarly(OperationResult::Failed, _("Fehler beim Lesen des aktuellen CO2-Messwertes!"));
}

// The calibration's date: the PC's local date, taken once, so that the transmitter, the
// record and the report carry the same day even when the calibration runs across midnight.
void TransmitterSession::StampCalibrationDate(uint8_t date[3])
{
    const time_t now = Now();
    m_outcome.when = now;
    const wxDateTime today(now);
    EncodeCalibrationDate(today.GetYear(), MonthNumber(today.GetMonth()), today.GetDay(), date);
}

// A calibration's words as data: the given customer-area writes, then the date and its copy.
std::vector<TransmitterWrite>
TransmitterSession::CalibrationWrites(std::vector<TransmitterWrite> words, const uint8_t date[3])
{
    const std::vector<uint8_t> bytes(date, date + 3);
    words.push_back({MemoryArea::Customer, kCustomerDate, bytes, WriteState::Planned});
    words.push_back({MemoryArea::Customer, kCustomerDateCopy, bytes, WriteState::Planned});
    return words;
}

// Reads every poll interval until the rule calls the reading stable, the time runs out or a
// stop is asked for. A failed read leaves a gap (the window fills again after it); five in a
// row end the wait.
TransmitterSession::WaitResult TransmitterSession::WaitForStable(const StabilitySettings& settings,
                                                                 MeasuredValues* last,
                                                                 StabilityState* state)
{
    StabilityMonitor monitor;
    const double start = MonotonicNow();
    int failures = 0;
    for (;;)
    {
        if (IsStopping())
            return WaitResult::Stopped;
        MeasuredValues values;
        const bool ok = ReadValues(&values);
        if (IsStopping())
            return WaitResult::Stopped;
        failures = ok ? 0 : failures + 1;
        if (failures >= 5 || !m_protocol)
            return WaitResult::ReadFailed;
        const double now = MonotonicNow();
        *state = monitor.Update(m_readings, settings, now);
        if (m_ui)
            m_ui->ShowStability(*state);
        if (ok && !std::isnan(values.co2Avg) && state->kind == StabilityKind::Stable)
        {
            *last = values;
            return WaitResult::Stable;
        }
        if (now - start >= m_waitTimeout)
            return WaitResult::TimedOut;
        // Short steps, so that a stop ends the wait at once.
        const double next = now + settings.poll;
        while (!IsStopping() && MonotonicNow() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::max(1, std::min(50, static_cast<int>((next - MonotonicNow()) * 1000)))));
    }
}

CalibrationDue TransmitterSession::GetCalibrationDue() const
{
    return ComputeCalibrationDue(CalibrationRecord(m_customerImage[kCustomerDate],
                                                   m_customerImage[kCustomerDate + 1],
                                                   m_customerImage[kCustomerDate + 2]),
                                 m_settings.CalibrationInterval(), wxDateTime::Today());
}

wxString TransmitterSession::CalibrationDueText() const
{
    if (m_settings.CalibrationInterval() <= 0)
        return wxString();
    const CalibrationDue due = GetCalibrationDue();
    if (!due.known)
        // TRANSLATORS: the next calibration is due, but no customer calibration date is stored.
        return _("unbekannt (keine Kunden-Kalibration gespeichert)");
    return due.overdue ? due.date + wxT(" (") + _("ueberfaellig") + wxT(")") : due.date;
}

// ---------------------------------------------------------------------------------------------
// Factory reset, measurement rate, auto-calibration

void TransmitterSession::ResetToFactory()
{
    OperationScope scope(*this);
    const bool yes = m_ui && m_ui->AskYesNo(_("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"));
    if (!yes || m_abandoned || IsStopping())
        return;

    BeginOutcome(OperationKind::FactoryReset);
    if (!m_protocol || !ReadInto(&m_outcome, true))
    {
        if (!IsStopping())
            Failure(ReadFailedText());
        EndOutcome(IsStopping() ? OperationResult::Interrupted : OperationResult::Failed,
                   ReadFailedText());
        return;
    }

    BusyScope busy(m_ui);
    Progress(_("Ruecksetzen laeuft..."));

    // Offset 0, gain 1 and the range ends (cut to whole ppm) as the calibration points. Range
    // ends that do not fit the unsigned 16-bit point words would be written wrapped.
    uint8_t words[8];
    if (!EncodeFactoryReset(DecodeRangeLow(m_factoryImage), DecodeRangeHigh(m_factoryImage), words))
    {
        // TRANSLATORS: the CO2 measuring range read from the factory area is not a number or
        // lies outside 0..65535 ppm, so the factory calibration points cannot be written.
        const wxString reason = _("Ruecksetzen nicht moeglich: Messbereich des Transmitters "
                                  "ungueltig, keine Aenderungen vorgenommen!");
        Failure(reason);
        Progress(wxEmptyString);
        EndOutcome(OperationResult::Refused, reason);
        return;
    }

    const std::vector<uint8_t> mark(kFactoryResetDate, kFactoryResetDate + 3);
    const WriteState last =
        RunWrites({{MemoryArea::Customer, kCustomerOffset, std::vector<uint8_t>(words, words + 8),
                    WriteState::Planned},
                   {MemoryArea::Customer, kCustomerDate, mark, WriteState::Planned},
                   {MemoryArea::Customer, kCustomerDateCopy, mark, WriteState::Planned}});
    // The re-read shows "Werkskalibration (rueckgesetzt)"; no message.
    FinishWrites(last, WriteFailedText());
}

void TransmitterSession::SetMeasurementRate(const wxString& text)
{
    OperationScope scope(*this);
    // A text that is no number by the grammar of typed numbers is a typing error: said so, and
    // nothing is written or recorded, as for a cancelled question. A number outside the limits
    // is refused below.
    double seconds = NAN;
    if (!ParseTypedNumber(text, &seconds))
    {
        Failure(_("Bitte eine Messrate in Sekunden eingeben!"));
        return;
    }
    BeginOutcome(OperationKind::MeasurementRate);
    m_outcome.newRateSeconds = seconds;
    uint16_t tenths = 0;
    if (!RateToTenths(seconds, &tenths))
    {
        const wxString reason = wxString::Format(
            _("CO2-Messrate ausserhalb des zulaessigen Bereichs (min: %.0f, max: %.0f)!"),
            kMinRateSeconds, kMaxRateSeconds);
        Failure(reason);
        EndOutcome(OperationResult::Refused, reason);
        return;
    }
    m_outcome.newRateSeconds = tenths * 0.1;

    BusyScope busy(m_ui);
    if (!HaveIdentity())
        return;
    // Until the read-back below replaces it (or keeps it when that read fails).
    m_measRate = tenths;
    Progress(_("CO2-Messrate wird gesetzt..."));
    uint8_t word[2];
    PutWord(word, tenths);
    const WriteState last =
        RunWrites({{MemoryArea::Customer, kCustomerRate, std::vector<uint8_t>(word, word + 2),
                    WriteState::Planned}});
    // The re-read shows the rate that the transmitter now holds.
    FinishWrites(last, _("CO2-Messrate konnte nicht gesetzt werden!"));
}

void TransmitterSession::StartAutoCalibration()
{
    OperationScope scope(*this);
    BeginOutcome(OperationKind::AutoCalibration);
    BusyScope busy(m_ui);
    if (!HaveIdentity())
        return;
    Progress(_("Autokalibration wird ausgeloest..."));
    // 1 at customer 0xd9 starts the auto-calibration; its read-back (0x50 selects 0xd9 for the
    // single read 0x51) tells with bit 0 that it started.
    const WriteState last =
        RunWrites({{MemoryArea::Register, kCustomerAutoCal, {0x01}, WriteState::Planned}});
    if (EndIfStartRefused())
        return;
    const wxString failed = _("Autokalibration konnte nicht ausgeloest werden!");
    if (last == WriteState::Ok)
        Notice(_("Autokalibration wurde gestartet, Dauer 1,5 Minuten!"));
    // No as-left read: the trigger's own read-back is the record of what the transmitter did.
    OperationResult result = OperationResult::Done;
    wxString reason;
    if (last != WriteState::Ok && IsStopping())
    {
        result = OperationResult::Interrupted;
        reason = _("Vorgang abgebrochen, das Programm wird beendet.");
    }
    else if (last == WriteState::Unverified)
    {
        result = OperationResult::Unverified;
        reason = _("Der Transmitter hat das Ausloesen nicht bestaetigt: die Autokalibration kann "
                   "laufen oder nicht. Bitte pruefen Sie den Transmitter.");
    }
    else if (last != WriteState::Ok)
    {
        result = OperationResult::Failed;
        reason = failed;
    }
    if (result == OperationResult::Failed || result == OperationResult::Unverified)
        Failure(reason);
    Progress(wxEmptyString);
    EndOutcome(result, reason);
}

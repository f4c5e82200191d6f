// The transmitter core's operations. Each one sequences bus operations, passes its texts to the
// front end and, when it wrote or was refused or failed after the user confirmed it, reports
// one outcome. Decoding and arithmetic are pure functions (transmitter_model, calibration).
//
// Every front-end call may let events run; a close of the main window among them makes the
// front end call Abandon. Every step after such a call therefore asks IsAbandoned() and, when
// set, stops without another question, message or bus operation.

#include "core/transmitter_session.h"

#include <cstring>

#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/calibration.h"
#include "core/transmitter_model.h"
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

wxString WriteFailedText()
{
    return _("Kommunikationsfehler, Daten wurden nicht vollstaendig uebertragen!");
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
} // namespace

// Counts the operations that run (a calibration reads inside); when the outermost one ends,
// an abandonment is over: an operation started afterwards behaves normally again.
class TransmitterSession::OperationScope
{
public:
    explicit OperationScope(TransmitterSession& s) : m_s(s) { ++m_s.m_running; }
    ~OperationScope()
    {
        if (--m_s.m_running == 0)
            m_s.m_abandoned = false;
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    TransmitterSession& m_s;
};

// Every way out of an operation ends the busy indication.
class TransmitterSession::BusyScope
{
public:
    explicit BusyScope(TransmitterUi* ui) : m_ui(ui)
    {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~BusyScope()
    {
        if (m_ui)
            m_ui->EndBusy();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TransmitterUi* m_ui;
};

void TransmitterSession::SetPortNames(const wxString& portName, const wxString& devicePath)
{
    m_portName = portName;
    m_devicePath = devicePath;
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
}

void TransmitterSession::EndOutcome(OperationResult result, const wxString& reason)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_outcome.result = result;
    m_outcome.reason = result == OperationResult::Done ? wxString() : reason;
    m_lastOutcome = m_outcome;
    m_hasOutcome = true;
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
        s.typeText = wxString::Format(wxT("ZT%03u%s"), unsigned(m_deviceType),
                                      TypeSuffix(m_measurands));
        s.rangeLow = m_rangeLow;
        s.rangeHigh = m_rangeHigh;
        s.offset = GetSignedWord(m_customerImage, kCustomerOffset);
        s.gain = GetWord(m_customerImage, kCustomerGain);
        s.pointLow = GetWord(m_customerImage, kCustomerLowPoint);
        s.pointHigh = GetWord(m_customerImage, kCustomerHighPoint);
        s.lastCalibration = CalibrationRecord(m_customerImage[kCustomerDate],
                                              m_customerImage[kCustomerDate + 1],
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

bool TransmitterSession::Write(MemoryArea area, uint16_t address, const std::vector<uint8_t>& bytes)
{
    // Nothing leaves once the program is shutting down or without a bus layer; the factory
    // area is never written by this program.
    if (m_abandoned || !m_protocol || area == MemoryArea::Factory || bytes.empty())
        return false;

    bool ok = false;
    if (area == MemoryArea::Register)
    {
        ok = bytes.size() == 1 &&
             m_protocol->BusWrite(kRegisterWrite, static_cast<uint8_t>(address), bytes[0]) != 0;
    }
    else
    {
        const int length = static_cast<int>(bytes.size());
        if (address + bytes.size() > 256)
            return false;  // customer addresses are 8 bits; a write never wraps around
        const uint8_t start = static_cast<uint8_t>(address);
        ok = m_protocol->WriteCustomerMemory(start, length, bytes.data()) != 0;
        if (ok)
        {
            // The bus only says the interface took the frame; the transmitter's memory must
            // show the bytes.
            std::vector<uint8_t> back(bytes.size(), 0);
            ok = m_protocol && m_protocol->ReadCustomerMemory(start, length, back.data()) &&
                 back == bytes;
            if (ok)
                std::memcpy(m_customerImage + start, bytes.data(), bytes.size());
        }
    }

    const TransmitterWrite record{area, address, bytes, ok};
    if (m_recording)
        m_outcome.writes.push_back(record);
    if (m_writeObserver)
        m_writeObserver->OnTransmitterWrite(record);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TransmitterSession::ReadTransmitter()
{
    if (!m_protocol || m_abandoned)
        return false;
    OperationScope scope(*this);

    const wxString errorPrefix = _("FEHLER:") + wxT(" ");
    auto addError = [&](const wxString& message) {
        m_errors += errorPrefix + message + wxT("\n");
    };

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
        ok = m_protocol && m_protocol->ReadFactoryMemory(w.address, w.length, m_factoryImage + w.address);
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
        ok = m_protocol && m_protocol->ReadCustomerMemory(w.address, w.length, m_customerImage + w.address);
        if (!ok)
            break;
    }
    if (!ok)
        addError(_("Kunden-Speicherbereich konnte nicht gelesen werden!"));

    if (m_errors.empty())
    {
        Progress(progress + wxT(" (Decode)"));
        m_serialNumber = DecodeSerialNumber(m_factoryImage);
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
    if (!m_protocol || m_abandoned)
        return false;
    const bool ok = m_protocol->ReadValues(4, &v.humidity, &v.temperature, &v.co2Raw, &v.co2Avg,
                                           &v.delivered) != 0;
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

// ---------------------------------------------------------------------------------------------
// Customer calibration

void TransmitterSession::CalibrateCustomer()
{
    OperationScope scope(*this);
    if (!m_protocol || !ReadTransmitter())
    {
        Failure(ReadFailedText());
        return;
    }
    const TransmitterSnapshot asFound = m_snapshot;

    BusyScope busy(m_ui);
    Progress(_("Kundenkalibration laeuft..."));

    CalibrationParams params = MakeCO2CalibrationParams(m_customerImage, m_rangeLow, m_rangeHigh);

    // What was read must allow a calibration at all, before the technician is asked.
    CalibrationVerdict verdict = CheckCalibrationInputs(params);
    if (verdict != CalibrationVerdict::Accepted)
    {
        Failure(RefusalText(verdict));
        Progress(wxEmptyString);
        return;
    }

    // Value 4 is the averaged CO2 reading (ppm, unscaled). One that the answer did not carry
    // stays NaN and is refused below: taken as 0 ppm it would make a gross miscalibration.
    MeasuredValues values;
    if (!ReadValues(&values))
    {
        if (!m_abandoned)
            Failure(_("Fehler beim Lesen des aktuellen CO2-Messwertes!"));
        Progress(wxEmptyString);
        return;
    }
    SetCalibrationReading(&params, values.co2Avg);
    verdict = CheckCalibrationReading(params);
    if (verdict != CalibrationVerdict::Accepted)
    {
        Failure(RefusalText(verdict));
        Progress(wxEmptyString);
        return;
    }

    double reference = 0;
    const bool confirmed = m_ui && m_ui->AskReference(params.measured, &reference);
    if (m_abandoned)
        return;
    if (!confirmed)
    {
        Notice(_("Kundenkalibration abgebrochen, keine Aenderungen vorgenommen!"));
        Progress(wxEmptyString);
        return;
    }
    params.reference = reference;

    // From here on the outcome is recorded: the user has confirmed a reference.
    BeginOutcome(OperationKind::Calibration);
    m_outcome.asFound = asFound;
    m_outcome.asFound.reading = params.measured;
    m_outcome.reference = reference;

    double newOffset = 0, newGain = 0;
    bool upperHalf = false;
    verdict = EvaluateCalibration(params, &newOffset, &newGain, &upperHalf);
    CalibrationWrite words;
    if (verdict == CalibrationVerdict::Accepted)
        verdict = EncodeCalibration(params, newOffset, newGain, upperHalf, &words);
    if (verdict != CalibrationVerdict::Accepted)
    {
        const wxString reason = RefusalText(verdict);
        Failure(reason);
        Progress(wxEmptyString);
        EndOutcome(OperationResult::Refused, reason);
        return;
    }

    // Local date of the PC.
    const wxDateTime now = wxDateTime::Now();
    CalibrationPlan plan;
    EncodeCalibrationDate(now.GetYear(), MonthNumber(now.GetMonth()), now.GetDay(), plan.date);
    plan.measured = params.measured;
    plan.uncorrected = params.uncorrected;
    plan.reference = reference;
    plan.newOffset = int16_t(words.words[0] | (words.words[1] << 8));
    plan.newGain = uint16_t(words.words[2] | (words.words[3] << 8));
    plan.upperHalf = upperHalf;
    plan.pointAddress = words.pointAddress;
    plan.pointValue = uint16_t(words.point[0] | (words.point[1] << 8));
    const bool go = !m_ui || m_ui->ConfirmCalibration(plan);
    if (m_abandoned)
    {
        m_recording = false;
        return;
    }
    if (!go)
    {
        // Declined: nothing written, nothing recorded.
        m_recording = false;
        Notice(_("Kundenkalibration abgebrochen, keine Aenderungen vorgenommen!"));
        Progress(wxEmptyString);
        return;
    }

    const std::vector<uint8_t> date(plan.date, plan.date + 3);
    // Each write only when every earlier one succeeded; earlier writes stay when one fails.
    bool ok = Write(MemoryArea::Customer, kCustomerOffset,
                    std::vector<uint8_t>(words.words, words.words + 4));
    ok = ok && Write(MemoryArea::Customer, words.pointAddress,
                     std::vector<uint8_t>(words.point, words.point + 2));
    ok = ok && Write(MemoryArea::Customer, kCustomerDate, date);
    ok = ok && Write(MemoryArea::Customer, kCustomerDateCopy, date);
    if (ok)
        ReadInto(&m_outcome, false);  // shows the new calibration date; success is not announced
    else
        Failure(WriteFailedText());
    Progress(wxEmptyString);
    EndOutcome(ok ? OperationResult::Done : OperationResult::Failed,
               m_abandoned ? _("Vorgang abgebrochen, das Programm wird beendet.")
                           : WriteFailedText());
}

// ---------------------------------------------------------------------------------------------
// Factory reset, measurement rate, auto-calibration

void TransmitterSession::ResetToFactory()
{
    OperationScope scope(*this);
    const bool yes = m_ui && m_ui->AskYesNo(_("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"));
    if (!yes || m_abandoned)
        return;

    BeginOutcome(OperationKind::FactoryReset);
    if (!m_protocol || !ReadInto(&m_outcome, true))
    {
        Failure(ReadFailedText());
        EndOutcome(OperationResult::Failed, ReadFailedText());
        return;
    }

    BusyScope busy(m_ui);
    Progress(_("Ruecksetzen laeuft..."));

    // Offset 0, gain 1 and the range ends (cut to whole ppm) as the calibration points. Range
    // ends that do not fit the unsigned 16-bit point words would be written wrapped.
    uint8_t words[8];
    if (!EncodeFactoryReset(DecodeRangeLow(m_factoryImage), DecodeRangeHigh(m_factoryImage),
                            words))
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
    bool ok = Write(MemoryArea::Customer, kCustomerOffset, std::vector<uint8_t>(words, words + 8));
    ok = ok && Write(MemoryArea::Customer, kCustomerDate, mark);
    ok = ok && Write(MemoryArea::Customer, kCustomerDateCopy, mark);
    if (ok)
        ReadInto(&m_outcome, false);  // shows "Werkskalibration (rueckgesetzt)"; no message
    else
        Failure(WriteFailedText());
    Progress(wxEmptyString);
    EndOutcome(ok ? OperationResult::Done : OperationResult::Failed,
               m_abandoned ? _("Vorgang abgebrochen, das Programm wird beendet.")
                           : WriteFailedText());
}

void TransmitterSession::SetMeasurementRate(const wxString& text)
{
    OperationScope scope(*this);
    // A text that is no number at all is a typing error: said so, and nothing is written or
    // recorded, as for a cancelled question. A number outside the limits is refused below.
    if (!StartsWithNumber(text))
    {
        Failure(_("Bitte eine Messrate in Sekunden eingeben!"));
        return;
    }
    BeginOutcome(OperationKind::MeasurementRate);
    // Seconds as typed, with "," or "." as decimal separator under any language.
    const double seconds = ParseLeadingNumber(text);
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
    // Until the read-back below replaces it (or keeps it when that read fails).
    m_measRate = tenths;

    BusyScope busy(m_ui);
    Progress(_("CO2-Messrate wird gesetzt..."));
    uint8_t word[2];
    PutWord(word, tenths);
    const bool ok = Write(MemoryArea::Customer, kCustomerRate, std::vector<uint8_t>(word, word + 2));
    if (!ok)
        Failure(_("CO2-Messrate konnte nicht gesetzt werden!"));
    // Shows the rate that the transmitter now holds.
    ReadInto(&m_outcome, false);
    Progress(wxEmptyString);
    EndOutcome(ok ? OperationResult::Done : OperationResult::Failed,
               m_abandoned ? _("Vorgang abgebrochen, das Programm wird beendet.")
                           : _("CO2-Messrate konnte nicht gesetzt werden!"));
}

void TransmitterSession::StartAutoCalibration()
{
    OperationScope scope(*this);
    BeginOutcome(OperationKind::AutoCalibration);
    BusyScope busy(m_ui);
    Progress(_("Autokalibration wird ausgeloest..."));
    // 1 at customer 0xd9 starts the auto-calibration; bit 0 of the register read back tells
    // that it started.
    uint8_t state = 0;
    const bool ok = Write(MemoryArea::Register, kCustomerAutoCal, {0x01}) &&
                    !m_abandoned && m_protocol &&
                    m_protocol->ReadRegister(kCustomerAutoCal, &state) && (state & 0x01);
    const wxString failed = _("Autokalibration konnte nicht ausgeloest werden!");
    if (ok)
        Notice(_("Autokalibration wurde gestartet, Dauer 1,5 Minuten!"));
    else
        Failure(failed);
    Progress(wxEmptyString);
    EndOutcome(ok ? OperationResult::Done : OperationResult::Failed, failed);
}

// The transmitter operations of MyApp: reading and identifying a transmitter, the customer
// calibration of the CO2 channel, the factory reset, the measurement rate and the
// auto-calibration. GUI thread only; every bus operation blocks until its answer or time-out.
//
// The decoding and the arithmetic are window-free (transmitter_model, calibration); this file
// only sequences bus operations, display calls and messages.
//
// Re-entrance: the main window's display operations and the modal dialogs let pending events
// run, and a close of the main window among them runs CleanUp, which deletes the protocol
// object and clears m_protocol. Every bus access therefore reads m_protocol afresh and fails
// cleanly once it is gone, and every display call asks GetFrame() again.

#include <cstring>

#include <wx/datetime.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/calibration.h"
#include "app/my_app.h"
#include "app/transmitter_model.h"
#include "framework/my_string.h"
#include "link/vexbus_protocol.h"
#include "ui/kal_dlg.h"
#include "ui/main_frame.h"

using namespace transmitter;

namespace
{
constexpr int kKalDlgId = 10084;

// Every way out of an operation restores the cursor.
class BusyCursor
{
public:
    BusyCursor() { wxBeginBusyCursor(); }
    ~BusyCursor() { wxEndBusyCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Texts shared by several operations.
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
    }
    return wxString();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

bool MyApp::ReadTransmitter()
{
    if (!m_protocol)
        return false;

    const wxString errorPrefix = _("FEHLER:") + wxT(" ");
    auto addError = [&](const wxString& message) {
        m_errors += errorPrefix + message + wxT("\n");
    };

    m_serialNumber.clear();
    m_errors.clear();
    std::memset(m_factoryImage, 0, sizeof m_factoryImage);
    std::memset(m_customerImage, 0, sizeof m_customerImage);
    if (MyFrame* frame = GetFrame())
    {
        frame->ShowSerialNumber(m_serialNumber);
        frame->ShowTransmitterInfo(wxEmptyString, 0);
    }

    // TRANSLATORS: status line while a transmitter is read; " (Mem 1)" etc. are appended.
    const wxString progress = _("Bearbeitung laeuft");
    BusyCursor busy;
    SetStatus(progress + wxT("..."));
    if (MyFrame* frame = GetFrame())
        frame->ShowHint(_("Pruefling wird abgefragt, bitte warten..."), wxEmptyString);

    // From here to the end of the decoding the live poll stays off the bus.
    m_busy = true;
    SetStatus(progress + wxT(" (Mem 1)"));
    bool ok = true;
    for (const MemoryWindow& w : kFactoryWindows)
    {
        ok = m_protocol && m_protocol->ReadFactoryMemory(w.address, w.length, m_factoryImage + w.address);
        if (!ok)
            break;
    }
    if (!ok)
        addError(_("Werks-Speicherbereich konnte nicht gelesen werden!"));

    SetStatus(progress + wxT(" (Mem 2)"));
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
        SetStatus(progress + wxT(" (Decode)"));
        m_serialNumber = DecodeSerialNumber(m_factoryImage);
        if (MyFrame* frame = GetFrame())
            frame->ShowSerialNumber(m_serialNumber);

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
        fields.rangeLow = m_rangeLow;
        fields.rangeHigh = m_rangeHigh;
        fields.measRate = m_measRate;
        fields.serialNumber = m_serialNumber;
        DecodeCalibrationDate(m_customerImage, &fields);
        fields.hasInterface = m_protocol != nullptr;
        if (m_protocol)
            fields.interfaceVersion = m_protocol->GetVersion();
        if (MyFrame* frame = GetFrame())
            frame->ShowTransmitterInfo(BuildSummary(fields, TranslateActive), m_measRate);
    }

    m_busy = false;
    if (MyFrame* frame = GetFrame())
        frame->ShowHint(m_errors, wxEmptyString);
    SetStatus(wxEmptyString);
    return m_errors.empty();
}

// ---------------------------------------------------------------------------------------------
// Customer calibration

void MyApp::CalibrateCustomer()
{
    if (!m_protocol || !ReadTransmitter())
    {
        ShowMessage(ReadFailedText(), wxICON_ERROR);
        return;
    }

    BusyCursor busy;
    SetStatus(_("Kundenkalibration laeuft..."));

    CalibrationParams params = MakeCO2CalibrationParams(m_customerImage, m_rangeLow, m_rangeHigh);
    KalDlg dlg;  // the window is created only when it is shown

    // What was read must allow a calibration at all, before the technician is asked.
    CalibrationVerdict verdict = CheckCalibrationInputs(params);
    if (verdict != CalibrationVerdict::Accepted)
    {
        ShowMessage(RefusalText(verdict), wxICON_ERROR);
        SetStatus(wxEmptyString);
        return;
    }

    // Value 4 is the averaged CO2 reading (ppm, unscaled).
    double humidity = 0, temperature = 0, co2Raw = 0, co2Avg = 0;
    if (!m_protocol || !m_protocol->ReadValues(4, &humidity, &temperature, &co2Raw, &co2Avg))
    {
        ShowMessage(_("Fehler beim Lesen des aktuellen CO2-Messwertes!"), wxICON_ERROR);
        SetStatus(wxEmptyString);
        return;
    }
    SetCalibrationReading(&params, co2Avg);
    verdict = CheckCalibrationReading(params);
    if (verdict != CalibrationVerdict::Accepted)
    {
        ShowMessage(RefusalText(verdict), wxICON_ERROR);
        SetStatus(wxEmptyString);
        return;
    }

    dlg.m_isCO2 = 1;
    dlg.m_isHumidity = 0;
    dlg.m_isCelsius = 1;
    dlg.m_measured = params.measured;
    dlg.Create(GetFrame(), kKalDlgId, _("Kalibration"), wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    if (dlg.ShowModal() != wxID_OK)
    {
        ShowMessage(_("Kundenkalibration abgebrochen, keine Aenderungen vorgenommen!"),
                    wxICON_INFORMATION);
        SetStatus(wxEmptyString);
        return;
    }
    params.reference = dlg.m_reference;

    double newOffset = 0, newGain = 0;
    bool upperHalf = false;
    verdict = EvaluateCalibration(params, &newOffset, &newGain, &upperHalf);
    CalibrationWrite words;
    if (verdict == CalibrationVerdict::Accepted)
        verdict = EncodeCalibration(params, newOffset, newGain, upperHalf, &words);
    if (verdict != CalibrationVerdict::Accepted)
    {
        ShowMessage(RefusalText(verdict), wxICON_ERROR);
        SetStatus(wxEmptyString);
        return;
    }

    // Local date of the PC.
    const wxDateTime now = wxDateTime::Now();
    uint8_t date[3];
    EncodeCalibrationDate(now.GetYear(), MonthNumber(now.GetMonth()), now.GetDay(), date);

    // Each write only when every earlier one succeeded; earlier writes stay when one fails.
    bool ok = m_protocol && m_protocol->WriteCustomerMemory(kCustomerOffset, 4, words.words);
    ok = ok && m_protocol && m_protocol->WriteCustomerMemory(words.pointAddress, 2, words.point);
    ok = ok && m_protocol && m_protocol->WriteCustomerMemory(kCustomerDate, 3, date);
    ok = ok && m_protocol && m_protocol->WriteCustomerMemory(kCustomerDateCopy, 3, date);
    if (ok)
        ReadTransmitter();  // shows the new calibration date; success is not announced
    else
        ShowMessage(WriteFailedText(), wxICON_ERROR);
    SetStatus(wxEmptyString);
}

// ---------------------------------------------------------------------------------------------
// Factory reset, measurement rate, auto-calibration

void MyApp::ResetToFactory()
{
    if (ShowMessage(_("Transmitter auf WERKSEINSTELLUNGEN ruecksetzen?"),
                    wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxID_YES)
        return;
    if (!m_protocol || !ReadTransmitter())
    {
        ShowMessage(ReadFailedText(), wxICON_ERROR);
        return;
    }

    BusyCursor busy;
    SetStatus(_("Ruecksetzen laeuft..."));

    // Offset 0, gain 1 and the range ends (cut to whole ppm) as the calibration points. Range
    // ends that do not fit the unsigned 16-bit point words would be written wrapped.
    uint8_t words[8];
    if (!EncodeFactoryReset(DecodeRangeLow(m_factoryImage), DecodeRangeHigh(m_factoryImage),
                            words))
    {
        // TRANSLATORS: the CO2 measuring range read from the factory area is not a number or
        // lies outside 0..65535 ppm, so the factory calibration points cannot be written.
        ShowMessage(_("Ruecksetzen nicht moeglich: Messbereich des Transmitters ungueltig, "
                      "keine Aenderungen vorgenommen!"),
                    wxICON_ERROR);
        SetStatus(wxEmptyString);
        return;
    }

    bool ok = m_protocol && m_protocol->WriteCustomerMemory(kCustomerOffset, 8, words);
    ok = ok && m_protocol && m_protocol->WriteCustomerMemory(kCustomerDate, 3, kFactoryResetDate);
    ok = ok && m_protocol && m_protocol->WriteCustomerMemory(kCustomerDateCopy, 3, kFactoryResetDate);
    if (ok)
        ReadTransmitter();  // shows "Werkskalibration (rueckgesetzt)"; no message
    else
        ShowMessage(WriteFailedText(), wxICON_ERROR);
    SetStatus(wxEmptyString);
}

void MyApp::SetMeasurementRate(const wxString& text)
{
    // Seconds as typed, with "," or "." as decimal separator under any language.
    uint16_t tenths = 0;
    if (!RateToTenths(ParseLeadingNumber(text), &tenths))
    {
        ShowMessage(wxString::Format(_("CO2-Messrate ausserhalb des zulaessigen Bereichs (min: "
                                       "%.0f, max: %.0f)!"),
                                     kMinRateSeconds, kMaxRateSeconds),
                    wxICON_ERROR);
        return;
    }
    // Until the read-back below replaces it (or keeps it when that read fails).
    m_measRate = tenths;

    BusyCursor busy;
    SetStatus(_("CO2-Messrate wird gesetzt..."));
    uint8_t word[2];
    PutWord(word, tenths);
    if (!m_protocol || !m_protocol->WriteCustomerMemory(kCustomerRate, 2, word))
        ShowMessage(_("CO2-Messrate konnte nicht gesetzt werden!"), wxICON_ERROR);
    // Shows the rate that the transmitter now holds.
    ReadTransmitter();
    SetStatus(wxEmptyString);
}

void MyApp::StartAutoCalibration()
{
    BusyCursor busy;
    SetStatus(_("Autokalibration wird ausgeloest..."));
    // 0x10 writes 1 at customer 0xd9 (starts the auto-calibration); 0x50 selects 0xd9 for the
    // following single read (0x51), whose bit 0 tells that it started.
    uint8_t state = 0;
    const bool ok = m_protocol && m_protocol->BusWrite(0x10, kCustomerAutoCal, 0x01) &&
                    m_protocol && m_protocol->BusWrite(0x50, 0x00, kCustomerAutoCal) &&
                    m_protocol && m_protocol->BusRead(0x51, &state) && (state & 0x01);
    if (ok)
        ShowMessage(_("Autokalibration wurde gestartet, Dauer 1,5 Minuten!"), wxICON_INFORMATION);
    else
        ShowMessage(_("Autokalibration konnte nicht ausgeloest werden!"), wxICON_ERROR);
    SetStatus(wxEmptyString);
}

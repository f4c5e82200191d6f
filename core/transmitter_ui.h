#pragma once
// How the transmitter core speaks to its user. The window program answers with its status
// line, main window, calibration dialog and message boxes; the command-line tool with lines on
// stderr and stdout and questions on the terminal. Window-free.
//
// The core passes finished texts (already translated); a front end only shows them. Any call
// may let the front end's pending events run (the window program repaints, and a close of the
// main window may come through): the core checks after each call whether it has been
// abandoned (TransmitterSession::Abandon) and then stops quietly.

#include <cmath>
#include <cstdint>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/reference_gas.h"
#include "core/stability.h"
#include "core/tolerance_verdict.h"
#include "core/two_point_calibration.h"

// The four measured values of one value read, raw as the transmitter sends them (unscaled).
// A value the answer did not carry is NaN: unknown, never 0.
struct MeasuredValues
{
    double humidity = NAN;  // relative humidity
    double temperature = NAN;
    double co2Raw = NAN;  // CO2 unaveraged, ppm
    double co2Avg = NAN;  // CO2 averaged, ppm: the reading a calibration works with
    int delivered = 0;    // how many of the four the answer carried (in this order)
};

// What a calibration is about to write, shown before the writes (the command-line tool asks
// for confirmation with it; the window program has already been confirmed by its dialog).
struct CalibrationPlan
{
    double measured = 0;     // ppm, the transmitter's current reading
    double uncorrected = 0;  // ppm, the reading with the customer correction taken out
    double reference = 0;    // ppm
    int newOffset = 0;       // signed word written at 0x58
    int newGain = 0;         // word written at 0x5a (32768 = factor 1)
    bool upperHalf = false;  // the reference goes to the upper point (0x5e), else lower (0x5c)
    uint8_t pointAddress = 0;
    int pointValue = 0;    // ppm, the word written at pointAddress
    uint8_t date[3] = {};  // year - 2000, month, day written at 0x80 and 0x8c
};

// What a two-point calibration is about to write: both points as found, the correction
// before and after and what it makes of both readings.
struct TwoPointPlan
{
    TwoPointReading low, high;       // gas 1 and gas 2: reference, reading, uncorrected
    int oldOffset = 0, oldGain = 0;  // the words now in the transmitter
    int newOffset = 0, newGain = 0;  // the words written at 0x58 and 0x5a (32768 = factor 1)
    double lowCorrected = 0;         // ppm, gas 1's reading under the new words
    double highCorrected = 0;        // ppm, gas 2's reading under the new words
    CheckVerdict lowFound = CheckVerdict::None;  // the readings as found against the tolerance
    CheckVerdict highFound = CheckVerdict::None;
    uint8_t bytes[8] = {};  // at 0x58: offset, gain, low point (0x5c), high point (0x5e)
    uint8_t date[3] = {};   // year - 2000, month, day written at 0x80 and 0x8c
};

// What the technician chose in the calibration dialog.
enum class ReferenceChoice
{
    Cancel,
    Calibrate,
    CheckOnly,  // compare the reading with the reference and record it, write nothing
};

class TransmitterUi
{
public:
    virtual ~TransmitterUi() = default;

    // Progress of an operation; an empty text means "ready" (the window shows "Bereit").
    virtual void ShowProgress(const wxString& text) = 0;
    // The busy cursor, around the bus work of an operation (always paired).
    virtual void BeginBusy() {}
    virtual void EndBusy() {}

    // A read starts: the previous serial number and summary are no longer valid.
    virtual void ReadCleared() {}
    // The hint of a read: the prompt while it runs, then its error lines, one per failed
    // step, each ending in "\n" (empty: everything could be read).
    virtual void ShowReadHint(const wxString& /*text*/) {}
    virtual void ShowSerialNumber(const wxString& /*text*/) {}
    // The summary of a successful read and the measurement interval in tenths of a second.
    virtual void ShowReadResult(const wxString& /*summary*/, int /*rateTenths*/) {}

    // Asks for the reference value (ppm) of a calibration with the current reading (ppm).
    // False: cancelled, nothing is written.
    virtual bool AskReference(double measured, double* reference) = 0;
    // The reference gas and conditions that go with the reference just confirmed by
    // AskReference (left as they are: none given).
    virtual void GetReferenceGas(ReferenceGas* /*gas*/) {}
    // The customer and the location of the transmitter for the record and the report, asked
    // with the reference gas (left as they are: none given).
    virtual void GetServiceSite(ServiceSite* /*site*/) {}
    // The wait between a calibration's writes and its as-left reading: shows secondsLeft,
    // lets up to about 0.2 s pass and returns true; false skips the check (the default).
    virtual bool WaitAsLeftCheck(double /*secondsLeft*/) { return false; }
    // The same with the choice of a check without writing. *reference comes in as the value
    // to offer (NaN: none) and goes out as the value entered: a positive number inside
    // rangeLow..rangeHigh. The default asks AskReference.
    virtual ReferenceChoice AskCalibrationReference(double measured, double rangeLow,
                                                    double rangeHigh, double* reference)
    {
        (void)rangeLow;
        (void)rangeHigh;
        return AskReference(measured, reference) ? ReferenceChoice::Calibrate
                                                 : ReferenceChoice::Cancel;
    }
    // While an operation waits for a settled reading: the state after each reading.
    virtual void ShowStability(const StabilityState& /*state*/) {}
    // Last word before a calibration writes; false: nothing is written.
    virtual bool ConfirmCalibration(const CalibrationPlan& /*plan*/) { return true; }
    // Two-point calibration: the reference (ppm) and gas of point 1 (the low gas) or 2 (the
    // high gas), asked once that gas is applied. *reference comes in NaN, the gas as none.
    // False: cancelled, nothing is written or recorded.
    virtual bool AskTwoPointReference(int point, double rangeLow, double rangeHigh,
                                      double* reference, ReferenceGas* gas)
    {
        (void)point;
        (void)rangeLow;
        (void)rangeHigh;
        (void)reference;
        (void)gas;
        return false;
    }
    // Last word before a two-point calibration writes; false: nothing is written.
    virtual bool ConfirmTwoPointCalibration(const TwoPointPlan& /*plan*/) { return true; }
    // After a two-point calibration's as-left check at gas 2: true once gas 1 is applied again
    // and its reading is to be checked (the default: no check).
    virtual bool OfferLowGasRecheck(double /*lowReference*/) { return false; }
    // A yes/no question (the factory reset); false for no.
    virtual bool AskYesNo(const wxString& question) = 0;
    // The service log cannot take the record of an operation about to write (question names
    // the file and the cause): true writes all the same, without a record. The default asks
    // AskYesNo, whose default answer is no.
    virtual bool AskWriteWithoutRecord(const wxString& question) { return AskYesNo(question); }
    // A failure or refusal, and a notice (for example that the auto-calibration started).
    virtual void ShowFailure(const wxString& text) = 0;
    virtual void ShowNotice(const wxString& text) = 0;
    // The figures of a check without calibrating, before its record is written. The default
    // shows them as a notice; a front end with a result window of its own shows them there.
    virtual void ShowCheckResult(const wxString& text) { ShowNotice(text); }
};

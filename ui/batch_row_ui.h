#pragma once
// How the transmitter core speaks to one row of the window for several transmitters. It runs
// on that row's worker thread, inside the session's operations, and never touches a window:
// what the row shows is handed to the window's thread by the poster (CallAfter). The questions
// are answered from the batch's one reference gas, without a dialog per row: the reference and
// gas of the batch, "Nur pruefen" for a check, no write without a record, and yes to a
// question only where the technician said so for the whole batch (an expired certificate, or
// "Trotzdem kalibrieren" for this row).

#include <functional>

#include "core/reading_series.h"
#include "core/transmitter_ui.h"

class TransmitterSession;

// What the batch asks of each transmitter; set on the worker thread before each operation.
struct BatchRequest
{
    bool checkOnly = false;
    double reference = NAN;  // ppm
    ReferenceGas gas;
    // Yes to the session's questions: the expired certificate was confirmed for the batch, or
    // the row calibrates all the same ("Trotzdem kalibrieren").
    bool answerYes = false;
};

class BatchRowUi : public TransmitterUi
{
public:
    // What the row hears, on the worker thread; the window passes it on with CallAfter.
    struct Sink
    {
        // A reading taken (the newest of the session's series) and the rule's state then.
        std::function<void(const Reading&, const StabilityState&)> reading;
        // A failure, notice or check result for the row.
        std::function<void(const wxString&)> note;
    };

    BatchRowUi(TransmitterSession& session, Sink sink);

    void SetRequest(const BatchRequest& request) { m_request = request; }

    void ShowProgress(const wxString& text) override;
    bool AskReference(double measured, double* reference) override;
    ReferenceChoice AskCalibrationReference(double measured, double rangeLow, double rangeHigh,
                                            double* reference) override;
    void GetReferenceGas(ReferenceGas* gas) override { *gas = m_request.gas; }
    // The as-left wait: about 0.2 s at a time, until the session's delay has passed.
    bool WaitAsLeftCheck(double secondsLeft) override;
    void ShowStability(const StabilityState& state) override;
    bool AskYesNo(const wxString& question) override;
    bool AskWriteWithoutRecord(const wxString& question) override;
    void ShowFailure(const wxString& text) override;
    void ShowNotice(const wxString& text) override;
    void ShowCheckResult(const wxString& text) override;

private:
    TransmitterSession& m_session;
    Sink m_sink;
    BatchRequest m_request;
};

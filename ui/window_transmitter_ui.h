#pragma once
// The window program's answer to the transmitter core: progress in the status line, the read's
// results on the main window, the reference value from the calibration dialog, questions and
// messages in message boxes. GUI thread only.

#include <cmath>
#include <memory>

#include "core/transmitter_ui.h"

class AsLeftCountdownDlg;

class MyApp;

class WindowTransmitterUi : public TransmitterUi
{
public:
    explicit WindowTransmitterUi(MyApp& app);
    ~WindowTransmitterUi() override;

    void ShowProgress(const wxString& text) override;
    void BeginBusy() override;
    void EndBusy() override;
    void ReadCleared() override;
    void ShowReadHint(const wxString& text) override;
    void ShowSerialNumber(const wxString& text) override;
    void ShowReadResult(const wxString& summary, int rateTenths) override;
    bool AskReference(double measured, double* reference) override;
    ReferenceChoice AskCalibrationReference(double measured, double rangeLow, double rangeHigh,
                                            double* reference) override;
    // The two-point calibration: each gas in the live calibration dialog, the planned
    // correction in its own window, and the question whether gas 1 is checked again.
    bool AskTwoPointReference(int point, double rangeLow, double rangeHigh, double* reference,
                              ReferenceGas* gas) override;
    bool ConfirmTwoPointCalibration(const TwoPointPlan& plan) override;
    bool OfferLowGasRecheck(double lowReference) override;
    bool AskYesNo(const wxString& question) override;
    // The next calibration dialog starts from what the last one returned (reference, gas,
    // conditions, customer and location) instead of the remembered gas alone.
    void KeepEntriesOnce() { m_keepEntries = true; }
    void GetReferenceGas(ReferenceGas* gas) override { *gas = m_gas; }
    void GetServiceSite(ServiceSite* site) override { *site = m_site; }
    // The countdown window with "Ueberspringen"; lets events run for about 0.2 s.
    bool WaitAsLeftCheck(double secondsLeft) override;
    void ShowFailure(const wxString& text) override;
    void ShowNotice(const wxString& text) override;
    // Nothing: the result window that follows the record shows the check.
    void ShowCheckResult(const wxString&) override {}

private:
    void CloseCountdown();

    MyApp& m_app;                               // owns this object
    ReferenceGas m_gas;                         // as the calibration dialog returned it
    ServiceSite m_site;                         // as the calibration dialog returned it
    double m_reference = NAN;                   // as the calibration dialog returned it
    bool m_keepEntries = false;                 // KeepEntriesOnce
    AsLeftCountdownDlg* m_countdown = nullptr;  // while the as-left wait runs
};

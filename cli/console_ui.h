#pragma once
// The transmitter core on a terminal: results on stdout, progress (with --verbose), failures
// and questions on stderr, answers from stdin. A question is asked only when stdin is a
// terminal; otherwise only --yes confirms (a script must say so).

#include <atomic>
#include <cmath>
#include <cstdio>

#include <wx/log.h>

#include "core/transmitter_ui.h"
#include "cli/console_output.h"

// The --wait-stable progress line of one reading: "CO2 1040.2 ppm  Schwankung 3.1/15 ppm
// Drift 0.4/5 ppm/min  noch 1:20 min"; each figure once, within 80 columns.
wxString StabilityProgressLine(const StabilityState& state);

class ConsoleUi : public TransmitterUi
{
public:
    struct Options
    {
        bool yes = false;            // --yes: every question is answered yes
        bool verbose = false;        // progress texts on stderr
        bool withoutRecord = false;  // --without-record: write although the log cannot record
        double reference = NAN;      // ppm, the calibration's reference (--reference)
        ReferenceGas gas;            // --gas-id ... --temperature
        double low = NAN;            // ppm, gas 1 of a two-point calibration (--low)
        double high = NAN;           // ppm, gas 2 (--high)
        ReferenceGas lowGas;         // --low-gas-id ... (conditions from gas)
        ServiceSite site;            // --customer, --location
        const std::atomic<bool>* stop = nullptr;  // raised by Ctrl+C: a question ends unanswered
        // One port of several driven at once: lines only (nothing rewritten in place), no
        // question on the terminal (only --yes answers), and Ctrl+C stops the whole run, also
        // during the wait for the reading after a calibration.
        bool batch = false;
    };

    explicit ConsoleUi(const Options& options) : m_options(options) {}

    void ShowProgress(const wxString& text) override;
    bool AskReference(double measured, double* reference) override;
    bool ConfirmCalibration(const CalibrationPlan& plan) override;
    bool AskYesNo(const wxString& question) override;
    // Never asked on the terminal: only --without-record writes without a record.
    bool AskWriteWithoutRecord(const wxString& question) override;
    // Gas 1: --low at once. Gas 2: asks on stderr for the gas to be applied and waits for a
    // line on stdin (end of input or a stop: cancelled).
    bool AskTwoPointReference(int point, double rangeLow, double rangeHigh, double* reference,
                              ReferenceGas* gas) override;
    bool ConfirmTwoPointCalibration(const TwoPointPlan& plan) override;
    void GetReferenceGas(ReferenceGas* gas) override { *gas = m_options.gas; }
    void GetServiceSite(ServiceSite* site) override { *site = m_options.site; }
    // A countdown on stderr (rewritten in place on a terminal); Ctrl+C skips the wait.
    bool WaitAsLeftCheck(double secondsLeft) override;
    // Ends the countdown's line on a terminal.
    void FinishCountdown();
    // One line on stderr per reading: reading, band, drift, time to go; on a terminal the
    // same line is rewritten in place.
    void ShowStability(const StabilityState& state) override;
    void ShowFailure(const wxString& text) override;
    void ShowNotice(const wxString& text) override;

    bool Failed() const { return m_failed; }      // a failure or refusal was shown
    bool Declined() const { return m_declined; }  // a question was answered no (or not asked)

private:
    bool Ask(const wxString& question);
    // Progress lines are rewritten in place (stderr is a terminal, one port).
    bool RewritesLines() const;
    void EndStabilityLine();

    Options m_options;
    bool m_failed = false;
    bool m_declined = false;
    int m_shownSeconds = -1;  // the countdown's last whole second on the screen
    bool m_lineOpen = false;  // a rewritten progress line waits for its line end
};

// The toolkit's own errors and warnings as brenta-cli's messages (PrintErr): no time stamp,
// no level word; informational, debug and trace messages are left out.
class ConsoleLog : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;
};

// Whether stdin is a terminal, on which a question can be asked.
bool StdinIsTerminal();

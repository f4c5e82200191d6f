#pragma once
// The transmitter core on a terminal: results on stdout, progress (with --verbose), failures
// and questions on stderr, answers from stdin. A question is asked only when stdin is a
// terminal; otherwise only --yes confirms (a script must say so).

#include <cmath>
#include <cstdio>

#include "core/transmitter_ui.h"

class ConsoleUi : public TransmitterUi
{
public:
    struct Options
    {
        bool yes = false;          // --yes: every question is answered yes
        bool verbose = false;      // progress texts on stderr
        double reference = NAN;    // ppm, the calibration's reference (--reference)
    };

    explicit ConsoleUi(const Options& options) : m_options(options) {}

    void ShowProgress(const wxString& text) override;
    bool AskReference(double measured, double* reference) override;
    bool ConfirmCalibration(const CalibrationPlan& plan) override;
    bool AskYesNo(const wxString& question) override;
    void ShowFailure(const wxString& text) override;
    void ShowNotice(const wxString& text) override;

    bool Failed() const { return m_failed; }      // a failure or refusal was shown
    bool Declined() const { return m_declined; }  // a question was answered no (or not asked)

private:
    bool Ask(const wxString& question);

    Options m_options;
    bool m_failed = false;
    bool m_declined = false;
};

// Output helpers: UTF-8 text, one line each.
void PrintOut(const wxString& text);
void PrintErr(const wxString& text);

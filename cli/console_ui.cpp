// ConsoleUi: the core's texts on a terminal.

#include "cli/console_ui.h"

#include "cli/cli_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include "cli/console_input.h"

#include <string>
#include <thread>

#include <unistd.h>

#include <wx/intl.h>

void PrintOut(const wxString& text)
{
    std::fputs(text.utf8_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PrintErr(const wxString& text)
{
    static const wxString kPrefix = wxT("brenta-cli: ");
    PrintErrLines(text.StartsWith(kPrefix) ? text : kPrefix + text);
}

void ConsoleLog::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    if (level <= wxLOG_Warning)
        PrintErr(msg);
}

void PrintErrLines(const wxString& text)
{
    std::fputs(text.utf8_str(), stderr);
    std::fputc('\n', stderr);
}

void ConsoleUi::ShowProgress(const wxString& text)
{
    if (m_options.verbose && !text.empty())
        PrintErr(text);
}

bool ConsoleUi::AskReference(double measured, double* reference)
{
    // TRANSLATORS: brenta-cli calibrate: the transmitter's current CO2 reading.
    PrintOut(wxString::Format(_("Aktueller Messwert:\t%.1f ppm"), measured));
    // TRANSLATORS: brenta-cli calibrate: the reference value given with --reference.
    PrintOut(wxString::Format(_("Referenzwert:\t%.1f ppm"), m_options.reference));
    *reference = m_options.reference;
    return std::isfinite(m_options.reference);
}

bool ConsoleUi::ConfirmCalibration(const CalibrationPlan& plan)
{
    // TRANSLATORS: brenta-cli calibrate: what will be written; words in decimal.
    PrintOut(wxString::Format(_("Neuer Offset:\t%d ppm (0x58)"), plan.newOffset));
    PrintOut(wxString::Format(_("Neue Verstaerkung:\t%d (0x5a, 32768 = 1,0)"), plan.newGain));
    PrintOut(wxString::Format(_("Kalibrationspunkt:\t%d ppm (0x%02x)"), plan.pointValue,
                              unsigned(plan.pointAddress)));
    PrintOut(wxString::Format(_("Kalibrationsdatum:\t%04d-%02d-%02d (0x80, 0x8c)"),
                              plan.date[0] + 2000, int(plan.date[1]), int(plan.date[2])));
    return Ask(_("Diese Werte in den Transmitter schreiben?"));
}

void ConsoleUi::ShowStability(const StabilityState& st)
{
    wxString line = wxString::Format(wxT("CO2 %.1f ppm"), st.latest);
    // The approach rule's state text says why by itself.
    if (st.kind != StabilityKind::NoReading && st.rule == StabilityRule::Window)
    {
        const double slope = std::isnan(st.stats.slope) ? 0.0 : st.stats.slope;
        // TRANSLATORS: brenta-cli --wait-stable: spread and drift over the window, each with
        // its limit.
        line += wxT("  ") + wxString::Format(_("Schwankung %.1f/%.0f ppm"), st.spread, st.band);
        line += wxT("  ") + wxString::Format(_("Drift %.1f/%.0f ppm/min"), slope, st.drift);
    }
    line += wxT("  ") + StabilityStateText(st);
    if (isatty(STDERR_FILENO))
    {
        // Carriage return and erase to the end of the line.
        std::fputs("\r\x1b[K", stderr);
        std::fputs(line.utf8_str(), stderr);
        std::fflush(stderr);
        m_lineOpen = true;
        if (st.kind == StabilityKind::Stable)
            EndStabilityLine();
    }
    else
    {
        PrintErr(line);
    }
}

void ConsoleUi::EndStabilityLine()
{
    if (!m_lineOpen)
        return;
    std::fputc('\n', stderr);
    m_lineOpen = false;
}

bool ConsoleUi::AskYesNo(const wxString& question)
{
    return Ask(question);
}

bool ConsoleUi::Ask(const wxString& question)
{
    if (m_options.yes)
        return true;
    if (!::isatty(STDIN_FILENO))
    {
        // TRANSLATORS: brenta-cli: a question cannot be asked (no terminal) and --yes is missing.
        PrintErr(question + wxT(" ") + _("Nicht bestaetigt (ohne Terminal nur mit --yes)."));
        m_declined = true;
        return false;
    }
    // TRANSLATORS: brenta-cli: the answer letters; j (ja) and y (yes) are both accepted.
    std::fputs((question + wxT(" ") + _("[j/N] ")).utf8_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    static const std::atomic<bool> never{false};
    if (!ReadConsoleLine(&answer, m_options.stop ? *m_options.stop : never))
    {
        std::fputc('\n', stderr);
        m_declined = true;
        return false;
    }
    const wxString a = wxString::FromUTF8(answer).Trim(true).Trim(false).Lower();
    const bool yes = a == wxT("j") || a == wxT("ja") || a == wxT("y") || a == wxT("yes");
    if (!yes)
        m_declined = true;
    return yes;
}

void ConsoleUi::ShowFailure(const wxString& text)
{
    EndStabilityLine();
    m_failed = true;
    PrintErr(text);
}

void ConsoleUi::ShowNotice(const wxString& text)
{
    EndStabilityLine();
    PrintOut(text);
}

bool ConsoleUi::WaitAsLeftCheck(double secondsLeft)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    const int whole = static_cast<int>(std::ceil(secondsLeft));
    // On a terminal the line counts down in place; in a log one line says what is waited for.
    if (whole != m_shownSeconds && (terminal || m_shownSeconds < 0))
    {
        // TRANSLATORS: brenta-cli calibrate: waiting for the transmitter's next measurement
        // before the reading after the calibration is taken.
        const wxString text = wxString::Format(
            _("Pruefung nach der Kalibration in %d s (Ctrl+C ueberspringt)"), whole);
        std::fputs((terminal ? wxT("\r") + text + wxT("\033[K") : text + wxT("\n")).utf8_str(),
                   stderr);
        std::fflush(stderr);
    }
    m_shownSeconds = whole;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min(200, std::max(1, int(secondsLeft * 1000)))));
    if (!g_cliStopRequested.exchange(false))
        return true;
    // Ctrl+C skips only the wait: what was written stays written and is recorded.
    if (terminal)
        std::fputs("\n", stderr);
    // TRANSLATORS: brenta-cli calibrate: Ctrl+C during the wait for the reading after it.
    PrintErr(_("Pruefung nach der Kalibration uebersprungen."));
    return false;
}

void ConsoleUi::FinishCountdown()
{
    if (m_shownSeconds >= 0 && ::isatty(STDERR_FILENO))
        std::fputs("\n", stderr);
    m_shownSeconds = -1;
}

// ConsoleUi: the core's texts on a terminal.

#include "cli/console_ui.h"

#include "cli/cli_commands.h"

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include "cli/console_input.h"

#include <string>
#include <thread>

#include <unistd.h>

#include <wx/intl.h>

bool StdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

void ConsoleLog::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    if (level <= wxLOG_Warning)
        PrintErr(msg);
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

bool ConsoleUi::AskTwoPointReference(int point, double /*rangeLow*/, double /*rangeHigh*/,
                                     double* reference, ReferenceGas* gas)
{
    if (point == 1)
    {
        // TRANSLATORS: brenta-cli calibrate --low: the reference of gas 1 (the low gas).
        PrintOut(wxString::Format(_("Referenzwert Pruefgas 1:\t%.1f ppm"), m_options.low));
        *reference = m_options.low;
        *gas = m_options.lowGas;
        // The conditions of the visit are the same for both gases.
        gas->pressureHpa = m_options.gas.pressureHpa;
        gas->temperatureC = m_options.gas.temperatureC;
        return std::isfinite(m_options.low);
    }
    EndStabilityLine();
    // TRANSLATORS: brenta-cli calibrate --low/--high: %s is the --high value in ppm; the
    // program waits for Enter on stdin.
    PrintErrLines(wxString::Format(_("Pruefgas 2 (%s ppm) anschliessen, dann Eingabe druecken"),
                                   wxString::Format(wxT("%g"), m_options.high)));
    std::fflush(stderr);
    std::string line;
    static const std::atomic<bool> never{false};
    if (!ReadConsoleLine(&line, m_options.stop ? *m_options.stop : never))
    {
        // End of input (or a stop): nothing is written.
        m_declined = true;
        return false;
    }
    // TRANSLATORS: brenta-cli calibrate --high: the reference of gas 2 (the high gas).
    PrintOut(wxString::Format(_("Referenzwert Pruefgas 2:\t%.1f ppm"), m_options.high));
    *reference = m_options.high;
    *gas = m_options.gas;
    return std::isfinite(m_options.high);
}

bool ConsoleUi::ConfirmTwoPointCalibration(const TwoPointPlan& plan)
{
    // TRANSLATORS: brenta-cli calibrate --low/--high: one gas: reading as found, reference,
    // reading under the new correction.
    const wxString point = _("Pruefgas %d:\t%.1f ppm gemessen, Referenz %.1f ppm, korrigiert "
                             "%.1f ppm");
    PrintOut(wxString::Format(point, 1, plan.low.measured, plan.low.reference, plan.lowCorrected));
    PrintOut(
        wxString::Format(point, 2, plan.high.measured, plan.high.reference, plan.highCorrected));
    PrintOut(wxString::Format(_("Neuer Offset:\t%d ppm (0x58)"), plan.newOffset));
    PrintOut(wxString::Format(_("Neue Verstaerkung:\t%d (0x5a, 32768 = 1,0)"), plan.newGain));
    // TRANSLATORS: brenta-cli calibrate --low/--high: the two calibration points written.
    PrintOut(wxString::Format(_("Kalibrationspunkte:\t%d ppm (0x5c), %d ppm (0x5e)"),
                              plan.bytes[4] | (plan.bytes[5] << 8),
                              plan.bytes[6] | (plan.bytes[7] << 8)));
    PrintOut(wxString::Format(_("Kalibrationsdatum:\t%04d-%02d-%02d (0x80, 0x8c)"),
                              plan.date[0] + 2000, int(plan.date[1]), int(plan.date[2])));
    return Ask(_("Diese Werte in den Transmitter schreiben?"));
}

namespace
{
// "2:05": minutes and seconds, rounded up.
wxString MinutesSecondsText(double seconds)
{
    const long total = static_cast<long>(std::ceil(std::max(0.0, seconds)));
    return wxString::Format(wxT("%ld:%02ld"), total / 60, total % 60);
}
}  // namespace

// The --wait-stable progress line: the reading, spread and drift each with its limit, then
// the state in a few words (the figures are not repeated). At most about 78 columns.
wxString StabilityProgressLine(const StabilityState& st)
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
    wxString state;
    switch (st.kind)
    {
    case StabilityKind::Settling:
        // TRANSLATORS: brenta-cli --wait-stable: time until the readings cover the window.
        state = wxString::Format(_("noch %s min"), MinutesSecondsText(st.remaining));
        break;
    case StabilityKind::Stable:
        state = _("stabil");
        break;
    case StabilityKind::NotStable:
        state = _("nicht stabil");
        break;
    case StabilityKind::NoReading:
        state = StabilityStateText(st);
        break;
    }
    return line + wxT("  ") + state;
}

void ConsoleUi::ShowStability(const StabilityState& st)
{
    wxString line = StabilityProgressLine(st);
    if (RewritesLines())
    {
        // Rewritten in place: a line wider than the terminal would wrap and leave its first
        // part behind at every update, so it is cut to the width.
        const int columns = ConsoleColumns();
        if (columns > 1 && line.length() >= static_cast<size_t>(columns))
            line.Truncate(static_cast<size_t>(columns - 1));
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

bool ConsoleUi::AskWriteWithoutRecord(const wxString& question)
{
    if (m_options.withoutRecord)
    {
        // TRANSLATORS: brenta-cli --without-record: the writes go out although the service log
        // cannot record them.
        PrintErr(question + wxT(" ") +
                 _("Ja (--without-record): es wird ohne Eintrag geschrieben."));
        return true;
    }
    // TRANSLATORS: brenta-cli: nothing is written because the service log cannot record it.
    PrintErr(question + wxT(" ") +
             _("Nein: es wird nichts geschrieben (ohne Eintrag nur mit --without-record)."));
    m_failed = true;
    return false;
}

bool ConsoleUi::Ask(const wxString& question)
{
    if (m_options.yes)
        return true;
    if (m_options.batch || !::isatty(STDIN_FILENO))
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
    const bool terminal = RewritesLines();
    const int whole = static_cast<int>(std::ceil(secondsLeft));
    // On a terminal the line counts down in place; in a log one line says what is waited for.
    if (whole != m_shownSeconds && (terminal || m_shownSeconds < 0))
    {
        // TRANSLATORS: brenta-cli calibrate: waiting for the transmitter's next measurement
        // before the reading after the calibration is taken.
        const wxString text = wxString::Format(
            _("Pruefung nach der Kalibration in %d s (Strg+C ueberspringt)"), whole);
        if (terminal)
        {
            std::fputs((wxT("\r") + text + wxT("\033[K")).utf8_str(), stderr);
            std::fflush(stderr);
        }
        else
            PrintErrLines(text);
    }
    m_shownSeconds = whole;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min(200, std::max(1, int(secondsLeft * 1000)))));
    if (!g_cliStopRequested.load())
        return true;
    if (terminal)
        std::fputs("\n", stderr);
    // Another signal (SIGTERM), or Ctrl+C while several ports run, stops the run: the flag
    // stays raised, the check is not taken.
    if (g_cliStopSignal.load() != SIGINT || m_options.batch)
        return false;
    // Ctrl+C skips only the wait: what was written stays written and is recorded.
    g_cliStopRequested.store(false);
    // TRANSLATORS: brenta-cli calibrate: Ctrl+C during the wait for the reading after it.
    PrintErr(_("Pruefung nach der Kalibration uebersprungen."));
    return false;
}

bool ConsoleUi::RewritesLines() const
{
    return !m_options.batch && ::isatty(STDERR_FILENO);
}

void ConsoleUi::FinishCountdown()
{
    if (m_shownSeconds >= 0 && RewritesLines())
        std::fputs("\n", stderr);
    m_shownSeconds = -1;
}

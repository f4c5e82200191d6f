// ConsoleUi: the core's texts on a terminal.

#include "cli/console_ui.h"

#include <string>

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
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        answer += static_cast<char>(c);
    const wxString a = wxString::FromUTF8(answer).Trim(true).Trim(false).Lower();
    const bool yes = a == wxT("j") || a == wxT("ja") || a == wxT("y") || a == wxT("yes");
    if (!yes)
        m_declined = true;
    return yes;
}

void ConsoleUi::ShowFailure(const wxString& text)
{
    m_failed = true;
    PrintErr(text);
}

void ConsoleUi::ShowNotice(const wxString& text)
{
    PrintOut(text);
}

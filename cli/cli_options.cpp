// brenta-cli's command line: one wxCmdLineParser per command, so that each command has its
// own --help and refuses options it does not take.

#include "cli/cli_options.h"

#include <string>
#include <vector>

#include <wx/cmdline.h>
#include <wx/intl.h>

#include "cli/console_ui.h"
#include "core/transmitter_connection.h"
#include "framework/my_string.h"

namespace
{
struct CommandInfo
{
    const char* name;
    const char* args;     // usage after the name
    const char* summary;  // German message identifier
};

// The commands in the order the general help lists them.
const CommandInfo kCommands[] = {
    {"ports", "", wxTRANSLATE("COM-Namen aus der Einstellungsdatei und vorhandene serielle Geraete")},
    {"info", "[--json]", wxTRANSLATE("Transmitter lesen: Typ, Seriennummer, Bereich, Messrate, Kalibration")},
    {"values", "[--every SEKUNDEN] [--count N] [--csv DATEI]", wxTRANSLATE("Messwerte fortlaufend lesen (Ctrl+C beendet)")},
    {"calibrate", "--reference PPM [--yes]", wxTRANSLATE("CO2-Kundenkalibration gegen ein Referenzgas")},
    {"factory-reset", "[--yes]", wxTRANSLATE("Werkskalibration wiederherstellen")},
    {"rate", "SEKUNDEN", wxTRANSLATE("CO2-Messrate setzen (15 bis 3600 Sekunden)")},
    {"autocal", "", wxTRANSLATE("CO2-Autokalibration ausloesen")},
    {"history", "[--serial TEXT] [--json]", wxTRANSLATE("Serviceprotokoll anzeigen (alle Schreibvorgaenge)")},
};

const CommandInfo* FindCommand(const wxString& name)
{
    for (const CommandInfo& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

wxString GeneralUsage()
{
    wxString text = _("Aufruf: brenta-cli BEFEHL [OPTIONEN]") + wxT("\n\n") + _("Befehle:") + wxT("\n");
    for (const CommandInfo& c : kCommands)
        text += wxString::Format(wxT("  %-14s %s\n"), c.name, wxGetTranslation(c.summary));
    text += wxT("\n") + _("Optionen aller Befehle:") + wxT("\n");
    text += wxT("  --port COMn|GERAET  ") + _("COM-Name oder Geraetepfad (Vorgabe: COMPort der Einstellungen)") + wxT("\n");
    text += wxT("  --ini DATEI         ") + _("Einstellungsdatei (Vorgabe: die des Fensterprogramms)") + wxT("\n");
    text += wxT("  --baud N            ") + _("Baudrate (Vorgabe: Baud der Einstellungen)") + wxT("\n");
    text += wxT("  --verbose           ") + _("Fortschritt auf stderr") + wxT("\n");
    text += wxT("\n") + _("Hilfe zu einem Befehl: brenta-cli BEFEHL --help") + wxT("\n");
    text += _("Exit-Status: 0 erledigt, 1 abgelehnt oder fehlgeschlagen, 2 Aufruffehler, 3 Interface oder Port nicht erreichbar");
    text += wxT("\n") + _("4 erledigt, 5 abgelehnt oder fehlgeschlagen: jeweils ohne Eintrag im Serviceprotokoll");
    return text;
}

bool ParseNumber(const wxString& text, double* out)
{
    // "," or "." as decimal separator, the whole text.
    wxMyString s(text);
    return s.ToDouble(out, true);
}
} // namespace

int ParseCliOptions(int argc, char** argv, CliOptions* out)
{
    if (argc < 2)
    {
        PrintErr(GeneralUsage());
        return kExitUsage;
    }
    const wxString first = wxString::FromUTF8(argv[1]);
    if (first == wxT("--help") || first == wxT("-h") || first == wxT("help"))
    {
        PrintOut(GeneralUsage());
        return kExitDone;
    }
    const CommandInfo* command = FindCommand(first);
    if (!command)
    {
        // TRANSLATORS: brenta-cli: an unknown command name.
        PrintErr(wxString::Format(_("brenta-cli: unbekannter Befehl '%s'"), first));
        PrintErr(_("Hilfe: brenta-cli --help"));
        return kExitUsage;
    }
    out->command = command->name;

    wxCmdLineParser parser;
    parser.SetSwitchChars(wxT("-"));
    parser.AddLongSwitch(wxT("help"), _("diese Hilfe"), wxCMD_LINE_OPTION_HELP);
    parser.AddLongOption(wxT("port"), _("COM-Name oder Geraetepfad"));
    parser.AddLongOption(wxT("ini"), _("Einstellungsdatei"));
    parser.AddLongOption(wxT("baud"), _("Baudrate"), wxCMD_LINE_VAL_NUMBER);
    parser.AddLongSwitch(wxT("verbose"), _("Fortschritt auf stderr"));
    if (out->command == wxT("info") || out->command == wxT("history"))
        parser.AddLongSwitch(wxT("json"), _("Ausgabe als JSON"));
    if (out->command == wxT("history"))
        parser.AddLongOption(wxT("serial"), _("nur Eintraege dieser Seriennummer"));
    if (out->command == wxT("values"))
    {
        parser.AddLongOption(wxT("every"), _("Abstand der Messungen in Sekunden (Vorgabe 1)"));
        parser.AddLongOption(wxT("count"), _("Anzahl Messungen (Vorgabe: bis Ctrl+C)"), wxCMD_LINE_VAL_NUMBER);
        parser.AddLongOption(wxT("csv"), _("Messwerte zusaetzlich in diese CSV-Datei schreiben"));
    }
    if (out->command == wxT("calibrate"))
        parser.AddLongOption(wxT("reference"), _("Referenzwert in ppm"), wxCMD_LINE_VAL_STRING,
                             wxCMD_LINE_OPTION_MANDATORY);
    if (out->command == wxT("calibrate") || out->command == wxT("factory-reset"))
        parser.AddLongSwitch(wxT("yes"), _("ohne Rueckfrage schreiben"));
    if (out->command == wxT("rate"))
        parser.AddParam(_("SEKUNDEN"), wxCMD_LINE_VAL_STRING);
    parser.SetLogo(wxString::Format(wxT("brenta-cli %s %s\n%s"), command->name, command->args,
                                    wxGetTranslation(command->summary)));

    // wxCmdLineParser wants argv[0]; the arguments after the command follow it.
    // The usage line names the program after argv[0]: "brenta-cli <command>".
    std::string programName = std::string("brenta-cli ") + command->name;
    std::vector<char*> args = {programName.data()};
    for (int i = 2; i < argc; ++i)
    {
        const wxString a = wxString::FromUTF8(argv[i]);
        if (a == wxT("--help") || a == wxT("-h"))
        {
            PrintOut(parser.GetUsageString());
            return kExitDone;
        }
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    parser.SetCmdLine(static_cast<int>(args.size() - 1), args.data());
    if (parser.Parse(false) != 0)
    {
        PrintErr(wxString::Format(_("Hilfe: brenta-cli %s --help"), command->name));
        return kExitUsage;
    }

    parser.Found(wxT("port"), &out->port);
    parser.Found(wxT("ini"), &out->ini);
    if (parser.Found(wxT("baud"), &out->baud) && out->baud <= 0)
    {
        PrintErr(_("brenta-cli: --baud braucht eine positive Zahl"));
        return kExitUsage;
    }
    out->verbose = parser.Found(wxT("verbose"));
    if (out->command == wxT("info") || out->command == wxT("history"))
        out->json = parser.Found(wxT("json"));
    if (out->command == wxT("history"))
        parser.Found(wxT("serial"), &out->serial);
    if (out->command == wxT("values"))
    {
        wxString every;
        if (parser.Found(wxT("every"), &every) &&
            (!ParseNumber(every, &out->every) ||
             !TransmitterConnection::IsPollIntervalAllowed(out->every)))
        {
            PrintErr(_("brenta-cli: --every braucht Sekunden zwischen 0,1 und 86400"));
            return kExitUsage;
        }
        if (parser.Found(wxT("count"), &out->count) && out->count < 1)
        {
            PrintErr(_("brenta-cli: --count braucht eine Zahl ab 1"));
            return kExitUsage;
        }
        parser.Found(wxT("csv"), &out->csv);
    }
    if (out->command == wxT("calibrate"))
    {
        wxString reference;
        parser.Found(wxT("reference"), &reference);
        if (!ParseNumber(reference, &out->reference) || !std::isfinite(out->reference))
        {
            PrintErr(_("brenta-cli: --reference braucht einen Wert in ppm"));
            return kExitUsage;
        }
    }
    if (out->command == wxT("calibrate") || out->command == wxT("factory-reset"))
        out->yes = parser.Found(wxT("yes"));
    if (out->command == wxT("rate"))
        out->rate = parser.GetParam(0);
    return -1;
}

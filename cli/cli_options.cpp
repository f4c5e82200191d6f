// brenta-cli's command line: one table of commands and one of options. Each command takes only
// the options whose row names it, so its help shows exactly those and it refuses the others.

#include "cli/cli_options.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/intl.h>

#include "cli/cli_commands.h"
#include "cli/cli_service_log.h"
#include "cli/console_ui.h"
#include "core/calibration.h"
#include "core/reference_gas.h"
#include "core/typed_number.h"
#include "core/transmitter_connection.h"
#include "framework/my_string.h"

namespace
{

// One bit for each command, so a set of commands is a mask and membership is a single AND.
// kCalibrate is 8 and kVerify is 256, so kOnReference is 264. A new command needs an unused bit.
enum CommandBit : unsigned
{
    kPorts = 1u << 0,
    kInfo = 1u << 1,
    kValues = 1u << 2,
    kCalibrate = 1u << 3,
    kFactoryReset = 1u << 4,
    kRate = 1u << 5,
    kAutocal = 1u << 6,
    kHistory = 1u << 7,
    kVerify = 1u << 8,
    kSync = 1u << 9,
    kDue = 1u << 10,
    kFleet = 1u << 11,
};
// The commands that open a port and talk to a transmitter.
constexpr unsigned kOnTransmitter =
    kInfo | kValues | kCalibrate | kVerify | kFactoryReset | kRate | kAutocal;
// The commands that judge a reading against a reference gas.
constexpr unsigned kOnReference = kCalibrate | kVerify;
// The commands on the fleet database ([Fleet] Database).
constexpr unsigned kOnFleet = kSync | kDue | kFleet;
// Built from the groups above. A command whose bit is in none of them would refuse --ini and
// --verbose, since those rows carry this mask.
constexpr unsigned kEveryCommand = kPorts | kOnTransmitter | kHistory | kOnFleet;

// One row ties the typed name to its bit, its help texts and its handler. ParseCliOptions copies
// the name and handler into CliOptions, so the caller needs no access to this table.
struct CommandInfo
{
    // Compared as typed and never translated, so scripts work in every language.
    const char* name;
    unsigned bit;
    // Non-null also means that exactly one plain argument must be given; CheckCommandParams
    // derives the count from it.
    const char* param;    // placeholder of the one argument (message identifier), or null
    const char* summary;  // message identifier
    CliCommandHandler handler;
};

// The commands in the order the general help lists them.
const CommandInfo kCommands[] = {
    {"ports", kPorts, nullptr,
     wxTRANSLATE("COM-Namen aus der Einstellungsdatei und vorhandene serielle Geraete"),
     RunPortsCommand},
    {"info", kInfo, nullptr,
     wxTRANSLATE("Transmitter lesen: Typ, Seriennummer, Bereich, Messrate, Kalibration"),
     RunInfoCommand},
    {"values", kValues, nullptr, wxTRANSLATE("Messwerte fortlaufend lesen (Strg+C beendet)"),
     RunValuesCommand},
    {"calibrate", kCalibrate, nullptr, wxTRANSLATE("CO2-Kundenkalibration gegen ein Referenzgas"),
     RunCalibrateCommand},
    {"verify", kVerify, nullptr,
     wxTRANSLATE("CO2-Messwert mit einem Referenzgas pruefen und aufzeichnen, ohne zu schreiben"),
     RunVerifyCommand},
    {"factory-reset", kFactoryReset, nullptr, wxTRANSLATE("Werkskalibration wiederherstellen"),
     RunFactoryResetCommand},
    {"rate", kRate, wxTRANSLATE("SEKUNDEN"),
     wxTRANSLATE("CO2-Messrate setzen (15 bis 3600 Sekunden)"), RunRateCommand},
    {"autocal", kAutocal, nullptr, wxTRANSLATE("CO2-Autokalibration ausloesen"), RunAutocalCommand},
    {"history", kHistory, nullptr, wxTRANSLATE("Serviceprotokoll anzeigen (alle Schreibvorgaenge)"),
     RunHistoryCommand},
    {"sync", kSync, nullptr,
     wxTRANSLATE(
         "Eintraege und Berichte des Serviceprotokolls in die Flotten-Datenbank uebertragen"),
     RunSyncCommand},
    {"due", kDue, nullptr,
     wxTRANSLATE("faellige Transmitter der Flotte (letzte Kalibration plus Kalibrierintervall)"),
     RunDueCommand},
    {"fleet", kFleet, wxTRANSLATE("init"),
     wxTRANSLATE("Schema der Flotten-Datenbank anlegen (mit --print nur anzeigen)"),
     RunFleetCommand},
};
// The commands that ask before they write and cannot do so without a terminal (--yes answers).
constexpr unsigned kAsksOnTerminal = kFactoryReset;

// Stores an option's value (empty for a switch). False with *error (translated, without the
// program's prefix) when the value is wrong.
using StoreFn = bool (*)(const wxString& value, CliOptions* out, wxString* error);

// One row drives the parsing, the command's help and the check for needed options, so a new option
// is mostly a new row. Options that depend on each other are handled by name in CommandUsage and
// CheckOptionCombination.
struct OptionInfo
{
    const char* name;         // without the leading "--"
    // Decides the parsing too: with null, a value is refused; otherwise one is demanded.
    const char* placeholder;  // of the value (message identifier); null: a switch
    const char* help;         // message identifier
    unsigned commands;        // the commands that take it
    // Must be a subset of commands, or a command would demand an option that it also refuses. For
    // calibrate, --low and --high lift the demand for --reference.
    unsigned requiredBy;      // the commands that cannot do without it
    // A plain function pointer, so the lambdas in the table capture nothing and reach the options
    // through their out argument.
    StoreFn store;
};

// A whole number >= 1 by the typed-number grammar.
bool PositiveWhole(const wxString& text, long* out)
{
    // The tests run from left to right: !(v >= 1) also rejects NaN, and the upper limit is checked
    // before the cast, because converting a double that does not fit a long is undefined.
    // 2147483647 fits even where long has 32 bits. For 2.5 the cast gives 2, the two differ, and
    // the text is refused.
    double v = 0;
    if (!ParseTypedNumber(text, &v) || !(v >= 1) || v > 2147483647.0 || v != static_cast<long>(v))
        return false;
    *out = static_cast<long>(v);
    return true;
}

// The options in the order a command's help lists them.
const OptionInfo kOptions[] = {
    {"reference", wxTRANSLATE("PPM"), wxTRANSLATE("Referenzwert in ppm"), kOnReference,
     kOnReference,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (ParseTypedNumber(v, &o->reference))
             return true;
         *error = _("brenta-cli: --reference braucht einen Wert in ppm");
         return false;
     }},
    {"low", wxTRANSLATE("PPM"),
     wxTRANSLATE("statt --reference: Zweipunkt-Kalibration, Referenzwert von Pruefgas 1 "
                 "(niedrig) in ppm, mit --high"),
     kCalibrate, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (ParseTypedNumber(v, &o->low))
             return true;
         *error = _("brenta-cli: --low braucht einen Wert in ppm");
         return false;
     }},
    {"high", wxTRANSLATE("PPM"),
     wxTRANSLATE("Referenzwert von Pruefgas 2 (hoch) in ppm, mit --low"), kCalibrate, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (ParseTypedNumber(v, &o->high))
             return true;
         *error = _("brenta-cli: --high braucht einen Wert in ppm");
         return false;
     }},
    {"wait-stable", nullptr,
     wxTRANSLATE("auf einen stabilen CO2-Messwert warten (PollInterval der Einstellungen)"),
     kOnReference, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->waitStable = true;
         return true;
     }},
    {"timeout", wxTRANSLATE("SEKUNDEN"),
     wxTRANSLATE("hoechstens so viele Sekunden auf den stabilen Messwert warten (Vorgabe 900)"),
     kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (ParseTypedNumber(v, &o->timeout) && o->timeout > 0 && o->timeout <= 86400)
             return true;
         *error = _("brenta-cli: --timeout braucht Sekunden zwischen 0 und 86400");
         return false;
     }},
    {"gas-id", wxTRANSLATE("TEXT"), wxTRANSLATE("Pruefgas- oder Zertifikatsnummer"), kOnReference,
     0,
     [](const wxString& v, CliOptions* o, wxString*)
     {
         o->gas.id = v;
         return true;
     }},
    {"gas-uncertainty", wxTRANSLATE("PPM"), wxTRANSLATE("Unsicherheit des Pruefgases in ppm"),
     kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         double value = NAN;
         if (ParseTypedNumber(v, &value) && value >= 0 && value <= 1e6)
         {
             o->gas.uncertaintyPpm = value;
             return true;
         }
         *error = _("brenta-cli: --gas-uncertainty braucht einen Wert in ppm ab 0");
         return false;
     }},
    {"gas-expiry", wxTRANSLATE("JJJJ-MM-TT"),
     wxTRANSLATE("Ablaufdatum des Zertifikats (JJJJ-MM-TT)"), kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         wxString text = v;
         text.Trim(true).Trim(false);
         wxDateTime expiry;
         if (ParseIsoDate(text, &expiry))
         {
             o->gas.expiry = text;
             return true;
         }
         *error = _("brenta-cli: --gas-expiry braucht ein Datum JJJJ-MM-TT");
         return false;
     }},
    {"low-gas-id", wxTRANSLATE("TEXT"),
     wxTRANSLATE("Pruefgas- oder Zertifikatsnummer von Pruefgas 1"), kCalibrate, 0,
     [](const wxString& v, CliOptions* o, wxString*)
     {
         o->lowGas.id = v;
         return true;
     }},
    {"low-gas-uncertainty", wxTRANSLATE("PPM"), wxTRANSLATE("Unsicherheit von Pruefgas 1 in ppm"),
     kCalibrate, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         double value = NAN;
         if (ParseTypedNumber(v, &value) && value >= 0 && value <= 1e6)
         {
             o->lowGas.uncertaintyPpm = value;
             return true;
         }
         *error = _("brenta-cli: --low-gas-uncertainty braucht einen Wert in ppm ab 0");
         return false;
     }},
    {"low-gas-expiry", wxTRANSLATE("JJJJ-MM-TT"),
     wxTRANSLATE("Ablaufdatum des Zertifikats von Pruefgas 1 (JJJJ-MM-TT)"), kCalibrate, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         wxString text = v;
         text.Trim(true).Trim(false);
         wxDateTime expiry;
         if (ParseIsoDate(text, &expiry))
         {
             o->lowGas.expiry = text;
             return true;
         }
         *error = _("brenta-cli: --low-gas-expiry braucht ein Datum JJJJ-MM-TT");
         return false;
     }},
    {"pressure", wxTRANSLATE("HPA"), wxTRANSLATE("Luftdruck in hPa"), kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         double value = NAN;
         if (ParseTypedNumber(v, &value) && value >= 1 && value <= 2000)
         {
             o->gas.pressureHpa = value;
             return true;
         }
         *error = _("brenta-cli: --pressure braucht einen Wert in hPa zwischen 1 und 2000");
         return false;
     }},
    {"temperature", wxTRANSLATE("GRAD_C"), wxTRANSLATE("Umgebungstemperatur in Grad Celsius"),
     kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         double value = NAN;
         if (ParseTypedNumber(v, &value) && value >= -100 && value <= 200)
         {
             o->gas.temperatureC = value;
             return true;
         }
         *error = _(
             "brenta-cli: --temperature braucht einen Wert in Grad Celsius zwischen -100 und 200");
         return false;
     }},
    {"customer", wxTRANSLATE("TEXT"), wxTRANSLATE("Kunde (fuer Protokoll und Bericht)"),
     kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString*)
     {
         o->site.customer = wxString(v).Trim(true).Trim(false);
         return true;
     }},
    {"location", wxTRANSLATE("TEXT"),
     wxTRANSLATE("Standort des Transmitters (fuer Protokoll und Bericht)"), kOnReference, 0,
     [](const wxString& v, CliOptions* o, wxString*)
     {
         o->site.location = wxString(v).Trim(true).Trim(false);
         return true;
     }},
    {"yes", nullptr, wxTRANSLATE("ohne Rueckfrage schreiben"), kCalibrate | kVerify | kFactoryReset,
     0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->yes = true;
         return true;
     }},
    {"without-record", nullptr,
     wxTRANSLATE("auch schreiben, wenn das Serviceprotokoll den Vorgang nicht aufnehmen kann"),
     kCalibrate | kFactoryReset | kRate | kAutocal, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->withoutRecord = true;
         return true;
     }},
    {"every", wxTRANSLATE("SEKUNDEN"), wxTRANSLATE("Abstand der Messungen in Sekunden (Vorgabe 1)"),
     kValues, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (ParseTypedNumber(v, &o->every) &&
             TransmitterConnection::IsPollIntervalAllowed(o->every))
             return true;
         *error = _("brenta-cli: --every braucht Sekunden zwischen 0,1 und 86400");
         return false;
     }},
    {"count", wxTRANSLATE("N"), wxTRANSLATE("Anzahl Messungen (Vorgabe: bis Strg+C)"), kValues, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (PositiveWhole(v, &o->count))
             return true;
         *error = _("brenta-cli: --count braucht eine Zahl ab 1");
         return false;
     }},
    {"csv", wxTRANSLATE("DATEI"), wxTRANSLATE("Messwerte zusaetzlich an diese CSV-Datei anhaengen"),
     kValues, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         o->csv = v;
         if (!v.empty())
             return true;
         *error = _("brenta-cli: --csv braucht einen Dateinamen");
         return false;
     }},
    {"serial", wxTRANSLATE("SERIENNUMMER"), wxTRANSLATE("nur Eintraege dieser Seriennummer"),
     kHistory, 0,
     [](const wxString& v, CliOptions* o, wxString*)
     {
         o->serial = v;
         return true;
     }},
    {"json", nullptr, wxTRANSLATE("Ausgabe als JSON"), kInfo | kHistory | kDue, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->json = true;
         return true;
     }},
    {"verify", nullptr,
     wxTRANSLATE("die Hash-Kette des Serviceprotokolls pruefen (geaenderte, entfernte oder "
                 "eingefuegte Eintraege)"),
     kHistory, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->verifyChain = true;
         return true;
     }},
    {"fleet", nullptr, wxTRANSLATE("die Eintraege aller Techniker aus der Flotten-Datenbank"),
     kHistory, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->fleet = true;
         return true;
     }},
    {"within", wxTRANSLATE("TAGE"),
     wxTRANSLATE("faellig innerhalb so vieler Tage oder ueberfaellig (Vorgabe 30)"), kDue, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         double days = NAN;
         if (ParseTypedNumber(v, &days) && days >= 0 && days <= 36500 && days == std::floor(days))
         {
             o->withinDays = static_cast<long>(days);
             return true;
         }
         *error = _("brenta-cli: --within braucht ganze Tage zwischen 0 und 36500");
         return false;
     }},
    {"print", nullptr, wxTRANSLATE("das SQL des Schemas nur anzeigen (zum Pruefen und fuer psql)"),
     kFleet, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->print = true;
         return true;
     }},
    {"port", wxTRANSLATE("COMn|GERAET"),
     wxTRANSLATE("COM-Name oder Geraetepfad (Vorgabe: COMPort der Einstellungen); mehrere fuer "
                 "info, values, calibrate, verify: wiederholt oder COM3,COM4"),
     kOnTransmitter, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         // Given again, or as a comma list: several ports.
         for (wxString name : wxSplit(v, wxT(','), wxT('\0')))
         {
             name.Trim(true).Trim(false);
             if (name.empty())
             {
                 *error = _("brenta-cli: --port braucht einen COM-Namen oder Geraetepfad");
                 return false;
             }
             if (std::find(o->ports.begin(), o->ports.end(), name) != o->ports.end())
             {
                 // TRANSLATORS: brenta-cli: the same port named twice with --port.
                 *error = wxString::Format(_("brenta-cli: Port %s mehrfach angegeben"), name);
                 return false;
             }
             o->ports.push_back(name);
         }
         o->port = o->ports.front();
         return true;
     }},
    {"baud", wxTRANSLATE("N"), wxTRANSLATE("Baudrate (Vorgabe: Baud der Einstellungen)"),
     kOnTransmitter, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         if (PositiveWhole(v, &o->baud))
             return true;
         *error = _("brenta-cli: --baud braucht eine positive Zahl");
         return false;
     }},
    {"ini", wxTRANSLATE("DATEI"),
     wxTRANSLATE("Einstellungsdatei (Vorgabe: die des Fensterprogramms)"), kEveryCommand, 0,
     [](const wxString& v, CliOptions* o, wxString* error)
     {
         o->ini = v;
         if (!v.empty())
             return true;
         *error = _("brenta-cli: --ini braucht einen Dateinamen");
         return false;
     }},
    {"verbose", nullptr, wxTRANSLATE("Fortschritt auf stderr"), kEveryCommand, 0,
     [](const wxString&, CliOptions* o, wxString*)
     {
         o->verbose = true;
         return true;
     }},
};

// Exact, case-sensitive search. The pointer refers to the static table and stays valid for the
// whole run; null means an unknown command.
const CommandInfo* FindCommand(const wxString& name)
{
    for (const CommandInfo& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Returns the address of the row itself. The checks for repeated and needed options compare these
// addresses, so a copy of a row would not match.
const OptionInfo* FindOption(const wxString& name)
{
    for (const OptionInfo& o : kOptions)
        if (name == o.name)
            return &o;
    return nullptr;
}

// "--name PLACEHOLDER" in the run's language.
wxString OptionWithValue(const OptionInfo& o)
{
    // The placeholder in the table is an untranslated identifier, as wxTRANSLATE only marks it. It
    // is looked up here, at the time of printing.
    wxString text = wxT("--") + wxString(o.name);
    if (o.placeholder)
        text += wxT(" ") + wxGetTranslation(o.placeholder);
    return text;
}

// Lines "  left  help", the help texts in one column.
wxString Columns(const std::vector<std::pair<wxString, wxString>>& rows)
{
    // The widest left text sets the column, so it must be known before the first line is built.
    // With a width of 20, a left text of 6 characters gets 20 - 6 + 2 = 16 blanks. No row is wider
    // than the maximum, so the unsigned subtraction cannot wrap.
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.length());
    wxString text;
    for (const auto& row : rows)
        text += wxT("  ") + row.first + wxString(wxT(' '), width - row.first.length() + 2) +
                row.second + wxT("\n");
    return text;
}

wxString GeneralUsage()
{
    wxString text =
        _("Aufruf: brenta-cli BEFEHL [OPTIONEN]") + wxT("\n\n") + _("Befehle:") + wxT("\n");
    std::vector<std::pair<wxString, wxString>> commands;
    for (const CommandInfo& c : kCommands)
        commands.emplace_back(c.name, wxGetTranslation(c.summary));
    text += Columns(commands);
    text += wxT("\n") + _("Optionen:") + wxT("\n");
    std::vector<std::pair<wxString, wxString>> options;
    for (const OptionInfo& o : kOptions)
        if (o.commands == kOnTransmitter || o.commands == kEveryCommand)
            options.emplace_back(OptionWithValue(o), wxGetTranslation(o.help));
    options.emplace_back(wxT("-V, --version"), _("Version anzeigen"));
    options.emplace_back(wxT("-h, --help"), _("diese Hilfe"));
    text += Columns(options);
    text += wxT("\n") + _("Hilfe zu einem Befehl: brenta-cli BEFEHL --help") + wxT("\n");
    text += _("Exit-Status: 0 erledigt, 1 abgelehnt oder fehlgeschlagen, 2 Aufruffehler, 3 "
              "Interface oder Port nicht erreichbar");
    text +=
        wxT("\n") +
        _("4 erledigt, 5 abgelehnt oder fehlgeschlagen: jeweils ohne Eintrag im Serviceprotokoll");
    text += wxT("\n") + _("130 mit Strg+C abgebrochen, 143 durch ein Signal beendet");
    // TRANSLATORS: brenta-cli --help: several ports at once and what the exit status then says.
    text += wxT("\n") + _("Mehrere Ports: 0 nur, wenn alle erledigt sind, 3 wenn keiner "
                          "erreichbar ist, sonst 1");
    return text;
}

// One usage line with the command's real options, its summary, then each option explained.
wxString CommandUsage(const CommandInfo& command)
{
    wxString line = _("Aufruf:") + wxT(" brenta-cli ") + command.name;
    std::vector<std::pair<wxString, wxString>> rows;
    for (const OptionInfo& o : kOptions)
    {
        // The same mask test as in ReadCommandArguments, so the help and the parser agree on what
        // the command takes.
        if (!(o.commands & command.bit))
            continue;
        // Needed options stand bare in the usage line, the others in square brackets.
        const bool required = (o.requiredBy & command.bit) != 0;
        const wxString name = o.name;
        // For calibrate the line starts with (--reference PPM | --low PPM --high PPM). Both
        // lookups are dereferenced at once, so the rows "low" and "high" must exist under these
        // names.
        if (command.bit == kCalibrate && name == wxT("reference"))
            // One point or two: --low and --high take the place of --reference.
            line += wxT(" (") + OptionWithValue(o) + wxT(" | ") +
                    OptionWithValue(*FindOption(wxT("low"))) + wxT(" ") +
                    OptionWithValue(*FindOption(wxT("high"))) + wxT(")");
        else if (command.bit == kCalibrate && (name == wxT("low") || name == wxT("high")))
            ;  // in the alternative above
        else
            line += required ? wxT(" ") + OptionWithValue(o)
                             : wxT(" [") + OptionWithValue(o) + wxT("]");
        // Reached for --low and --high as well: they are left out of the usage line a second time
        // but still need their explanation.
        rows.emplace_back(OptionWithValue(o), wxGetTranslation(o.help));
    }
    // The plain argument goes last, after the options, though the parser accepts it anywhere after
    // the command.
    if (command.param)
        line += wxT(" ") + wxGetTranslation(command.param);
    rows.emplace_back(wxT("-h, --help"), _("diese Hilfe"));
    return line + wxT("\n") + wxGetTranslation(command.summary) + wxT("\n\n") + _("Optionen:") +
           wxT("\n") + Columns(rows);
}

// Reports the mistake, points to the matching help and returns kExitUsage, so callers can return
// its result directly. A null command, used when the name is unknown, leads to the general help.
int UsageError(const wxString& message, const CommandInfo* command)
{
    PrintErr(message);
    PrintErrLines(command ? wxString::Format(_("Hilfe: brenta-cli %s --help"), command->name)
                          : _("Hilfe: brenta-cli --help"));
    return kExitUsage;
}

// A negative number given as the command's argument ("rate -5") is not an option.
bool LooksLikeNumber(const wxString& arg)
{
    // The length test comes first, so arg[1] exists. "-5", "-.5" and "-,5" count as numbers; "-"
    // and "-h" do not. The comma is there because numbers may be typed as 20,5.
    return arg.length() > 1 && arg[0] == '-' &&
           (wxIsdigit(arg[1]) || arg[1] == '.' || arg[1] == ',');
}

}  // namespace

namespace
{

// The options and plain arguments after the command, each option stored through its row of
// the table. Returns -1, or the exit status of a usage error (already reported).
int ReadCommandArguments(int argc, char** argv, const CommandInfo* command, CliOptions* out,
                         std::vector<const OptionInfo*>* givenOut, std::vector<wxString>* paramsOut)
{
    std::vector<const OptionInfo*>& given = *givenOut;
    std::vector<wxString>& params = *paramsOut;
    bool onlyParams = false;
    for (int i = 2; i < argc; ++i)
    {
        const wxString arg = wxString::FromUTF8(argv[i]);
        if (onlyParams || arg.empty() || arg[0] != '-' || LooksLikeNumber(arg) || arg == wxT("-"))
        {
            params.push_back(arg);
            continue;
        }
        if (arg == wxT("--"))
        {
            onlyParams = true;
            continue;
        }
        wxString name = arg.StartsWith(wxT("--")) ? arg.Mid(2) : wxString();
        wxString value;
        const bool inlineValue = name.Contains(wxT("="));
        if (inlineValue)
        {
            value = name.AfterFirst('=');
            name = name.BeforeFirst('=');
        }
        const OptionInfo* option = name.empty() ? nullptr : FindOption(name);
        if (!option || !(option->commands & command->bit))
            // TRANSLATORS: brenta-cli: a command (e.g. "info") and an option it does not take.
            return UsageError(wxString::Format(_("brenta-cli: %s kennt die Option '%s' nicht"),
                                               command->name, arg),
                              command);
        for (const OptionInfo* g : given)
            if (g == option && std::strcmp(option->name, "port") != 0)
                // TRANSLATORS: brenta-cli: an option such as "--reference" given twice.
                return UsageError(
                    wxString::Format(_("brenta-cli: Option --%s mehrfach angegeben"), name),
                    command);
        given.push_back(option);
        if (!option->placeholder)
        {
            if (inlineValue)
                // TRANSLATORS: brenta-cli: "--yes=1": a switch given a value.
                return UsageError(
                    wxString::Format(_("brenta-cli: Option --%s nimmt keinen Wert"), name),
                    command);
        }
        else if (!inlineValue)
        {
            // The next argument is the value, unless it is the next option.
            const wxString next = i + 1 < argc ? wxString::FromUTF8(argv[i + 1]) : wxString();
            if (i + 1 >= argc || next.StartsWith(wxT("--")))
                // TRANSLATORS: brenta-cli: an option and the placeholder of its value, e.g.
                // "--reference PPM".
                return UsageError(wxString::Format(_("brenta-cli: Option %s braucht einen Wert"),
                                                   OptionWithValue(*option)),
                                  command);
            value = next;
            ++i;
        }
        wxString error;
        if (!option->store(value, out, &error))
            return UsageError(error, command);
    }

    return -1;
}

// The commands that drive several ports at once.
constexpr unsigned kOnSeveralPorts = kInfo | kValues | kCalibrate | kVerify;

// Several ports: only for the commands that drive them at once; calibrate only with --yes (no
// question per port); no --csv (each transmitter has its own columns). -1 when all is right.
int CheckSeveralPorts(const CommandInfo* command, const CliOptions& options, bool yes)
{
    if (options.ports.size() < 2)
        return -1;
    if (!(command->bit & kOnSeveralPorts))
        // TRANSLATORS: brenta-cli: a command such as factory-reset given more than one --port.
        return UsageError(wxString::Format(_("brenta-cli: %s nimmt nur einen --port (mehrere: "
                                             "info, values, calibrate, verify)"),
                                           command->name),
                          command);
    if (command->bit == kCalibrate && !yes)
        // TRANSLATORS: brenta-cli calibrate with several ports: nothing is asked per port.
        return UsageError(_("brenta-cli: calibrate mit mehreren Ports nur mit --yes"), command);
    if (!options.csv.empty())
        // TRANSLATORS: brenta-cli values --csv: one file per transmitter, one run per port.
        return UsageError(_("brenta-cli: --csv nimmt nur einen --port (eine Datei je "
                            "Transmitter: ein Aufruf je Port)"),
                          command);
    return -1;
}

// Options that go together or exclude each other, and the options a command needs.
int CheckOptionCombination(const CommandInfo* command, const std::vector<const OptionInfo*>& given,
                           const CliOptions& options)
{
    // calibrate takes --reference or, for two points, --low and --high together.
    auto isGiven = [&](const char* name)
    {
        return std::find_if(given.begin(), given.end(),
                            [name](const OptionInfo* g)
                            { return std::strcmp(g->name, name) == 0; }) != given.end();
    };
    const bool twoPoint = isGiven("low") || isGiven("high");
    if (twoPoint && isGiven("reference"))
        // TRANSLATORS: brenta-cli calibrate: one point (--reference) or two (--low, --high).
        return UsageError(_("brenta-cli: calibrate nimmt --reference oder --low und --high, "
                            "nicht beides"),
                          command);
    if (twoPoint && !(isGiven("low") && isGiven("high")))
        return UsageError(_("brenta-cli: --low und --high gehoeren zusammen"), command);
    if (!twoPoint &&
        (isGiven("low-gas-id") || isGiven("low-gas-uncertainty") || isGiven("low-gas-expiry")))
        return UsageError(_("brenta-cli: die Angaben zu Pruefgas 1 gehoeren zu --low und --high"),
                          command);
    const int ports = CheckSeveralPorts(command, options, isGiven("yes"));
    if (ports >= 0)
        return ports;
    for (const OptionInfo& o : kOptions)
        if ((o.requiredBy & command->bit) && !(twoPoint && std::strcmp(o.name, "reference") == 0) &&
            std::find(given.begin(), given.end(), &o) == given.end())
            // TRANSLATORS: brenta-cli: a command and the option it needs, e.g. "calibrate" and
            // "--reference PPM".
            return UsageError(wxString::Format(_("brenta-cli: %s braucht die Option %s"),
                                               command->name, OptionWithValue(o)),
                              command);
    return -1;
}

// The plain arguments: as many as the command takes; rate's seconds within the allowed range.
int CheckCommandParams(const CommandInfo* command, const std::vector<wxString>& params,
                       CliOptions* out)
{
    const size_t wanted = command->param ? 1 : 0;
    // params[wanted] is the first argument too many: "rate 20 30" names 30, and "info x" names x.
    if (params.size() > wanted)
        // TRANSLATORS: brenta-cli: an argument that no command takes.
        return UsageError(
            wxString::Format(_("brenta-cli: unerwartetes Argument '%s'"), params[wanted]), command);
    // Fewer than wanted implies that wanted is 1, so command->param is not null in the message.
    if (params.size() < wanted)
        // TRANSLATORS: brenta-cli: a command and the argument it needs, e.g. "rate" and
        // "SECONDS".
        return UsageError(wxString::Format(_("brenta-cli: %s braucht das Argument %s"),
                                           command->name, wxGetTranslation(command->param)),
                          command);
    // The count has been checked and fleet takes one argument, so params[0] exists. The word is
    // compared untranslated, whatever the help shows as placeholder.
    if (command->bit == kFleet && params[0] != wxT("init"))
        // TRANSLATORS: brenta-cli fleet: the only thing it does is "init".
        return UsageError(
            wxString::Format(_("brenta-cli: fleet kennt nur 'init', nicht '%s'"), params[0]),
            command);
    if (command->bit == kRate)
    {
        // The text is tested as a number first and for its range afterwards, so "abc" and "5" get
        // different messages. The null pointer asks for the check without the value.
        if (!ParseTypedNumber(params[0], nullptr))
            // TRANSLATORS: brenta-cli rate: the text given is not a number of seconds.
            return UsageError(
                wxString::Format(_("brenta-cli: rate braucht Sekunden als Zahl (z. B. 20 oder "
                                   "20,5), nicht '%s'"),
                                 params[0]),
                command);
        double seconds = NAN;
        uint16_t tenths = 0;
        // "rate -5" comes this far as a plain argument and is refused for its range. The converted
        // value is not kept; the call serves as the range check.
        if (!ParseTypedNumber(params[0], &seconds) || !RateToTenths(seconds, &tenths))
            // The same words as the refusal of the window program; nothing is opened.
            return UsageError(
                wxT("brenta-cli: ") +
                    wxString::Format(_("CO2-Messrate ausserhalb des zulaessigen Bereichs (min: "
                                       "%.0f, max: %.0f)!"),
                                     kMinRateSeconds, kMaxRateSeconds),
                command);
        // The text as typed is handed on, so whoever carries out the command parses it again.
        out->rate = params[0];
    }
    return -1;
}

}  // namespace

wxString CliVersionLine()
{
    return wxT("brenta-cli ") + CliProgramVersion();
}

int ParseCliOptions(int argc, char** argv, CliOptions* out)
{
    if (argc < 2)
    {
        PrintErrLines(GeneralUsage());
        return kExitUsage;
    }
    const wxString first = wxString::FromUTF8(argv[1]);
    if (first == wxT("--help") || first == wxT("-h") || first == wxT("help"))
    {
        PrintOut(GeneralUsage());
        return kExitDone;
    }
    if (first == wxT("--version") || first == wxT("-V"))
    {
        PrintOut(CliVersionLine());
        return kExitDone;
    }
    const CommandInfo* command = FindCommand(first);
    if (!command)
        // TRANSLATORS: brenta-cli: an unknown command name.
        return UsageError(wxString::Format(_("brenta-cli: unbekannter Befehl '%s'"), first),
                          nullptr);
    out->command = command->name;
    out->handler = command->handler;
    out->onTransmitter = (command->bit & kOnTransmitter) != 0;
    out->asksOnTerminal = (command->bit & kAsksOnTerminal) != 0;

    // Help first: a command line with --help anywhere only asks for help.
    for (int i = 2; i < argc; ++i)
    {
        const wxString a = wxString::FromUTF8(argv[i]);
        if (a == wxT("--"))
            break;
        if (a == wxT("--help") || a == wxT("-h"))
        {
            PrintOut(CommandUsage(*command));
            return kExitDone;
        }
    }

    std::vector<const OptionInfo*> given;
    std::vector<wxString> params;
    int status = ReadCommandArguments(argc, argv, command, out, &given, &params);
    if (status < 0)
        status = CheckOptionCombination(command, given, *out);
    if (status < 0)
        status = CheckCommandParams(command, params, out);
    return status;
}

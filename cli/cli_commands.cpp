// brenta-cli's commands. Machine-readable results go to stdout (JSON and CSV numbers always
// with a decimal point), everything for a human that is not the result to stderr.

#include "cli/cli_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <climits>
#include <cstdlib>

#include <wx/arrstr.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/evidence_summary.h"
#include "record/json_text.h"
#include "record/readings_csv.h"
#include "core/settings.h"
#include "core/transmitter_model.h"
#include "cli/cli_batch.h"
#include "cli/cli_connection.h"
#include "cli/cli_options.h"
#include "cli/cli_service_log.h"
#include "cli/console_ui.h"
#include "record/batch_report.h"
#include "record/csv_service_journal.h"
#include "record/service_log.h"
#include "cli/values_csv.h"
#include "framework/app_paths.h"
#include "framework/assert_handler.h"
#include "framework/mo_catalogue.h"
#include "framework/ini_config.h"

std::atomic<bool> g_cliStopRequested{false};
std::atomic<int> g_cliStopSignal{0};

namespace
{
// A number for JSON or CSV: shortest form that reads back, "." as separator under any locale.
std::string Number(double value)
{
    return JsonNumber(value);
}

// ISO 8601 local time with the offset, e.g. 2026-12-15T11:05:00+01:00; with milliseconds
// (2026-12-15T11:05:00.500+01:00) when asked, so that rows less than a second apart differ.
std::string IsoNow(bool milliseconds = false)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::string s(buf);
    if (milliseconds)
    {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        char frac[8];
        std::snprintf(frac, sizeof frac, ".%03lld", ms < 0 ? ms + 1000 : ms);
        s += frac;
    }
    std::strftime(buf, sizeof buf, "%z", &local);
    std::string zone(buf);
    if (zone.size() >= 5)
        zone.insert(zone.size() - 2, ":");
    return s + zone;
}

// Which write took effect, for a failure in the middle.
void PrintWrites(const OperationOutcome& o)
{
    for (const TransmitterWrite& w : o.writes)
    {
        wxString bytes;
        for (uint8_t b : w.bytes)
            bytes += wxString::Format(wxT(" %02x"), unsigned(b));
        // TRANSLATORS: brenta-cli: one write into the transmitter and whether it took.
        wxString format = _("NICHT geschrieben: 0x%02x:%s");
        if (w.state == WriteState::Ok)
            format = _("geschrieben: 0x%02x:%s");
        else if (w.state == WriteState::Unverified)
            // TRANSLATORS: brenta-cli: a write whose outcome is not known (no re-read).
            format = _("unbestaetigt, kann geschrieben sein: 0x%02x:%s");
        PrintErr(wxString::Format(format, unsigned(w.address), bytes));
    }
}

// What the transmitter holds after a write operation (its re-read).
void PrintHolds(const TransmitterSnapshot& s)
{
    if (!s.valid)
        return;
    // TRANSLATORS: brenta-cli: the customer calibration as the transmitter now holds it.
    PrintOut(wxString::Format(_("Offset:\t%d ppm"), s.offset));
    PrintOut(wxString::Format(_("Verstaerkung:\t%d (32768 = 1,0)"), s.gain));
    PrintOut(wxString::Format(_("Kalibrationspunkte:\t%d ppm, %d ppm"), s.pointLow, s.pointHigh));
    // The record's marker "factory" in words, as the report and the summary say it.
    wxString last = s.lastCalibration.empty() ? _("n/a") : s.lastCalibration;
    if (s.lastCalibration == wxT("factory"))
        last = _("Werkskalibration (rueckgesetzt)");
    PrintOut(wxString::Format(_("Letzte Kunden-Kalibration:\t%s"), last));
    PrintOut(wxString::Format(_("Messrate:\t%.1f Sekunden"), s.measRateTenths * 0.1));
}

// The summary of a calibration or check against its reference gas and tolerance.
void PrintEvidence(const OperationOutcome& o)
{
    for (const wxString& line : EvidenceSummaryLines(o))
        PrintOut(line);
}

// The result of a check: the deviation of the reading from the reference, and how settled it was.
void PrintVerification(const OperationOutcome& o)
{
    if (o.result != OperationResult::Done)
        return;
    // TRANSLATORS: brenta-cli verify: reading minus reference.
    PrintOut(wxString::Format(_("Abweichung:\t%+.1f ppm"), o.asFound.reading - o.reference));
    // The stability verdict in the run's language (the record keeps its own words).
    wxString stability = _("nicht beurteilt");
    switch (o.stability.verdict)
    {
    case StabilityVerdict::NotAssessed:
        break;
    case StabilityVerdict::Stable:
        stability = _("stabil");
        break;
    case StabilityVerdict::ConfirmedUnstable:
        stability = _("nicht stabil, vom Techniker bestaetigt");
        break;
    case StabilityVerdict::Unstable:
        stability = _("nicht stabil");
        break;
    }
    // TRANSLATORS: brenta-cli verify: how settled the reading was.
    PrintOut(wxString::Format(_("Stabilitaet:\t%s"), stability));
}

// The exit status of a write operation from what the core reported.
int StatusOf(const TransmitterSession& session, const ConsoleUi& ui, bool reported)
{
    if (reported)
    {
        const OperationOutcome& o = session.GetLastOutcome();
        if (o.result != OperationResult::Done)
            PrintWrites(o);
        return o.result == OperationResult::Done ? kExitDone : kExitFailed;
    }
    return (ui.Failed() || ui.Declined()) ? kExitFailed : kExitDone;
}

// While a command runs: once a stop was requested, the bus transaction in flight is aborted at
// once, and again every few milliseconds (a transaction clears the flag when it starts), so
// that no wait on the line outlasts the stop by more than a moment. The core itself starts
// nothing further. Ends (joins) before the connection it watches goes.
class BusAbortWatcher
{
public:
    explicit BusAbortWatcher(CliConnection* connection)
        : m_thread(
              [this, connection]
              {
                  // The stop flag is set in a signal handler, which cannot wake anyone: it is
                  // looked at every 20 ms. The end of the command wakes the watcher at once,
                  // so that it does not hold up the exit.
                  std::unique_lock<std::mutex> lock(m_lock);
                  while (!m_done)
                  {
                      if (g_cliStopRequested.load())
                          connection->AbortTransactions();
                      m_wake.wait_for(lock, std::chrono::milliseconds(20));
                  }
              })
    {
    }
    ~BusAbortWatcher()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    BusAbortWatcher(const BusAbortWatcher&) = delete;
    BusAbortWatcher& operator=(const BusAbortWatcher&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;  // guarded by m_lock
    std::thread m_thread;
};

// After a stop by a signal: 128 + its number (130 for SIGINT, 143 for SIGTERM), else status.
int StoppedStatus(int status)
{
    const int sig = g_cliStopSignal.load();
    if (!g_cliStopRequested.load() || sig <= 0)
        return status;
    // TRANSLATORS: brenta-cli: the command was stopped by Ctrl+C or a termination signal.
    PrintErr(_("brenta-cli: abgebrochen"));
    return 128 + sig;
}

// ---------------------------------------------------------------------------------------------

int RunPorts(const CliConnection& connection, const Settings& settings)
{
    wxConfigBase* config = settings.Store();
    wxString comPort;
    if (auto* ini = dynamic_cast<wxMyINIConfig*>(config))
        ini->ReadString(&comPort, wxT("General"), wxT("COMPort"), wxEmptyString);

    // The names in use: every [Ports] entry, and COMPort with its default device.
    std::map<wxString, wxString> names;
    for (const wxString& key : TransmitterConnection::MappedPortNames(config))
        names[TransmitterConnection::NormalizePortName(key)] = wxString();
    if (TransmitterConnection::IsPortName(comPort))
        names[TransmitterConnection::NormalizePortName(comPort)] = wxString();
    auto resolved = [](const wxString& path)
    {
        std::error_code ec;
        const std::filesystem::path real =
            std::filesystem::canonical(std::filesystem::u8path(path.utf8_string()), ec);
        return ec ? wxString(wxT("-")) : wxString::FromUTF8(real.u8string().c_str());
    };
    // TRANSLATORS: brenta-cli ports: heading of the COM names in the settings file.
    PrintOut(wxT("# ") + wxString::Format(_("COM-Namen in %s"), connection.IniPath()));
    std::map<wxString, wxString> deviceOfName;  // resolved device -> name
    for (auto& [name, unused] : names)
    {
        const wxString path = TransmitterConnection::ResolvePort(name, config).device;
        const wxString device = path.empty() ? wxString(wxT("-")) : resolved(path);
        PrintOut(name + wxT("\t") + (path.empty() ? wxString(wxT("-")) : path) + wxT("\t") +
                 device + (name == comPort ? wxString(wxT("\tCOMPort")) : wxString()));
        if (device != wxT("-"))
            deviceOfName[device] = name;
    }

    // TRANSLATORS: brenta-cli ports: heading of the serial devices present, with the [Ports]
    // line that maps each.
    PrintOut(wxT("# ") + _("Serielle Geraete (Pfad, Geraet, Zeile fuer [Ports])"));
    std::vector<wxString> used;
    for (auto& [name, unused] : names)
        used.push_back(name);
    const std::vector<SerialPortInfo> devices = TransmitterConnection::ListPorts();
    const std::vector<wxString> proposed =
        TransmitterConnection::ProposePortNames(devices, deviceOfName, used);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const SerialPortInfo& d = devices[i];
        PrintOut(wxString::FromUTF8(d.path.c_str()) + wxT("\t") +
                 wxString::FromUTF8(d.device.c_str()) + wxT("\t") + proposed[i] + wxT("=") +
                 wxString::FromUTF8(d.path.c_str()));
    }
    return kExitDone;
}

// Lines "label\tvalue" with the values in one column: each label padded with blanks to the
// longest one (a tab stop would leave long labels out of line). Lines without a tab stay.
wxString AlignTabbedLines(const wxString& text)
{
    const wxArrayString lines = wxSplit(text, wxT('\n'), wxT('\0'));
    size_t width = 0;
    for (const wxString& line : lines)
        if (line.find(wxT('\t')) != wxString::npos)
            width = std::max(width, line.BeforeFirst(wxT('\t')).length());
    wxString out;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const wxString& line = lines[i];
        if (i > 0)
            out += wxT('\n');
        if (line.find(wxT('\t')) == wxString::npos)
        {
            out += line;
            continue;
        }
        const wxString label = line.BeforeFirst(wxT('\t'));
        wxString value = line.AfterFirst(wxT('\t'));
        value.Replace(wxT("\t"), wxT("  "));
        out += label + wxString(wxT(' '), width - label.length() + 2) + value;
    }
    return out;
}

int RunInfo(CliConnection& connection, const CliOptions& options, ConsoleUi& ui,
            const wxString& serviceFolder)
{
    TransmitterSession& session = connection.Session();
    session.SetUi(&ui);
    if (!session.ReadTransmitter())
    {
        wxString errors = session.GetErrors();
        errors.Trim(true);
        if (!g_cliStopRequested.load())
            PrintErr(errors);
        return connection.IsLost() ? kExitUnreachable : kExitFailed;
    }
    const TransmitterSnapshot& s = session.GetSnapshot();
    CsvServiceJournal journal(serviceFolder);
    TellInterruptedOperation(journal, s.serialNumber);
    if (!options.json)
    {
        PrintOut(AlignTabbedLines(session.GetSummary()));
        return kExitDone;
    }
    // The keys as the service record names its columns (snake_case, units at the end).
    std::string json = "{";
    json += "\"transmitter_type\":" + JsonString(s.typeText);
    json += ",\"device_type\":" + std::to_string(s.deviceType);
    json += ",\"serial_number\":" + JsonString(s.serialNumber);
    json += ",\"range_low_ppm\":" + Number(s.rangeLow);
    json += ",\"range_high_ppm\":" + Number(s.rangeHigh);
    json += ",\"interval_s\":" + Number(s.measRateTenths / 10.0);
    json += ",\"last_calibration\":" +
            (s.lastCalibration.empty() ? std::string("null") : JsonString(s.lastCalibration));
    json += ",\"interface_firmware\":" + JsonString(connection.InterfaceVersion());
    json += ",\"port\":" + JsonString(connection.PortName());
    // null when no interval is set or no customer calibration date is stored.
    const CalibrationDue due = session.GetCalibrationDue();
    json += ",\"next_calibration_due\":" + (due.known ? JsonString(due.date) : std::string("null"));
    json += ",\"calibration_overdue\":" +
            (due.known ? std::string(due.overdue ? "true" : "false") : std::string("null"));
    json += "}";
    PrintOut(wxString::FromUTF8(json.c_str()));
    return kExitDone;
}

int RunValues(CliConnection& connection, const CliOptions& options)
{
    TransmitterSession& session = connection.Session();
    // Humidity and temperature only where the transmitter measures them.
    uint8_t measurands = transmitter::kMeasurandHumidity | transmitter::kMeasurandTemperature;
    if (!session.ReadMeasurands(&measurands))
    {
        PrintErr(_("Messgroessen konnten nicht gelesen werden!"));
        return connection.IsLost() ? kExitUnreachable : kExitFailed;
    }
    const bool humidity = measurands & transmitter::kMeasurandHumidity;
    const bool temperature = measurands & transmitter::kMeasurandTemperature;

    // The units in the column names, as the record names its columns.
    const std::string header = ReadingsCsvHeader(humidity, temperature);
    ValuesCsvFile csvFile;
    ValuesCsvFile* csv = nullptr;
    if (!options.csv.empty())
    {
        const int opened = csvFile.Open(options.csv, header);
        if (opened != kExitDone)
            return opened;
        csv = &csvFile;
    }
    // A row that cannot be written (stdout or the file) ends the run: status 1, told once.
    bool written = true;
    auto emit = [&](const std::string& line, bool toCsv)
    {
        if (!WriteOutLine(line))
        {
            if (written)
                PrintErr(wxString::Format(_("Ausgabe konnte nicht geschrieben werden: %s"),
                                          wxSysErrorMsgStr(wxSysErrorCode())));
            written = false;
        }
        if (toCsv && csv && !csv->WriteRow(line))
        {
            csv = nullptr;
            written = false;
        }
    };
    emit(header, false);  // the file has its header from Open

    // A missing value stays empty: unknown, not 0.
    auto field = [](double v) { return std::isnan(v) ? std::string() : Number(v); };
    int status = kExitDone;
    long rows = 0;
    const auto period = std::chrono::milliseconds(static_cast<long long>(options.every * 1000));
    auto next = std::chrono::steady_clock::now();
    const bool milliseconds = options.every < 1.0;
    while (written && !g_cliStopRequested.load())
    {
        MeasuredValues v;
        const bool read = session.ReadValues(&v);
        if (read && v.delivered == 0 && !g_cliStopRequested.load())
        {
            // An answer without any value is a failed read, not a row of unknowns.
            status = kExitFailed;
            // TRANSLATORS: brenta-cli values: the transmitter answered without any value.
            PrintErr(wxString::Format(wxT("%s ") + _("Der Transmitter hat keine Messwerte "
                                                     "geliefert!"),
                                      IsoNow(milliseconds)));
        }
        else if (read)
        {
            std::string line = IsoNow(milliseconds);
            if (humidity)
                line += "," + field(v.humidity);
            if (temperature)
                line += "," + field(v.temperature);
            line += "," + field(v.co2Raw) + "," + field(v.co2Avg);
            emit(line, true);
        }
        else if (connection.IsLost())
        {
            PrintErr(wxString::Format(_("Verbindung zum COM-Port %s unterbrochen!"),
                                      connection.PortName()));
            status = kExitUnreachable;
            break;
        }
        else if (!g_cliStopRequested.load())
        {
            // A failed read is told and the next one tried, as the window's poll does; the
            // exit status says that rows are missing.
            status = kExitFailed;
            PrintErr(
                wxString::Format(wxT("%s ") + _("Fehler beim Lesen des aktuellen CO2-Messwertes!"),
                                 IsoNow(milliseconds)));
        }
        if (options.count > 0 && ++rows >= options.count)
            break;
        next += period;
        // Wait on the monotonic clock in short steps so that Ctrl+C ends the wait at once.
        while (!g_cliStopRequested.load() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                next - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
        if (std::chrono::steady_clock::now() > next + period)
            next = std::chrono::steady_clock::now();  // a slow read does not cause a burst
    }
    if (!csvFile.Close() || !written)
        status = kExitFailed;
    return status;
}

// The messages' locale as the C library chooses it: LC_ALL, else LC_MESSAGES, else LANG.
bool IsUntranslatedEnvironment()
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        value = std::getenv(name);
        if (value && *value)
            break;
        value = nullptr;
    }
    if (!value)
        return true;
    const std::string v(value);
    return v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0;
}

}  // namespace

namespace
{

// Before the port opens: what the command line can still be wrong about.
int PrepareTransmitterCommand(CliCommandContext& context)
{
    const CliOptions& options = context.options;
    if (!options.csv.empty())
    {
        const int status =
            CheckValuesCsvTarget(options.csv, context.serviceFolder, context.connection.IniPath());
        if (status != kExitDone)
            return status;
    }
    if (options.asksOnTerminal && !options.yes && !StdinIsTerminal())
    {
        // Its question cannot be asked: the command line is wrong, found before the port opens.
        // TRANSLATORS: brenta-cli factory-reset without --yes, stdin not a terminal.
        PrintErr(_("brenta-cli: factory-reset ohne Terminal nur mit --yes"));
        return kExitUsage;
    }
    return context.connection.Open(options);
}

ConsoleUi::Options ConsoleOptionsOf(const CliOptions& options)
{
    ConsoleUi::Options uiOptions;
    uiOptions.yes = options.yes;
    uiOptions.withoutRecord = options.withoutRecord;
    uiOptions.verbose = options.verbose;
    uiOptions.reference = options.reference;
    uiOptions.gas = options.gas;
    uiOptions.low = options.low;
    uiOptions.high = options.high;
    uiOptions.lowGas = options.lowGas;
    uiOptions.site = options.site;
    uiOptions.stop = &g_cliStopRequested;
    return uiOptions;
}

// The recorded outcome of an operation as the command prints it; the exit status.
int ReportOutcome(const OperationOutcome& o, CliOutcomeReport report, int status)
{
    switch (report)
    {
    case kReportVerification:
        PrintVerification(o);
        PrintEvidence(o);
        // A check ends 0 when the reading is within the tolerance, 1 when it is not.
        if (status == kExitDone && o.evidence.found == CheckVerdict::Fail)
            status = kExitFailed;
        break;
    case kReportWrites:
        PrintHolds(o.asLeft);
        PrintEvidence(o);
        break;
    case kReportNothing:
        break;
    }
    return status;
}

// calibrate and verify: the stability rule and policy of the command line, and a word on an
// expired gas certificate (without --yes the console's question refuses to go on).
void PrepareReferenceOperation(CliCommandContext& context)
{
    const CliOptions& options = context.options;
    TransmitterSession& session = context.connection.Session();
    session.SetSettings(context.settings);
    session.SetStabilityPolicy(
        options.waitStable ? StabilityPolicy::Wait : StabilityPolicy::NotAssessed, options.timeout);
    if (IsGasExpired(options.gas, wxDateTime::Today()))
        // TRANSLATORS: brenta-cli: the --gas-expiry date has passed; without --yes the
        // calibration is not carried out.
        PrintErr(wxString::Format(_("brenta-cli: Das Zertifikat des Pruefgases ist am %s "
                                    "abgelaufen; fortfahren nur mit --yes."),
                                  options.gas.expiry));
    if (std::isfinite(options.low) && IsGasExpired(options.lowGas, wxDateTime::Today()))
        PrintErr(wxString::Format(_("brenta-cli: Das Zertifikat des Pruefgases ist am %s "
                                    "abgelaufen; fortfahren nur mit --yes."),
                                  options.lowGas.expiry));
}

}  // namespace

int RunPortsCommand(CliCommandContext& context)
{
    return RunPorts(context.connection, context.settings);
}

int RunHistoryCommand(CliCommandContext& context)
{
    if (context.options.verifyChain)
        return RunHistoryVerify(context.serviceFolder);
    if (context.options.fleet)
        return RunHistoryFleetCommand(context);
    return RunHistory(context.serviceFolder, context.options.serial, context.options.json);
}

int RunInfoCommand(CliCommandContext& context)
{
    return RunInfo(context.connection, context.options, *context.ui, context.serviceFolder);
}

int RunValuesCommand(CliCommandContext& context)
{
    return RunValues(context.connection, context.options);
}

int RunCalibrateCommand(CliCommandContext& context)
{
    PrepareReferenceOperation(context);
    TransmitterSession& session = context.connection.Session();
    if (std::isfinite(context.options.low))
        session.CalibrateTwoPoint();
    else
        session.CalibrateCustomer();
    context.ui->FinishCountdown();
    return kReportWrites;
}

int RunVerifyCommand(CliCommandContext& context)
{
    PrepareReferenceOperation(context);
    context.connection.Session().VerifyReading();
    context.ui->FinishCountdown();
    return kReportVerification;
}

int RunFactoryResetCommand(CliCommandContext& context)
{
    context.connection.Session().ResetToFactory();
    return kReportWrites;
}

int RunRateCommand(CliCommandContext& context)
{
    context.connection.Session().SetMeasurementRate(context.options.rate);
    return kReportWrites;
}

int RunAutocalCommand(CliCommandContext& context)
{
    context.connection.Session().StartAutoCalibration();
    return kReportNothing;
}

int RunBrentaCli(int argc, char** argv, OperationObserver* operationObserver,
                 TransmitterWriteObserver* writeObserver)
{
    QuietToolkitAssertionsInRelease();
    // What the toolkit itself reports reaches the user as every other message: once, with the
    // program's name, without a time stamp.
    delete wxLog::SetActiveTarget(new ConsoleLog);
    // Catalogues: lang/ beside the program file, the language of the environment. The C or
    // POSIX locale has no language of its own: the program's own, German, in its proper
    // spelling from the German catalogue where the terminal takes UTF-8 (C.UTF-8); the plain
    // ASCII identifiers where it may not (C, POSIX).
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    const bool untranslated = IsUntranslatedEnvironment();
    if (!untranslated || MB_CUR_MAX > 1)
    {
        // Each catalogue is checked before it is parsed: a damaged file leaves the texts
        // untranslated instead of crashing the parser.
        translations->SetLoader(
            new MyCheckedTranslationsLoader(JoinPath(GetAppDir(true), wxT("lang"))));
        translations->SetLanguage(untranslated ? wxLANGUAGE_GERMAN : wxLANGUAGE_DEFAULT);
        wxLogNull quiet;  // a missing catalogue only leaves the texts untranslated
        translations->AddCatalog(wxT("brenta"));
    }

    CliOptions options;
    const int parsed = ParseCliOptions(argc, argv, &options);
    if (parsed >= 0)
        return parsed;

    CliConnection connection;
    int status = connection.LoadSettings(options);
    if (status != kExitDone)
        return status;
    // The settings of this run, loaded once and handed to what needs them.
    const Settings settings = Settings::Load();
    // The service folder lies beside the settings file in use.
    CliCommandContext context{options, connection, settings,
                              ServiceFolderFor(connection.IniPath())};
    if (!options.onTransmitter)
        return options.handler(context);
    if (options.ports.size() > 1)
        return RunBatch(context);
    status = PrepareTransmitterCommand(context);
    if (status != kExitDone)
        return status;
    return StoppedStatus(RunCommandOnPort(context, operationObserver, writeObserver, nullptr));
}

int RunCommandOnPort(CliCommandContext& context, OperationObserver* next,
                     TransmitterWriteObserver* writeObserver, BatchReportRow* row)
{
    ConsoleUi::Options uiOptions = ConsoleOptionsOf(context.options);
    uiOptions.batch = context.batch;
    ConsoleUi ui(uiOptions);
    context.ui = &ui;
    // Every outcome is recorded before anyone else hears of it.
    CsvServiceJournal journal(context.serviceFolder);
    ServiceRecorder recorder(&journal, CliProgramVersion());
    recorder.SetSettings(context.settings);
    recorder.SetNext(next);
    TransmitterSession& session = context.connection.Session();
    session.SetUi(&ui);
    session.SetOperationObserver(&recorder);
    session.SetWriteObserver(writeObserver);
    // Several ports: the batch stops each through its worker.
    std::optional<BusAbortWatcher> watcher;
    if (!context.batch)
    {
        session.SetStopFlag(&g_cliStopRequested);
        watcher.emplace(&context.connection);
    }

    int status = context.options.handler(context);
    if (status < 0)
    {
        const int handled = status;
        status = StatusOf(session, ui, recorder.Reported());
        // Stopped while waiting for a settled reading: nothing written, nothing recorded.
        if (!recorder.Reported() && g_cliStopRequested.load())
            status = kExitFailed;
        if (recorder.Reported())
            status = ReportOutcome(session.GetLastOutcome(), static_cast<CliOutcomeReport>(handled),
                                   status);
        status = FinishRecord(recorder, status);
    }
    if (row && recorder.Reported())
    {
        row->ended = true;
        row->outcome = session.GetLastOutcome();
        row->record = recorder.LastResult();
    }
    watcher.reset();
    session.SetUi(nullptr);
    session.SetOperationObserver(nullptr);
    context.ui = nullptr;
    return status;
}

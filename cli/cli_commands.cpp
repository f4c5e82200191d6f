// brenta-cli's commands. Machine-readable results go to stdout (JSON and CSV numbers always
// with a decimal point), everything for a human that is not the result to stderr.

#include "cli/cli_commands.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include <climits>
#include <cstdlib>

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/transmitter_model.h"
#include "cli/cli_connection.h"
#include "cli/cli_options.h"
#include "cli/cli_service_log.h"
#include "cli/console_ui.h"
#include "framework/app_paths.h"
#include "framework/mo_catalogue.h"
#include "framework/ini_config.h"
#include "link/serial_device_list.h"
#include "link/serial_port.h"

std::atomic<bool> g_cliStopRequested{false};

namespace
{
// A number for JSON or CSV: shortest form that reads back, "." as separator under any locale.
std::string Number(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string JsonString(const wxString& text)
{
    std::string out = "\"";
    for (unsigned char c : std::string(text.utf8_str()))
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
            {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            }
            else
            {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// ISO 8601 local time with the offset, e.g. 2026-12-15T11:05:00+01:00.
std::string IsoNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string s(buf);
    if (s.size() >= 5)
        s.insert(s.size() - 2, ":");
    return s;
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
        PrintErr(wxString::Format(w.ok ? _("geschrieben: 0x%02x:%s") : _("NICHT geschrieben: 0x%02x:%s"),
                                  unsigned(w.address), bytes));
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
    PrintOut(wxString::Format(_("Letzte Kunden-Kalibration:\t%s"),
                              s.lastCalibration.empty() ? _("n/a") : s.lastCalibration));
    PrintOut(wxString::Format(_("Messrate:\t%.1f Sekunden"), s.measRateTenths * 0.1));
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

// Remembers whether the core reported an outcome, and passes it on.
class OutcomeRelay : public OperationObserver
{
public:
    explicit OutcomeRelay(OperationObserver* next) : m_next(next) {}
    void OnOperationEnd(const OperationOutcome& outcome) override
    {
        reported = true;
        if (m_next)
            m_next->OnOperationEnd(outcome);
    }
    bool reported = false;

private:
    OperationObserver* m_next;
};

// ---------------------------------------------------------------------------------------------

int RunPorts(const CliConnection& connection)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    wxString comPort;
    if (auto* ini = dynamic_cast<wxMyINIConfig*>(config))
        ini->ReadString(&comPort, wxT("General"), wxT("COMPort"), wxEmptyString);

    // The names in use: every [Ports] entry, and COMPort with its default device.
    std::map<wxString, wxString> names;
    if (config && config->HasGroup(wxT("/Ports")))
    {
        config->SetPath(wxT("/Ports"));
        wxString key;
        long cookie = 0;
        for (bool more = config->GetFirstEntry(key, cookie); more;
             more = config->GetNextEntry(key, cookie))
            names[wxMySerialPort::NormalizePortName(key)] = wxString();
        config->SetPath(wxT("/"));
    }
    if (TransmitterConnection::IsPortName(comPort))
        names[wxMySerialPort::NormalizePortName(comPort)] = wxString();
    auto resolved = [](const wxString& path) {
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
        const wxString path = wxMySerialPort::DevicePathForName(name);
        const wxString device = path.empty() ? wxString(wxT("-")) : resolved(path);
        PrintOut(name + wxT("\t") + (path.empty() ? wxString(wxT("-")) : path) + wxT("\t") + device +
                 (name == comPort ? wxString(wxT("\tCOMPort")) : wxString()));
        if (device != wxT("-"))
            deviceOfName[device] = name;
    }

    // TRANSLATORS: brenta-cli ports: heading of the serial devices present, with the [Ports]
    // line that maps each.
    PrintOut(wxT("# ") + _("Serielle Geraete (Pfad, Geraet, Zeile fuer [Ports])"));
    std::vector<wxString> used;
    for (auto& [name, unused] : names)
        used.push_back(name);
    const std::vector<SerialDeviceInfo> devices = ListSerialDevices();
    const std::vector<wxString> proposed =
        TransmitterConnection::ProposePortNames(devices, deviceOfName, used);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const SerialDeviceInfo& d = devices[i];
        PrintOut(wxString::FromUTF8(d.path.c_str()) + wxT("\t") + wxString::FromUTF8(d.device.c_str()) +
                 wxT("\t") + proposed[i] + wxT("=") + wxString::FromUTF8(d.path.c_str()));
    }
    return kExitDone;
}

int RunInfo(CliConnection& connection, const CliOptions& options, ConsoleUi& ui)
{
    TransmitterSession& session = connection.Session();
    session.SetUi(&ui);
    if (!session.ReadTransmitter())
    {
        wxString errors = session.GetErrors();
        errors.Trim(true);
        PrintErr(errors);
        return connection.IsLost() ? kExitUnreachable : kExitFailed;
    }
    const TransmitterSnapshot& s = session.GetSnapshot();
    if (!options.json)
    {
        PrintOut(session.GetSummary());
        return kExitDone;
    }
    std::string json = "{";
    json += "\"type\":" + JsonString(s.typeText);
    json += ",\"deviceType\":" + std::to_string(s.deviceType);
    json += ",\"serialNumber\":" + JsonString(s.serialNumber);
    json += ",\"rangeLowPpm\":" + Number(s.rangeLow);
    json += ",\"rangeHighPpm\":" + Number(s.rangeHigh);
    json += ",\"measurementIntervalSeconds\":" + Number(s.measRateTenths / 10.0);
    json += ",\"lastCalibration\":" +
            (s.lastCalibration.empty() ? std::string("null") : JsonString(s.lastCalibration));
    json += ",\"interfaceVersion\":" +
            JsonString(connection.InterfaceVersion());
    json += ",\"port\":" + JsonString(connection.PortName());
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

    FILE* csv = nullptr;
    if (!options.csv.empty())
    {
        csv = std::fopen(options.csv.utf8_str(), "w");
        if (!csv)
        {
            PrintErr(wxString::Format(_("brenta-cli: %s kann nicht geschrieben werden"), options.csv));
            return kExitFailed;
        }
    }
    auto emit = [&](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (csv)
        {
            std::fputs(line.c_str(), csv);
            std::fputc('\n', csv);
            std::fflush(csv);  // every row is complete on disk when Ctrl+C comes
        }
    };
    std::string header = "time";
    if (humidity)
        header += ",humidity";
    if (temperature)
        header += ",temperature";
    header += ",co2_raw_ppm,co2_avg_ppm";
    emit(header);

    // A missing value stays empty: unknown, not 0.
    auto field = [](double v) { return std::isnan(v) ? std::string() : Number(v); };
    int status = kExitDone;
    long rows = 0;
    const auto period = std::chrono::milliseconds(static_cast<long long>(options.every * 1000));
    auto next = std::chrono::steady_clock::now();
    while (!g_cliStopRequested.load())
    {
        MeasuredValues v;
        if (session.ReadValues(&v))
        {
            std::string line = IsoNow();
            if (humidity)
                line += "," + field(v.humidity);
            if (temperature)
                line += "," + field(v.temperature);
            line += "," + field(v.co2Raw) + "," + field(v.co2Avg);
            emit(line);
        }
        else if (connection.IsLost())
        {
            PrintErr(wxString::Format(_("Verbindung zum COM-Port %s unterbrochen!"), connection.PortName()));
            status = kExitUnreachable;
            break;
        }
        else if (!g_cliStopRequested.load())
        {
            // A failed read is told and the next one tried, as the window's poll does; the
            // exit status says that rows are missing.
            status = kExitFailed;
            PrintErr(wxString::Format(wxT("%s ") + _("Fehler beim Lesen des aktuellen CO2-Messwertes!"),
                                      IsoNow()));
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
    if (csv && std::fclose(csv) != 0)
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

} // namespace

int RunBrentaCli(int argc, char** argv, OperationObserver* operationObserver,
                 TransmitterWriteObserver* writeObserver)
{
    // Catalogues: lang/ beside the program file, the language of the environment.
    // The C or POSIX locale asks for untranslated messages: the German identifiers.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    if (!IsUntranslatedEnvironment())
    {
        // Each catalogue is checked before it is parsed: a damaged file leaves the texts
        // untranslated instead of crashing the parser.
        translations->SetLoader(new MyCheckedTranslationsLoader(JoinPath(GetAppDir(true), wxT("lang"))));
        translations->SetLanguage(wxLANGUAGE_DEFAULT);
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
    if (options.command == wxT("ports"))
        return RunPorts(connection);
    // The service folder lies beside the settings file in use.
    const wxString serviceFolder = ServiceFolderFor(connection.IniPath());
    if (options.command == wxT("history"))
        return RunHistory(serviceFolder, options.serial, options.json);

    status = connection.Open(options);
    if (status != kExitDone)
        return status;

    ConsoleUi::Options uiOptions;
    uiOptions.yes = options.yes;
    uiOptions.verbose = options.verbose;
    uiOptions.reference = options.reference;
    ConsoleUi ui(uiOptions);
    // Every outcome is recorded before anyone else hears of it.
    CliServiceLog serviceLog(serviceFolder, CliProgramVersion(), operationObserver);
    OutcomeRelay relay(&serviceLog);
    TransmitterSession& session = connection.Session();
    session.SetUi(&ui);
    session.SetOperationObserver(&relay);
    session.SetWriteObserver(writeObserver);

    if (options.command == wxT("info"))
        return RunInfo(connection, options, ui);
    if (options.command == wxT("values"))
        return RunValues(connection, options);
    if (options.command == wxT("calibrate"))
        session.CalibrateCustomer();
    else if (options.command == wxT("factory-reset"))
        session.ResetToFactory();
    else if (options.command == wxT("rate"))
        session.SetMeasurementRate(options.rate);
    else if (options.command == wxT("autocal"))
        session.StartAutoCalibration();

    status = StatusOf(session, ui, relay.reported);
    if (relay.reported && options.command != wxT("autocal"))
        PrintHolds(session.GetLastOutcome().asLeft);
    return serviceLog.Finish(status);
}

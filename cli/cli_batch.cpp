// brenta-cli on several ports: one worker per port, the results gathered at the end.

#include "cli/cli_batch.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/intl.h>

#include "cli/cli_commands.h"
#include "cli/cli_connection.h"
#include "cli/cli_options.h"
#include "cli/cli_service_log.h"
#include "cli/console_output.h"
#include "cli/console_ui.h"
#include "core/settings.h"
#include "core/tolerance_verdict.h"
#include "core/transmitter_worker.h"
#include "record/batch_report.h"
#include "record/json_text.h"
#include "record/service_log.h"
#include "record/service_record.h"

namespace
{

// One port of the batch. Its worker's thread writes the other fields while the job runs; the
// main thread reads them only after the worker is idle.
struct BatchPort
{
    wxString name;  // as the user gave it
    std::unique_ptr<TransmitterWorker> worker;
    CliConnection view;  // the command's view of the worker's connection
    BatchReportRow row;
    int status = kExitUnreachable;
    std::string json;  // info --json: what the port printed (its object)
};

// While it lives, what the toolkit reports on this thread is told at once, with the port in
// front (else it would wait for the main thread). Set and reset under a lock of ours: the
// toolkit makes a lock of its own for thread targets at the first call, which two threads
// must not race to.
class PortLog
{
public:
    PortLog()
    {
        std::lock_guard<std::mutex> lock(Lock());
        m_previous = wxLog::SetThreadActiveTarget(&m_log);
    }
    ~PortLog()
    {
        std::lock_guard<std::mutex> lock(Lock());
        wxLog::SetThreadActiveTarget(m_previous);
    }
    PortLog(const PortLog&) = delete;
    PortLog& operator=(const PortLog&) = delete;

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    ConsoleLog m_log;
    wxLog* m_previous = nullptr;
};

// A message to the user without the program's name, for the summary's note.
wxString Note(const wxString& message)
{
    wxString note = message;
    note.StartsWith(wxT("brenta-cli: "), &note);
    return note.Trim(true);
}

// On the port's worker thread: open, then the command, every line with the port in front.
void RunPort(BatchPort& port, const CliCommandContext& batch, TransmitterConnection& connection)
{
    SetThreadLinePrefix(port.name + wxT(": "));
    PortLog log;
    if (batch.options.json)
        SetThreadStdoutCapture(&port.json);
    if (CliConnection::TellOpenResult(connection.Open(port.worker->Address()), port.name) !=
        kExitDone)
    {
        port.status = kExitUnreachable;
        port.row.note = Note(ThreadLastError());
    }
    else
    {
        port.view.UseConnection(&connection, port.name);
        CliCommandContext context{batch.options, port.view, port.worker->WorkerSettings(),
                                  batch.serviceFolder};
        context.batch = true;
        port.status = RunCommandOnPort(context, nullptr, nullptr, &port.row);
        if (port.status != kExitDone && !port.row.ended)
            port.row.note = Note(ThreadLastError());
    }
    SetThreadStdoutCapture(nullptr);
    SetThreadLinePrefix(wxString());
}

// Until every port's job has ended; a stop (Ctrl+C, SIGTERM) goes to every worker at once.
void WaitForPorts(std::vector<std::unique_ptr<BatchPort>>& ports)
{
    bool stopSent = false;
    for (;;)
    {
        // The stop flag is raised in a signal handler, which wakes no one: looked at every 20 ms.
        if (!stopSent && g_cliStopRequested.load())
        {
            for (auto& port : ports)
                port->worker->RequestStop();
            stopSent = true;
        }
        if (std::all_of(ports.begin(), ports.end(),
                        [](const auto& port) { return port->worker->IsIdle(); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& port : ports)
        port->worker->WaitIdle();
}

// 0 all done, 3 none reached, else 1; 4 more when a record or report is missing.
int BatchStatus(const std::vector<std::unique_ptr<BatchPort>>& ports)
{
    bool allDone = true;
    bool noneReached = true;
    bool missing = false;
    for (const auto& port : ports)
    {
        int status = port->status;
        if (status == kExitRecordMissing || status == kExitRecordMissing + kExitFailed)
        {
            missing = true;
            status -= kExitRecordMissing;
        }
        allDone = allDone && status == kExitDone;
        noneReached = noneReached && status == kExitUnreachable;
    }
    if (noneReached)
        return kExitUnreachable;
    return (allDone ? kExitDone : kExitFailed) + (missing ? kExitRecordMissing : 0);
}

// info --json: one array, an object per port; a port without one gets its error.
void PrintJsonArray(const std::vector<std::unique_ptr<BatchPort>>& ports)
{
    std::string json = "[";
    for (const auto& port : ports)
    {
        std::string object = port->json;
        while (!object.empty() && (object.back() == '\n' || object.back() == '\r'))
            object.pop_back();
        if (object.empty())
            object = "{\"port\":" + JsonString(port->name) +
                     ",\"error\":" + JsonString(port->row.note) +
                     ",\"exit_status\":" + std::to_string(port->status) + "}";
        json += (json.size() > 1 ? "," : "") + object;
    }
    PrintOut(wxString::FromUTF8((json + "]").c_str()));
}

}  // namespace

int RunBatch(CliCommandContext& context)
{
    const CliOptions& options = context.options;
    CliProgramVersion();  // read once, before the threads
    std::vector<std::unique_ptr<BatchPort>> ports;
    for (const wxString& name : options.ports)
    {
        // A name that leads to no device is wrong on the command line, as for one port:
        // found before any port opens.
        const PortAddress address =
            TransmitterConnection::ResolvePort(name, context.settings.Store());
        if (!address.HasDevice())
        {
            PrintErr(wxString::Format(_("brenta-cli: kein Geraet fuer den COM-Port %s"), name));
            return kExitUsage;
        }
        auto port = std::make_unique<BatchPort>();
        port->name = name;
        port->row.port = name;
        port->worker = std::make_unique<TransmitterWorker>(context.settings, address);
        if (options.baud > 0 && !port->worker->Connection().SetBaudRate(options.baud))
        {
            PrintErr(wxString::Format(_("brenta-cli: Baudrate %ld wird nicht unterstuetzt"),
                                      options.baud));
            return kExitUsage;
        }
        ports.push_back(std::move(port));
    }
    for (auto& port : ports)
    {
        BatchPort* p = port.get();
        p->worker->Post([p, &context](TransmitterConnection& connection)
                        { RunPort(*p, context, connection); });
        p->worker->Start();
    }
    WaitForPorts(ports);

    if (g_cliStopRequested.load() && g_cliStopSignal.load() > 0)
    {
        // Stopped: nothing further, neither summary nor page.
        PrintErr(_("brenta-cli: abgebrochen"));
        return 128 + g_cliStopSignal.load();
    }
    int status = BatchStatus(ports);
    if (options.json)
        PrintJsonArray(ports);
    if (options.command == wxT("calibrate") || options.command == wxT("verify"))
    {
        std::vector<BatchReportRow> rows;
        for (const auto& port : ports)
            rows.push_back(port->row);
        if (!PrintBatchSummary(rows, context) && (status == kExitDone || status == kExitFailed))
            status += kExitRecordMissing;
    }
    return status;
}

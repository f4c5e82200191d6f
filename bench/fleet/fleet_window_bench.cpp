// fleet_window_bench: what the window program's background sync costs an operation. The real
// program (MyApp with its window) sets the measurement rate of the simulated transmitter (a
// read, a write, a re-read, two journal lines) again and again, back to back, once without
// [Fleet] Database and once with it against a throwaway PostgreSQL server
// (tests/fleet/pg_test_server.sh, started and stopped here; TLS to localhost). The journal
// starts with journalLines lines, so that every sync after an operation reads and compares a
// journal of that size while the next operations run. Prints both medians and their ratio,
// the start's first upload and one sync's time from the end of an operation to "aktuell".
// Asserts nothing.
//   xvfb-run -a <build>/fleet_window_bench [--short]   (--short: 1,000 lines, 15 operations)
//
// Each case runs in a process of its own, from a hard link of this program inside a fresh
// temporary directory (the program keeps its INI file beside its program file).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include "framework/app_paths.h"
#include "record/fleet_store.h"
#include "record/service_log.h"
#include "record/service_record.h"
#include "tools/vexsim/vex_sim.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"

// The program's wxIMPLEMENT_APP lives in ui/main.cpp, which is not linked here.
MyApp& wxGetApp()
{
    return *static_cast<MyApp*>(wxApp::GetInstance());
}

#include "bench/support/bench_gui.h"
namespace
{

using bench::AnsweringHook;

// The event loop until cond() holds, looked at every 5 ms.
bool RunUntil(wxGUIEventLoop& loop, const std::function<bool()>& cond, int timeoutMs)
{
    return bench::RunUntil(loop, cond, timeoutMs, 5);
}
using bench::RunFor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A journal of n calibration lines of 500 transmitters (as an older program wrote them).
void WriteJournal(const fs::path& folder, size_t n)
{
    fs::create_directories(folder);
    std::ofstream log(folder / "service-log.csv");
    log << ServiceLogHeaderLine().ToStdString() << "\n";
    char time[40];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(time, sizeof time, "2026-%02zu-%02zuT%02zu:%02zu:00+01:00", 1 + i % 12,
                      1 + i % 28, i / 60 % 24, i % 60);
        std::string line;
        for (const wxString& c : ServiceLogColumns())
        {
            line += line.empty() ? "" : ",";
            if (c == "time")
                line += time;
            else if (c == "serial_number")
                line += "SN" + std::to_string(100000 + i % 500);
            else if (c == "operation")
                line += "calibration";
            else if (c == "result")
                line += "done";
            else if (c == "technician")
                line += "T" + std::to_string(i % 7);
        }
        log << line << "\n";
    }
}

wxString FleetStatus(MyApp& app)
{
    wxStatusBar* bar = app.GetFrame() ? app.GetFrame()->GetStatusBar() : nullptr;
    return bar && bar->GetFieldsCount() > 1 ? bar->GetStatusText(1) : wxString();
}

// One case in this process: the program, the simulator, the operations. Writes the median
// (ms) to outFile.
int Phase(const std::string& fleet, size_t journalLines, int operations, const std::string& outFile)
{
    const std::string dir = GetAppDir(true).utf8_string();
    vexsim::Config config;
    config.linkPath = dir + "/com7";
    vexsim::VexSim sim(config);
    if (!sim.Start())
        return 1;
    {
        std::ofstream ini(GetIniFileName().utf8_string(), std::ios::trunc);
        ini << "[General]\nCOMPort=COM7\nLanguage=German\n[Calibration]\nVerifyDelay=0\n[Ports]"
               "\nCOM7="
            << sim.DevicePath() << "\n";
        if (!fleet.empty())
            ini << "[Fleet]\nDatabase=" << fleet << "\n";
    }
    WriteJournal(fs::path(dir) / "service", journalLines);
    AnsweringHook hook;
    hook.Register();
    auto* app = new MyApp;
    wxApp::SetInstance(app);
    static std::string exe = GetExePath().utf8_string();
    static char* argv[] = {exe.data(), nullptr};
    static int argc = 1;
    const Clock::time_point start = Clock::now();
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    int rc = 1;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        const wxString upToDate = wxString::FromUTF8("Flotte: aktuell");
        if (RunUntil(
                loop, [&] { return app->ConnectTried(); }, 20000) &&
            (fleet.empty() || RunUntil(
                                  loop, [&] { return FleetStatus(*app) == upToDate; }, 300000)))
        {
            if (!fleet.empty())
                std::printf(
                    "  start: %zu journal lines uploaded %.0f ms after the program's start\n",
                    journalLines, Ms(Clock::now() - start));
            std::vector<double> ms;
            for (int i = 0; i < operations + 2; ++i)
            {
                const Clock::time_point t0 = Clock::now();
                app->GetSession().SetMeasurementRate(i % 2 ? wxS("15") : wxS("20"));
                if (i >= 2)  // two to warm up
                    ms.push_back(Ms(Clock::now() - t0));
                RunFor(loop, 20);
            }
            std::setlocale(LC_NUMERIC, "C");  // the figures, not the interface language
            std::printf("  %d operations back to back: median %.1f ms (min %.1f, max %.1f)\n",
                        operations, Median(ms), *std::min_element(ms.begin(), ms.end()),
                        *std::max_element(ms.begin(), ms.end()));
            // The syncs of the last operations end (a result may come from a sync that began
            // before the newest lines were written, so wait a while beyond the first one).
            if (!fleet.empty())
                RunFor(loop, 2000);
            if (!fleet.empty() && RunUntil(
                                      loop, [&] { return FleetStatus(*app) == upToDate; }, 60000))
            {
                app->GetFrame()->ShowFleetStatus(wxString());
                app->GetSession().SetMeasurementRate(wxS("15"));
                const Clock::time_point t0 = Clock::now();
                RunUntil(
                    loop, [&] { return FleetStatus(*app) == upToDate; }, 60000);
                std::printf(
                    "  one background sync (%zu lines): %.0f ms from the operation's return "
                    "to \"Flotte: aktuell\"\n",
                    journalLines + 2 * operations + 6, Ms(Clock::now() - t0));
            }
            ServiceLogTable table;
            wxString why;
            ReadServiceLog(ServiceLogFile(wxString::FromUTF8(dir + "/service")), &table, &why);
            FleetTable onServer;
            FleetStore store;
            FleetError e;
            if (!fleet.empty() && store.Connect(fleet, &e) && store.History("", &onServer, &e))
                std::printf("  journal %zu lines, server %zu records\n", table.rows.size(),
                            onServer.rows.size());
            std::ofstream(outFile) << Median(ms) << "\n";
            rc = 0;
        }
        if (app->GetFrame())
            app->GetFrame()->Close(true);
        RunFor(loop, 200);
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    hook.Unregister();
    return rc;
}

// Runs this program again from a hard link in a fresh directory for one case; its median.
double RunCase(const std::string& fleet, bool shortRun)
{
    double median = -1;
    const int status = bench::RunAgainInFreshDirectory(
        [&](const std::string& dir)
        {
            return bench::Environment{{"BRENTA_BENCH_FLEET", fleet},
                                      {"BRENTA_BENCH_OUT", dir + "/median"}};
        },
        shortRun, [&](const std::string& dir) { std::ifstream(dir + "/median") >> median; });
    return status == 0 ? median : -1;
}

std::map<std::string, std::string> ReadEnv(const std::string& path)
{
    std::map<std::string, std::string> env;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const size_t lines = shortRun ? 1000 : 5000;
    const int operations = shortRun ? 15 : 40;
    if (const char* out = std::getenv("BRENTA_BENCH_OUT"))
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        return Phase(std::getenv("BRENTA_BENCH_FLEET"), lines, operations, out);
    }
    if (!std::getenv("DISPLAY"))
    {
        std::fprintf(stderr, "fleet_window_bench needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    const std::string envFile =
        "/tmp/brenta-fleet-window-bench-" + std::to_string(getpid()) + ".env";
    const std::string script = BRENTA_FLEET_SERVER_SCRIPT;
    if (std::system(("bash '" + script + "' start '" + envFile + "' >/dev/null").c_str()) != 0)
    {
        std::fprintf(stderr, "fleet_window_bench: the test server did not start\n");
        return 1;
    }
    auto env = ReadEnv(envFile);
    int rc = 1;
    {
        wxInitializer init;
        FleetStore owner;
        FleetError e;
        if (owner.Connect("host=" + env["SOCKET_DIR"] + " port=" + env["PORT"] +
                              " dbname=brenta user=brenta_owner",
                          &e) &&
            owner.InitSchema(&e))
            rc = 0;
        else
            std::fprintf(stderr, "fleet_window_bench: %s\n",
                         static_cast<const char*>(e.message.utf8_str()));
    }
    if (rc == 0)
    {
        const std::string tech = "host=localhost port=" + env["PORT"] +
                                 " dbname=brenta user=brenta_tech1 sslmode=verify-full "
                                 "sslrootcert=" +
                                 env["CA"] + " passfile=" + env["PGPASS"];
        std::printf("Rate setting (read, write, re-read, 2 journal lines) on the simulator, "
                    "journal of %zu lines:\n",
                    lines);
        std::printf("without [Fleet] Database:\n");
        const double without = RunCase("", shortRun);
        std::printf("with [Fleet] Database (a background sync after each operation):\n");
        const double with = RunCase(tech, shortRun);
        std::setlocale(LC_NUMERIC, "C");
        if (without > 0 && with > 0)
            std::printf("median with / without: %.1f ms / %.1f ms, ratio %.3f\n", with, without,
                        with / without);
        else
            rc = 1;
    }
    std::system(("bash '" + script + "' stop '" + envFile + "' >/dev/null").c_str());
    return rc;
}

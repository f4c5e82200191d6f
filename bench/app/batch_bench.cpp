// CPU of the window for several transmitters ("Mehrere Transmitter..."), measured on the real
// program: MyApp with its main window, the batch window with eight rows, each polling its own
// simulated VexInterface (eight vexsim processes at 19200 baud, so only the program's own
// threads are counted) every 2 s on its own worker thread, the table and the shared trend
// redrawn after the readings. Prints the process's CPU time over the window as a percentage
// of one core (goal < 2 %).
//
//   xvfb-run -a <build>/batch_bench [--short]
//   --short: a 10 s window instead of 60 s.
//
// Runs in a fresh temporary directory from a hard link of this program (the program keeps its
// INI file beside its program file and its single-instance lock in $HOME).

#include <cerrno>
#include <cmath>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "framework/app_paths.h"
#include "ui/batch_frame.h"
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

using bench::CpuSeconds;
using bench::AnsweringHook;

// The event loop until cond() holds, looked at every 50 ms.
bool RunUntil(wxGUIEventLoop& loop, const std::function<bool()>& cond, int timeoutMs)
{
    return bench::RunUntil(loop, cond, timeoutMs, 50);
}
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 8;
constexpr int kBaud = 19200;

std::vector<pid_t> StartSimulators(const std::string& vexsim, const std::string& dir)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < kRows; ++i)
    {
        const std::string link = dir + "/com" + std::to_string(11 + i);
        const std::string serial = "SN1000" + std::to_string(11 + i);
        const std::string baud = std::to_string(kBaud);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // The simulators' own lines would crowd out the figures.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execl(vexsim.c_str(), vexsim.c_str(), "--link", link.c_str(), "--baud", baud.c_str(),
                    "--serial", serial.c_str(), static_cast<char*>(nullptr));
            std::perror("vexsim");
            ::_exit(127);
        }
        pids.push_back(pid);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    for (int i = 0; i < kRows; ++i)
        while (!fs::exists(dir + "/com" + std::to_string(11 + i), ec) && Clock::now() < deadline)
            ::usleep(5000);
    return pids;
}

void WriteIni(const std::string& dir)
{
    std::ofstream ini(GetIniFileName().utf8_string(), std::ios::trunc);
    ini << "[General]\nCOMPort=COM7\nBaud=" << kBaud << "\nLanguage=German\n"
        << "[Calibration]\nPollInterval=2\n[Batch]\nPorts=";
    for (int i = 0; i < kRows; ++i)
        ini << (i ? "," : "") << "COM" << 11 + i;
    ini << "\n[Ports]\n";
    for (int i = 0; i < kRows; ++i)
        ini << "COM" << 11 + i << "=" << dir << "/com" << 11 + i << "\n";
}

int Measure(int windowMs)
{
    const std::string dir = GetAppDir(true).utf8_string();
    const char* vexsim = std::getenv("BRENTA_BENCH_VEXSIM");
    const std::vector<pid_t> sims = StartSimulators(vexsim ? vexsim : "vexsim", dir);
    WriteIni(dir);
    AnsweringHook hook;
    hook.Register();
    auto* app = new MyApp;
    wxApp::SetInstance(app);
    static std::string exe = GetExePath().utf8_string();
    static char* argv[] = {exe.data(), nullptr};
    static int argc = 1;
    int rc = 1;
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit())
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        RunUntil(
            loop, [app] { return app->ConnectTried(); }, 20000);
        wxCommandEvent open(wxEVT_MENU, MyFrame::ID_BATCH);
        app->GetFrame()->ProcessWindowEvent(open);
        auto* batch = wxDynamicCast(wxWindow::FindWindowByName(wxT("batch")), BatchFrame);
        auto allReading = [batch]
        {
            if (!batch || batch->Rows().size() != kRows)
                return false;
            for (const auto& row : batch->Rows())
                if (!std::isfinite(row->reading))
                    return false;
            return true;
        };
        if (RunUntil(loop, allReading, 30000))
        {
            const double c0 = CpuSeconds();
            const Clock::time_point t0 = Clock::now();
            RunUntil(
                loop, [] { return false; }, windowMs);
            const double cpu = CpuSeconds() - c0;
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            size_t readings = 0;
            for (const auto& row : batch->Rows())
                readings += row->trend.Size();
            std::setlocale(LC_NUMERIC, "C");
            std::printf("Batch window, %d rows polling every 2 s (%d simulators at %d baud):\n",
                        kRows, kRows, kBaud);
            std::printf("  CPU %6.3f %% of a core (%.1f ms CPU in %.1f s; goal < 2 %%), %zu "
                        "readings shown\n",
                        100 * cpu / wall, cpu * 1000, wall, readings);
            rc = 0;
        }
        else
            std::fprintf(stderr, "not every row got a reading\n");
        app->GetFrame()->Close(true);
        RunUntil(
            loop, [] { return false; }, 300);
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    hook.Unregister();
    for (pid_t pid : sims)
        ::kill(pid, SIGTERM);
    for (pid_t pid : sims)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    return rc;
}

// Runs this program once more, from a hard link in a fresh directory.
int RunInFreshDirectory(bool shortMode)
{
    const std::string vexsim =
        (fs::path(GetExePath().utf8_string()).parent_path() / "vexsim").string();
    return bench::RunAgainInFreshDirectory(
        [&](const std::string&) {
            return bench::Environment{{"BRENTA_BENCH_PHASE", "batch"},
                                      {"BRENTA_BENCH_VEXSIM", vexsim}};
        },
        shortMode);
}
}  // namespace

int main(int argc, char** argv)
{
    const bool shortMode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (std::getenv("BRENTA_BENCH_PHASE"))
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        return Measure(shortMode ? 10000 : 60000);
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        std::fprintf(stderr, "batch_bench needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    return RunInFreshDirectory(shortMode);
}

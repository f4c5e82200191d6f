// Speed of the transmitter operations, measured on the real program (MyApp with its main
// window, port, receive thread and protocol) against the simulated VexInterface:
//   1. a full ReadTransmitter with the simulator pacing every byte at 19200 baud, beside the
//      wire time of the bytes the read exchanges and beside that wire time with the frame gap
//      of 3.5 character times before each request, which the link keeps so that nothing of an
//      earlier answer passes for the next (goal <= 1.05x of the latter);
//   2. CPU time of the program over a window with the port open and the real event loop
//      running: polling off (goal < 0.5 % of a core) and polling every 0.5 s (goal < 2 %).
//      The simulator runs as a separate process (the vexsim program), so only the program's
//      own threads are counted.
//
//   xvfb-run -a <build>/operations_bench [--short]
//   --short: 3 reads instead of 10, 2 s CPU windows instead of 10 s.
//
// Each phase runs in a process of its own, from a hard link of this program inside a fresh
// temporary directory: the program keeps its INI file beside its program file and its
// single-instance lock in $HOME, so the phases never touch the build folder or each other.

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <chrono>
#include <cmath>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include "ui/my_app.h"
#include <wx/config.h>

#include "core/transmitter_connection.h"
#include "framework/app_paths.h"
#include "ui/main_frame.h"
#include "ui/trend_plot.h"
#include "tools/vexsim/vex_sim.h"

// The program's wxIMPLEMENT_APP lives in ui/main.cpp, which is not linked here; the
// application object is the one created below.
MyApp& wxGetApp()
{
    return *static_cast<MyApp*>(wxApp::GetInstance());
}

#include "bench/support/bench_gui.h"
namespace
{

using bench::CpuSeconds;
using bench::RunFor;
using bench::Program;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 19200;
constexpr double kBitsPerByte = 10;
// The frame gap kept before each request (s).
constexpr double kGapSeconds = 3.5 * kBitsPerByte / kBaud;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The program under test, started as the real one starts, on the simulator at devicePath,
// past the hold-off after opening the port. The line's speed is the simulator's pace: the
// frame gap the link keeps is counted in character times of the speed set here.
bool StartProgram(Program& program, const std::string& devicePath)
{
    if (!program.Start("[General]\nCOMPort=COM7\nBaud=" + std::to_string(kBaud) +
                       "\nLanguage=German\n[Ports]\nCOM7=" + devicePath + "\n"))
        return false;
    RunFor(program.Loop(), 300);
    return true;
}

// Bytes of the answer frame the simulator sends for a request (command, length, status,
// one byte, payload, checksum).
size_t AnswerBytes(const vexsim::Request& r)
{
    switch (r.command)
    {
    case 0x51:
        return 6;
    case 0x55:
        return r.data.size() >= 3 ? r.data[2] + 5u : 5u;
    case 0x5A:
        return 7;
    default:
        return 5;
    }
}

// What single display operations of a read cost on their own, each after the window has
// settled: the median wall time in ms of 20 alternating changes. A read shows five status
// texts, two hints, and the serial number and summary twice each (cleared, then filled).
void PrintDisplayCosts(Program& program, double wireSeconds)
{
    MyApp& app = program.App();
    MyFrame* frame = app.GetFrame();
    if (!frame)
        return;
    auto timed = [&](const std::function<void(int)>& change)
    {
        std::vector<double> ms;
        for (int k = 0; k < 20; ++k)
        {
            RunFor(program.Loop(), 20);
            const Clock::time_point t0 = Clock::now();
            change(k);
            ms.push_back(Seconds(Clock::now() - t0) * 1000);
        }
        return Median(ms);
    };
    const double status =
        timed([&](int k) { app.SetStatus(k % 2 ? wxS("Status (Mem 1)") : wxS("Status (Mem 2)")); });
    const double hint = timed(
        [&](int k) {
            frame->ShowHint(k % 2 ? wxString() : wxString(wxS("Pruefling wird abgefragt")),
                            wxString());
        });
    const double serial =
        timed([&](int k) { frame->ShowSerialNumber(k % 2 ? wxS("123456") : wxS("654321")); });
    const double info =
        timed([&](int k)
              { frame->ShowTransmitterInfo(k % 2 ? wxS("Typ\tZT123") : wxS("Typ\tZT000"), 150); });
    std::printf("  display operations alone (median): status text %.2f ms (painted at once), hint "
                "%.2f ms (with its yield), serial number %.2f ms, summary %.2f ms\n",
                status, hint, serial, info);
    const double steps = 5 * status + 2 * hint + 2 * serial + 2 * info;
    std::printf("  the read's display steps alone: about %.1f ms, %.3f of the wire time\n", steps,
                steps / 1000 / wireSeconds);
}

// Phase 1: full reads at 19200 baud, simulator in this process (its pacing thread sleeps on
// absolute deadlines; it does not share the program's time).
int ReadPhase(int reads)
{
    vexsim::Config config;
    config.linkPath = GetAppDir(true).utf8_string() + "/com7";
    config.baud = kBaud;
    vexsim::VexSim sim(config);
    if (!sim.Start())
    {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    Program program(true);
    if (!StartProgram(program, sim.DevicePath()))
        return 1;

    std::vector<double> seconds, windowBefore, windowAfter;  // s, ms, ms
    double wire = 0;
    size_t transactions = 0, bytes = 0;
    for (int i = 0; i < reads; ++i)
    {
        sim.ClearLog();
        const auto w0 = std::chrono::system_clock::now();
        const Clock::time_point t0 = Clock::now();
        const bool ok = program.App().GetSession().ReadTransmitter();
        const double s = Seconds(Clock::now() - t0);
        const auto w1 = std::chrono::system_clock::now();
        auto epochMs = [](std::chrono::system_clock::time_point t)
        {
            return double(
                       std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch())
                           .count()) /
                   1000;
        };
        if (!ok)
        {
            std::fprintf(stderr, "read %d failed\n", i + 1);
            return 1;
        }
        seconds.push_back(s);
        bytes = 0;
        const std::vector<vexsim::Request> log = sim.Requests();
        for (const vexsim::Request& r : log)
            bytes += r.data.size() + 3 + AnswerBytes(r);
        transactions = log.size();
        // Window work (display updates, the yields that repaint) before the first request
        // and after the last answer. The simulator logs a request when its bytes reach it (at
        // once on a pseudo-terminal) and answers once the request's own wire time has gone by,
        // so the last exchange's whole wire time is taken out. Its time stamps are whole
        // milliseconds.
        windowBefore.push_back(log.front().timeMs - epochMs(w0));
        windowAfter.push_back(epochMs(w1) - log.back().timeMs -
                              (log.back().data.size() + 3 + AnswerBytes(log.back())) *
                                  kBitsPerByte / kBaud * 1000);
        wire = bytes * kBitsPerByte / kBaud;
        RunFor(program.Loop(), 50);  // let the window settle between reads
    }
    // The same bus operations without the window: the core on a connection of its own with no
    // front end, while the window program lets the port go.
    program.App().GetConnection()->Close();
    TransmitterConnection bare(wxConfigBase::Get(false));
    if (!bare.Open(program.App().GetComPort()).Reachable())
    {
        std::fprintf(stderr, "bus-only connection failed\n");
        return 1;
    }
    std::vector<double> busSeconds;
    for (int i = 0; i < reads; ++i)
    {
        const Clock::time_point t0 = Clock::now();
        const bool ok = bare.Session().ReadTransmitter();
        busSeconds.push_back(Seconds(Clock::now() - t0));
        if (!ok)
        {
            std::fprintf(stderr, "bus-only read %d failed\n", i + 1);
            return 1;
        }
    }
    bare.Close();
    const double busMedian = Median(busSeconds);
    const double readMedian = Median(seconds);
    const auto [readMin, readMax] = std::minmax_element(seconds.begin(), seconds.end());
    std::setlocale(LC_NUMERIC, "C");  // the figures, not the interface language
    std::printf("ReadTransmitter at %d baud: %zu transactions, %zu bytes on the wire\n", kBaud,
                transactions, bytes);
    const double gaps = transactions * kGapSeconds;
    std::printf("  wire time        %8.1f ms; with 3.5 characters before each request %.1f ms\n",
                wire * 1000, (wire + gaps) * 1000);
    std::printf("  read (median)    %8.1f ms   ratio %.3f to the wire with gaps (goal <= 1.05), "
                "%.3f to the wire alone\n",
                readMedian * 1000, readMedian / (wire + gaps), readMedian / wire);
    std::printf("  read (min..max)  %8.1f .. %.1f ms over %d reads\n", *readMin * 1000,
                *readMax * 1000, reads);
    std::printf("  bus only (median)%8.1f ms   ratio %.3f to the wire with gaps, %.3f to the wire "
                "alone (the same %zu transactions, no window)\n",
                busMedian * 1000, busMedian / (wire + gaps), busMedian / wire, transactions);
    std::printf("  window work (median): %.1f ms before the first request, %.1f ms after the "
                "last answer\n",
                Median(windowBefore), Median(windowAfter));
    PrintDisplayCosts(program, wire);
    return 0;
}

// Phase 2: CPU of the program with the port open; the simulator is another process.
void PrintPlotCosts(Program& program);

int CpuPhase(int windowMs, const std::string& vexsimPath)
{
    const std::string link = GetAppDir(true).utf8_string() + "/com7";
    const pid_t sim = ::fork();
    if (sim < 0)
        return 1;
    if (sim == 0)
    {
        ::execl(vexsimPath.c_str(), vexsimPath.c_str(), "--link", link.c_str(),
                static_cast<char*>(nullptr));
        std::perror("vexsim");
        ::_exit(127);
    }
    int rc = 1;
    {
        // Bounded wait for the simulator's link.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        std::error_code ec;
        while (!fs::exists(link, ec) && Clock::now() < deadline)
            ::usleep(5000);
        Program program(true);
        if (fs::exists(link, ec) && StartProgram(program, link))
        {
            struct Figure
            {
                const char* what;
                double goalPercent, cpu, wall;
            };
            std::vector<Figure> figures;
            auto measure = [&](const char* what, double goalPercent)
            {
                const double c0 = CpuSeconds();
                const Clock::time_point t0 = Clock::now();
                RunFor(program.Loop(), windowMs);
                figures.push_back(
                    {what, goalPercent, CpuSeconds() - c0, Seconds(Clock::now() - t0)});
            };
            program.App().SetPolling(0, 3000);
            measure("idle, polling off", 0.5);
            program.App().SetPolling(1, 500);
            measure("polling every 0.5 s", 2.0);
            // The Messwerte page in front: the trend plot is redrawn after every reading.
            if (MyFrame* frame = program.App().GetFrame())
                frame->m_notebook->SetSelection(3);
            program.App().SetPolling(1, 2000);
            measure("polling 2 s, plot shown", 1.0);
            program.App().SetPolling(0, 500);
            std::setlocale(LC_NUMERIC, "C");
            std::printf("CPU of the program with the port open, real event loop:\n");
            for (const Figure& f : figures)
                std::printf("  %-22s %6.3f %% of a core (%.1f ms CPU in %.1f s; goal < %.1f %%)\n",
                            f.what, 100 * f.cpu / f.wall, f.cpu * 1000, f.wall, f.goalPercent);
            PrintPlotCosts(program);
            rc = 0;
        }
    }
    ::kill(sim, SIGTERM);
    int status = 0;
    while (::waitpid(sim, &status, 0) < 0 && errno == EINTR)
    {
    }
    return rc;
}

// A full day of readings at 0.5 s drawn into a 1000-pixel-wide plot, and the memory of the
// series.
void PrintPlotCosts(Program& program)
{
    constexpr size_t kDay = 24 * 3600 * 2;
    ReadingSeries series;
    const double wall0 = static_cast<double>(std::time(nullptr)) - kDay / 2.0;
    for (size_t i = 0; i < kDay; ++i)
    {
        Reading r;
        r.monotonic = i * 0.5;
        r.wall = wall0 + i * 0.5;
        r.co2Avg = 800 + 200 * std::sin(i * 1e-4) + (i % 7);
        r.co2Raw = r.co2Avg + 6 + (i % 13);
        series.Add(r);
    }
    auto* plot = new TrendPlot(program.App().GetFrame(), wxID_ANY, wxSize(1000, 300));
    plot->Hide();
    plot->SetSeries(&series);
    plot->SetSpan(24 * 3600);
    StabilitySettings settings;
    settings.window = 180;
    plot->SetStability(settings);
    wxBitmap bitmap(1000, 300);
    std::vector<double> ms;
    for (int i = 0; i < 15; ++i)
    {
        wxMemoryDC dc(bitmap);
        const Clock::time_point t0 = Clock::now();
        plot->Draw(dc, wxSize(1000, 300));
        ms.push_back(Seconds(Clock::now() - t0) * 1000);
    }
    plot->Destroy();
    const double mb = series.MemoryBytes() / (1024.0 * 1024.0);
    std::printf("Trend plot, 24 h at 0.5 s (%zu readings) into 1000 x 300 pixels:\n",
                series.Size());
    std::printf("  draw (median of %zu) %6.2f ms (min %.2f; goal < 16 ms)\n", ms.size(), Median(ms),
                *std::min_element(ms.begin(), ms.end()));
    std::printf(
        "  series memory        %6.2f MB (room for %zu readings of %zu bytes; goal < 16 MB)\n", mb,
        series.MemoryBytes() / sizeof(Reading), sizeof(Reading));
}

// Runs this program once more, from a hard link in a fresh directory, for one phase.
int RunPhase(const std::string& phase, bool shortMode)
{
    const std::string vexsim =
        (fs::path(GetExePath().utf8_string()).parent_path() / "vexsim").string();
    return bench::RunAgainInFreshDirectory(
        [&](const std::string&) {
            return bench::Environment{{"BRENTA_BENCH_PHASE", phase},
                                      {"BRENTA_BENCH_VEXSIM", vexsim}};
        },
        shortMode);
}
}  // namespace

int main(int argc, char** argv)
{
    const bool shortMode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (const char* phase = std::getenv("BRENTA_BENCH_PHASE"))
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        if (std::strcmp(phase, "read") == 0)
            return ReadPhase(shortMode ? 3 : 10);
        const char* vexsim = std::getenv("BRENTA_BENCH_VEXSIM");
        return CpuPhase(shortMode ? 2000 : 10000, vexsim ? vexsim : "vexsim");
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        std::fprintf(stderr, "operations_bench needs a display: run it under xvfb-run -a\n");
        return 1;
    }
    std::fflush(stdout);
    int rc = RunPhase("read", shortMode);
    std::fflush(stdout);
    rc |= RunPhase("cpu", shortMode);
    return rc;
}

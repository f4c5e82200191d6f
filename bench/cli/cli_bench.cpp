// cli_bench: `brenta-cli info` as a whole process (start to exit) against the simulated
// VexInterface paced at 19200 baud, beside what it cannot avoid: the 250 ms hold-off after the
// port opens plus the wire time of every frame it exchanges plus the frame gap of 3.5 character
// times the link keeps before each request (goal <= 1.10x); also beside hold-off and wire time
// alone, so that the cost of the gap stays visible. Prints figures; asserts nothing.
//   <build>/cli_bench [--short]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_process.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
constexpr int kBaud = 19200;
constexpr double kBitsPerByte = 10;
constexpr double kHoldOffSeconds = 0.250;
constexpr double kGapSeconds = 3.5 * kBitsPerByte / kBaud;

// Bytes of the answer frame (command, length, data, sum) to a request of the read.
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const int runs = shortRun ? 3 : 15;

    // The program beside this one.
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return 1;
    self.resize(static_cast<size_t>(n));
    const std::string dir = self.substr(0, self.rfind('/'));
    const std::string cli = dir + "/brenta-cli";

    char folder[] = "/tmp/brenta_cli_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    vexsim::Config cfg;
    cfg.baud = kBaud;
    cfg.linkPath = std::string(folder) + "/com7";
    vexsim::VexSim sim(cfg);
    if (!sim.Start())
        return 1;
    const std::string ini = std::string(folder) + "/brenta.ini";
    std::ofstream(ini) << "[General]\nCOMPort=COM7\nBaud=19200\n[Ports]\nCOM7=" << sim.DevicePath()
                       << "\n";

    std::vector<double> seconds, startMs, busMs, endMs;
    double wire = 0, stretchWire = 0;
    size_t transactions = 0, bytes = 0;
    for (int i = 0; i < runs; ++i)
    {
        sim.ClearLog();
        const ProgramRun run =
            RunProgram({cli, "info", "--ini", ini}, nullptr, "/dev/null", nullptr);
        const double s = run.status == 0 ? run.seconds : -1;
        const double spawnMs = run.spawnWallMs, exitMs = run.exitWallMs;
        if (s < 0)
        {
            std::fprintf(stderr, "brenta-cli info failed (run %d)\n", i + 1);
            return 1;
        }
        seconds.push_back(s);
        bytes = 0;
        const std::vector<vexsim::Request> log = sim.Requests();
        for (const vexsim::Request& r : log)
            bytes += r.data.size() + 3 + AnswerBytes(r);
        transactions = log.size();
        wire = bytes * kBitsPerByte / kBaud;
        if (log.empty())
            return 1;
        // Start: from spawn to the port's opening (the first request, the version query, waits
        // out the hold-off after it); bus: the first request's arrival to the last one's; end:
        // from the last request to the exit, less the wire time of its exchange. The simulator
        // logs a request when its bytes reach it (at once on a pseudo-terminal) and answers once
        // the request's own wire time has gone by.
        startMs.push_back(log.front().timeMs - kHoldOffSeconds * 1000 - spawnMs);
        busMs.push_back(double(log.back().timeMs - log.front().timeMs));
        // The requests are logged as they are written: the stretch holds every exchange but
        // the last, each with its gap.
        const size_t lastBytes = log.back().data.size() + 3 + AnswerBytes(log.back());
        stretchWire = (bytes - lastBytes) * kBitsPerByte / kBaud;
        endMs.push_back(exitMs - log.back().timeMs - lastBytes * kBitsPerByte / kBaud * 1000);
    }
    const double floor = kHoldOffSeconds + wire;
    const double withGaps = floor + transactions * kGapSeconds;
    const double median = Median(seconds);
    std::printf("brenta-cli info at %d baud: %zu transactions, %zu bytes on the wire, %d runs\n",
                kBaud, transactions, bytes, runs);
    std::printf("  wire time                 %8.1f ms\n", wire * 1000);
    std::printf("  hold-off + wire time      %8.1f ms\n", floor * 1000);
    std::printf("  ... + 3.5 chars a request %8.1f ms\n", withGaps * 1000);
    std::printf("  whole process (median)    %8.1f ms   %.3fx of hold-off + wire + gaps (goal <= "
                "1.10x); %.3fx of hold-off + wire\n",
                median * 1000, median / withGaps, median / floor);
    std::printf(
        "  start to port open        %8.1f ms (median; process start, settings, catalogues)\n",
        Median(startMs));
    std::printf("  first to last request     %8.1f ms (median; wire time of that stretch %.1f ms, "
                "with its %zu gaps %.1f ms)\n",
                Median(busMs), stretchWire * 1000, transactions ? transactions - 1 : 0,
                (stretchWire + (transactions ? transactions - 1 : 0) * kGapSeconds) * 1000);
    std::printf(
        "  last request to exit      %8.1f ms (median; its answer, decoding, output, exit)\n",
        Median(endMs));
    std::printf("  fastest / slowest         %8.1f / %.1f ms\n",
                *std::min_element(seconds.begin(), seconds.end()) * 1000,
                *std::max_element(seconds.begin(), seconds.end()) * 1000);
    sim.Stop();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}

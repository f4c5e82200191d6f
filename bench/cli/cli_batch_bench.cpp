// cli_batch_bench: brenta-cli on eight transmitters at once against one, each on its own
// simulated VexInterface paced at 19200 baud: `info` on all eight beside `info` on one (goal
// <= 1.3x), and a batch `calibrate --wait-stable --yes` on a settled gas beside the same on one
// (goal <= 1.3x). Whole processes, start to exit, medians. Prints figures; asserts nothing.
//   <build>/cli_batch_bench [--short]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_process.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
constexpr int kBaud = 19200;
constexpr int kPorts = 8;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string PortList(int ports)
{
    std::string list;
    for (int i = 0; i < ports; ++i)
        list += (i ? ",COM" : "COM") + std::to_string(3 + i);
    return list;
}

struct Bench
{
    std::string cli, ini;
    std::vector<std::unique_ptr<vexsim::VexSim>> sims;
    vexsim::TransmitterConfig transmitter;

    // The median of runs of the command on the first `ports` ports; every transmitter back in
    // its factory state before each run (a calibration writes).
    double Median(const std::vector<std::string>& command, int ports, int runs)
    {
        std::vector<double> seconds;
        for (int r = 0; r < runs; ++r)
        {
            for (size_t i = 0; i < sims.size(); ++i)
            {
                vexsim::TransmitterConfig t = transmitter;
                t.serialNumber = "SN8000000" + std::to_string(i);
                sims[i]->SetTransmitter(t);
            }
            std::vector<std::string> args = {cli};
            args.insert(args.end(), command.begin(), command.end());
            args.insert(args.end(), {"--port", PortList(ports), "--ini", ini});
            const ProgramRun run = RunProgram(args, nullptr, "/dev/null", "/dev/null");
            const double s = run.status == 0 ? run.seconds : -1;
            if (s < 0)
            {
                std::fprintf(stderr, "brenta-cli %s on %d ports failed\n", command[0].c_str(),
                             ports);
                std::exit(1);
            }
            seconds.push_back(s);
        }
        return ::Median(seconds);
    }
};

void Report(const char* what, double one, double eight)
{
    std::printf("  %-34s one %8.1f ms   eight %8.1f ms   %.3fx (goal <= 1.3x)\n", what, one * 1000,
                eight * 1000, eight / one);
}
}  // namespace

int main(int argc, char** argv)
{
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const int infoRuns = shortRun ? 3 : 9;
    const int calibrateRuns = shortRun ? 1 : 3;

    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return 1;
    self.resize(static_cast<size_t>(n));
    Bench bench;
    bench.cli = self.substr(0, self.rfind('/')) + "/brenta-cli";

    char folder[] = "/tmp/brenta_cli_batch_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    bench.ini = std::string(folder) + "/brenta.ini";
    bench.transmitter.uncorrectedCo2 = 1040;  // a settled gas
    std::ofstream ini(bench.ini);
    // A stability window of 2 s read every 0.5 s: the wait is short, the bus work shows.
    ini << "[General]\nCOMPort=COM3\nBaud=19200\n[Calibration]\nVerifyDelay=0\nStableWindow=2\n"
           "StableBand=0.5\nStableDrift=30\nPollInterval=0.5\n[Ports]\n";
    for (int i = 0; i < kPorts; ++i)
    {
        vexsim::Config cfg;
        cfg.baud = kBaud;
        cfg.transmitter = bench.transmitter;
        cfg.linkPath = std::string(folder) + "/com" + std::to_string(3 + i);
        bench.sims.push_back(std::make_unique<vexsim::VexSim>(cfg));
        if (!bench.sims.back()->Start())
            return 1;
        ini << "COM" << 3 + i << "=" << bench.sims.back()->DevicePath() << "\n";
    }
    ini.close();

    std::printf("brenta-cli on %d simulated transmitters at %d baud, each on its own port "
                "(medians of %d / %d runs)\n",
                kPorts, kBaud, infoRuns, calibrateRuns);
    const double infoOne = bench.Median({"info"}, 1, infoRuns);
    const double infoEight = bench.Median({"info"}, kPorts, infoRuns);
    Report("info", infoOne, infoEight);
    const std::vector<std::string> calibrate = {"calibrate", "--reference", "1000", "--wait-stable",
                                                "--yes"};
    const double calOne = bench.Median(calibrate, 1, calibrateRuns);
    const double calEight = bench.Median(calibrate, kPorts, calibrateRuns);
    Report("calibrate --wait-stable --yes", calOne, calEight);

    for (auto& sim : bench.sims)
        sim->Stop();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return 0;
}

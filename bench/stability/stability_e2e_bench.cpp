// stability_e2e_bench: the stability rules end to end, in real time. The simulated interface
// lets a reference gas flow in (the reading approaches its final value with a time constant,
// from the moment the simulator starts); `brenta-cli verify --reference TO --wait-stable` runs
// against it with the default settings (the approach rule) and again with `StableRule=window`
// (today's fixed window). Printed per case: seconds from the gas's start to the program's exit,
// the record's seconds_to_stable, final value and remaining deviation, beside t_phys = tau *
// ln(2 * |FROM - TO| / StableBand), when the noise-free reading enters half the band around its
// end for good. Figures, not a test: nothing is asserted, and each run takes minutes.
//   <build>/stability_e2e_bench [--short] [--approach-only]

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_process.h"
#include "bench/support/bench_record.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
constexpr double kBand = 15;  // ppm, the default StableBand

struct Case
{
    double from, to, tau;  // ppm, ppm, seconds
    int intervalTenths;    // the transmitter's measurement interval
};

}  // namespace

int main(int argc, char** argv)
{
    bool shortRun = false, approachOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--short"))
            shortRun = true;
        else if (!std::strcmp(argv[i], "--approach-only"))
            approachOnly = true;
        else
        {
            std::fprintf(stderr, "usage: stability_e2e_bench [--short] [--approach-only]\n");
            return 2;
        }
    }
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return 1;
    self.resize(static_cast<size_t>(n));
    const std::string cli = self.substr(0, self.rfind('/')) + "/brenta-cli";

    std::vector<Case> cases = {{1150, 1000, 20, 20}, {1150, 1000, 20, 150}, {1500, 1000, 60, 150}};
    if (shortRun)
        cases.resize(1);
    std::printf("| gas ppm | tau s | interval s | t_phys s | rule | to exit s | seconds_to_stable "
                "| predicted_final_ppm | remaining_ppm | exit |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases)
        for (const char* rule : {"approach", "window"})
        {
            if (approachOnly && std::strcmp(rule, "approach"))
                continue;
            char folder[] = "/tmp/brenta_stability_e2e_XXXXXX";
            if (!mkdtemp(folder))
                return 1;
            const std::string dir = folder;
            vexsim::Config cfg;
            cfg.linkPath = dir + "/com7";
            cfg.transmitter.settleFrom = c.from;
            cfg.transmitter.settleTo = c.to;
            cfg.transmitter.settleTau = c.tau;
            cfg.transmitter.intervalTenths = static_cast<uint16_t>(c.intervalTenths);
            const std::string ini = dir + "/brenta.ini";
            std::ofstream(ini) << "[Calibration]\nStableRule=" << rule << "\n";
            vexsim::VexSim sim(cfg);
            const auto start = std::chrono::steady_clock::now();
            if (!sim.Start())
                return 1;
            char reference[32];
            std::snprintf(reference, sizeof reference, "%.0f", c.to);
            const int status =
                RunProgram({cli, "verify", "--reference", reference, "--wait-stable", "--port",
                            sim.DevicePath(), "--ini", ini},
                           "/dev/null", (dir + "/out.txt").c_str(), (dir + "/err.txt").c_str())
                    .status;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            sim.Stop();
            const auto record = LastServiceRecord(dir + "/service/service-log.csv");
            const double tPhys = c.tau * std::log(2 * std::fabs(c.from - c.to) / kBand);
            std::printf("| %.0f to %.0f | %.0f | %.1f | %.1f | %s | %.1f | %s | %s | %s | %d |\n",
                        c.from, c.to, c.tau, c.intervalTenths / 10.0, tPhys, rule, seconds,
                        RecordCell(record, "seconds_to_stable").c_str(),
                        RecordCell(record, "predicted_final_ppm").c_str(),
                        RecordCell(record, "remaining_ppm").c_str(), status);
            std::fflush(stdout);
            std::system(("rm -rf '" + dir + "'").c_str());
        }
    return 0;
}

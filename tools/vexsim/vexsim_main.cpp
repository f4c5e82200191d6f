// vexsim: the simulated VexInterface as a program, for trying Norvik without the bus box.
// Publishes a pseudo-terminal under --link and answers until SIGINT or SIGTERM.

#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "vex_sim.h"
#include "vexsim_options.h"

namespace
{

std::string TimeStamp()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
    return buf;
}

// Answers until SIGINT or SIGTERM (blocked in signals) or a hang-up fault ends the line;
// SIGUSR1 applies the next gas. Every half second the wandering reading moves.
void Serve(vexsim::VexSim& sim, const VexsimOptions& options, const sigset_t& signals)
{
    const vexsim::Config& cfg = options.cfg;
    const bool wander = options.wander;
    std::mt19937 rng(cfg.seed);
    std::uniform_real_distribution<double> noise(-3.0, 3.0);  // ppm
    const timespec tick{0, 500 * 1000 * 1000};                // 500 ms
    double wanderCo2 = cfg.transmitter.uncorrectedCo2;        // the gas now applied
    size_t gasesApplied = 0;                                  // of the later gases
    for (;;)
    {
        int sig = sigtimedwait(&signals, nullptr, &tick);
        if (sig == SIGINT || sig == SIGTERM)
            break;
        if (sig == SIGUSR1)
        {
            const size_t next = gasesApplied;
            if (sim.NextGas())
            {
                wanderCo2 = cfg.transmitter.laterGases[next].co2;
                ++gasesApplied;
                std::fprintf(stderr, "vexsim: gas %zu applied\n", gasesApplied + 1);
            }
            else
                std::fprintf(stderr, "vexsim: no further gas\n");
        }
        if (!sim.IsRunning())
        {
            std::fprintf(stderr, "vexsim: the line was hung up (fault rule)\n");
            break;
        }
        if (wander)
            sim.SetUncorrectedCo2(wanderCo2 + noise(rng));
        sim.ClearLog();  // the program logs through the observer; keep memory flat on long runs
    }
}

}  // namespace

int main(int argc, char** argv)
{
    VexsimOptions options;
    const int parsed = ParseVexsimOptions(argc, argv, &options);
    if (parsed >= 0)
        return parsed;
    const vexsim::Config& cfg = options.cfg;
    const std::string& logPath = options.logPath;

    // Signals are taken with sigtimedwait below; blocked before the simulator's thread starts so
    // that it inherits the mask and never receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // the next gas
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A shell may start background jobs with SIGINT ignored; ignored signals would be discarded
    // instead of waiting for sigtimedwait.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);

    std::FILE* log = nullptr;
    if (!logPath.empty())
    {
        log = std::fopen(logPath.c_str(), "a");
        if (!log)
        {
            std::fprintf(stderr, "vexsim: cannot open the log file %s: %s\n", logPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    vexsim::VexSim sim(cfg);
    for (const auto& f : options.faults)
        sim.AddFault(f);
    if (log)
    {
        // Runs on the simulator's thread, the only user of the file until Stop.
        sim.SetLineObserver(
            [log](const std::string& line)
            {
                std::fprintf(log, "%s %s\n", TimeStamp().c_str(), line.c_str());
                std::fflush(log);
            });
    }
    if (!sim.Start())
    {
        std::fprintf(stderr,
                     "vexsim: cannot open a pseudo-terminal or publish %s (an existing file is "
                     "never replaced)\n",
                     cfg.linkPath.c_str());
        if (log)
            std::fclose(log);
        return 1;
    }
    std::printf("%s\n", sim.DevicePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vexsim: %s -> %s, firmware %c.%c, %s; Ctrl+C ends\n",
                 sim.DevicePath().c_str(), sim.SlavePath().c_str(), cfg.firmwareMajor,
                 cfg.firmwareMinor,
                 cfg.transmitter.present ? "transmitter present" : "no transmitter");

    Serve(sim, options, signals);
    sim.Stop();
    if (log)
        std::fclose(log);
    return 0;
}

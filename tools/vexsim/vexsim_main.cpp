// vexsim: the simulated VexInterface as a program, for trying Norvik without the bus box.
// Publishes a pseudo-terminal under --link and answers until SIGINT or SIGTERM.

#include <getopt.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "vex_sim.h"

namespace
{

const char kUsage[] =
    "Usage: vexsim --link PATH [options]\n"
    "Simulated VexInterface with a CO2 transmitter behind it, on a pseudo-terminal.\n"
    "\n"
    "  --link PATH           symlink to the pseudo-terminal to publish (required)\n"
    "  --firmware X.Y        interface firmware version (default 4.1)\n"
    "  --baud N              pace answers at N bits per second, 10 bits a byte (default 0: at "
    "once)\n"
    "  --serial TEXT         transmitter serial number, at most 16 characters (default SN123456)\n"
    "  --type N              transmitter model number (default 123)\n"
    "  --measurands N        measured-quantity bits: 1 humidity, 2 temperature, 8 CO2 (default "
    "0x0b)\n"
    "  --range LOW..HIGH     CO2 measuring range, ppm (default 0..2000)\n"
    "  --interval TENTHS     CO2 measurement interval, tenths of a second (default 150)\n"
    "  --co2 PPM             uncorrected CO2 reading, ppm (default 1000)\n"
    "  --date YYYY-MM-DD     date of the last customer calibration (default: none stored)\n"
    "  --absent              no transmitter on the bus: bus commands are refused\n"
    "  --pw N                unlock value the transmitter expects (default 0)\n"
    "  --pw-addr N           unlock address the transmitter expects (default 0)\n"
    "  --wander              let the CO2 reading wander a few ppm around --co2\n"
    "  --co2-settle FROM:TO:TAU_S\n"
    "                        a gas flowing in: the CO2 reading moves from FROM to TO ppm with the\n"
    "                        time constant TAU_S seconds from the start (replaces --co2)\n"
    "  --co2-drift PPM_PER_MIN  the CO2 reading drifts this many ppm per minute from the start\n"
    "                        (--co2 and --co2-settle given again: further gases, in order;\n"
    "                        SIGUSR1 applies the next one and restarts its clock)\n"
    "  --seed N              seed for --wander and for the faults' random bytes (default 1)\n"
    "  --log FILE            append one line per request and per memory write to FILE\n"
    "  --fault KIND[:CMD[:SKIP[:COUNT]]]\n"
    "                        misbehave: KIND is silence, refuse, garbage, split, badchecksum,\n"
    "                        stale, double, hangup, short, unstored or empty; CMD a command code\n"
    "                        or 'any' (default any);\n"
    "                        let SKIP matching requests pass first (default 0), then apply to\n"
    "                        COUNT of them (default 1, -1 for all). May be repeated.\n"
    "  --help                show this text\n"
    "\n"
    "Numbers may be decimal or 0x-hexadecimal. Runs until interrupted; removes the link on exit.\n";

bool ParseLong(const char* text, long lo, long hi, long* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool ParseDouble(const std::string& text, double* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool ParseFault(const std::string& text, vexsim::FaultRule* rule)
{
    std::string parts[4];
    size_t n = 0, from = 0;
    for (;;)
    {
        size_t colon = text.find(':', from);
        if (n == 4)
            return false;
        parts[n++] =
            text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (!vexsim::ParseFaultKind(parts[0], &rule->kind))
        return false;
    long v;
    if (n > 1 && parts[1] != "any")
    {
        if (!ParseLong(parts[1].c_str(), -1, 255, &v))
            return false;
        rule->command = static_cast<int>(v);
    }
    if (n > 2)
    {
        if (!ParseLong(parts[2].c_str(), 0, 1000000000, &v))
            return false;
        rule->skip = static_cast<int>(v);
    }
    if (n > 3)
    {
        if (!ParseLong(parts[3].c_str(), -1, 1000000000, &v))
            return false;
        rule->count = static_cast<int>(v);
    }
    return true;
}

int Fail(const char* what, const char* value)
{
    std::fprintf(stderr, "vexsim: invalid %s: %s\n%s", what, value ? value : "",
                 "Try 'vexsim --help'.\n");
    return 2;
}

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

}  // namespace

int main(int argc, char** argv)
{
    enum
    {
        kLink = 256,
        kFirmware,
        kBaud,
        kSerial,
        kType,
        kMeasurands,
        kRange,
        kInterval,
        kCo2,
        kDate,
        kAbsent,
        kPw,
        kPwAddr,
        kWander,
        kSeed,
        kLog,
        kFault,
        kHelp,
        kCo2Settle,
        kCo2Drift
    };
    static const option kOptions[] = {
        {"link", required_argument, nullptr, kLink},
        {"firmware", required_argument, nullptr, kFirmware},
        {"baud", required_argument, nullptr, kBaud},
        {"serial", required_argument, nullptr, kSerial},
        {"type", required_argument, nullptr, kType},
        {"measurands", required_argument, nullptr, kMeasurands},
        {"range", required_argument, nullptr, kRange},
        {"interval", required_argument, nullptr, kInterval},
        {"co2", required_argument, nullptr, kCo2},
        {"date", required_argument, nullptr, kDate},
        {"absent", no_argument, nullptr, kAbsent},
        {"pw", required_argument, nullptr, kPw},
        {"pw-addr", required_argument, nullptr, kPwAddr},
        {"wander", no_argument, nullptr, kWander},
        {"seed", required_argument, nullptr, kSeed},
        {"log", required_argument, nullptr, kLog},
        {"fault", required_argument, nullptr, kFault},
        {"help", no_argument, nullptr, kHelp},
        {"co2-settle", required_argument, nullptr, kCo2Settle},
        {"co2-drift", required_argument, nullptr, kCo2Drift},
        {nullptr, 0, nullptr, 0},
    };

    vexsim::Config cfg;
    std::vector<vexsim::FaultRule> faults;
    std::string logPath;
    bool wander = false;
    int gases = 0;  // --co2 / --co2-settle given so far (the first sets the starting gas)
    long v;
    double d;
    int opt;
    opterr = 0;
    while ((opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1)
    {
        switch (opt)
        {
        case kLink:
            cfg.linkPath = optarg;
            break;
        case kFirmware:
            if (std::strlen(optarg) != 3 || optarg[1] != '.')
                return Fail("firmware version", optarg);
            cfg.firmwareMajor = optarg[0];
            cfg.firmwareMinor = optarg[2];
            break;
        case kBaud:
            if (!ParseLong(optarg, 0, 4000000, &v))
                return Fail("baud rate", optarg);
            cfg.baud = static_cast<int>(v);
            break;
        case kSerial:
            if (std::strlen(optarg) > 16)
                return Fail("serial number (at most 16 characters)", optarg);
            cfg.transmitter.serialNumber = optarg;
            break;
        case kType:
            if (!ParseLong(optarg, 0, 65535, &v))
                return Fail("type", optarg);
            cfg.transmitter.deviceType = static_cast<uint16_t>(v);
            break;
        case kMeasurands:
            if (!ParseLong(optarg, 0, 255, &v))
                return Fail("measurands", optarg);
            cfg.transmitter.measurands = static_cast<uint8_t>(v);
            break;
        case kRange:
        {
            std::string r = optarg;
            size_t dots = r.find("..");
            double lo, hi;
            if (dots == std::string::npos || !ParseDouble(r.substr(0, dots), &lo) ||
                !ParseDouble(r.substr(dots + 2), &hi) || lo >= hi)
                return Fail("range", optarg);
            cfg.transmitter.rangeLow = static_cast<float>(lo);
            cfg.transmitter.rangeHigh = static_cast<float>(hi);
            break;
        }
        case kInterval:
            if (!ParseLong(optarg, 0, 65535, &v))
                return Fail("interval", optarg);
            cfg.transmitter.intervalTenths = static_cast<uint16_t>(v);
            break;
        case kCo2:
            if (!ParseDouble(optarg, &d) || d < 0)
                return Fail("CO2 reading", optarg);
            if (gases++ > 0)
                cfg.transmitter.laterGases.push_back({d, 0, 0, 0});
            else
                cfg.transmitter.uncorrectedCo2 = d;
            break;
        case kCo2Settle:
        {
            std::string r = optarg;
            const size_t a = r.find(':');
            const size_t b = a == std::string::npos ? a : r.find(':', a + 1);
            double from, to, tau;
            if (b == std::string::npos || !ParseDouble(r.substr(0, a), &from) ||
                !ParseDouble(r.substr(a + 1, b - a - 1), &to) ||
                !ParseDouble(r.substr(b + 1), &tau) || from < 0 || to < 0 || tau <= 0)
                return Fail("CO2 settling profile (FROM:TO:TAU_S)", optarg);
            if (gases++ > 0)
            {
                cfg.transmitter.laterGases.push_back({to, from, to, tau});
                break;
            }
            cfg.transmitter.settleFrom = from;
            cfg.transmitter.settleTo = to;
            cfg.transmitter.settleTau = tau;
            break;
        }
        case kCo2Drift:
            if (!ParseDouble(optarg, &d))
                return Fail("CO2 drift (ppm per minute)", optarg);
            cfg.transmitter.driftPpmPerMin = d;
            break;
        case kDate:
        {
            int y, m, dd;
            char tail;
            if (std::sscanf(optarg, "%d-%d-%d%c", &y, &m, &dd, &tail) != 3 || y < 2000 ||
                y > 2255 || m < 1 || m > 12 || dd < 1 || dd > 31)
                return Fail("date (YYYY-MM-DD, 2000 to 2255)", optarg);
            cfg.transmitter.calYear = static_cast<uint8_t>(y - 2000);
            cfg.transmitter.calMonth = static_cast<uint8_t>(m);
            cfg.transmitter.calDay = static_cast<uint8_t>(dd);
            break;
        }
        case kAbsent:
            cfg.transmitter.present = false;
            break;
        case kPw:
            if (!ParseLong(optarg, 0, 255, &v))
                return Fail("unlock value", optarg);
            cfg.unlockValue = static_cast<uint8_t>(v);
            break;
        case kPwAddr:
            if (!ParseLong(optarg, 0, 255, &v))
                return Fail("unlock address", optarg);
            cfg.unlockAddress = static_cast<uint8_t>(v);
            break;
        case kWander:
            wander = true;
            break;
        case kSeed:
            if (!ParseLong(optarg, 0, 0xffffffffL, &v))
                return Fail("seed", optarg);
            cfg.seed = static_cast<uint32_t>(v);
            break;
        case kLog:
            logPath = optarg;
            break;
        case kFault:
        {
            vexsim::FaultRule rule{vexsim::FaultKind::Silence};
            if (!ParseFault(optarg, &rule))
                return Fail("fault", optarg);
            faults.push_back(rule);
            break;
        }
        case kHelp:
            std::fputs(kUsage, stdout);
            return 0;
        default:
            std::fprintf(stderr, "vexsim: unknown or incomplete option: %s\nTry 'vexsim --help'.\n",
                         argv[optind - 1]);
            return 2;
        }
    }
    if (optind < argc)
        return Fail("argument", argv[optind]);
    if (cfg.linkPath.empty())
    {
        std::fprintf(stderr, "vexsim: --link PATH is required\nTry 'vexsim --help'.\n");
        return 2;
    }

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
    for (const auto& f : faults)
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
    sim.Stop();
    if (log)
        std::fclose(log);
    return 0;
}

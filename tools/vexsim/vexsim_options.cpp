// vexsim's command line: one table of long options, three groups of what they set.

#include "vexsim_options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The defaults and limits quoted here are plain text, not taken from vexsim::Config or from the
// checks below, so a change there has to be repeated here by hand.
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

// Accepts text only if strtol consumes all of it and the value lies in lo..hi, both ends included.
// Base 0 lets the prefix choose the base: "0x0b" gives 11, and a leading zero means octal, so
// "010" gives 8. On failure *out keeps its old value.
bool ParseLong(const char* text, long lo, long hi, long* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so a leftover error
    // from an earlier call would otherwise reject a good number.
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Takes what strtod takes, exponents included ("1e3" is 1000), as long as nothing follows the
// number. The finite check refuses "inf" and "nan" as well as values too large for a double, which
// strtod returns as infinity.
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

// Splits KIND:CMD:SKIP:COUNT at the colons and overwrites just the fields that were given; the
// rest keep what the caller's rule held. "silence:any:2:-1" sets the kind, leaves the command
// alone, and sets skip 2 and count -1. An empty number field, as in "silence::2", is refused
// because ParseLong rejects empty text.
bool ParseFault(const std::string& text, vexsim::FaultRule* rule)
{
    std::string parts[4];
    size_t n = 0, from = 0;
    for (;;)
    {
        size_t colon = text.find(':', from);
        // Tested before the store, so a fifth field is refused instead of being written past the
        // end of parts.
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
        // Unlike SKIP, COUNT may be -1, which stands for all matching requests.
        if (!ParseLong(parts[3].c_str(), -1, 1000000000, &v))
            return false;
        rule->count = static_cast<int>(v);
    }
    return true;
}

// Returns the usage-error exit status, so a caller can report and leave in one statement. A null
// value is printed as empty text, since passing null for %s is undefined.
int Fail(const char* what, const char* value)
{
    std::fprintf(stderr, "vexsim: invalid %s: %s\n%s", what, value ? value : "",
                 "Try 'vexsim --help'.\n");
    return 2;
}

// The ids start above the range of a character, so none can equal the '?' that getopt_long returns
// for an unknown option or a missing argument.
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
// With a null flag pointer getopt_long returns the id in the last column. It also accepts
// unambiguous shortened names, while an exact match such as --co2 wins over --co2-settle. The
// entry of nulls and zeros ends the table and must stay last.
const option kOptions[] = {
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

// What an option group's function returns besides the name of a wrong value.
const char* const kApplied = "";
// Both markers are compared as pointers, not as text, so a group function has to return these very
// constants. Another empty literal may have a different address and would then be reported as a
// wrong value.
const char* const kNotMine = nullptr;

// The link, the interface and the simulation: --link, --firmware, --baud, --pw, --pw-addr,
// --seed, --log, --fault, --absent.
const char* ApplyLineOption(int opt, const char* arg, VexsimOptions* o)
{
    long v = 0;
    switch (opt)
    {
    case kLink:
        o->cfg.linkPath = arg;
        return kApplied;
    case kFirmware:
        // Exactly one character on each side of the dot: "4.1" stores the characters '4' and '1',
        // not numbers, and "4.10" is refused for its length.
        if (std::strlen(arg) != 3 || arg[1] != '.')
            return "firmware version";
        o->cfg.firmwareMajor = arg[0];
        o->cfg.firmwareMinor = arg[2];
        return kApplied;
    case kBaud:
        if (!ParseLong(arg, 0, 4000000, &v))
            return "baud rate";
        o->cfg.baud = static_cast<int>(v);
        return kApplied;
    case kPw:
        // The limits match the width of the field, here and in the other integer cases that
        // narrow, so the cast cannot change the value: 256 is refused instead of turning into 0.
        if (!ParseLong(arg, 0, 255, &v))
            return "unlock value";
        o->cfg.unlockValue = static_cast<uint8_t>(v);
        return kApplied;
    case kPwAddr:
        if (!ParseLong(arg, 0, 255, &v))
            return "unlock address";
        o->cfg.unlockAddress = static_cast<uint8_t>(v);
        return kApplied;
    case kSeed:
        if (!ParseLong(arg, 0, 0xffffffffL, &v))
            return "seed";
        o->cfg.seed = static_cast<uint32_t>(v);
        return kApplied;
    case kLog:
        o->logPath = arg;
        return kApplied;
    case kFault:
    {
        // Silence is just a starting value; ParseFault replaces the kind on success, and on
        // failure the rule is dropped without reaching the list.
        vexsim::FaultRule rule{vexsim::FaultKind::Silence};
        if (!ParseFault(arg, &rule))
            return "fault";
        o->faults.push_back(rule);
        return kApplied;
    }
    case kAbsent:
        o->cfg.transmitter.present = false;
        return kApplied;
    default:
        return kNotMine;
    }
}

// The transmitter behind the interface: --serial, --type, --measurands, --range, --interval,
// --date.
const char* ApplyTransmitterOption(int opt, const char* arg, VexsimOptions* o)
{
    long v = 0;
    switch (opt)
    {
    case kSerial:
        // strlen counts bytes, so a character encoded in several bytes uses up several of the 16.
        if (std::strlen(arg) > 16)
            return "serial number (at most 16 characters)";
        o->cfg.transmitter.serialNumber = arg;
        return kApplied;
    case kType:
        if (!ParseLong(arg, 0, 65535, &v))
            return "type";
        o->cfg.transmitter.deviceType = static_cast<uint16_t>(v);
        return kApplied;
    case kMeasurands:
        if (!ParseLong(arg, 0, 255, &v))
            return "measurands";
        o->cfg.transmitter.measurands = static_cast<uint8_t>(v);
        return kApplied;
    case kRange:
    {
        std::string r = arg;
        // "0..2000" splits at index 1 into "0" and "2000". The bounds are compared last, once both
        // have been parsed, and equal bounds are refused.
        size_t dots = r.find("..");
        double lo, hi;
        if (dots == std::string::npos || !ParseDouble(r.substr(0, dots), &lo) ||
            !ParseDouble(r.substr(dots + 2), &hi) || lo >= hi)
            return "range";
        o->cfg.transmitter.rangeLow = static_cast<float>(lo);
        o->cfg.transmitter.rangeHigh = static_cast<float>(hi);
        return kApplied;
    }
    case kInterval:
        if (!ParseLong(arg, 0, 65535, &v))
            return "interval";
        o->cfg.transmitter.intervalTenths = static_cast<uint16_t>(v);
        return kApplied;
    case kDate:
    {
        int y, m, dd;
        // Catches anything after the day: "2024-05-17" converts three fields, "2024-05-17x" four,
        // and just three is accepted.
        char tail;
        if (std::sscanf(arg, "%d-%d-%d%c", &y, &m, &dd, &tail) != 3 || y < 2000 || y > 2255 ||
            m < 1 || m > 12 || dd < 1 || dd > 31)
            return "date (YYYY-MM-DD, 2000 to 2255)";
        // The year is stored as an offset from 2000 in one byte, 2024 as 24; that is why 2255,
        // offset 255, is the last year accepted.
        o->cfg.transmitter.calYear = static_cast<uint8_t>(y - 2000);
        o->cfg.transmitter.calMonth = static_cast<uint8_t>(m);
        o->cfg.transmitter.calDay = static_cast<uint8_t>(dd);
        return kApplied;
    }
    default:
        return kNotMine;
    }
}

// The gas at the sensor: --co2, --co2-settle, --co2-drift, --wander.
const char* ApplyGasOption(int opt, const char* arg, VexsimOptions* o)
{
    double d = 0;
    switch (opt)
    {
    case kCo2:
        if (!ParseDouble(arg, &d) || d < 0)
            return "CO2 reading";
        // The counter is shared with --co2-settle and rises only for accepted values. The first
        // gas of either kind sets the starting state, each later one is queued: "--co2 400 --co2
        // 1000" starts at 400 and appends 1000 with its settling values at zero.
        if (o->gases++ > 0)
            o->cfg.transmitter.laterGases.push_back({d, 0, 0, 0});
        else
            o->cfg.transmitter.uncorrectedCo2 = d;
        return kApplied;
    case kCo2Settle:
    {
        std::string r = arg;
        const size_t a = r.find(':');
        // If the first colon is missing, b becomes npos too, so the one test of b below covers
        // both. Searching from a + 1 would wrap to 0 in that case. For "400:1000:20" a is 3 and b
        // is 8, which gives 400, 1000 and 20; a third colon stays in the last part and makes
        // ParseDouble fail.
        const size_t b = a == std::string::npos ? a : r.find(':', a + 1);
        double from, to, tau;
        if (b == std::string::npos || !ParseDouble(r.substr(0, a), &from) ||
            !ParseDouble(r.substr(a + 1, b - a - 1), &to) || !ParseDouble(r.substr(b + 1), &tau) ||
            from < 0 || to < 0 || tau <= 0)
            return "CO2 settling profile (FROM:TO:TAU_S)";
        if (o->gases++ > 0)
        {
            // The end value goes in twice: as the gas's plain reading, where --co2 puts its value,
            // and as the target of the settling.
            o->cfg.transmitter.laterGases.push_back({to, from, to, tau});
            return kApplied;
        }
        o->cfg.transmitter.settleFrom = from;
        o->cfg.transmitter.settleTo = to;
        o->cfg.transmitter.settleTau = tau;
        return kApplied;
    }
    case kCo2Drift:
        // The sign is not checked, so a falling drift is allowed. It does not count as a gas, and
        // giving it again replaces the earlier value.
        if (!ParseDouble(arg, &d))
            return "CO2 drift (ppm per minute)";
        o->cfg.transmitter.driftPpmPerMin = d;
        return kApplied;
    case kWander:
        o->wander = true;
        return kApplied;
    default:
        return kNotMine;
    }
}

}  // namespace

// Offers each option to the three group functions in turn until one of them knows it. Parsing
// stops at the first error, with the options before it already stored, so *out is complete only
// when -1 is returned. A repeated option overwrites its earlier value, except for faults and
// gases, which accumulate.
int ParseVexsimOptions(int argc, char** argv, VexsimOptions* out)
{
    // Silences getopt_long's own messages, so that an error is reported once, in this program's
    // wording.
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1)
    {
        // Acts as soon as it is reached: a wrong option before it has already ended the parsing,
        // and whatever follows it is not looked at.
        if (opt == kHelp)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // optarg is null for options without an argument; their cases, --absent and --wander, do
        // not read it.
        const char* failure = ApplyLineOption(opt, optarg, out);
        if (failure == kNotMine)
            failure = ApplyTransmitterOption(opt, optarg, out);
        if (failure == kNotMine)
            failure = ApplyGasOption(opt, optarg, out);
        // The '?' from getopt_long ends up here, as no group has a case for it. optind already
        // points past the offending word, hence the - 1.
        if (failure == kNotMine)
        {
            std::fprintf(stderr, "vexsim: unknown or incomplete option: %s\nTry 'vexsim --help'.\n",
                         argv[optind - 1]);
            return 2;
        }
        if (failure != kApplied)
            return Fail(failure, optarg);
    }
    // Words that are no option are refused, so a value separated from its option by mistake does
    // not go unnoticed.
    if (optind < argc)
        return Fail("argument", argv[optind]);
    // Checked after the loop because --link may stand anywhere; an empty path given to --link
    // counts as missing too.
    if (out->cfg.linkPath.empty())
    {
        std::fprintf(stderr, "vexsim: --link PATH is required\nTry 'vexsim --help'.\n");
        return 2;
    }
    return -1;
}

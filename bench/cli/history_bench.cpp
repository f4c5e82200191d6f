// history_bench: `brenta-cli history` (text, --json, --serial) over a large service log, as a
// whole process: wall time and peak memory (the child's maximum resident set). The log is made
// here: 150,000 records of the program's own columns, about 50 MB. Memory should not grow with
// the log: the figures for a tenth of the log are printed beside it; nor with the transmitters
// in it: the whole log once more with 20,000 serial numbers instead of 1,000. Prints figures; asserts
// nothing.
//   <build>/history_bench [--short] [--program PATH]   (PATH: another build's brenta-cli)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "record/service_record.h"

extern char** environ;

namespace
{

// Writes <folder>/service/service-log.csv with records of roughly bytesPerRecord bytes, the
// serial numbers cycling through `serials` transmitters, and an empty brenta.ini beside it.
void MakeLog(const std::string& folder, int records, size_t bytesPerRecord, int serials)
{
    std::filesystem::create_directories(folder + "/service");
    std::ofstream(folder + "/brenta.ini") << "[General]\n";
    std::ofstream log(folder + "/service/service-log.csv", std::ios::binary);
    log << ServiceLogHeaderLine().utf8_string() << "\r\n";
    const size_t columns = ServiceLogColumns().size();
    for (int i = 0; i < records; ++i)
    {
        char head[256];
        std::snprintf(head, sizeof head,
                      "2026-12-15T11:%02d:%02d+01:00,V1.00.000.0001,tech,Erika Muster,COM7,"
                      "/dev/ttyUSB0,4.1,ZT123-FT,SN%06d,0,2000,calibration,done,",
                      (i / 60) % 60, i % 60, i % serials);
        std::string line = head;
        // The remaining cells: numbers, then a reason long enough for the wanted size (13
        // cells are complete after the head; every cell after it ends with its comma but the
        // last).
        size_t cells = 13;
        while (cells + 1 < columns)
        {
            line += "1000,";
            ++cells;
        }
        if (line.size() + 2 < bytesPerRecord)
            line += std::string(bytesPerRecord - line.size() - 2, 'r');
        log << line << "\r\n";
    }
}

struct RunFigures
{
    double seconds = -1;
    long peakKb = 0;
    int status = -1;
    long lines = 0;  // on stdout: a record is one line (JSON: one more for the brackets)
};

RunFigures RunCli(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = "/tmp/history_bench_out.txt";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunFigures f;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return f;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakKb = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream text(out);
    std::string line;
    while (std::getline(text, line))
        ++f.lines;
    std::filesystem::remove(out);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    bool shortRun = false;
    std::string program = BRENTA_CLI_PROGRAM;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--short") == 0)
            shortRun = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
    }
    const int records = shortRun ? 15000 : 150000;
    const size_t bytesPerRecord = 340;  // 150,000 records: about 50 MB

    char tmpl[] = "/tmp/history_bench_XXXXXX";
    const std::string root = mkdtemp(tmpl);
    std::printf("history_bench: brenta-cli history over a service log (wall time, peak memory)\n");
    std::printf("%-10s %-8s %-22s %10s %10s %8s %7s %9s\n", "records", "serials", "command",
                "log MB", "seconds", "peak MB", "status", "lines");
    const std::pair<int, int> logs[] = {{records / 10, 1000}, {records, 1000}, {records, 20000}};
    for (const auto& [n, serials] : logs)
    {
        const std::string folder = root + "/" + std::to_string(n) + "_" + std::to_string(serials);
        MakeLog(folder, n, bytesPerRecord, serials);
        const double mb =
            std::filesystem::file_size(folder + "/service/service-log.csv") / (1024.0 * 1024.0);
        const std::string ini = folder + "/brenta.ini";
        const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
            {"history", {program, "history", "--ini", ini}},
            {"history --json", {program, "history", "--json", "--ini", ini}},
            {"history --serial", {program, "history", "--serial", "SN000042", "--ini", ini}},
        };
        for (const auto& [name, args] : runs)
        {
            const RunFigures f = RunCli(args);
            std::printf("%-10d %-8d %-22s %10.1f %10.2f %8.1f %7d %9ld\n", n, serials, name, mb,
                        f.seconds, f.peakKb / 1024.0, f.status, f.lines);
        }
    }
    std::filesystem::remove_all(root);
    return 0;
}

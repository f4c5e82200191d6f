// fleet_bench: the fleet store against a throwaway PostgreSQL server on this machine
// (tests/fleet/pg_test_server.sh, started and stopped here). Prints figures, asserts none:
//   - sync of a journal of 10,000 lines (every third with a 20 KB report) from a service
//     folder: reading the journal alone, the first sync, and a repeated one that finds
//     nothing to send;
//   - the due list over 100,000 records (10,000 transmitters): median of 5.
//   <build>/fleet_bench [--short]   (--short: a tenth of the records)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <wx/init.h>

#include "record/service_log.h"
#include "record/service_record.h"
#include "record/fleet_store.h"
#include "record/fleet_sync.h"

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

// Uses a steady clock, so a change of the system time during a run cannot distort a figure.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Splits each line at its first '=', so a value may itself contain '=' (A=b=c gives A -> b=c).
// Lines without '=' are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadEnv(const std::string& path)
{
    std::map<std::string, std::string> env;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.find('=') != std::string::npos)
            env[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return env;
}

// Derives a repeatable time stamp from the record's index. The day stays within 1 to 28, so it
// exists in every month, and the years run from 2020 to 2025. Index 10000 gives
// 2024-05-05T16:40:00+01:00. The remainders repeat together every 840 records, so many records
// share a time.
std::string Time(size_t i)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "20%02zu-%02zu-%02zuT%02zu:%02zu:00+01:00", 20 + i % 6,
                  1 + i % 12, 1 + i % 28, i % 24, i % 60);
    return buf;
}

// A journal of n calibration lines with every figure filled, a report for every third.
void WriteJournal(const fs::path& folder, size_t n)
{
    // Creates the journal's own folder as well, which must exist before the log is opened in it.
    fs::create_directories(folder / "reports");
    std::ofstream log(folder / "service-log.csv");
    log << ServiceLogHeaderLine().ToStdString() << "\n";
    const std::string report(20000, 'r');
    for (size_t i = 0; i < n; ++i)
    {
        // The cells follow the order of ServiceLogColumns(), the same source the header comes
        // from; a column that matches no branch below stays empty but still gets its comma.
        std::string line;
        for (const wxString& c : ServiceLogColumns())
        {
            const std::string name = c.ToStdString();
            std::string v;
            if (name == "time")
                v = Time(i);
            else if (name == "serial_number")
                v = "SN" + std::to_string(100000 + i % 1000);
            else if (name == "operation")
                v = "calibration";
            else if (name == "result")
                v = "done";
            else if (name == "report" && i % 3 == 0)
            {
                // The same relative path goes into the cell and, joined to the folder, names the
                // file written.
                v = "reports/R" + std::to_string(i) + ".html";
                std::ofstream(folder / v) << "<html>" << report << i << "</html>";
            }
            else if (name.size() > 4 && name.compare(name.size() - 4, 4, "_ppm") == 0)
                v = std::to_string(400 + i % 50) + ".25";
            else if (name == "technician" || name == "customer" || name == "location")
                v = name + std::to_string(i % 7);
            // The first column is recognised by its address, not by an empty line alone: if its
            // cell is empty, the line is still empty at the second column, which needs its comma
            // all the same. This relies on ServiceLogColumns() returning the same list at each
            // call.
            if (!line.empty() || &c != &ServiceLogColumns().front())
                line += ",";
            line += v;
        }
        log << line << "\n";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const bool shortRun = argc > 1 && std::string(argv[1]) == "--short";
    const size_t syncRecords = shortRun ? 1000 : 10000;
    const size_t dueRecords = shortRun ? 10000 : 100000;
    // The process id keeps the files of runs going on at the same time apart; the journal folder
    // below uses it too.
    const std::string envFile = "/tmp/brenta-fleet-bench-" + std::to_string(getpid()) + ".env";
    const std::string script = BRENTA_FLEET_SERVER_SCRIPT;
    if (std::system(("bash '" + script + "' start '" + envFile + "' >/dev/null").c_str()) != 0)
    {
        std::fprintf(stderr, "fleet_bench: the test server did not start\n");
        return 1;
    }
    // Not const, because operator[] is used on it below; a key the script did not write would
    // yield an empty string there.
    auto env = ReadEnv(envFile);
    // The owner connects through the server's Unix socket directory and only lays the schema. The
    // measured connection uses TCP with verify-full, which checks the certificate against the
    // given CA and the host name, so the sync figures include the cost of TLS.
    const std::string owner =
        "host=" + env["SOCKET_DIR"] + " port=" + env["PORT"] + " dbname=brenta user=brenta_owner";
    const std::string tech =
        "host=localhost port=" + env["PORT"] +
        " dbname=brenta user=brenta_tech1 sslmode=verify-full sslrootcert=" + env["CA"] +
        " passfile=" + env["PGPASS"];
    int status = 0;
    FleetError e;
    const fs::path folder =
        fs::temp_directory_path() / ("brenta-fleet-bench-" + std::to_string(getpid()));
    {
        // The schema has to be in place before the other role uploads. A failure here skips the
        // measurements but not the clean-up at the end.
        FleetStore o;
        if (!o.Connect(owner, &e) || !o.InitSchema(&e))
            status = 1;
    }
    WriteJournal(folder, syncRecords);
    FleetStore store;
    if (status == 0 && store.Connect(tech, &e))
    {
        {
            wxString why;
            ServiceLogTable table;
            const auto t1 = Clock::now();
            ReadServiceLog(ServiceLogFile(wxString(folder.string())), &table, &why);
            std::printf("service log reader alone:       %7.3f s\n", Seconds(t1));
            // The local part of a sync: the journal read and turned into records.
            std::vector<FleetRecord> records;
            std::vector<wxString> notes;
            const auto t0 = Clock::now();
            ReadJournalForFleet(wxString(folder.string()), &records, &notes, &why);
            std::printf("journal as fleet records %6zu:  %7.3f s\n", records.size(), Seconds(t0));
        }
        // Both passes make the same call on the unchanged folder, so the second one shows the cost
        // of finding out that the store already has the records.
        for (const char* what : {"first sync", "repeated sync"})
        {
            FleetSyncResult r;
            const auto t0 = Clock::now();
            const bool ok = SyncToFleet(store, wxString(folder.string()), "bench", &r, &e);
            std::printf("%-14s %6zu lines, %6zu sent: %7.3f s (TLS to localhost)%s\n", what,
                        r.local, r.added, Seconds(t0), ok ? "" : " FAILED");
            status |= ok ? 0 : 1;
        }
        // The rest of the due list's records straight through the store.
        std::vector<FleetRecord> more;
        // Starts where the journal ended, so that both together make dueRecords: 10,000 + 90,000
        // in a full run, 1,000 + 9,000 in a short one. The serial numbers cycle through 10,000
        // values that include the journal's 1,000.
        for (size_t i = syncRecords; i < dueRecords; ++i)
        {
            FleetRecord r;
            char id[40];
            // The index as twelve hex digits makes each id distinct and the same on every run:
            // 10000 ends in 000000002710. The text has 36 characters and fits the buffer with its
            // terminator.
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zx", i);
            r.cells = {{"record_id", id},
                       {"time", Time(i)},
                       {"serial_number", "SN" + std::to_string(100000 + i % 10000)},
                       {"operation", i % 4 ? "calibration" : "verification"},
                       {"result", "done"},
                       {"technician", "T" + std::to_string(i % 9)},
                       {"customer", "C" + std::to_string(i % 13)}};
            more.push_back(std::move(r));
        }
        size_t added = 0;
        std::vector<std::string> rejected;
        // Started only after the records are built, so the figure covers the upload alone.
        const auto t0 = Clock::now();
        status |= store.Upload(more, "bench", &added, &rejected, &e) ? 0 : 1;
        std::printf("upload         %6zu records without reports: %7.3f s\n", added, Seconds(t0));
        std::vector<double> times;
        std::vector<FleetDueItem> due;
        for (int i = 0; i < 5; ++i)
        {
            const auto t1 = Clock::now();
            status |= store.Due(12, 30, &due, &e) ? 0 : 1;
            times.push_back(Seconds(t1));
        }
        // Once sorted, the five times hold the minimum at 0, the median at 2 and the maximum at 4;
        // these indices depend on the loop count above.
        std::sort(times.begin(), times.end());
        std::printf("due list over  %6zu records: %zu transmitters due, median %.3f s (min %.3f, "
                    "max %.3f)\n",
                    dueRecords, due.size(), times[2], times[0], times[4]);
    }
    else
        status = 1;
    if (status)
        std::fprintf(stderr, "fleet_bench: %s\n", static_cast<const char*>(e.message.utf8_str()));
    // Failures after the server's start set status instead of returning, so that control still
    // gets here to remove the folder and stop the server.
    fs::remove_all(folder);
    std::system(("bash '" + script + "' stop '" + envFile + "' >/dev/null").c_str());
    return status;
}

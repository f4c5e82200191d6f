// The fleet commands' handlers (cli_fleet) against the real test server: their output and
// exit statuses, a fault's status 3 with its cause, a setting's fault as a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "cli/cli_fleet.h"
#include "record/service_record.h"
#include "tests/fleet/fleet_test_server.h"

namespace fs = std::filesystem;

namespace
{

// What fn wrote on stdout, and its result in *status.
std::string Stdout(const std::function<int()>& fn, int* status)
{
    const std::string path =
        (fs::temp_directory_path() / ("brenta-fleet-cli-" + std::to_string(getpid()))).string();
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    *status = fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return out;
}

wxString Wx(const std::string& s)
{
    return wxString::FromUTF8(s);
}

}  // namespace

TEST(FleetCli, InitSyncHistoryAndDueWithTheirExitStatuses)
{
    REQUIRE_FLEET_SERVER();
    FleetTestServer& s = FleetTestServer::Get();
    const std::string db = s.NewDatabase();
    int status = -1;
    EXPECT_NE(std::string::npos, Stdout([] { return RunFleetInit(wxString(), true); }, &status)
                                     .find("CREATE TABLE IF NOT EXISTS service_record"));
    EXPECT_EQ(0, status);
    for (int i = 0; i < 2; ++i)
    {
        Stdout([&] { return RunFleetInit(Wx(s.Tls(db, "brenta_owner")), false); }, &status);
        EXPECT_EQ(0, status);
    }

    // A service folder with three calibrations, two of one transmitter, long ago.
    const fs::path folder =
        fs::temp_directory_path() / ("brenta-fleet-cli-" + std::to_string(getpid()) + "-f");
    fs::create_directories(folder);
    {
        std::ofstream log(folder / "service-log.csv");
        log << ServiceLogHeaderLine().ToStdString() << "\n";
        const char* lines[][2] = {{"2020-01-02T10:00:00+01:00", "SN-1"},
                                  {"2021-01-02T10:00:00+01:00", "SN-1"},
                                  {"2021-06-02T10:00:00+01:00", "SN-2"}};
        for (const auto& l : lines)
        {
            std::string line;
            for (const wxString& c : ServiceLogColumns())
            {
                const std::string n = c.ToStdString();
                line += std::string(line.empty() && n == "time" ? "" : ",") +
                        (n == "time"            ? l[0]
                         : n == "serial_number" ? l[1]
                         : n == "operation"     ? "calibration"
                         : n == "result"        ? "done"
                         : n == "technician"    ? "Tech"
                                                : "");
            }
            log << line << "\n";
        }
    }
    const wxString tech = Wx(s.Tls(db, "brenta_tech1"));
    const std::string sync =
        Stdout([&] { return RunSync(tech, wxString(folder.string())); }, &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, sync.find("3")) << sync;
    Stdout([&] { return RunSync(tech, wxString(folder.string())); }, &status);
    EXPECT_EQ(0, status);

    const std::string json =
        Stdout([&] { return RunHistoryFleet(tech, wxT("sn-1"), true); }, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(2,
              [&]
              {
                  int n = 0;
                  for (size_t p = 0; (p = json.find("\"SN-1\"", p)) != std::string::npos; ++p)
                      ++n;
                  return n;
              }())
        << json;

    const std::string due = Stdout([&] { return RunDue(tech, 12, 30, false); }, &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, due.find("SN-1\t2022-01-02")) << due;
    EXPECT_NE(std::string::npos, due.find("SN-2\t2022-06-02")) << due;
    EXPECT_LT(due.find("SN-1"), due.find("SN-2"));
    const std::string dueJson = Stdout([&] { return RunDue(tech, 12, 30, true); }, &status);
    EXPECT_NE(std::string::npos, dueJson.find("\"overdue\":true")) << dueJson;
    Stdout([&] { return RunDue(tech, 0, 30, false); }, &status);
    EXPECT_EQ(2, status);

    // Faults: the server's or the network's are status 3 (nothing is lost locally), a
    // setting that breaks the rules is a usage error.
    struct Case
    {
        std::string setting;
        int status;
    } cases[] = {
        {s.Tls(db, "brenta_tech1") + " passfile=" + s["WRONG_PGPASS"], 3},
        {"host=127.0.0.1 port=1 dbname=x user=brenta_tech1 sslmode=require", 3},
        {"host=127.0.0.1 port=" + s["PORT"] + " password=s3cret", 2},
        {"host=fleet.invalid sslmode=disable", 2},
    };
    for (const Case& c : cases)
    {
        const std::string out =
            Stdout([&] { return RunSync(Wx(c.setting), wxString(folder.string())); }, &status);
        EXPECT_EQ(c.status, status) << c.setting;
        EXPECT_EQ(std::string::npos, out.find("s3cret"));
    }
    fs::remove_all(folder);
}

// brenta-cli on several ports at once, each behind its own simulated VexInterface: the bytes
// written into each transmitter, a record and report each plus the batch summary, ports that
// are silent, busy or unplugged mid-way beside ports that finish, Ctrl+C mid-batch, the JSON
// array, the exit statuses and the usage errors.

#include <gtest/gtest.h>

#include <sys/file.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/support/service_log_records.h"
#include "tools/vexsim/vex_sim.h"

using clitest::CliRun;
using clitest::WaitUntil;
using Bytes = std::vector<uint8_t>;

namespace
{
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// The first line of text that begins with prefix ("" when none does).
std::string LineStartingWith(const std::string& text, const std::string& prefix)
{
    for (const std::string& line : LinesOf(text))
        if (StartsWith(line, prefix))
            return line;
    return std::string();
}

// The ports COM3, COM4, ... each with a simulator of its own (serial SN30000003, ...), in a
// fresh folder with one settings file and one service folder.
class CliBatchTest : public ::testing::Test
{
protected:
    static constexpr int kSims = 4;

    void SetUp() override
    {
        for (int i = 0; i < kSims; ++i)
            StartSim(i, {});
        WriteIni();
    }

    static std::string Port(int i) { return "COM" + std::to_string(3 + i); }

    vexsim::Config Settling(double co2, double from = 1400, double tau = 0.5)
    {
        vexsim::Config cfg;
        cfg.transmitter.settleFrom = from;
        cfg.transmitter.settleTo = co2;
        cfg.transmitter.settleTau = tau;
        return cfg;
    }

    void StartSim(int i, vexsim::Config cfg)
    {
        sims[i].reset();
        cfg.linkPath = dir / ("com" + std::to_string(3 + i));
        cfg.transmitter.serialNumber = "SN3000000" + std::to_string(3 + i);
        if (cfg.transmitter.settleTau == 0 && cfg.transmitter.uncorrectedCo2 == 1000)
            cfg.transmitter.uncorrectedCo2 = 1040;
        sims[i] = std::make_unique<vexsim::VexSim>(cfg);
        ASSERT_TRUE(sims[i]->Start());
    }

    // A short stability window, so that a settled gas is stable in seconds.
    void WriteIni(const std::string& verifyDelay = "0")
    {
        std::ofstream out(ini);
        out << "[General]\nCOMPort=COM3\n[Ports]\n";
        for (int i = 0; i < kSims; ++i)
            out << Port(i) << "=" << (dir / ("com" + std::to_string(3 + i))) << "\n";
        out << "COM9=" << (dir / "nothing") << "\n";
        out << "[Calibration]\nVerifyDelay=" << verifyDelay
            << "\nStableWindow=2\nStableBand=0.5\nStableDrift=30\nPollInterval=0.5\n";
    }

    std::vector<std::string> Args(std::vector<std::string> args)
    {
        args.push_back("--ini");
        args.push_back(ini);
        return args;
    }
    int Run(std::vector<std::string> args, int timeoutMs = 90000)
    {
        run = std::make_unique<CliRun>(dir.Path(), Args(args),
                                       std::vector<std::string>{"LANG=C.UTF-8"});
        return run->Wait(timeoutMs);
    }
    std::string Out() const { return run->Out(); }
    std::string Err() const { return run->Err(); }

    std::vector<std::map<wxString, wxString>> Records()
    {
        const std::string path = dir / "service/service-log.csv";
        if (clitest::ReadFile(path).empty())
            return {};
        return testutil::ServiceLogRecords(wxString(path));
    }
    std::vector<std::map<wxString, wxString>> RecordsOf(const std::string& serial)
    {
        std::vector<std::map<wxString, wxString>> of;
        for (const auto& r : Records())
            if (r.at(wxT("serial_number")) == wxString(serial))
                of.push_back(r);
        return of;
    }
    // The files in service/reports whose names begin with prefix.
    std::vector<std::string> Reports(const std::string& prefix)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / "service/reports", ec))
            if (StartsWith(e.path().filename().string(), prefix))
                found.push_back(e.path().string());
        return found;
    }

    // Every line of text begins with one of the ports, or with one of the other beginnings.
    void ExpectEveryLinePrefixed(const std::string& text, int ports,
                                 const std::vector<std::string>& others = {})
    {
        for (const std::string& line : LinesOf(text))
        {
            bool ok = false;
            for (int i = 0; i < ports; ++i)
                ok = ok || StartsWith(line, Port(i) + ": ") || StartsWith(line, Port(i) + " ");
            for (const std::string& other : others)
                ok = ok || StartsWith(line, other);
            EXPECT_TRUE(ok) << "line without its port: " << line;
        }
    }

    testutil::TempDir dir;
    std::string ini = dir / "brenta.ini";
    std::unique_ptr<vexsim::VexSim> sims[kSims];
    std::unique_ptr<CliRun> run;
};

TEST_F(CliBatchTest, ABatchCalibrationWritesEachTransmitterAndRecordsEach)
{
    for (int i = 0; i < 3; ++i)
        StartSim(i, Settling(1040, 1400 + 100 * i));
    ASSERT_EQ(Run({"calibrate", "--port", "COM3,COM4", "--port", "COM5", "--reference", "1000",
                   "--gas-id", "G-17", "--wait-stable", "--yes"}),
              0)
        << Err();
    const std::string out = Out();
    for (int i = 0; i < 3; ++i)
    {
        // Each transmitter gets the words of its own settled 1040 ppm against 1000 ppm.
        const std::vector<vexsim::MemoryWrite> writes = sims[i]->Writes();
        ASSERT_EQ(writes.size(), 4u) << Port(i);
        EXPECT_EQ(writes[0].bytes, (Bytes{0x00, 0x00, 0x14, 0x7b})) << Port(i);
        EXPECT_EQ(writes[1].address, 0x5e);
        // The port's own lines, among them what it now holds and its report.
        EXPECT_NE(out.find(Port(i) + ": Verst\xc3\xa4rkung:\t31508"), std::string::npos) << out;
        EXPECT_NE(out.find(Port(i) + ": Kalibrationsprotokoll:\t"), std::string::npos) << out;
        // One started record and its completion per transmitter; one report each.
        const auto records = RecordsOf("SN3000000" + std::to_string(3 + i));
        ASSERT_EQ(records.size(), 2u) << Port(i);
        EXPECT_EQ(records[0].at(wxT("result")), wxT("started"));
        EXPECT_EQ(records[1].at(wxT("result")), wxT("done"));
        EXPECT_EQ(Reports("SN3000000" + std::to_string(3 + i)).size(), 1u);
    }
    EXPECT_TRUE(sims[3]->Requests().empty());  // COM6 was not named
    // The summary: a line per port, then the batch page, named.
    for (int i = 0; i < 3; ++i)
    {
        const std::string serial = "SN3000000" + std::to_string(3 + i);
        const std::string line = LineStartingWith(out, Port(i) + "  " + serial + "  ");
        for (const char* cell : {"  1040.0 ppm  ", "  1000.0 ppm  ", "  bestanden  "})
            EXPECT_NE(line.find(cell), std::string::npos) << line;
        EXPECT_NE(line.find("  " + serial + "_"), std::string::npos) << line;
    }
    const std::vector<std::string> batch = Reports("BATCH_");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_NE(out.find("Sammelprotokoll:\t" + batch[0]), std::string::npos) << out;
    const std::string page = clitest::ReadFile(batch[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(page.find("SN3000000" + std::to_string(3 + i)), std::string::npos);
    ExpectEveryLinePrefixed(out, 3, {"Port ", "Sammelprotokoll:"});
    ExpectEveryLinePrefixed(Err(), 3);

    // The journal of many writers is one unbroken chain.
    EXPECT_EQ(Run({"history", "--verify"}), 0) << Err();
    EXPECT_NE(Out().find("6"), std::string::npos) << Out();
}

TEST_F(CliBatchTest, SilentBusyAndUnpluggedPortsDoNotHoldUpTheOthers)
{
    // COM3 settles; COM4 is held by another program; COM5's interface is silent; COM6 is
    // unplugged while it waits for a reading that takes long to settle.
    StartSim(0, Settling(1040));
    sims[2]->AddFault({vexsim::FaultKind::Silence, 0x5A, 0, -1});
    StartSim(3, Settling(1040, 1400, 60));
    const int busy = ::open(sims[1]->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);

    run =
        std::make_unique<CliRun>(dir.Path(),
                                 Args({"calibrate", "--port", "COM3,COM4,COM5,COM6", "--reference",
                                       "1000", "--wait-stable", "--timeout", "60", "--yes"}),
                                 std::vector<std::string>{"LANG=C.UTF-8"});
    ASSERT_TRUE(WaitUntil([&] { return !sims[0]->Writes().empty(); }, 30000)) << run->Err();
    // COM6 has shown a few of its readings.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const std::string err = run->Err();
            size_t shown = 0;
            for (size_t at = err.find("COM6: brenta-cli: CO2 "); at != std::string::npos;
                 at = err.find("COM6: brenta-cli: CO2 ", at + 1))
                ++shown;
            return shown >= 3;
        },
        20000))
        << run->Err();
    sims[3]->Stop();
    EXPECT_EQ(run->Wait(90000), 1) << run->Err();
    ::close(busy);
    const std::string out = run->Out();
    const std::string err = run->Err();

    // The one that could finish did.
    ASSERT_EQ(sims[0]->Writes().size(), 4u);
    EXPECT_EQ(sims[0]->Writes()[0].bytes, (Bytes{0x00, 0x00, 0x14, 0x7b}));
    ASSERT_EQ(RecordsOf("SN30000003").size(), 2u);
    EXPECT_EQ(RecordsOf("SN30000003")[1].at(wxT("result")), wxT("done"));
    // Each failed one says why, under its port.
    EXPECT_NE(err.find("COM4: "), std::string::npos) << err;
    EXPECT_NE(err.find("wird von einem anderen Programm benutzt"), std::string::npos) << err;
    EXPECT_NE(err.find("COM5: brenta-cli: VexInterface nicht gefunden!"), std::string::npos) << err;
    EXPECT_TRUE(sims[2]->Writes().empty());
    // The unplugged one wrote nothing and its operation is recorded as it ended.
    EXPECT_TRUE(sims[3]->Writes().empty());
    const auto lost = RecordsOf("SN30000006");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].at(wxT("result")), wxT("failed"));
    // The summary names all four, the batch page too.
    EXPECT_NE(out.find("COM3  SN30000003"), std::string::npos) << out;
    EXPECT_NE(out.find("COM4  -"), std::string::npos) << out;
    EXPECT_NE(out.find("COM5  -"), std::string::npos) << out;
    EXPECT_NE(out.find("COM6  SN30000006"), std::string::npos) << out;
    EXPECT_NE(out.find("COM5: VexInterface nicht gefunden!"), std::string::npos) << out;
    ASSERT_EQ(Reports("BATCH_").size(), 1u);
    const std::string page = clitest::ReadFile(Reports("BATCH_")[0]);
    EXPECT_NE(page.find("COM4"), std::string::npos);
    EXPECT_NE(page.find("VexInterface nicht gefunden!"), std::string::npos);
    ExpectEveryLinePrefixed(err, 4);
}

TEST_F(CliBatchTest, AReadingThatDoesNotSettleIsLeftUnwrittenBesideTheOthers)
{
    StartSim(0, Settling(1040));
    vexsim::Config drifting;
    drifting.transmitter.uncorrectedCo2 = 1040;
    drifting.transmitter.driftPpmPerMin = 600;
    StartSim(1, drifting);
    EXPECT_EQ(Run({"calibrate", "--port", "COM3,COM4", "--reference", "1000", "--wait-stable",
                   "--timeout", "10", "--yes"}),
              1)
        << Err();
    EXPECT_EQ(sims[0]->Writes().size(), 4u);
    EXPECT_TRUE(sims[1]->Writes().empty());
    const auto refused = RecordsOf("SN30000004");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].at(wxT("result")), wxT("refused"));
    EXPECT_EQ(refused[0].at(wxT("stability")), wxT("unstable"));
    EXPECT_NE(LineStartingWith(Out(), "COM4  SN30000004").find("abgelehnt"), std::string::npos)
        << Out();
    EXPECT_NE(LineStartingWith(Out(), "COM3  SN30000003").find("bestanden"), std::string::npos)
        << Out();
}

TEST_F(CliBatchTest, CtrlCStopsEveryPortAndCompletesEveryStartedRecord)
{
    // While every port waits for a reading that has not settled: nothing written, nothing
    // recorded, no summary.
    for (int i = 0; i < 3; ++i)
        StartSim(i, Settling(1040, 1400, 60));
    run = std::make_unique<CliRun>(dir.Path(),
                                   Args({"calibrate", "--port", "COM3,COM4,COM5", "--reference",
                                         "1000", "--wait-stable", "--yes"}),
                                   std::vector<std::string>{"LANG=C.UTF-8"});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WaitUntil(
            [&] { return run->Err().find(Port(i) + ": brenta-cli: CO2 ") != std::string::npos; },
            20000))
            << run->Err();
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(), 130) << run->Err();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sims[i]->Writes().empty());
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(Reports("BATCH_").empty());
    EXPECT_EQ(run->Out().find("Sammelprotokoll"), std::string::npos);

    // After the writes, while each waits for its reading after the calibration: every
    // started record completed, nothing after.
    WriteIni("30");
    for (int i = 0; i < 3; ++i)
        StartSim(i, {});
    run = std::make_unique<CliRun>(
        dir.Path(), Args({"calibrate", "--port", "COM3,COM4,COM5", "--reference", "1000", "--yes"}),
        std::vector<std::string>{"LANG=C.UTF-8"});
    // Each port says when it waits for the reading after the calibration: every write has
    // been re-read by then (the last write received alone is not that point yet).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                return run->Err().find(Port(i) + ": Pr\u00fcfung nach der Kalibration in") !=
                       std::string::npos;
            },
            30000))
            << run->Err();
    ASSERT_EQ(Records().size(), 3u);
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(), 130) << run->Err();
    const size_t requests =
        sims[0]->RequestCount() + sims[1]->RequestCount() + sims[2]->RequestCount();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sims[i]->Writes().size(), 4u);
        const auto records = RecordsOf("SN3000000" + std::to_string(3 + i));
        ASSERT_EQ(records.size(), 2u) << Port(i);
        EXPECT_EQ(records[0].at(wxT("result")), wxT("started"));
        // Every write had taken (re-read): the core completes it as done, without the check
        // after the calibration that the stop cut short.
        EXPECT_EQ(records[1].at(wxT("result")), wxT("done"));
        EXPECT_EQ(records[1].at(wxT("left_verdict")), wxT(""));
    }
    EXPECT_TRUE(Reports("BATCH_").empty());
    // The program has ended: nothing more reaches the transmitters.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sims[0]->RequestCount() + sims[1]->RequestCount() + sims[2]->RequestCount(),
              requests);
}

TEST_F(CliBatchTest, InfoAndValuesOnEveryPort)
{
    // info: each port's lines under its name; --json: one array, an object per port.
    ASSERT_EQ(Run({"info", "--port", "COM3", "--port", "COM4"}), 0) << Err();
    EXPECT_NE(Out().find("COM3: Seriennummer"), std::string::npos) << Out();
    EXPECT_NE(Out().find("SN30000004"), std::string::npos) << Out();
    ExpectEveryLinePrefixed(Out(), 2);

    ASSERT_EQ(Run({"info", "--json", "--port", "COM3,COM4,COM9"}), 1) << Err();
    const std::string json = Out();
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.substr(json.size() - 2), "]\n");
    EXPECT_NE(json.find("\"serial_number\":\"SN30000003\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"port\":\"COM3\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"port\":\"COM4\""), std::string::npos) << json;
    // A port out of reach: its error and exit status in place of its object.
    EXPECT_NE(json.find("{\"port\":\"COM9\",\"error\":\""), std::string::npos) << json;
    EXPECT_NE(json.find("nicht vorhanden"), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit_status\":3}]"), std::string::npos) << json;
    EXPECT_LT(json.find("SN30000003"), json.find("SN30000004"));  // in the order given

    // values: every line with its port; the header once per port.
    ASSERT_EQ(Run({"values", "--count", "2", "--every", "0.2", "--port", "COM3,COM4"}), 0) << Err();
    const std::vector<std::string> lines = LinesOf(Out());
    EXPECT_EQ(lines.size(), 6u) << Out();
    ExpectEveryLinePrefixed(Out(), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(": time,") != l.npos; }),
              2)
        << Out();
}

TEST_F(CliBatchTest, ExitStatuses)
{
    sims[1]->SetUncorrectedCo2(1400);  // COM4 far out of tolerance
    struct Case
    {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"info", "--port", "COM3,COM4,COM5"}, 0},
        {{"verify", "--reference", "1040", "--port", "COM3,COM5"}, 0},  // all passed
        {{"verify", "--reference", "1040", "--port", "COM3,COM4"}, 1},  // one failed its verdict
        {{"info", "--port", "COM3,COM9"}, 1},                           // one unreachable
        {{"info", "--port", "COM9", "--port", dir / "gone"}, 3},        // none reached
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.args), c.status) << c.args[0] << " " << c.args.back() << "\n" << Err();
        if (c.args[0] == "verify")
        {
            ASSERT_FALSE(Reports("BATCH_").empty());
        }
    }
    for (int i = 0; i < kSims; ++i)
        EXPECT_TRUE(sims[i]->Writes().empty());
}

TEST_F(CliBatchTest, UsageErrorsBeforeAnyPortOpens)
{
    const std::vector<std::string> cases[] = {
        // calibrate on several ports asks nothing per port: only with --yes.
        {"calibrate", "--reference", "1000", "--port", "COM3,COM4"},
        {"factory-reset", "--yes", "--port", "COM3,COM4"},
        {"rate", "20", "--port", "COM3", "--port", "COM4"},
        {"values", "--csv", dir / "v.csv", "--port", "COM3,COM4"},
        {"info", "--port", "COM3,COM3"},
        {"info", "--port", "COM3,"},
        {"info", "--port", "COM3,woanders"},  // a name that leads to no device
    };
    for (const auto& args : cases)
    {
        EXPECT_EQ(Run(args), 2) << args[0] << "\n" << Err();
        EXPECT_NE(Err().find("brenta-cli: "), std::string::npos);
    }
    for (int i = 0; i < kSims; ++i)
        EXPECT_TRUE(sims[i]->Requests().empty()) << Port(i);
    EXPECT_EQ(Run({"rate", "20", "--port", "COM3,COM4"}), 2);
    EXPECT_NE(Err().find("rate nimmt nur einen --port"), std::string::npos) << Err();
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--port", "COM3,COM4"}), 2);
    EXPECT_NE(Err().find("calibrate mit mehreren Ports nur mit --yes"), std::string::npos) << Err();
}
}  // namespace

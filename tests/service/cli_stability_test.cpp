// brenta-cli calibrate and verify with --wait-stable against a gas that settles and one that
// drifts: nothing is written before the reading has settled, a reading that never settles is
// refused and recorded as such, Ctrl+C while waiting leaves neither writes nor a record, and a
// check-only visit is recorded as a verification.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "record/service_record.h"
#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/support/service_log_records.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using Bytes = std::vector<uint8_t>;

class CliStabilityTest : public clitest::CliSimTest
{
protected:
    // A short window, so that the tests settle in seconds; a band of half a ppm asks for the
    // same whole-ppm reading over the whole window.
    std::string ExtraIni() const override
    {
        return "[Calibration]\nStableWindow=2\nStableBand=0.5\nStableDrift=30\nPollInterval=0.5\n";
    }

    // 1400 ppm flowing down to 1040 ppm with a time constant of half a second.
    void StartSettling()
    {
        vexsim::Config cfg;
        cfg.transmitter.settleFrom = 1400;
        cfg.transmitter.settleTo = 1040;
        cfg.transmitter.settleTau = 0.5;
        Start(cfg);
    }

    std::vector<std::map<wxString, wxString>> Records()
    {
        const std::string path = dir / "service/service-log.csv";
        if (clitest::ReadFile(path).empty())
            return {};
        return testutil::ServiceLogRecords(wxString(path));
    }
};

TEST_F(CliStabilityTest, CalibrateWaitsForTheSettledReading)
{
    StartSettling();
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--wait-stable", "--yes"}), 0) << Err();
    // The words of a reading of 1040 ppm against 1000 ppm: computed from the settled value,
    // not from one on the way down.
    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].bytes, (Bytes{0x00, 0x00, 0x14, 0x7b}));
    // One progress line per reading on stderr (not a terminal), the last one stable.
    const std::string err = Err();
    EXPECT_GE(std::count(err.begin(), err.end(), '\n'), 3) << err;
    EXPECT_NE(err.find("  noch 0:0"), std::string::npos) << err;
    EXPECT_NE(err.find("ppm/min  stabil\n"), std::string::npos) << err;
    // Each progress line fits 80 columns and says each figure once.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("CO2 ", 0) != 0)
            continue;
        EXPECT_LE(wxString::FromUTF8(line).length(), 80u) << line;
        for (const char* once : {"Schwankung", "Drift", "ppm/min"})
            EXPECT_EQ(line.find(once, line.find(once) + 1), std::string::npos) << line;
    }

    // The started record of the writes, then the completion with the reading it was based on.
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at(wxT("result")), wxT("started"));
    auto r = records[1];
    EXPECT_EQ(r[wxT("operation")], wxT("calibration"));
    EXPECT_EQ(r[wxT("result")], wxT("done"));
    EXPECT_EQ(r[wxT("found_reading_ppm")], wxT("1040"));
    EXPECT_EQ(r[wxT("stability")], wxT("stable"));
    EXPECT_EQ(r[wxT("window_s")], wxT("2"));
    EXPECT_EQ(r[wxT("window_mean_ppm")], wxT("1040"));
    EXPECT_EQ(r[wxT("window_sd_ppm")], wxT("0"));
    EXPECT_EQ(r[wxT("window_slope_ppm_per_min")], wxT("0"));
    EXPECT_GE(std::stol(r[wxT("window_readings")].ToStdString()), 4);
}

TEST_F(CliStabilityTest, ADriftingReadingIsRefusedAfterTheTimeOut)
{
    vexsim::Config cfg;
    cfg.transmitter.uncorrectedCo2 = 1040;
    cfg.transmitter.driftPpmPerMin = 600;
    Start(cfg);
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--wait-stable", "--timeout", "3", "--yes"}),
              1);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_NE(Err().find("nicht stabil geworden"), std::string::npos) << Err();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    auto r = records[0];
    EXPECT_EQ(r[wxT("result")], wxT("refused"));
    EXPECT_EQ(r[wxT("stability")], wxT("unstable"));
    EXPECT_EQ(r[wxT("reference_ppm")], wxT("1000"));
    EXPECT_NE(r[wxT("reason")].find(wxT("nicht stabil")), wxString::npos);
    EXPECT_EQ(r[wxT("writes")], wxT(""));
    // About 10 ppm per second, fitted over the window.
    EXPECT_GT(std::stod(r[wxT("window_slope_ppm_per_min")].ToStdString()), 300);

    // Ctrl+C while waiting: the stop status, nothing written, nothing recorded.
    run = std::make_unique<clitest::CliRun>(
        dir.Path(),
        std::vector<std::string>{"verify", "--reference", "1000", "--wait-stable", "--ini", ini},
        std::vector<std::string>{"LANG=C.UTF-8"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run->Err().find("Drift") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(), 130) << run->Err();
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(CliStabilityTest, VerifyRecordsTheDeviationWithoutWriting)
{
    sim->SetUncorrectedCo2(1040);
    EXPECT_EQ(Run({"verify", "--reference", "1000"}), 0) << Err();
    EXPECT_NE(Out().find("Abweichung:\t+40.0 ppm"), std::string::npos) << Out();
    EXPECT_TRUE(sim->Writes().empty());
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][wxT("operation")], wxT("verification"));
    EXPECT_EQ(records[0][wxT("result")], wxT("done"));
    EXPECT_EQ(records[0][wxT("reference_ppm")], wxT("1000"));
    EXPECT_EQ(records[0][wxT("found_reading_ppm")], wxT("1040"));
    EXPECT_EQ(records[0][wxT("stability")], wxT("not-assessed"));
    EXPECT_EQ(records[0][wxT("window_readings")], wxT(""));

    // Settled first, then recorded with the figures.
    StartSettling();
    EXPECT_EQ(Run({"verify", "--reference", "1000", "--wait-stable"}), 0) << Err();
    EXPECT_TRUE(sim->Writes().empty());
    records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][wxT("stability")], wxT("stable"));
    EXPECT_EQ(records[1][wxT("found_reading_ppm")], wxT("1040"));

    // A reference that is no positive number inside the measuring range is a typing error:
    // nothing written, nothing recorded.
    for (const char* bad : {"0", "-5", "2500"})
    {
        EXPECT_EQ(Run({"verify", "--reference", bad}), 1) << bad;
        EXPECT_NE(Err().find("Bitte einen Referenzwert in ppm eingeben"), std::string::npos)
            << Err();
        EXPECT_EQ(Run({"calibrate", "--reference", bad, "--yes"}), 1) << bad;
    }
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(CliStabilityTest, AnOlderLogKeepsItsHeaderAndStaysReadable)
{
    // A log written before the stability columns existed: its header ends at "report".
    const std::vector<wxString>& columns = ServiceLogColumns();
    const auto report = std::find(columns.begin(), columns.end(), wxString(wxT("report")));
    ASSERT_NE(report, columns.end());
    std::string header, oldRow;
    for (auto c = columns.begin(); c <= report; ++c)
    {
        header += (c == columns.begin() ? "" : ",") + c->ToStdString();
        oldRow += c == columns.begin() ? "2020-01-02T03:04:05+00:00" : ",";
    }
    const std::string oldText = header + "\r\n" + oldRow + "\r\n";
    ASSERT_EQ(mkdir((dir / "service").c_str(), 0755), 0);
    std::ofstream(dir / "service/service-log.csv", std::ios::binary) << oldText;

    sim->SetUncorrectedCo2(1040);
    EXPECT_EQ(Run({"verify", "--reference", "1000"}), 0) << Err();
    const std::string file = clitest::ReadFile(dir / "service/service-log.csv");
    EXPECT_EQ(file.compare(0, oldText.size(), oldText), 0);  // the header is never rewritten
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].at(wxT("operation")), wxT("verification"));
    EXPECT_EQ(records[1].at(wxT("stability")), wxT("not-assessed"));
    EXPECT_EQ(records[0].at(wxT("stability")), wxT(""));

    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_NE(Out().find("verification"), std::string::npos) << Out();
    EXPECT_NE(Out().find("2020-01-02"), std::string::npos) << Out();
    EXPECT_EQ(Run({"history", "--json"}), 0) << Err();
    EXPECT_NE(Out().find("\"stability\": \"not-assessed\""), std::string::npos) << Out();
}

}  // namespace

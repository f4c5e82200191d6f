// brenta-cli calibrate --low --high against the simulated VexInterface: gas 1 taken, the prompt
// for gas 2 on stderr, Enter (the simulator's next gas applied), the confirmation, the writes,
// the record with both gases; end of input and Ctrl+C at the prompt write and record nothing.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/support/service_log_records.h"
#include "tools/vexsim/vex_model.h"
#include "tools/vexsim/vex_sim.h"

using clitest::CliRun;
using clitest::WaitUntil;

namespace
{
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Zero +30 ppm and span x 1.1: gas 1 (400 ppm) shows 470 uncorrected, gas 2 (1600 ppm) 1790.
class CliTwoPointTest : public clitest::CliSimTest
{
protected:
    void SetUp() override
    {
        vexsim::Config cfg;
        cfg.transmitter.uncorrectedCo2 = 470;
        cfg.transmitter.laterGases = {{1790, 0, 0, 0}};
        Start(cfg);
    }
    // A short stability window, so that --wait-stable settles within seconds.
    std::string ExtraIni() const override
    {
        return "StableWindow=2\nStableBand=0.5\nStableDrift=30\nPollInterval=0.5\n";
    }
    std::vector<std::map<wxString, wxString>> Records()
    {
        return testutil::ServiceLogRecords(wxString(dir / "service/service-log.csv"));
    }
    double Reads(double uncorrected) const
    {
        const uint16_t gain = sim->Customer(0x5a) | (sim->Customer(0x5b) << 8);
        const int16_t offset =
            static_cast<int16_t>(sim->Customer(0x58) | (sim->Customer(0x59) << 8));
        return vexsim::CorrectedCo2(uncorrected, gain, offset);
    }
    void Spawn(std::vector<std::string> args, const std::string& lang, const std::string& stdinPath)
    {
        args.push_back("--ini");
        args.push_back(ini);
        run = std::make_unique<CliRun>(dir.Path(), args, std::vector<std::string>{"LANG=" + lang},
                                       stdinPath);
    }
    const std::vector<std::string> kArgs = {"calibrate", "--low",         "400",   "--high",
                                            "1600",      "--low-gas-id",  "LOW-1", "--gas-id",
                                            "HIGH-2",    "--wait-stable", "--yes"};
};
}  // namespace

// The whole sequence on a terminal: the prompt after gas 1 was taken, Enter once gas 2 flows,
// the exact bytes, both references read within 1 ppm, the record and the summary.
TEST_F(CliTwoPointTest, BothGasesThroughThePrompt)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Spawn(kArgs, "C.UTF-8", ttyname(slave));
    ::close(slave);
    const std::string prompt = "Pr\xc3\xbc"
                               "fgas 2 (1600 ppm) anschlie\xc3\x9f"
                               "en, dann Eingabe "
                               "dr\xc3\xbc"
                               "cken";
    ASSERT_TRUE(WaitUntil([&] { return Has(run->Err(), prompt); }, 60000)) << run->Err();
    EXPECT_TRUE(sim->Writes().empty());  // nothing before both points are taken
    sim->NextGas();
    ASSERT_EQ(::write(master, "\n", 1), 1);
    EXPECT_EQ(run->Wait(60000), 0) << run->Err();
    ::close(master);

    const std::vector<vexsim::MemoryWrite> writes = sim->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].address, 0x58);
    EXPECT_EQ(writes[0].bytes,
              (std::vector<uint8_t>{0xe5, 0xff, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06}));
    EXPECT_EQ(writes[1].address, 0x80);
    EXPECT_EQ(writes[2].address, 0x8c);
    EXPECT_NEAR(Reads(470), 400, 1.0);
    EXPECT_NEAR(Reads(1790), 1600, 1.0);

    const auto r = Records();
    ASSERT_EQ(r.size(), 2u);  // started, done
    EXPECT_EQ(r[0].at("result"), "started");
    EXPECT_TRUE(r[0].at("writes").StartsWith("customer 0x58: E5 FF 5D 74 90 01 40 06 planned; "
                                             "customer 0x80:"))
        << r[0].at("writes");
    const std::map<wxString, wxString> expected = {
        {"operation", "two-point-calibration"},
        {"result", "done"},
        {"reference_ppm", "1600"},
        {"found_reading_ppm", "1790"},
        {"gas_id", "HIGH-2"},
        {"stability", "stable"},
        {"left_reading_ppm", "1600"},
        {"left_verdict", "pass"},
        {"low_reference_ppm", "400"},
        {"low_found_reading_ppm", "470"},
        {"low_found_verdict", "fail"},
        {"low_left_reading_ppm", ""},
        {"low_left_verdict", ""},
        {"low_gas_id", "LOW-1"},
        {"left_offset", "-27"},
        {"left_gain", "29789"},
        {"left_point_low_ppm", "400"},
        {"left_point_high_ppm", "1600"},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(r[1].at(column), value) << column;

    // The summary names both gases.
    EXPECT_TRUE(Has(Out(), "LOW-1")) << Out();
    EXPECT_TRUE(Has(Out(), "HIGH-2")) << Out();
}

// At the prompt: end of input ends with 1, Ctrl+C with 130; neither writes nor records.
TEST_F(CliTwoPointTest, EndOfInputAndCtrlCAtThePromptWriteNothing)
{
    // No terminal and no more input (English prompt).
    Spawn(kArgs, "en_US.UTF-8", "/dev/null");
    EXPECT_EQ(run->Wait(60000), 1) << run->Err();
    EXPECT_TRUE(Has(run->Err(), "Apply gas 2 (1600 ppm), then press Enter")) << run->Err();

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Spawn(kArgs, "en_US.UTF-8", ttyname(slave));
    ::close(slave);
    ASSERT_TRUE(WaitUntil([&] { return Has(run->Err(), "then press Enter"); }, 60000))
        << run->Err();
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(8000), 130) << run->Err();
    ::close(master);

    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(sim->RequestCount(0x57), 0u);
    EXPECT_FALSE(std::ifstream(dir / "service/service-log.csv").good());
}

// --low and --high belong together and replace --reference.
TEST_F(CliTwoPointTest, LowAndHighGoTogether)
{
    const std::vector<std::vector<std::string>> bad = {
        {"calibrate", "--low", "400"},
        {"calibrate", "--high", "1600"},
        {"calibrate", "--low", "400", "--high", "1600", "--reference", "1000"},
        {"calibrate", "--reference", "1000", "--low-gas-id", "X"},
    };
    for (const auto& args : bad)
    {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(Run(args), 2) << Err();
    }
    EXPECT_TRUE(sim->Writes().empty());
}

// brenta-cli's record of what really happened: a write whose outcome is not known is
// "unverified", never "not written"; a trigger the transmitter did not carry out is never "ok";
// a kill in the middle leaves a started record that info and history tell about; Ctrl+C and
// SIGTERM end every wait, complete the record as interrupted and exit with 130 or 143; value
// rows without values and stamps under a second.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/support/service_log_records.h"
#include "tools/vexsim/vex_sim.h"

using clitest::CliRun;
using clitest::WaitUntil;

namespace
{
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class CliRecordTest : public clitest::CliSimTest
{
protected:
    std::vector<std::map<wxString, wxString>> Records()
    {
        return testutil::ServiceLogRecords(wxString(dir / "service/service-log.csv"));
    }
    int Gain() const { return sim->Customer(0x5a) | (sim->Customer(0x5b) << 8); }
    // A fresh transmitter reading 1040 ppm: a calibration to 1000 writes gain 31508.
    void Fresh(const std::string& fault = std::string())
    {
        sim->ClearFaults();
        vexsim::TransmitterConfig t;
        t.uncorrectedCo2 = 1040;
        sim->SetTransmitter(t);
        sim->ClearLog();
        if (!fault.empty())
        {
            vexsim::FaultRule rule{vexsim::FaultKind::Silence};
            std::istringstream parts(fault);
            std::string kind, command, skip, count;
            std::getline(parts, kind, ':');
            std::getline(parts, command, ':');
            std::getline(parts, skip, ':');
            std::getline(parts, count, ':');
            ASSERT_TRUE(vexsim::ParseFaultKind(kind, &rule.kind));
            rule.command = std::stoi(command, nullptr, 0);
            rule.skip = std::stoi(skip);
            rule.count = std::stoi(count);
            sim->AddFault(rule);
        }
    }
    // Starts brenta-cli in the background.
    void Spawn(std::vector<std::string> args, const std::string& stdinPath = "/dev/null")
    {
        args.push_back("--ini");
        args.push_back(ini);
        run = std::make_unique<CliRun>(dir.Path(), args, std::vector<std::string>{"LANG=C.UTF-8"},
                                       stdinPath);
    }
};
}  // namespace

// An acknowledgement that cannot be read, or a re-read that fails, says nothing about the
// write: the transmitter's memory decides, and when it cannot be asked the write is
// "unverified", never "NICHT geschrieben".
TEST_F(CliRecordTest, UnknownWriteOutcomeIsUnverifiedNeverNotWritten)
{
    struct Case
    {
        const char* fault;
        int status;
        const char* result;
        const char* firstWrite;
    } cases[] = {
        // The first re-read refused: one more re-read shows the bytes.
        {"refuse:0x55:5:1", 0, "done", "ok"},
        // Both acknowledgements of the first write unreadable: it took all the same.
        {"badchecksum:0x57:0:2", 0, "done", "ok"},
        // Both re-reads refused: not known, and the transmitter holds the new gain.
        {"refuse:0x55:5:2", 1, "unverified", "unverified"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        Fresh(c.fault);
        const size_t before = Records().size();
        EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), c.status) << Err();
        EXPECT_EQ(Gain(), 31508);
        EXPECT_FALSE(Has(Err(), "NICHT geschrieben")) << Err();
        const auto r = Records();
        ASSERT_EQ(r.size(), before + 2);
        EXPECT_EQ(r[before].at("result"), "started");
        EXPECT_EQ(r.back().at("result"), c.result);
        const wxString writes = r.back().at("writes");
        EXPECT_EQ(writes.BeforeFirst(';'), wxString("customer 0x58: 00 00 14 7B ") + c.firstWrite);
        EXPECT_EQ(r.back().at("left_gain"), "31508");  // as re-read after the writes
    }
    EXPECT_TRUE(Has(Err(), "unbest\xc3\xa4tigt, kann geschrieben sein: 0x58: 00 00 14 7b"))
        << Err();
    EXPECT_TRUE(Has(Err(), "kann die neuen Werte bereits enthalten")) << Err();
    EXPECT_EQ(sim->Writes().size(), 1u);  // nothing after the write that is not known
}

// The auto-calibration trigger answered "stored" but not carried out: its read-back shows it,
// the write is FAILED and the record says failed, naming the transmitter read first.
TEST_F(CliRecordTest, TriggerThatDidNotTakeIsNeverOk)
{
    // The identification read sends five 0x50 unlock steps; the sixth 0x50 is the trigger.
    Fresh("unstored:0x50:5:1");
    EXPECT_EQ(Run({"autocal"}), 1);
    EXPECT_TRUE(Has(Err(), "NICHT geschrieben: 0xd9: 01")) << Err();
    EXPECT_FALSE(Has(Out(), "Autokalibration wurde gestartet")) << Out();
    const auto r = Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].at("writes"), "register 0xd9: 01 planned");
    EXPECT_EQ(r[1].at("result"), "failed");
    EXPECT_EQ(r[1].at("writes"), "register 0xd9: 01 FAILED");
    EXPECT_EQ(r[1].at("serial_number"), "SN123456");
    EXPECT_EQ(r[1].at("transmitter_type"), "ZT123-FT");
}

// A calibration whose value read fails (refused, or short of the averaged reading) writes
// nothing and leaves a failed record with what the read found.
TEST_F(CliRecordTest, CalibrationFailingBeforeItsFirstWriteLeavesARecord)
{
    for (const char* fault : {"refuse:0x58:0:1", "short:0x58:0:1"})
    {
        SCOPED_TRACE(fault);
        std::remove((dir / "service/service-log.csv").c_str());
        Fresh(fault);
        EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);
        EXPECT_TRUE(sim->Writes().empty());
        const auto r = Records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].at("result"), "failed");
        EXPECT_EQ(r[0].at("serial_number"), "SN123456");
        EXPECT_EQ(r[0].at("found_gain"), "32768");
        EXPECT_EQ(r[0].at("writes"), "");
    }
}

// A kill after two of four calibration writes: the started record stays, with what was
// planned, and info and history say that the last operation was interrupted until an
// operation on that transmitter completes.
TEST_F(CliRecordTest, KilledCalibrationIsToldByInfoAndHistory)
{
    Fresh("silence:0x57:2:-1");
    Spawn({"calibrate", "--reference", "1000", "--yes"});
    ASSERT_TRUE(WaitUntil([&] { return sim->RequestCount(0x57) >= 3; }, 20000));
    run->Signal(SIGKILL);
    run->Wait();
    EXPECT_EQ(sim->Writes().size(), 2u);
    auto r = Records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at("result"), "started");
    EXPECT_EQ(r[0].at("found_gain"), "32768");

    Fresh();
    EXPECT_EQ(Run({"info"}), 0) << Err();
    EXPECT_TRUE(Has(Err(), "SN123456: letzte Operation unterbrochen (calibration, ")) << Err();
    EXPECT_TRUE(Has(Err(), "geplant war: customer 0x58: 00 00 14 7B; customer 0x5e: E8 03; "))
        << Err();
    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_TRUE(Has(Out(), "\n# SN123456: letzte Operation unterbrochen")) << Out();
    EXPECT_EQ(Run({"history", "--serial", "other"}), 0) << Err();
    EXPECT_FALSE(Has(Out(), "unterbrochen")) << Out();

    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 0) << Err();
    EXPECT_EQ(Run({"info"}), 0) << Err();
    EXPECT_FALSE(Has(Err(), "unterbrochen")) << Err();
}

// SIGINT and SIGTERM during a write that gets no answer, at the confirmation prompt and in the
// interval of values: the program ends at once with 130 or 143, writes nothing further, and a
// started record is completed as interrupted.
TEST_F(CliRecordTest, SignalsEndEveryWait)
{
    for (const int sig : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(sig);
        std::remove((dir / "service/service-log.csv").c_str());
        Fresh("silence:0x57:2:-1");
        Spawn({"calibrate", "--reference", "1000", "--yes"});
        ASSERT_TRUE(WaitUntil([&] { return sim->RequestCount(0x57) >= 3; }, 20000));
        run->Signal(sig);
        // Far less than the 16 s the silent write would hold it.
        EXPECT_EQ(run->Wait(8000), 128 + sig) << run->Err();
        EXPECT_EQ(sim->Writes().size(), 2u);
        const auto r = Records();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1].at("result"), "interrupted");
        const wxString writes = r[1].at("writes");
        EXPECT_TRUE(writes.EndsWith(" unverified")) << writes;
        EXPECT_EQ(writes.Freq(';'), 2) << writes;
    }

    // At the prompt (a terminal on stdin): no write, no record.
    std::remove((dir / "service/service-log.csv").c_str());
    Fresh();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Spawn({"factory-reset"}, ttyname(slave));
    ::close(slave);
    ASSERT_TRUE(WaitUntil([&] { return Has(run->Err(), "[j/N]"); }, 20000)) << run->Err();
    run->Signal(SIGINT);
    EXPECT_EQ(run->Wait(8000), 130);
    ::close(master);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_TRUE(Records().empty());

    // In the interval of values.
    Spawn({"values", "--every", "60"});
    ASSERT_TRUE(WaitUntil([&] { return sim->RequestCount(0x58) >= 1; }, 20000));
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(8000), 143);
}

// Values: stamps with milliseconds under a one-second interval; an answer without values is a
// failed read, told, not an empty row.
TEST_F(CliRecordTest, ValueRowsTellWhatTheyHold)
{
    EXPECT_EQ(Run({"values", "--every", "0.5", "--count", "2"}), 0) << Err();
    std::istringstream lines(Out());
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    const std::string a = first.substr(0, first.find(','));
    const std::string b = second.substr(0, second.find(','));
    EXPECT_EQ(a.size(), std::string("2026-12-15T11:05:00.500+01:00").size()) << a;
    EXPECT_EQ(a[19], '.') << a;
    EXPECT_NE(a, b);

    sim->AddFault({vexsim::FaultKind::Empty, 0x58, 0, 1});
    EXPECT_EQ(Run({"values", "--every", "0.1", "--count", "2"}), 1);
    EXPECT_TRUE(Has(Err(), "Der Transmitter hat keine Messwerte geliefert!")) << Err();
    const std::string out = Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // header, one row
}

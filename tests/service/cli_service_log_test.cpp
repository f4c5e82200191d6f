// brenta-cli's service log against the simulated VexInterface: a record for every writing
// command and result, the report's path from calibrate, history as text and JSON, and a
// folder that cannot be written (the operation stands, stderr says so, exit status 4 or 5).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/service_log.h"
#include "tests/support/service_log_records.h"
#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tools/vexsim/vex_sim.h"

namespace
{

class CliServiceLogTest : public clitest::CliSimTest
{
protected:
    std::string ExtraIni() const override { return "[Service]\nTechnician=Erika Muster\n"; }

    size_t OutLines() const
    {
        const std::string out = Out();
        return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    }

    std::string Folder() const { return dir / "service"; }

    std::vector<std::map<wxString, wxString>> Records()
    {
        return testutil::ServiceLogRecords(wxString(Folder() + "/service-log.csv"));
    }

    void ToFactoryWords() { sim->SetCustomer(0x58, {0, 0, 0, 0x80, 0, 0, 0xd0, 0x07}); }
};

TEST_F(CliServiceLogTest, EveryWritingCommandLeavesARecord)
{
    sim->SetUncorrectedCo2(1040);
    // Declined (no --yes, no terminal): nothing written, no record.
    EXPECT_EQ(Run({"calibrate", "--reference", "1000"}), 1);
    EXPECT_TRUE(Records().empty());

    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 0) << Err();
    // The report's path on stdout.
    const std::string out = Out();
    const std::string label = "Kalibrationsprotokoll:\t";
    const size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string path = out.substr(at + label.size(), out.find('\n', at) - at - label.size());
    EXPECT_EQ(path.rfind(Folder() + "/reports/SN123456_", 0), 0u) << path;
    const std::string html = clitest::ReadFile(path);
    EXPECT_NE(html.find("Erika Muster"), std::string::npos);
    EXPECT_NE(html.find("31508"), std::string::npos);

    // Failed half-way: the second write refused.
    ToFactoryWords();
    sim->AddFault({vexsim::FaultKind::Refuse, 0x57, 1, 1});
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);
    EXPECT_EQ(Out().find(label), std::string::npos) << "no report for a failure";

    // Refused: too far from the factory calibration.
    ToFactoryWords();
    sim->SetUncorrectedCo2(1500);
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 1);

    EXPECT_EQ(Run({"factory-reset", "--yes"}), 0) << Err();
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    EXPECT_EQ(Run({"rate", "5"}), 1);
    EXPECT_EQ(Run({"autocal"}), 0) << Err();

    const auto r = Records();
    ASSERT_EQ(r.size(), 7u);
    const char* expected[][2] = {
        {"calibration", "done"},      {"calibration", "failed"},
        {"calibration", "refused"},   {"factory-reset", "done"},
        {"measurement-rate", "done"}, {"measurement-rate", "refused"},
        {"auto-calibration", "done"},
    };
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_EQ(r[i].at("operation"), expected[i][0]) << i;
        EXPECT_EQ(r[i].at("result"), expected[i][1]) << i;
        EXPECT_EQ(r[i].at("technician"), "Erika Muster") << i;
        EXPECT_EQ(r[i].at("port"), "COM7") << i;
    }
    EXPECT_EQ(r[0].at("found_reading_ppm"), "1040");
    EXPECT_EQ(r[0].at("left_gain"), "31508");
    EXPECT_EQ(wxString(Folder() + "/") + r[0].at("report"), wxString(path));
    EXPECT_EQ(r[1].at("writes"), "customer 0x58: 00 00 14 7B ok; customer 0x5e: E8 03 FAILED");
    EXPECT_EQ(r[1].at("left_gain"), "");
    EXPECT_EQ(r[1].at("report"), "");
    EXPECT_EQ(r[2].at("writes"), "");
    EXPECT_FALSE(r[2].at("reason").empty());
    EXPECT_EQ(r[3].at("left_gain"), "32768");
    EXPECT_EQ(r[4].at("new_interval_s"), "20");
    EXPECT_EQ(r[4].at("left_interval_s"), "20");
    EXPECT_EQ(r[6].at("writes"), "register 0xd9: 01 ok");

    // history: a line per record (and one naming the columns).
    EXPECT_EQ(Run({"history"}), 0) << Err();
    EXPECT_EQ(OutLines(), 8u) << Out();
    EXPECT_NE(Out().find("\tcalibration\tfailed\t"), std::string::npos) << Out();
}

class HostileSerialCliTest : public CliServiceLogTest
{
protected:
    void SetUp() override
    {
        vexsim::Config cfg;
        cfg.transmitter.serialNumber = "=1+2\"x,y\"";
        Start(cfg);
    }
};

TEST_F(HostileSerialCliTest, HistoryChoosesBySerialNumberAndSpeaksJson)
{
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    vexsim::TransmitterConfig other;
    other.serialNumber = "SN2";
    sim->SetTransmitter(other);
    EXPECT_EQ(Run({"rate", "30"}), 0) << Err();

    // In the file the formula is neutralised; history gives the serial number back as read.
    const std::string csv = clitest::ReadFile(Folder() + "/service-log.csv");
    EXPECT_NE(csv.find(",\"'=1+2\"\"x,y\"\"\","), std::string::npos) << csv;

    EXPECT_EQ(Run({"history", "--serial", "=1+2\"x,y\"", "--json"}), 0) << Err();
    const std::string json = Out();
    EXPECT_EQ(json.front(), '[');
    EXPECT_NE(json.find("\"serial_number\": \"=1+2\\\"x,y\\\"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"new_interval_s\": 20,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reference_ppm\": null"), std::string::npos) << json;
    EXPECT_EQ(json.find("SN2"), std::string::npos) << json;

    EXPECT_EQ(Run({"history", "--serial", "sn2"}), 0) << Err();
    EXPECT_EQ(OutLines(), 2u) << Out();
    EXPECT_NE(Out().find("SN2\t"), std::string::npos) << Out();

    EXPECT_EQ(Run({"history", "--serial", "none", "--json"}), 0) << Err();
    EXPECT_EQ(Out(), "[]\n");
}

TEST_F(CliServiceLogTest, UnwritableFolderKeepsTheResultAndSaysSo)
{
    // A plain file where the folder should be: not even root can write the log.
    std::ofstream(Folder()) << "x";
    EXPECT_EQ(Run({"rate", "20"}), 4);
    EXPECT_NE(Err().find("nicht im Serviceprotokoll vermerkt"), std::string::npos) << Err();
    ASSERT_EQ(sim->Writes().size(), 1u);  // the rate is set all the same
    EXPECT_EQ(sim->Writes()[0].bytes, (std::vector<uint8_t>{0xc8, 0x00}));

    EXPECT_EQ(Run({"rate", "5"}), 5);  // refused, and its record missing too
    sim->SetUncorrectedCo2(1040);
    EXPECT_EQ(Run({"calibrate", "--reference", "1000", "--yes"}), 4);
    EXPECT_NE(Err().find("Das Kalibrationsprotokoll konnte nicht geschrieben werden!"),
              std::string::npos)
        << Err();

    // history of a log that cannot be read: no records, no failure.
    EXPECT_EQ(Run({"history"}), 0) << Err();
}

// The log replaced by a link, or by another program's CSV: nothing is appended to it, history
// does not read it as records, and the reason reaches the technician (status 4: done, no
// record).
TEST_F(CliServiceLogTest, LinkOrForeignFileInTheLogsPlaceIsLeftAlone)
{
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    const std::string other = dir / "other.csv";
    std::ofstream(other) << "time,value\r\n1,2\r\n";
    const std::string log = Folder() + "/service-log.csv";
    ASSERT_EQ(::symlink(other.c_str(), log.c_str()), 0);
    EXPECT_EQ(Run({"rate", "20"}), 4);
    EXPECT_NE(Err().find(log + ": ist eine symbolische Verkn\xc3\xbcpfung"), std::string::npos)
        << Err();
    EXPECT_EQ(clitest::ReadFile(other), "time,value\r\n1,2\r\n");
    EXPECT_EQ(Run({"history"}), 1);
    EXPECT_NE(Err().find("symbolische"), std::string::npos) << Err();
    EXPECT_EQ(Out(), "");

    ASSERT_EQ(::unlink(log.c_str()), 0);
    std::ofstream(log) << "time,value\r\n1,2\r\n";
    EXPECT_EQ(Run({"rate", "30"}), 4);
    EXPECT_NE(Err().find("Kopfzeile"), std::string::npos) << Err();
    EXPECT_EQ(clitest::ReadFile(log), "time,value\r\n1,2\r\n");
}

TEST_F(CliServiceLogTest, HistoryNamesWhyALineWasSkipped)
{
    EXPECT_EQ(Run({"rate", "20"}), 0) << Err();
    const std::string log = Folder() + "/service-log.csv";
    const std::string record = clitest::ReadFile(log).substr(clitest::ReadFile(log).find('\n') + 1);
    std::ofstream(log, std::ios::app) << "\xff" << record << "a,b\r\n" << record.substr(0, 20);
    EXPECT_EQ(Run({"history"}, {"LANG=en_US.UTF-8"}), 0) << Err();
    EXPECT_EQ(OutLines(), 2u) << Out();
    EXPECT_NE(Err().find(log + ", line 3 skipped: not UTF-8"), std::string::npos) << Err();
    EXPECT_NE(Err().find("line 4 skipped: wrong number of columns"), std::string::npos) << Err();
    EXPECT_NE(Err().find("line 5 skipped: torn line"), std::string::npos) << Err();
}

} // namespace

// brenta-cli's fleet commands as a program: two laptops (two settings files and service
// folders, [Fleet] Database each with its own technician role) calibrate a simulated
// transmitter without the server's help, then sync at the same moment; every journal line is on
// the server once, reports included, and `history --fleet`, `due` and `fleet init` answer from
// there through the command table.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/cli_program.h"
#include "tests/cli/cli_sim_test.h"
#include "tests/fleet/fleet_test_server.h"

namespace fs = std::filesystem;

namespace
{

class FleetCliProgramTest : public clitest::CliSimTest
{
protected:
    std::string ExtraIni() const override
    {
        return "[Service]\nTechnician=Anna\nCalibrationIntervalMonths=12\n[Fleet]\nDatabase=" +
               database + "\n";
    }
    void SetUp() override
    {
        REQUIRE_FLEET_SERVER();
        FleetTestServer& s = FleetTestServer::Get();
        db = s.NewDatabase();
        database = s.Tls(db, "brenta_tech1");
        Start();
        // The second laptop: its own folder and settings, the same transmitter, another role.
        laptopB = fs::path(dir.Path()) / "laptop-b";
        fs::create_directories(laptopB);
        std::ifstream in(ini);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("brenta_tech1"), 12, "brenta_tech2");
        text.replace(text.find("Technician=Anna"), 15, "Technician=Bert");
        std::ofstream(laptopB / "brenta.ini") << text;
    }
    // brenta-cli with laptop B's settings, started (not waited for).
    std::unique_ptr<clitest::CliRun> StartB(std::vector<std::string> args)
    {
        args.push_back("--ini");
        args.push_back((laptopB / "brenta.ini").string());
        return std::make_unique<clitest::CliRun>(laptopB.string(), args,
                                                 std::vector<std::string>{"LANG=C.UTF-8"});
    }
    std::string Count(const std::string& sql) const
    {
        std::string value;
        const std::string state =
            FleetTestServer::Sql(FleetTestServer::Get().Tls(db, "brenta_owner"), sql, &value);
        return state.empty() ? value : "SQLSTATE " + state;
    }

    std::string db, database;
    fs::path laptopB;
};

}  // namespace

TEST_F(FleetCliProgramTest, TwoLaptopsCalibrateOfflineThenSyncAtOnce)
{
    // The schema through the command table (as the owner), twice: idempotent.
    const std::string ownerIni = (fs::path(dir.Path()) / "owner.ini").string();
    std::ofstream(ownerIni) << "[Fleet]\nDatabase="
                            << FleetTestServer::Get().Tls(db, "brenta_owner") << "\n";
    for (int i = 0; i < 2; ++i)
    {
        clitest::CliRun init(dir.Path(), {"fleet", "init", "--ini", ownerIni}, {"LANG=C.UTF-8"});
        ASSERT_EQ(0, init.Wait(60000)) << init.Err();
    }
    // Each laptop calibrates: nothing waits for the server.
    sim->SetUncorrectedCo2(1040);
    ASSERT_EQ(0, Run({"calibrate", "--reference", "1000", "--yes"})) << Err();
    auto b = StartB({"verify", "--reference", "1000"});
    ASSERT_EQ(0, b->Wait(60000)) << b->Err();

    // Both sync at the same moment, then again: every line once.
    for (int round = 0; round < 2; ++round)
    {
        auto syncB = StartB({"sync"});
        EXPECT_EQ(0, Run({"sync"})) << Err();
        EXPECT_EQ(0, syncB->Wait(60000)) << syncB->Err();
    }
    EXPECT_EQ("3", Count("SELECT count(*) FROM service_record"));  // started, done, check
    EXPECT_EQ("3", Count("SELECT count(DISTINCT record_id) FROM service_record"));
    // The calibration and the check each have their report.
    EXPECT_EQ("2", Count("SELECT count(*) FROM calibration_report"));

    // The fleet's view from either laptop.
    auto history = StartB({"history", "--fleet", "--json"});
    ASSERT_EQ(0, history->Wait(60000)) << history->Err();
    EXPECT_NE(std::string::npos, history->Out().find("Anna"));
    EXPECT_NE(std::string::npos, history->Out().find("Bert"));
    ASSERT_EQ(0, Run({"due", "--within", "400", "--json"})) << Err();
    EXPECT_NE(std::string::npos, Out().find("Anna")) << Out();
}

TEST_F(FleetCliProgramTest, UsageErrorsOfTheFleetCommands)
{
    EXPECT_EQ(2, Run({"fleet", "drop"}));
    EXPECT_NE(std::string::npos, Err().find("init")) << Err();
    EXPECT_EQ(2, Run({"due", "--within", "-3"}));
    EXPECT_EQ(2, Run({"sync", "--port", "COM7"}));
}

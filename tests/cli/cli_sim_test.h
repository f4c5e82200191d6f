#pragma once
// Fixture of the command-line tests: the simulated interface on a pseudo-terminal behind COM7
// of a settings file in a fresh folder, and brenta-cli run against it.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "tests/cli/cli_program.h"
#include "tools/vexsim/vex_sim.h"

namespace clitest
{
// Polls cond every 10 ms until it holds (true) or timeoutMs have passed (false).
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class CliSimTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }

    // (Re)starts the simulator with cfg and writes the settings file for it.
    void Start(vexsim::Config cfg = {})
    {
        sim.reset();
        cfg.linkPath = dir / "com7";
        sim = std::make_unique<vexsim::VexSim>(cfg);
        ASSERT_TRUE(sim->Start());
        ini = dir / "brenta.ini";
        // The reading after a calibration is taken at once unless a test wants the wait.
        std::ofstream(ini) << "[General]\nCOMPort=COM7\n[Ports]\nCOM7=" << sim->DevicePath() << "\n"
                           << "[Calibration]\nVerifyDelay=" << verifyDelay << "\n"
                           << ExtraIni();
    }

    // Further lines of the settings file.
    virtual std::string ExtraIni() const { return std::string(); }

    // Runs brenta-cli with args and --ini; returns the exit status.
    int Run(std::vector<std::string> args, const std::vector<std::string>& env = {"LANG=C.UTF-8"},
            int timeoutMs = 60000)
    {
        args.push_back("--ini");
        args.push_back(ini);
        run = std::make_unique<CliRun>(dir.Path(), args, env);
        return run->Wait(timeoutMs);
    }
    std::string Out() const { return run->Out(); }
    std::string Err() const { return run->Err(); }

    std::string verifyDelay = "0";  // [Calibration] VerifyDelay of the settings file
    TempFolder dir;
    std::unique_ptr<vexsim::VexSim> sim;
    std::string ini;
    std::unique_ptr<CliRun> run;
};
}  // namespace clitest

// Transmitters driven side by side: each worker owns its connection and runs its jobs on its
// own thread, against simulated interfaces on real pseudo-terminals; a stop reaches the
// running job and drops the queued ones; the settings a worker reads are its own copy.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/config.h>

#include "core/settings.h"
#include "core/transmitter_worker.h"
#include "framework/ini_config.h"
#include "tests/link/link_test_util.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using linktest::ScopedConfig;

std::unique_ptr<vexsim::VexSim> StartSim(const std::string& serial)
{
    vexsim::Config config;
    config.transmitter.serialNumber = serial;
    auto sim = std::make_unique<vexsim::VexSim>(config);
    return sim->Start() ? std::move(sim) : nullptr;
}

PortAddress AddressOf(const vexsim::VexSim& sim)
{
    return PortAddress{wxString::FromUTF8(sim.DevicePath()), wxString::FromUTF8(sim.DevicePath())};
}

}  // namespace

TEST(TransmitterWorker, EachPortIsReadOnItsOwnThreadInTheOrderPosted)
{
    ScopedConfig ini;
    const std::vector<std::string> serials = {"SN100001", "SN100002", "SN100003"};
    std::vector<std::unique_ptr<vexsim::VexSim>> sims;
    std::vector<std::unique_ptr<TransmitterWorker>> workers;
    struct Seen
    {
        std::vector<std::string> steps;
        std::thread::id thread;
        wxString serial;
    };
    std::vector<Seen> seen(serials.size());
    const Settings settings = Settings::Load();
    for (size_t i = 0; i < serials.size(); ++i)
    {
        sims.push_back(StartSim(serials[i]));
        ASSERT_TRUE(sims.back());
        workers.push_back(std::make_unique<TransmitterWorker>(settings, AddressOf(*sims.back())));
    }
    for (size_t i = 0; i < workers.size(); ++i)
    {
        Seen& s = seen[i];
        workers[i]->PostOpen([&s](const ConnectionResult& r)
                             { s.steps.push_back(r.Reachable() ? "open" : "unreachable"); });
        workers[i]->Post(
            [&s](TransmitterConnection& c)
            {
                s.thread = std::this_thread::get_id();
                s.steps.push_back(c.Session().ReadTransmitter() ? "read" : "read failed");
                s.serial = c.Session().GetSerialNumber();
            });
        // Posted before Start: nothing runs yet.
        EXPECT_TRUE(s.steps.empty());
        workers[i]->Start();
    }
    for (auto& worker : workers)
        worker->WaitIdle();
    for (size_t i = 0; i < workers.size(); ++i)
    {
        SCOPED_TRACE(serials[i]);
        EXPECT_EQ(seen[i].steps, (std::vector<std::string>{"open", "read"}));
        EXPECT_EQ(seen[i].serial, serials[i]);
        EXPECT_NE(seen[i].thread, std::this_thread::get_id());
        EXPECT_TRUE(workers[i]->IsIdle());
        EXPECT_EQ(workers[i]->Connection().DevicePath(), sims[i]->DevicePath());
    }
    EXPECT_NE(seen[0].thread, seen[1].thread);
}

TEST(TransmitterWorker, AStopEndsTheRunningJobAndDropsTheQueuedOnes)
{
    ScopedConfig ini;
    auto sim = StartSim("SN200001");
    ASSERT_TRUE(sim);
    TransmitterWorker worker(Settings::Load(), AddressOf(*sim));
    std::atomic<bool> polling{false};
    bool stoppingSeen = false, laterRan = false;
    worker.PostOpen();
    worker.Post(
        [&](TransmitterConnection& c)
        {
            // A poll that runs until the session is told to stop.
            MeasuredValues values;
            while (!c.Session().IsStopping())
            {
                c.Session().ReadValues(&values);
                polling.store(true);
            }
            stoppingSeen = true;
        });
    worker.Post([&](TransmitterConnection&) { laterRan = true; });
    worker.Start();
    while (!polling.load())
        std::this_thread::yield();
    worker.RequestStop();
    worker.WaitIdle();
    worker.Post([&](TransmitterConnection&) { laterRan = true; });
    worker.WaitIdle();
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_TRUE(stoppingSeen);
    EXPECT_FALSE(laterRan);
}

TEST(TransmitterWorker, ADestroyedWorkerNeverRanItsJobWithoutStart)
{
    ScopedConfig ini;
    bool ran = false;
    {
        TransmitterWorker worker(Settings::Load(), PortAddress{wxT("COM9"), wxT("/nonexistent")});
        worker.Post([&](TransmitterConnection&) { ran = true; });
        worker.WaitIdle();  // not started: returns at once
    }
    EXPECT_FALSE(ran);
}

TEST(SettingsSnapshot, ReadsAsTheStoreDidAndKeepsToItself)
{
    ::setenv("BRENTA_SNAPSHOT_TEST", "gas-7", 1);
    ScopedConfig ini(
        "[Calibration]\nGasId=${BRENTA_SNAPSHOT_TEST}\\A\nStableWindow=45\n"
        "[Ports]\nCOM3=/dev/ttyUSB0\n[Service]\nTechnician= R. Lind \n[Deep/Group]\nKey=v\n");
    wxConfigBase* store = wxConfigBase::Get(false);
    store->SetPath(wxT("/Service"));
    const Settings original = Settings::Load();
    const Settings snapshot = original.Snapshot();
    ASSERT_NE(snapshot.Store(), store);
    // The store's own current group is as it was.
    EXPECT_EQ(store->GetPath(), wxT("/Service"));
    EXPECT_EQ(snapshot.LastGas().id, original.LastGas().id);
    EXPECT_TRUE(snapshot.LastGas().id.StartsWith(wxT("gas-7")));
    EXPECT_EQ(snapshot.Stability().window, 45);
    EXPECT_EQ(snapshot.Service().technician, wxT("R. Lind"));
    EXPECT_EQ(snapshot.Store()->Read(wxT("/Ports/COM3"), wxString()), wxT("/dev/ttyUSB0"));
    EXPECT_EQ(snapshot.Store()->Read(wxT("/Deep/Group/Key"), wxString()), wxT("v"));

    // Later changes on either side stay there; the copy has no file to write.
    store->Write(wxT("/Service/Technician"), wxT("Someone Else"));
    ReferenceGas gas = snapshot.LastGas();
    gas.id = wxT("copy only");
    snapshot.RememberGas(gas);
    EXPECT_EQ(snapshot.Service().technician, wxT("R. Lind"));
    EXPECT_TRUE(original.LastGas().id.StartsWith(wxT("gas-7")));
    ::unsetenv("BRENTA_SNAPSHOT_TEST");
}

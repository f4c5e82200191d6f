// The line side of the simulated VexInterface: finding request frames among garbage, the
// request log, the published link, hang-up and wire-speed pacing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "raw_client.h"
#include "vex_sim.h"

using rawclient::Bytes;
using rawclient::Client;
using rawclient::Frame;
using vexsim::VexSim;

namespace
{

const Bytes kVersionAnswer = Frame(0x5A, {0x06, 0x00, '4', '1'});

TEST(VexSimLine, FindsRequestsAmongGarbageAndBrokenFrames)
{
    VexSim sim;
    ASSERT_TRUE(sim.Start());
    Client client(sim.DevicePath());
    ASSERT_TRUE(client.IsOpen());

    // A stray byte whose length field promises more than will come, a frame with a wrong
    // checksum, then a good request: only the good one is logged and answered.
    Bytes line{0x13, 0x5A, 0x00, 0x5B};
    Bytes good = Frame(0x52, {210});
    line.insert(line.end(), good.begin(), good.end());
    ASSERT_TRUE(client.Send(line));
    EXPECT_EQ(client.ReadN(5, 3000), Frame(0x52, {0x06, 0x00}));

    // A request written in pieces is still one request.
    Bytes req = Frame(0x55, {0x01, 0x10, 2});
    ASSERT_TRUE(client.Send(Bytes(req.begin(), req.begin() + 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a gap inside the frame
    ASSERT_TRUE(client.Send(Bytes(req.begin() + 2, req.end())));
    EXPECT_EQ(client.ReadN(5, 3000), Frame(0x55, {0x15, 0x00}));  // no unlock yet

    auto log = sim.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 0x52);
    EXPECT_EQ(log[0].data, (Bytes{210}));
    EXPECT_EQ(log[1].command, 0x55);
    EXPECT_EQ(log[1].data, (Bytes{0x01, 0x10, 2}));
    EXPECT_GT(log[0].timeMs, 0);
    EXPECT_LE(log[0].timeMs, log[1].timeMs);
    EXPECT_EQ(sim.RequestCount(0x55), 1u);
    EXPECT_EQ(sim.RequestCount(0x5A), 0u);
    sim.ClearLog();
    EXPECT_EQ(sim.RequestCount(), 0u);
    EXPECT_FALSE(sim.WaitForRequests(1, 10));
}

TEST(VexSimLine, LinkIsPublishedReplacedAndRemoved)
{
    rawclient::TempDir dir;
    const std::string link = dir / "com7";
    ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0);  // stale link of an earlier run
    {
        vexsim::Config c;
        c.linkPath = link;
        VexSim sim(c);
        ASSERT_TRUE(sim.Start());
        EXPECT_EQ(sim.DevicePath(), link);
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), sim.SlavePath());
        Client client(link);
        bool ok;
        EXPECT_EQ(client.Transact(0x5A, {}, &ok), (Bytes{0x06, 0x00, '4', '1'}));
    }
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);

    // A file that is not a link is never replaced.
    std::ofstream(dir / "file") << "keep";
    vexsim::Config c;
    c.linkPath = dir / "file";
    VexSim sim(c);
    EXPECT_FALSE(sim.Start());
    std::string content;
    std::ifstream(dir / "file") >> content;
    EXPECT_EQ(content, "keep");
}

TEST(VexSimLine, HangUpNowIsSeenByTheClientAndANewSimulatorTakesOver)
{
    rawclient::TempDir dir;
    vexsim::Config c;
    c.linkPath = dir / "com";
    VexSim sim(c);
    ASSERT_TRUE(sim.Start());
    Client client(sim.DevicePath());
    ASSERT_TRUE(client.IsOpen());
    sim.HangUpNow();
    EXPECT_FALSE(sim.IsRunning());
    EXPECT_TRUE(client.WaitHangUp(3000));

    VexSim next(c);
    ASSERT_TRUE(next.Start());
    Client again(next.DevicePath());
    bool ok;
    EXPECT_EQ(again.Transact(0x5A, {}, &ok), (Bytes{0x06, 0x00, '4', '1'}));
}

TEST(VexSimLine, ClientReopeningTheDeviceIsServed)
{
    VexSim sim;
    ASSERT_TRUE(sim.Start());
    for (int i = 0; i < 3; ++i)
    {
        Client client(sim.DevicePath());
        bool ok;
        EXPECT_EQ(client.Transact(0x5A, {}, &ok), (Bytes{0x06, 0x00, '4', '1'})) << i;
    }
}

double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

TEST(VexSimLine, PacedAnswersTakeAtLeastTheirWireTime)
{
    vexsim::Config c;
    c.baud = 9600;
    VexSim sim(c);
    ASSERT_TRUE(sim.Start());
    Client client(sim.DevicePath());
    // A block read of 64 bytes: 6 request bytes and 69 answer bytes, 75 * 10 bits at 9600 baud.
    bool ok;
    client.Transact(0x50, {0x80, 0, 0}, &ok);
    ASSERT_TRUE(ok);
    const auto start = std::chrono::steady_clock::now();
    Bytes a = client.Transact(0x55, {0x01, 0x00, 64}, &ok);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(ok);
    EXPECT_EQ(a.size(), 66u);
    EXPECT_GE(seconds, 0.9 * 75 * 10 / 9600.0);  // a lower bound only: the pacing cannot be skipped

    // Idle simulator: no busy waiting between requests.
    const double cpu = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(CpuSeconds() - cpu, 0.1);
}

}  // namespace

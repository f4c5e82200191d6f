// Fault rules of the simulated VexInterface, seen as raw bytes by a client on the pty.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "raw_client.h"
#include "vex_sim.h"

using rawclient::Bytes;
using rawclient::Client;
using rawclient::Frame;
using vexsim::FaultKind;
using vexsim::FaultRule;
using vexsim::VexSim;

namespace
{

// Long enough for any answer to have arrived: the simulator answers within microseconds, a
// split answer within a few pauses of at most 6 ms.
constexpr int kQuietMs = 150;

// Gives each test its own simulator, link folder and connected client, so a rule left over in one
// test cannot reach the next.
class FaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vexsim::Config c;
        c.linkPath = dir / "com";
        sim = std::make_unique<VexSim>(c);
        ASSERT_TRUE(sim->Start());
        client = std::make_unique<Client>(sim->DevicePath());
        ASSERT_TRUE(client->IsOpen());
    }
    // Sends one request and collects every byte that comes back.
    Bytes Exchange(uint8_t cmd, const Bytes& data)
    {
        EXPECT_TRUE(client->Send(Frame(cmd, data)));
        // Waits for silence instead of a byte count, so surplus bytes show up in the comparison as
        // well. An exchange without an answer costs the full kQuietMs.
        return client->ReadUntilQuiet(kQuietMs);
    }

    // Members are destroyed from the bottom up: the client closes first, then the simulator goes,
    // and last the folder that holds its link.
    rawclient::TempDir dir;
    std::unique_ptr<VexSim> sim;
    std::unique_ptr<Client> client;
};

const Bytes kVersionAnswer = Frame(0x5A, {0x06, 0x00, '4', '1'});
const Bytes kSingleWrite{0x10, 0x90, 0x77};  // bus write of 0x77 at customer 0x90

TEST_F(FaultTest, SilenceAndRefuseDoNotCarryOutTheRequest)
{
    const uint8_t before = sim->Customer(0x90);
    // A rule given only a kind affects a single request here, so each AddFault is paired with one
    // Exchange.
    sim->AddFault({FaultKind::Silence});
    EXPECT_TRUE(Exchange(0x50, kSingleWrite).empty());
    sim->AddFault({FaultKind::Refuse});
    EXPECT_EQ(Exchange(0x50, kSingleWrite), Frame(0x50, {0x15, 0x00}));
    EXPECT_EQ(sim->Customer(0x90), before);
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_EQ(sim->RequestCount(0x50), 2u);  // faulted requests are still logged
    EXPECT_EQ(Exchange(0x50, kSingleWrite), Frame(0x50, {0x06, 0x00}));  // rules spent
    EXPECT_EQ(sim->Customer(0x90), 0x77);
}

TEST_F(FaultTest, GarbageComesBeforeTheCorrectAnswer)
{
    sim->AddFault({FaultKind::Garbage});
    Bytes got = Exchange(0x5A, {});
    ASSERT_GT(got.size(), kVersionAnswer.size());
    // The garbage is 1 to 8 bytes long, and the correct answer must follow as the very last bytes.
    EXPECT_LE(got.size(), kVersionAnswer.size() + 8);
    EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(kVersionAnswer.size()), got.end()),
              kVersionAnswer);
    // Checks just the bytes before the answer: with 10 bytes received and an answer of 7, i runs
    // from 0 to 2. None may equal the command code, or a client searching for it would start its
    // frame too early.
    for (size_t i = 0; i + kVersionAnswer.size() < got.size(); ++i)
        EXPECT_NE(got[i], 0x5A);
}

TEST_F(FaultTest, SplitAnswerArrivesComplete)
{
    // The fields after the kind are command, number of matches to skip, and count; -1 keeps the
    // rule active for all five reads. Limiting it to 0x55 leaves the unlock on the next line
    // unsplit.
    sim->AddFault({FaultKind::Split, 0x55, 0, -1});
    ASSERT_EQ(Exchange(0x50, {0x80, 0, 0}), Frame(0x50, {0x06, 0x00}));
    for (int i = 0; i < 5; ++i)
    {
        Bytes expected{0x06, 0x00};
        for (int a = 0; a < 64; ++a)
            expected.push_back(sim->Factory(a));
        EXPECT_EQ(Exchange(0x55, {0x01, 0x00, 64}), Frame(0x55, expected));
    }
}

TEST_F(FaultTest, BadChecksumAnswerIsTheOnlyAnswerButTheRequestIsCarriedOut)
{
    sim->AddFault({FaultKind::BadChecksum});
    Bytes expected = Frame(0x50, {0x06, 0x00});
    // The sum 0x50 + 0x02 + 0x06 + 0x00 is 0x58, so 0x59 is expected on the wire.
    expected.back() = static_cast<uint8_t>(expected.back() + 1);
    EXPECT_EQ(Exchange(0x50, kSingleWrite), expected);
    EXPECT_EQ(sim->Customer(0x90), 0x77);
}

TEST_F(FaultTest, StaleAndDoubleAnswersSurroundTheRightOne)
{
    sim->AddFault({FaultKind::StaleAnswer});
    Bytes got = Exchange(0x5A, {});
    // The stale answer is a complete 5-byte frame: command, length, two data bytes and checksum.
    // Its checksum is valid, so only the foreign command code gives it away.
    ASSERT_EQ(got.size(), 5 + kVersionAnswer.size());
    EXPECT_NE(got[0], 0x5A);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), Frame(got[0], {0x06, 0x00}));
    EXPECT_EQ(Bytes(got.begin() + 5, got.end()), kVersionAnswer);

    sim->AddFault({FaultKind::DoubleAnswer});
    Bytes twice = kVersionAnswer;
    twice.insert(twice.end(), kVersionAnswer.begin(), kVersionAnswer.end());
    EXPECT_EQ(Exchange(0x5A, {}), twice);
}

TEST_F(FaultTest, RulesMatchCommandSkipAndCount)
{
    sim->AddFault({FaultKind::Refuse, 0x52, 1, 2});
    const Bytes ok = Frame(0x52, {0x06, 0x00}), refused = Frame(0x52, {0x15, 0x00});
    EXPECT_EQ(Exchange(0x5A, {}), kVersionAnswer);  // other command: not counted
    EXPECT_EQ(Exchange(0x52, {210}), ok);           // skipped
    EXPECT_EQ(Exchange(0x52, {210}), refused);
    EXPECT_EQ(Exchange(0x52, {210}), refused);
    EXPECT_EQ(Exchange(0x52, {210}), ok);  // count used up

    // A command of -1 matches any request and a count of -1 never runs out, so the silence lasts
    // until ClearFaults.
    sim->AddFault({FaultKind::Silence, -1, 0, -1});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Exchange(0x54, {100}).empty());
    sim->ClearFaults();
    EXPECT_EQ(Exchange(0x54, {100}), Frame(0x54, {0x06, 0x00}));
}

TEST_F(FaultTest, HangUpClosesTheLineBeforeAnswering)
{
    sim->AddFault({FaultKind::HangUp, 0x50});
    EXPECT_EQ(Exchange(0x5A, {}), kVersionAnswer);
    // Send is used without Exchange because no answer can come; the hang-up itself is what the
    // client waits for.
    ASSERT_TRUE(client->Send(Frame(0x50, kSingleWrite)));
    EXPECT_TRUE(client->WaitHangUp(3000));
    EXPECT_FALSE(sim->IsRunning());
    // The request that triggered the hang-up is logged as the second one, although its write was
    // not carried out.
    EXPECT_TRUE(sim->WaitForRequests(2, 3000));
    EXPECT_TRUE(sim->Writes().empty());
    EXPECT_NE(access(sim->DevicePath().c_str(), F_OK), 0);  // the link went with the line
    EXPECT_FALSE(Client(sim->DevicePath()).IsOpen());
}

}  // namespace

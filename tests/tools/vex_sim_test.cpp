// The simulated VexInterface answering over its real pseudo-terminal: command answers, memory,
// measured values, frame search on the request side, the request log, hang-up and pacing.

#include "vex_sim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "raw_client.h"

using rawclient::Bytes;
using rawclient::Client;
using rawclient::Frame;
using vexsim::Config;
using vexsim::VexSim;

namespace
{

// Both values are non-zero and so differ from the pair 0, 0 that unlocks a simulator with a
// default configuration. Tests get wrong values by flipping the lowest bit.
constexpr uint8_t kUnlockAddr = 0x12, kUnlockValue = 0xA5;

Config TestConfig()
{
    Config c;
    c.unlockAddress = kUnlockAddr;
    c.unlockValue = kUnlockValue;
    // The two bytes differ, so a test can tell whether the low part (0x34) and the high part
    // (0x12) were swapped.
    c.transmitter.deviceType = 0x1234;
    c.transmitter.serialNumber = "SN123456";
    return c;
}

// A started simulator with one client on its slave.
class SimTest : public ::testing::Test
{
protected:
    // The ASSERT macros return from this helper only, but a failure during SetUp still keeps the
    // test body from running.
    void StartSim(Config c = TestConfig())
    {
        sim = std::make_unique<VexSim>(c);
        ASSERT_TRUE(sim->Start());
        client = std::make_unique<Client>(sim->DevicePath());
        ASSERT_TRUE(client->IsOpen());
    }
    void SetUp() override { StartSim(); }

    // Expects a well-formed answer frame with the right command and checksum. A refusal is such a
    // frame too, so it comes back as data (kRefused) and does not fail here.
    Bytes Ask(uint8_t cmd, const Bytes& data)
    {
        bool ok;
        Bytes a = client->Transact(cmd, data, &ok);
        EXPECT_TRUE(ok) << "no valid answer to command " << int(cmd);
        return a;
    }
    // Checks only that the request was acknowledged. A wrong address or value gets the same 0x06,
    // 0x00, so whether the unlock worked shows only in a later block access.
    void Unlock(uint8_t addr = kUnlockAddr, uint8_t value = kUnlockValue)
    {
        EXPECT_EQ(Ask(0x50, {0x80, addr, value}), (Bytes{0x06, 0x00}));
    }
    Bytes BlockWrite(uint8_t addr, const Bytes& bytes, uint8_t pw = kUnlockValue)
    {
        // The header is control byte, start address, two fixed bytes and the password byte; the
        // data to store follows directly.
        Bytes d{0x10, addr, 5, 0x02, pw};
        d.insert(d.end(), bytes.begin(), bytes.end());
        return Ask(0x57, d);
    }

    // The client is declared last and therefore closes its descriptor before the simulator is
    // destroyed.
    std::unique_ptr<VexSim> sim;
    std::unique_ptr<Client> client;
};

const Bytes kOk{0x06, 0x00};
const Bytes kRefused{0x15, 0x00};

TEST_F(SimTest, VersionAnswerBytesOnTheWire)
{
    // Writes the request as literal bytes instead of using Frame, so the wire format is checked
    // without the helper. The answer's checksum is 0x5A + 0x04 + 0x06 + 0x00 + 0x34 + 0x31 = 0xC9.
    ASSERT_TRUE(client->Send({0x5A, 0x00, 0x5A}));
    EXPECT_EQ(client->ReadN(7, 3000), (Bytes{0x5A, 0x04, 0x06, 0x00, '4', '1', 0xC9}));
}

TEST_F(SimTest, AnswersEachInterfaceCommand)
{
    // One request and its complete answer data per row. No row unlocks anything, which the block
    // read near the end depends on.
    struct Case
    {
        uint8_t cmd;
        Bytes data, answer;
    } cases[] = {
        {0x5A, {}, {0x06, 0x00, '4', '1'}},
        {0x52, {210}, kOk},
        {0x54, {100}, kOk},
        {0x51, {0x11}, {0x06, 0x00, 0x34}},  // type low
        {0x51, {0x41}, {0x06, 0x00, 0x12}},  // type high
        {0x51, {0x21}, {0x06, 0x00, 0x01}},  // subgroup
        {0x51, {0x31}, {0x06, 0x00, 0x0b}},  // measurands
        {0x51, {0x99}, kRefused},            // unknown control byte
        {0x50, {0x77, 0, 0}, kRefused},
        {0x55, {0x01, 0x5c, 4}, kRefused},  // block read before any unlock
        {0x42, {}, kRefused},               // not an interface command
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(c.cmd, c.data), c.answer) << "command " << int(c.cmd);
    sim->SetFirmware('3', '9');
    EXPECT_EQ(Ask(0x5A, {}), (Bytes{0x06, 0x00, '3', '9'}));
}

TEST_F(SimTest, BlockReadsNeedTheUnlockAndWrapAt256)
{
    Unlock(kUnlockAddr, kUnlockValue ^ 1);  // wrong value: answered, but blocks stay refused
    EXPECT_EQ(Ask(0x55, {0x01, 0x5c, 8}), kRefused);
    Unlock(kUnlockAddr ^ 1, kUnlockValue);  // wrong address
    EXPECT_EQ(Ask(0x55, {0x51, 0x58, 8}), kRefused);
    Unlock();

    Bytes range = Ask(0x55, {0x01, 0x5c, 8});
    ASSERT_EQ(range.size(), 10u);
    float low, high;
    // Bytes 0 and 1 are the status, so the two floats start at 2 and 6. memcpy avoids an unaligned
    // access; the values are read in the byte order of the host.
    std::memcpy(&low, &range[2], 4);
    std::memcpy(&high, &range[6], 4);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 2000.0f);

    // 0xf0..0xff and 0x00..0x0f: the serial number's tail, then the start of the area.
    Bytes wrapped = Ask(0x55, {0x01, 0xf0, 32});
    ASSERT_EQ(wrapped.size(), 34u);
    // The mask carries the address over the end of the area: i = 15 reads 0xff and i = 16 reads
    // 0x00.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(wrapped[2 + i], sim->Factory((0xf0 + i) & 0xff)) << i;
    // The serial number field is 16 bytes long from 0xee, and a shorter number is filled up with
    // nulls.
    Bytes serial = Ask(0x55, {0x01, 0xee, 16});
    EXPECT_EQ(std::string(serial.begin() + 2, serial.end()),
              std::string("SN123456") + std::string(8, '\0'));

    // Factory-state customer words: offset 0, gain 0x8000, points 0 and 2000; date 0 0 0.
    EXPECT_EQ(Ask(0x55, {0x51, 0x58, 8}), (Bytes{0x06, 0x00, 0, 0, 0x00, 0x80, 0, 0, 0xD0, 0x07}));
    // The interval word, low byte first: 150, because TestConfig leaves intervalTenths at its
    // default.
    EXPECT_EQ(Ask(0x55, {0x51, 0xc6, 2}), (Bytes{0x06, 0x00, 150, 0}));

    EXPECT_EQ(Ask(0x55, {0x02, 0x00, 4}), kRefused);    // no such area
    EXPECT_EQ(Ask(0x55, {0x01, 0x00, 254}), kRefused);  // answer would not fit a frame
    // The length field is one byte. Two status bytes and 253 data bytes make 255, the most it can
    // hold; 254 would need 256.
    EXPECT_EQ(Ask(0x55, {0x01, 0x00, 253}).size(), 255u);
}

TEST_F(SimTest, BlockWritesChangeTheCustomerAreaAndAreLogged)
{
    EXPECT_EQ(BlockWrite(0x80, {10, 3, 5}), kRefused);  // not unlocked yet
    Unlock();
    // Four bytes from 0xfe run over the end of the area, so the last two land at 0x00 and 0x01.
    EXPECT_EQ(BlockWrite(0xfe, {1, 2, 3, 4}), kOk);
    EXPECT_EQ(sim->Customer(0xfe), 1);
    EXPECT_EQ(sim->Customer(0xff), 2);
    EXPECT_EQ(sim->Customer(0x00), 3);
    EXPECT_EQ(sim->Customer(0x01), 4);
    EXPECT_EQ(Ask(0x55, {0x51, 0xfe, 4}), (Bytes{0x06, 0x00, 1, 2, 3, 4}));

    // Each of the following three writes has exactly one wrong part while the unlock is in force,
    // so each check is tested alone. The stored byte must survive all of them.
    const uint8_t before = sim->Customer(0x80);
    EXPECT_EQ(BlockWrite(0x80, {9}, kUnlockValue ^ 1), kRefused);            // wrong password byte
    EXPECT_EQ(Ask(0x57, {0x10, 0x80, 5, 0x03, kUnlockValue, 9}), kRefused);  // wrong fixed byte
    EXPECT_EQ(Ask(0x57, {0x01, 0x80, 5, 0x02, kUnlockValue, 9}), kRefused);  // factory area
    EXPECT_EQ(sim->Customer(0x80), before);

    auto writes = sim->Writes();
    // Refused writes leave no entry, neither the one before the unlock nor the three after it, and
    // the wrapped write counts as one.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].control, 0x10);
    EXPECT_EQ(writes[0].address, 0xfe);
    EXPECT_EQ(writes[0].bytes, (Bytes{1, 2, 3, 4}));
}

TEST_F(SimTest, AutoCalibrationByteThroughSingleBusTransactions)
{
    // A single byte travels in separate steps: this request writes it, the next one sets the
    // address to read, and command 0x51 with 0x51 fetches the byte found there.
    EXPECT_EQ(Ask(0x50, {0x10, 0xd9, 0x01}), kOk);  // no unlock needed for single writes
    EXPECT_EQ(Ask(0x50, {0x50, 0x00, 0xd9}), kOk);
    EXPECT_EQ(Ask(0x51, {0x51}), (Bytes{0x06, 0x00, 0x01}));
    ASSERT_EQ(sim->Writes().size(), 1u);
    EXPECT_EQ(sim->Writes()[0].address, 0xd9);

    vexsim::TransmitterConfig deaf = TestConfig().transmitter;
    deaf.autoCalAcknowledges = false;
    sim->SetTransmitter(deaf);
    // SetTransmitter puts the customer area back to its factory state, so the 1 written above is
    // gone. From here on the write is still acknowledged, but the byte reads back as 0.
    EXPECT_EQ(sim->Customer(0xd9), 0);
    EXPECT_EQ(Ask(0x50, {0x10, 0xd9, 0x01}), kOk);
    EXPECT_EQ(Ask(0x50, {0x50, 0x00, 0xd9}), kOk);
    EXPECT_EQ(Ask(0x51, {0x51}), (Bytes{0x06, 0x00, 0x00}));
}

// Joins two bytes, low byte first: 0xD0, 0x07 gives 0x07D0 = 2000. The position counts from the
// start of the answer data, so the first value is at 2, behind the status.
uint16_t Word(const Bytes& a, size_t at)
{
    return static_cast<uint16_t>(a[at] | (a[at + 1] << 8));
}

TEST_F(SimTest, ValuesFollowTheSelectionAndTheCustomerCorrection)
{
    // Each further bit in the upper half of the selection byte adds one word to the answer, in the
    // order humidity, temperature, latest reading, averaged reading. With 0x31 two bits are set,
    // so the answer has 2 + 2 * 2 = 6 bytes.
    struct Sel
    {
        uint8_t sel;
        size_t values;
    } sels[] = {{0x01, 0}, {0x11, 1}, {0x31, 2}, {0x71, 3}, {0xF1, 4}};
    for (const Sel& s : sels)
    {
        Bytes a = Ask(0x58, {0x01, s.sel, 25});
        ASSERT_EQ(a.size(), 2 + 2 * s.values) << int(s.sel);
        if (s.values >= 1)
        {
            EXPECT_EQ(Word(a, 2), 45);
        }  // humidity as configured
        if (s.values >= 2)
        {
            EXPECT_EQ(Word(a, 4), 23);
        }  // temperature 22.5, rounded
        if (s.values >= 3)
        {
            EXPECT_EQ(Word(a, 6), 1006);
        }  // the latest reading, 6 ppm above
        if (s.values >= 4)
        {
            EXPECT_EQ(Word(a, 8), 1000);
        }  // factory state: uncorrected
    }

    // The expected reading is uncorrected * gain / 32768 + offset, rounded and kept within 0 to
    // 65535. A gain of 32768 therefore means a factor of 1. In the second row the latest reading
    // is 1046 * 31508 / 32768 = 1005.78, which gives 1006; in the last row the result is about
    // 130098 and stops at 65535.
    struct Corr
    {
        double uncorrected;
        uint16_t gain;
        int16_t offset;
        uint16_t reading;     // averaged
        uint16_t unaveraged;  // from the uncorrected reading + 6 ppm, under the same correction
    } corrs[] = {
        {1000, 32768, 0, 1000, 1006},
        {1040, 31508, 0, 1000, 1006},   // 1000.0098
        {420, 33183, -25, 400, 406},    // 425.32 - 25
        {700, 25206, 462, 1000, 1005},  // 538.44 + 462
        {10, 32768, -50, 0, 0},         // clamped at 0
        {65000, 65535, 100, 65535, 65535},
    };
    for (const Corr& c : corrs)
    {
        // Stores offset and gain as the two words at 0x58, low byte first. A negative offset goes
        // in as two's complement: -25 is 0xFFE7 and is stored as 0xE7, 0xFF.
        sim->SetCustomer(0x58,
                         {static_cast<uint8_t>(c.offset & 0xff),
                          static_cast<uint8_t>((c.offset >> 8) & 0xff),
                          static_cast<uint8_t>(c.gain & 0xff), static_cast<uint8_t>(c.gain >> 8)});
        sim->SetUncorrectedCo2(c.uncorrected);
        Bytes a = Ask(0x58, {0x01, 0xF1, 25});
        ASSERT_EQ(a.size(), 10u);
        EXPECT_EQ(Word(a, 6), c.unaveraged) << c.uncorrected << " " << c.gain << " " << c.offset;
        EXPECT_EQ(Word(a, 8), c.reading) << c.uncorrected << " " << c.gain << " " << c.offset;
    }
    EXPECT_TRUE(sim->Writes().empty());  // SetCustomer is test set-up, not a logged write
}

TEST_F(SimTest, AbsentTransmitterRefusesBusCommandsButTheBoxAnswers)
{
    // Commands that need the transmitter are refused with a regular answer frame, not with
    // silence; commands 0x5A and 0x52 are handled by the interface itself and keep working.
    sim->SetPresent(false);
    const std::pair<uint8_t, Bytes> bus[] = {{0x50, {0x80, kUnlockAddr, kUnlockValue}},
                                             {0x51, {0x11}},
                                             {0x55, {0x01, 0x5c, 8}},
                                             {0x57, {0x10, 0x80, 5, 0x02, kUnlockValue, 1}},
                                             {0x58, {0x01, 0xF1, 25}}};
    for (const auto& b : bus)
        EXPECT_EQ(Ask(b.first, b.second), kRefused) << int(b.first);
    EXPECT_EQ(Ask(0x5A, {}), (Bytes{0x06, 0x00, '4', '1'}));
    EXPECT_EQ(Ask(0x52, {210}), kOk);
    sim->SetPresent(true);
    EXPECT_EQ(Ask(0x51, {0x31}), (Bytes{0x06, 0x00, 0x0b}));
}

TEST_F(SimTest, FactoryStateFollowsTheTransmitterConfig)
{
    // Starts from a default transmitter, not from TestConfig. The unlock pair belongs to the
    // simulator's configuration, so Unlock still works after SetTransmitter.
    vexsim::TransmitterConfig tc;
    // The fractions show that the customer words are cut off and not rounded: 400.7 becomes 400
    // (0x0190) and 5000.9 becomes 5000 (0x1388).
    tc.rangeLow = 400.7f;
    tc.rangeHigh = 5000.9f;
    tc.calYear = 10;
    tc.calMonth = 3;
    tc.calDay = 5;
    tc.intervalTenths = 600;
    sim->SetTransmitter(tc);
    Unlock();
    EXPECT_EQ(Ask(0x55, {0x51, 0x58, 8}),
              (Bytes{0x06, 0x00, 0, 0, 0x00, 0x80, 0x90, 0x01, 0x88, 0x13}));  // 400, 5000
    // The calibration date is stored twice, at 0x80 and at 0x8c, and both copies must follow the
    // configuration.
    EXPECT_EQ(Ask(0x55, {0x51, 0x80, 3}), (Bytes{0x06, 0x00, 10, 3, 5}));
    EXPECT_EQ(Ask(0x55, {0x51, 0x8c, 3}), (Bytes{0x06, 0x00, 10, 3, 5}));
    // 600 is 0x0258, sent low byte first.
    EXPECT_EQ(Ask(0x55, {0x51, 0xc6, 2}), (Bytes{0x06, 0x00, 0x58, 0x02}));
}

}  // namespace

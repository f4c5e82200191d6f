// Thousands of bus operations through the simulated VexInterface with faults on the line
// (answers split at random points, garbage, stale and doubled answers, broken checksums):
// every operation must succeed (a fault costs at most one retry) and every answer must be the
// right one.
#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "link/vexbus_protocol.h"
#include "link_test_util.h"

#include "vex_sim.h"

#include <random>

using linktest::ScopedConfig;

TEST(LinkStress, ThousandsOfOperationsWithFaultsOnTheLine)
{
    vexsim::Config cfg;
    cfg.unlockValue = 0x5C;
    cfg.unlockAddress = 0x01;
    cfg.seed = 7;
    vexsim::VexSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    ScopedConfig ini("[Ports]\nCOM4=" + sim.DevicePath() + "\n[VexBus]\nPW=0x5C\nPWAddr=1\n");
    wxMySerialPort port;
    MyVexBusProtocol protocol;
    protocol.SetSerialPort(&port);
    protocol.SetRxGapTimeout(0);
    TransmitterConnection::ReadBusSettings(ini.Config(), protocol);
    // A fault that hides an answer costs one time-out; keep it short so the run stays brief,
    // yet longer than a simulator thread held up on a loaded machine (a split answer whose
    // second half came 113 ms late has been seen), or the retry meets the first answer's tail.
    protocol.SetTimeout(250);
    port.AttachProtocol(&protocol);
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM4")));
    ASSERT_EQ("4.1", protocol.GetVersion());
    ASSERT_EQ(1, protocol.ReadFactoryMemory(0, 0, nullptr));  // the unlock step, once

    std::mt19937 random(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    using K = vexsim::FaultKind;
    int faults[8] = {};
    int operations = 0;
    uint8_t customer[256];
    for (int i = 0; i < 256; ++i)
        customer[i] = sim.Customer(i);

    const int kOperations = 2500;
    for (int n = 0; n < kOperations; ++n)
    {
        // About one operation in three meets a fault on its first request.
        const int roll = pick(0, 99);
        K kind = K::Split;
        bool fault = true;
        if (roll < 16)
            kind = K::Split;
        else if (roll < 22)
            kind = K::StaleAnswer;
        else if (roll < 28)
            kind = K::DoubleAnswer;
        else if (roll < 30)
            kind = K::Garbage;
        else if (roll < 31)
            kind = K::BadChecksum;
        else
            fault = false;
        if (fault)
        {
            sim.AddFault({kind, -1, 0, 1});
            ++faults[static_cast<int>(kind)];
        }

        const int op = pick(0, 3);
        if (op == 0)
        {
            const uint8_t address = static_cast<uint8_t>(pick(0, 255));
            const int length = pick(1, 64);
            uint8_t buffer[64];
            ASSERT_EQ(1, protocol.ReadBlock(0x01, address, length, buffer)) << n;
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(sim.Factory((address + i) & 0xFF), buffer[i]) << n << " at " << i;
        }
        else if (op == 1)
        {
            uint16_t type = 0;
            ASSERT_EQ(1, protocol.ReadDeviceType(&type)) << n;
            ASSERT_EQ(123, type) << n;
        }
        else if (op == 2)
        {
            double h = -1, t = -1, c1 = -1, c2 = -1;
            ASSERT_EQ(1, protocol.ReadValues(4, &h, &t, &c1, &c2)) << n;
            ASSERT_EQ(45, h) << n;
            ASSERT_EQ(1006, c1) << n;  // unaveraged
            ASSERT_EQ(1000, c2) << n;  // averaged
        }
        else
        {
            // Write a few customer bytes outside the calibration words, then read them back.
            const uint8_t address = static_cast<uint8_t>(0xE0 + pick(0, 15));
            const int length = pick(1, 8);
            uint8_t data[8];
            for (int i = 0; i < length; ++i)
                data[i] = static_cast<uint8_t>(pick(0, 255));
            ASSERT_EQ(1, protocol.WriteBlock(0x10, address, length, data)) << n;
            for (int i = 0; i < length; ++i)
                customer[(address + i) & 0xFF] = data[i];
            uint8_t back[8];
            ASSERT_EQ(1, protocol.ReadBlock(0x51, address, length, back)) << n;
            ASSERT_EQ(0, std::memcmp(data, back, static_cast<size_t>(length))) << n;
        }
        ++operations;
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(customer[i], sim.Customer(i)) << i;
    EXPECT_EQ(kOperations, operations);
    std::printf(
        "stress: %d operations, %zu requests; faults split %d stale %d double %d garbage %d "
        "badchecksum %d\n",
        operations, sim.RequestCount(), faults[static_cast<int>(K::Split)],
        faults[static_cast<int>(K::StaleAnswer)], faults[static_cast<int>(K::DoubleAnswer)],
        faults[static_cast<int>(K::Garbage)], faults[static_cast<int>(K::BadChecksum)]);
    port.AttachProtocol(nullptr);
}

// The Windows serial device against the simulated VexInterface: scripts/test_windows.sh runs
// the Linux simulator on a pseudo-terminal and maps a COM port of the Wine prefix to it
// (dosdevices/comN), then names that port in BRENTA_WIN_SIM_PORT. Without it these tests are
// skipped.

#include "link/serial_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace
{

// Wine lets a second program open a COM port that is held without sharing (real Windows
// refuses it); the exclusive-access check only holds on Windows itself.
bool UnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string SimPort()
{
    const char* p = std::getenv("BRENTA_WIN_SIM_PORT");
    return p ? p : "";
}

std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f = {command, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : f)
        sum = static_cast<uint8_t>(sum + b);
    f.push_back(sum);
    return f;
}

class WinSerialSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SimPort().empty())
            GTEST_SKIP() << "BRENTA_WIN_SIM_PORT is not set (scripts/test_windows.sh sets it)";
        device = CreateSerialDevice();
        waiter = CreateSerialRxWaiter();
        ASSERT_TRUE(waiter->IsValid());
        ASSERT_TRUE(device->Open(SimPort(), SerialLineSettings{})) << SimPort();
        EXPECT_TRUE(device->ClearLineErrors());
    }

    // Collects bytes until a complete frame (command, length, data, sum) has arrived, waking
    // on the waiter only; false after timeoutMs.
    bool ReadFrame(std::vector<uint8_t>* frame, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        frame->clear();
        while (std::chrono::steady_clock::now() < end)
        {
            const SerialRxWaiter::Result r = waiter->Wait(device.get(), 100);
            if (r == SerialRxWaiter::HungUp || r == SerialRxWaiter::Failed)
                return false;
            if (r != SerialRxWaiter::Readable)
                continue;
            uint8_t buf[256];
            const int n = device->Read(buf, sizeof buf);
            if (n < 0)
                return false;
            frame->insert(frame->end(), buf, buf + n);
            if (frame->size() >= 2 && frame->size() >= size_t((*frame)[1]) + 3)
                return true;
        }
        return false;
    }

    std::unique_ptr<SerialDevice> device;
    std::unique_ptr<SerialRxWaiter> waiter;
};

TEST_F(WinSerialSim, AsksTheInterfaceForItsFirmware)
{
    const std::vector<uint8_t> request = Frame(0x5A, {});
    ASSERT_EQ(device->Write(request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(ReadFrame(&answer));
    EXPECT_EQ(answer[0], 0x5A);
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < answer.size(); ++i)
        sum = static_cast<uint8_t>(sum + answer[i]);
    EXPECT_EQ(answer.back(), sum);
    // Nothing more is waiting: the wait ends by itself, and a read returns at once.
    EXPECT_EQ(device->BytesWaiting(), 0);
    EXPECT_EQ(waiter->Wait(device.get(), 50), SerialRxWaiter::TimedOut);
    uint8_t b;
    EXPECT_EQ(device->Read(&b, 1), 0);
}

TEST_F(WinSerialSim, ManyRoundTripsInARow)
{
    // Every transaction of a full read is a frame out and a frame back; 200 of them catch a
    // waiter that loses or delays a wake-up.
    for (int i = 0; i < 200; ++i)
    {
        const std::vector<uint8_t> request = Frame(0x5A, {});
        ASSERT_EQ(device->Write(request.data(), static_cast<int>(request.size())),
                  static_cast<int>(request.size()));
        std::vector<uint8_t> answer;
        ASSERT_TRUE(ReadFrame(&answer)) << "round trip " << i;
        ASSERT_EQ(answer[0], 0x5A);
    }
}

TEST_F(WinSerialSim, ExclusiveAccessAndWakeUps)
{
    auto second = CreateSerialDevice();
    if (!UnderWine())
        EXPECT_FALSE(second->Open(SimPort(), SerialLineSettings{}));
    // A wake-up from another thread ends a wait without a limit, also one given before.
    waiter->Wake();
    EXPECT_EQ(waiter->Wait(device.get(), -1), SerialRxWaiter::Woken);
    std::thread waker(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            waiter->Wake();
        });
    EXPECT_EQ(waiter->Wait(device.get(), -1), SerialRxWaiter::Woken);
    waker.join();
    // Closed, the port can be opened again at once.
    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    second->Close();
    EXPECT_TRUE(second->Open(SimPort(), SerialLineSettings{}));
}

TEST(WinSerial, MissingPortFailsCleanly)
{
    auto device = CreateSerialDevice();
    EXPECT_FALSE(device->Open("COM199", SerialLineSettings{}));
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->BytesWaiting(), -1);
    uint8_t b;
    EXPECT_EQ(device->Read(&b, 1), -1);
    SerialLineSettings bad;
    bad.dataBits = 9;
    EXPECT_FALSE(device->Open("COM1", bad));
}

}  // namespace

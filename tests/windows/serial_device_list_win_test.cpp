// The COM port list on Windows under Wine: every port listed is named by its COM name, in
// number order, and asking whether another program holds a port takes nothing from it. Wine
// lists only the ports its mount manager registered when the prefix started (a dosdevices
// link made later, like the simulator's, opens but is not listed), and it lets a COM port open
// twice, so the "held" mark itself is left to real Windows.

#include "link/serial_device.h"
#include "link/serial_device_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
std::string SimPort()
{
    const char* p = std::getenv("BRENTA_WIN_SIM_PORT");
    return p ? p : "";
}

unsigned Number(const std::string& com)
{
    return static_cast<unsigned>(std::atoi(com.c_str() + 3));
}
}  // namespace

TEST(SerialDeviceListWin, ListsThePortsPresentByNumber)
{
    const auto list = ListSerialDevices();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const SerialDeviceInfo& d = list[i];
        SCOPED_TRACE(d.label);
        ASSERT_EQ(d.path.rfind("COM", 0), 0u);
        EXPECT_EQ(d.device, "\\\\.\\" + d.path);
        // The label names the port, bare or in a friendly name: "USB Serial Port (COM3)".
        EXPECT_NE(d.label.find(d.path), std::string::npos);
        if (i > 0)
        {
            EXPECT_LT(Number(list[i - 1].path), Number(d.path));
        }
    }
    EXPECT_FALSE(SerialPortNamesAreMapped());
}

TEST(SerialDeviceListWin, AskingWhetherAPortIsHeldTakesNothingFromIt)
{
    if (SimPort().empty())
        GTEST_SKIP() << "BRENTA_WIN_SIM_PORT is not set (scripts/test_windows.sh sets it)";
    const std::string device = "\\\\.\\" + SimPort();
    EXPECT_FALSE(SerialDeviceHeldElsewhere(device));
    // The port opens afterwards as before: the question let go of it.
    auto port = CreateSerialDevice();
    EXPECT_TRUE(port->Open(SimPort(), SerialLineSettings{}));
    EXPECT_FALSE(SerialDeviceHeldElsewhere("\\\\.\\COM250"));  // no such port
}

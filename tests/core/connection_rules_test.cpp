// The rules around a connection that both front ends take from the core: the firmware
// verdict, COM port names, the names proposed for the devices present, and the poll interval.

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/transmitter_connection.h"

TEST(ConnectionRules, FirmwareBelowFourOneIsOutdated)
{
    const struct
    {
        const char* version;
        bool outdated;
    } cases[] = {{"4.1", false}, {"4.9", false}, {"5.0", false}, {"10.0", false},
                 {"4.0", true},  {"3.9", true},  {"0.0", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TransmitterConnection::IsOutdatedFirmware(c.version), c.outdated) << c.version;
}

TEST(ConnectionRules, OnlyUpperCaseComIsAPortName)
{
    EXPECT_TRUE(TransmitterConnection::IsPortName("COM3"));
    EXPECT_TRUE(TransmitterConnection::IsPortName("COM"));
    EXPECT_FALSE(TransmitterConnection::IsPortName("com3"));
    EXPECT_FALSE(TransmitterConnection::IsPortName(" COM3"));
    EXPECT_FALSE(TransmitterConnection::IsPortName(""));
    // The number by the atoi rule: leading digits, 0 when there are none.
    EXPECT_EQ(TransmitterConnection::PortNumber("COM12"), 12);
    EXPECT_EQ(TransmitterConnection::PortNumber("COM7x"), 7);
    EXPECT_EQ(TransmitterConnection::PortNumber("COM"), 0);
    EXPECT_EQ(TransmitterConnection::PortNumber("COM-2"), -2);
    EXPECT_TRUE(TransmitterConnection::IsDevicePath("/dev/ttyUSB0"));
    EXPECT_FALSE(TransmitterConnection::IsDevicePath("COM3"));
}

TEST(ConnectionRules, ProposedNamesKeepMappedNamesThenTheSystemRuleThenFreeNumbers)
{
#ifdef _WIN32
    const std::string system2 = "COM2", system5 = "\\\\.\\COM15";
    const char* name5 = "COM15";
#else
    const std::string system2 = "/dev/ttyS1", system5 = "/dev/ttyS14";
    const char* name5 = "COM15";
#endif
    const std::vector<SerialPortInfo> devices = {
        {"/dev/serial/by-id/usb-a", "/dev/ttyUSB0", "usb-a"},
        {"/dev/serial/by-id/usb-b", "/dev/ttyUSB1", "usb-b"},
        {"/dev/ttyACM0", "/dev/ttyACM0", "ttyACM0"},
        {system2, system2, "s2"},
        {system5, system5, "s5"},
    };
    // ttyUSB1 is COM4 already; COM1 and COM3 are in use for devices not present.
    const std::map<wxString, wxString> mapped = {{wxT("/dev/ttyUSB1"), wxT("COM4")}};
    const std::vector<wxString> used = {wxT("COM1"), wxT("COM3"), wxT("COM4")};
    const std::vector<wxString> proposed =
        TransmitterConnection::ProposePortNames(devices, mapped, used);
    // COM2 is the system's name for a device present, so the free numbers start at 5.
    const std::vector<wxString> expected = {wxT("COM5"), wxT("COM4"), wxT("COM6"), wxT("COM2"),
                                            wxString::FromUTF8(name5)};
    EXPECT_EQ(proposed, expected);
    EXPECT_TRUE(TransmitterConnection::ProposePortNames({}, mapped, used).empty());
}

TEST(ConnectionRules, PollInterval)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double seconds;
        bool allowed;  // on the command line
        int windowMs;  // in the window
    } cases[] = {
        {0.1, true, 500},     {0.09, false, 500},      {0.5, true, 500},         {0.6, true, 600},
        {1.2345, true, 1234}, {86400, true, 86400000}, {86401, false, 86401000}, {0, false, 500},
        {-4, false, 500},     {nan, false, 500},       {1e9, false, INT_MAX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TransmitterConnection::IsPollIntervalAllowed(c.seconds), c.allowed);
        EXPECT_EQ(TransmitterConnection::WindowPollIntervalMs(c.seconds), c.windowMs);
    }
}

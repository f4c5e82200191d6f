// The transmitter connection against the simulated VexInterface on a real pseudo-terminal:
// what Open finds (ready, outdated firmware, a port in use, a missing device, a name without
// a device), by COM name and by device path, and a released connection that stays off the bus.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/config.h>

#include "core/transmitter_connection.h"
#include "link/serial_port.h"
#include "tests/link/link_test_util.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using linktest::ScopedConfig;

// The device a COM name or a path stands for with the installed store's [Ports].
wxString Resolved(const char* name, const PortDevices& run = PortDevices())
{
    return TransmitterConnection::ResolvePort(name, wxConfigBase::Get(false), run).device;
}

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim = std::make_unique<vexsim::VexSim>(vexsim::Config{});
        ASSERT_TRUE(sim->Start());
        ini = std::make_unique<ScopedConfig>("[Ports]\nCOM1=" + sim->DevicePath() + "\n");
    }
    void TearDown() override
    {
        sim.reset();
        ini.reset();
    }

    std::unique_ptr<vexsim::VexSim> sim;
    std::unique_ptr<ScopedConfig> ini;
};

}  // namespace

TEST_F(ConnectionTest, OpenTellsWhetherTheInterfaceIsCurrent)
{
    struct Case
    {
        char major, minor;
        const char* name;  // "" = the simulator's device path
        ConnectionStatus status;
        const char* text;
    };
    const Case cases[] = {
        {'4', '1', "COM1", ConnectionStatus::Ready, ""},
        {'5', '0', "COM1", ConnectionStatus::Ready, ""},
        {'4', '0', "COM1", ConnectionStatus::FirmwareOutdated,
         "WARNUNG: VexInterface hat veraltete Firmware (4.0)!"},
        {'3', '9', "", ConnectionStatus::FirmwareOutdated,
         "WARNUNG: VexInterface hat veraltete Firmware (3.9)!"},
        {'4', '1', "", ConnectionStatus::Ready, ""},
    };
    for (const Case& c : cases)
    {
        const std::string name = *c.name ? c.name : sim->DevicePath();
        SCOPED_TRACE(name + " firmware " + c.major + "." + c.minor);
        sim->SetFirmware(c.major, c.minor);
        TransmitterConnection connection(wxConfigBase::Get(false));
        const ConnectionResult r = connection.Open(wxString::FromUTF8(name));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.version, std::string(1, c.major) + "." + c.minor);
        EXPECT_EQ(r.portName, name);
        EXPECT_EQ(r.device, sim->DevicePath());
        EXPECT_TRUE(r.PortOpen());
        EXPECT_TRUE(connection.IsOpen());
        EXPECT_EQ(connection.DevicePath(), sim->DevicePath());
        EXPECT_EQ(TransmitterConnection::Describe(r), c.text);
        // The session reaches the transmitter through it, also with a warning.
        EXPECT_TRUE(connection.Session().ReadTransmitter());
        uint8_t measurands = 0;
        EXPECT_TRUE(connection.Session().ReadMeasurands(&measurands));
    }
}

TEST_F(ConnectionTest, OpenNamesWhyThePortDidNotOpen)
{
    TransmitterConnection holder(wxConfigBase::Get(false));
    ASSERT_TRUE(holder.Open(wxT("COM1")).Reachable());
    const wxString device = wxString::FromUTF8(sim->DevicePath());
    struct Case
    {
        wxString name;
        ConnectionStatus status;
        wxString text;
    };
    const Case cases[] = {
        {wxT("COM1"), ConnectionStatus::PortBusy,
         wxT("COM-Port COM1 (") + device + wxT(") wird von einem anderen Programm benutzt!")},
        {wxT("/nonexistent/brenta-tty"), ConnectionStatus::PortMissing,
         wxT("COM-Port /nonexistent/brenta-tty: Geraet /nonexistent/brenta-tty nicht vorhanden!")},
        {wxT("/dev/null"), ConnectionStatus::NotSerial,
         wxT("COM-Port /dev/null: /dev/null ist keine serielle Schnittstelle!")},
        // No number and no [Ports] entry: the name stands for no device.
        {wxT("COM0"), ConnectionStatus::NoDevice, wxT("Fehler beim Oeffnen des COM-Ports COM0!")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TransmitterConnection connection(wxConfigBase::Get(false));
        const size_t before = sim->RequestCount();
        const ConnectionResult r = connection.Open(c.name);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.PortOpen());
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_TRUE(r.version.empty());
        EXPECT_EQ(TransmitterConnection::Describe(r), c.text);
        // Nothing reached the interface, and the session fails without trying.
        EXPECT_FALSE(connection.Session().ReadTransmitter());
        EXPECT_EQ(sim->RequestCount(), before);
    }
    // The holder still works: the failed attempts left its port alone.
    EXPECT_TRUE(holder.Session().ReadTransmitter());
}

TEST_F(ConnectionTest, ReleasedConnectionKeepsTheSessionOffTheBus)
{
    TransmitterConnection connection(wxConfigBase::Get(false));
    ASSERT_EQ(connection.Open(wxT("COM1")).status, ConnectionStatus::Ready);
    connection.Release();
    EXPECT_TRUE(connection.IsReleased());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(connection.InterfaceVersion().empty());
    const size_t before = sim->RequestCount();
    EXPECT_FALSE(connection.Session().ReadTransmitter());
    connection.Session().StartAutoCalibration();
    EXPECT_EQ(connection.Open(wxT("COM1")).status, ConnectionStatus::OpenFailed);
    EXPECT_EQ(sim->RequestCount(), before);
    // The device is free again for another program.
    TransmitterConnection next(wxConfigBase::Get(false));
    EXPECT_EQ(next.Open(wxT("COM1")).status, ConnectionStatus::Ready);
}

// ---------------------------------------------------------------------------------------------
// The port address and the port's settings

TEST(PortAddressRules, Normalise)
{
    struct Case
    {
        const char* in;
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"com3", "COM3", 3},
        {"5", "COM5", 5},
        {"COM9", "COM9", 9},
        {"COM10", "COM10", 10},
        {"com10", "COM10", 10},
        {"COM12", "COM12", 12},
        {"", "COM", 0},
        {"COM", "COM", 0},
        {"COMx3", "COMX3", 0},
        {"com3x", "COM3X", 3},
        {"ttyUSB0", "COMTTYUSB0", 0},
        // Blanks around a name (a hand-edited setting) are not part of it.
        {"COM7 ", "COM7", 7},
        {" com7\t", "COM7", 7},
        {"  ", "COM", 0},
    };
    for (const Case& c : cases)
    {
        int number = -1;
        EXPECT_EQ(wxString(c.name), TransmitterConnection::NormalizePortName(c.in, &number))
            << c.in;
        EXPECT_EQ(c.number, number) << c.in;
    }
}

TEST(PortAddressRules, DevicePathWithoutConfiguration)
{
    wxConfigBase* previous = wxConfigBase::Set(nullptr);
    EXPECT_EQ("/dev/ttyS0", Resolved("COM1"));
    EXPECT_EQ("/dev/ttyS11", Resolved("com12"));  // no "\\.\" here
    EXPECT_EQ("", Resolved("COM0"));
    EXPECT_EQ("", Resolved("COM"));
    EXPECT_EQ(nullptr, wxConfigBase::Get(false));  // looking did not create a default store
    wxConfigBase::Set(previous);
}

TEST(PortAddressRules, DevicePathFromPortsGroup)
{
    ScopedConfig ini("[Ports]\nCOM3=/dev/ttyUSB0\nCOM12 = /dev/serial/by-id/usb-adapter\nCOM4=\n");
    EXPECT_EQ("/dev/ttyUSB0", Resolved("com3"));
    EXPECT_EQ("/dev/ttyUSB0", Resolved("3"));
    EXPECT_EQ("/dev/serial/by-id/usb-adapter", Resolved("COM12"));
    EXPECT_EQ("/dev/ttyS3", Resolved("COM4"));  // empty entry
    EXPECT_EQ("/dev/ttyS6", Resolved("COM7"));
    // "COM3 " is COM3, not the built-in serial port that a name without an entry would mean.
    EXPECT_EQ("/dev/ttyUSB0", Resolved("COM3 "));
    EXPECT_EQ("/dev/ttyUSB0", Resolved(" 3"));
    // A name that is not a plain key is never looked up as a group path; one with a "/" is a
    // device path and stands for itself.
    EXPECT_EQ("/dev/ttyS2", Resolved("COM3.X"));
    EXPECT_EQ("../Ports/COM3", Resolved("../Ports/COM3"));

    // A device mapped for this run comes before [Ports] and the ttyS rule; without it, they
    // count again.
    const PortDevices run = {{"COM3", "/dev/ttyACM1"}, {"COM7", "/dev/ttyUSB4"}};
    EXPECT_EQ("/dev/ttyACM1", Resolved("COM3", run));
    EXPECT_EQ("/dev/ttyUSB4", Resolved("7", run));
    EXPECT_EQ("/dev/ttyUSB0", Resolved("com3"));
    EXPECT_EQ("/dev/ttyS6", Resolved("COM7"));
    // The address keeps the name as given.
    const PortAddress address = TransmitterConnection::ResolvePort(" 3", wxConfigBase::Get(false));
    EXPECT_EQ(address.name, " 3");
    EXPECT_TRUE(address.HasDevice());
}

TEST(PortAddressRules, LineSettingsFromTheIniGroup)
{
    struct Case
    {
        const char* ini;
        int result;
        int baud;
        int dataBits;
        SerialParity parity;
    };
    const Case cases[] = {
        {"[General]\nBaud=38400\nBits=7E2\n", 1, 38400, 7, SerialParity::Even},
        {"[General]\nBits=7E2\n", 1, 9600, 7, SerialParity::Even},     // missing Baud: 9600
        {"[General]\nBaud=57600\n", 1, 57600, 8, SerialParity::None},  // missing Bits: 8N1
        {"[General]\nBaud=abc\nBits=7E2\n", 0, 19200, 8, SerialParity::None},
        {"[General]\nBaud=4800baud\nBits=7o1\n", 1, 4800, 7, SerialParity::Odd},
        {"[Other]\nBaud=4800\n", 1, 9600, 8, SerialParity::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        ScopedConfig ini(c.ini);
        wxMySerialPort port;
        EXPECT_EQ(c.result, TransmitterConnection::ReadLineSettings(ini.Config(), port));
        EXPECT_EQ(c.baud, port.GetLineSettings().baud);
        EXPECT_EQ(c.dataBits, port.GetLineSettings().dataBits);
        EXPECT_EQ(c.parity, port.GetLineSettings().parity);
    }
    wxMySerialPort port;
    EXPECT_EQ(1, TransmitterConnection::ReadLineSettings(nullptr, port));
    EXPECT_EQ(9600, port.GetLineSettings().baud);
}

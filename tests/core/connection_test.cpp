// The transmitter connection against the simulated VexInterface on a real pseudo-terminal:
// what Open finds (ready, outdated firmware, a port in use, a missing device, a name without
// a device), by COM name and by device path, and a released connection that stays off the bus.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/config.h>

#include "core/transmitter_connection.h"
#include "tests/link/link_test_util.h"
#include "tools/vexsim/vex_sim.h"

namespace
{
using linktest::ScopedConfig;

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

// Listing the serial devices present, in a fake device folder: by-id links (to plain files and
// to real pseudo-terminals) win over the device names, stale links and phantom built-in ports
// are left out, the order is stable and numeric.
#include "link/serial_device_list.h"
#include "link_test_util.h"
#include "tests/support/fake_dev_root.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

using linktest::PtyPeer;
using testsupport::FakeDevRoot;

namespace
{

std::string Canonical(const std::string& p)
{
    return std::filesystem::canonical(p).string();
}

}  // namespace

TEST(SerialDeviceList, ByIdLinksFirstThenDevicesWithoutOne)
{
    FakeDevRoot root;
    ASSERT_TRUE(root.Ok());
    PtyPeer pty;
    ASSERT_TRUE(pty.Ok());
    const std::string dev = root.Dev();

    root.AddDevice("ttyUSB0");
    root.AddDevice("ttyUSB2");
    root.AddDevice("ttyUSB10");
    root.AddDevice("ttyACM0");
    root.AddDevice("ttyS0");  // a UART is behind it
    root.AddDevice("ttyS1");  // the kernel made the name, no port behind it
    root.AddDevice("ttyS2");  // nothing in sysfs about it
    root.AddDevice("tty0");   // not a serial port
    root.AddDevice("console");
    root.SetUartType("ttyS0", 4);
    root.SetUartType("ttyS1", 0);
    // udev's relative link, a second name for the same adapter, a stale link, and an adapter
    // that is really a pseudo-terminal elsewhere.
    root.AddById("usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0", "../../ttyUSB2");
    root.AddById("usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0-alias", "../../ttyUSB2");
    root.AddById("usb-Gone_Adapter-if00-port0", "../../ttyUSB7");
    root.AddById("usb-Vex_Interface_42-if00", pty.SlavePath());

    const auto list = ListSerialDevices(dev);
    struct Want
    {
        std::string path, device, label;
    };
    const std::string ftdi = "usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0";
    const std::vector<Want> want = {
        {dev + "/serial/by-id/" + ftdi, Canonical(dev + "/ttyUSB2"), ftdi},
        {dev + "/serial/by-id/usb-Vex_Interface_42-if00", pty.SlavePath(),
         "usb-Vex_Interface_42-if00"},
        {dev + "/ttyACM0", dev + "/ttyACM0", "ttyACM0"},
        {dev + "/ttyS0", dev + "/ttyS0", "ttyS0"},
        {dev + "/ttyUSB0", dev + "/ttyUSB0", "ttyUSB0"},
        {dev + "/ttyUSB10", dev + "/ttyUSB10", "ttyUSB10"},
    };
    ASSERT_EQ(want.size(), list.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].path, list[i].path);
        EXPECT_EQ(want[i].device, list[i].device);
        EXPECT_EQ(want[i].label, list[i].label);
    }
}

TEST(SerialDeviceList, TrailingSlashAndNumbersInNames)
{
    FakeDevRoot root;
    ASSERT_TRUE(root.Ok());
    for (const char* name : {"ttyUSB9", "ttyUSB10", "ttyUSB1", "ttyACM01", "ttyACM2"})
        root.AddDevice(name);
    const auto list = ListSerialDevices(root.Dev() + "/");
    std::vector<std::string> labels;
    for (const auto& d : list)
        labels.push_back(d.label);
    EXPECT_EQ((std::vector<std::string>{"ttyACM01", "ttyACM2", "ttyUSB1", "ttyUSB9", "ttyUSB10"}),
              labels);
    EXPECT_EQ(root.Dev() + "/ttyACM01", list.front().path);
}

TEST(SerialDeviceList, NothingPresent)
{
    FakeDevRoot root;
    ASSERT_TRUE(root.Ok());
    EXPECT_TRUE(ListSerialDevices(root.Dev()).empty());
    // A missing folder is no error either.
    EXPECT_TRUE(ListSerialDevices(root.Dev() + "/nowhere").empty());
    // A folder where a device should be is not a device.
    std::filesystem::create_directory(root.Dev() + "/ttyUSB0");
    EXPECT_TRUE(ListSerialDevices(root.Dev()).empty());
}

TEST(SerialDeviceList, ThisMachineListsOnlyWhatExists)
{
    for (const auto& d : ListSerialDevices())
    {
        SCOPED_TRACE(d.path);
        EXPECT_TRUE(std::filesystem::exists(d.path));
        EXPECT_TRUE(std::filesystem::exists(d.device));
        EXPECT_FALSE(d.label.empty());
    }
}

TEST(SerialDeviceList, TellsADeviceAnotherProgramHolds)
{
    FakeDevRoot root;
    ASSERT_TRUE(root.Ok());
    PtyPeer pty;
    ASSERT_TRUE(pty.Ok());
    const std::string free = root.AddDevice("ttyUSB0");
    const std::string locked = root.AddDevice("ttyUSB1");

    // The two ways a serial program keeps others out: an exclusive terminal and a lock.
    const int exclusive = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(exclusive, 0);
    ASSERT_EQ(::ioctl(exclusive, TIOCEXCL), 0);
    const int holder = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // Root may open an exclusive terminal all the same: only the lock tells then.
    if (::geteuid() != 0)
        EXPECT_TRUE(SerialDeviceHeldElsewhere(pty.SlavePath()));
    EXPECT_TRUE(SerialDeviceHeldElsewhere(locked));
    EXPECT_FALSE(SerialDeviceHeldElsewhere(free));
    EXPECT_FALSE(SerialDeviceHeldElsewhere(root.Dev() + "/ttyUSB7"));  // not there: cannot tell
    // Asking takes nothing away: the holder still has its lock, the free device stays free.
    EXPECT_TRUE(SerialDeviceHeldElsewhere(locked));
    EXPECT_FALSE(SerialDeviceHeldElsewhere(free));

    ::close(holder);
    ::close(exclusive);
    EXPECT_FALSE(SerialDeviceHeldElsewhere(pty.SlavePath()));
    EXPECT_FALSE(SerialDeviceHeldElsewhere(locked));
}

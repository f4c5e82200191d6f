// The quiet-line time before each request as decided from what is known about a device, and
// the reading of those facts from a folder laid out like sysfs.
#include "link/serial_delivery.h"
#include "link/serial_device.h"
#include "link/serial_device_posix.h"
#include "link/serial_port.h"
#include "link/serial_sysfs.h"
#include "link_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace
{

SerialLineSettings Line(int baud, int dataBits = 8, SerialParity parity = SerialParity::None,
                        int stopBits = 1)
{
    SerialLineSettings s;
    s.baud = baud;
    s.dataBits = dataBits;
    s.parity = parity;
    s.stopBits = stopBits;
    return s;
}

SerialDeliveryFacts Usb(const char* driver, int latencyTimerMs)
{
    SerialDeliveryFacts f;
    f.found = true;
    f.usb = true;
    f.driver = driver;
    f.latencyTimerMs = latencyTimerMs;
    return f;
}

SerialDeliveryFacts Uart(int rxTriggerBytes)
{
    SerialDeliveryFacts f;
    f.found = true;
    f.driver = "serial8250";
    f.rxTriggerBytes = rxTriggerBytes;
    return f;
}

}  // namespace

TEST(SerialDelivery, QuietLineFromLineAndDevice)
{
    struct Case
    {
        const char* name;
        SerialDeliveryFacts facts;
        SerialLineSettings line;
        double ms;
    };
    const Case cases[] = {
        {"pty at 19200: 3.5 x 10 bits", {}, Line(19200), 1.823},
        {"pty at 9600", {}, Line(9600), 3.646},
        {"11-bit characters at 1200", {}, Line(1200, 7, SerialParity::Even, 2), 32.083},
        {"no baud rate, no gap", {}, Line(0), 0},
        {"FTDI at its default timer", Usb("ftdi_sio", 16), Line(19200), 17.0},
        {"FTDI in low latency", Usb("ftdi_sio", 1), Line(19200), 2.0},
        {"a timer of 0 counts as 1 ms", Usb("ftdi_sio", 0), Line(19200), 2.0},
        {"slow line: the gap is longer than the floor", Usb("ftdi_sio", 1), Line(1200), 29.167},
        {"USB adapter without a timer", Usb("cp210x", -1), Line(115200), 17.0},
        {"UART with FIFO trigger 8", Uart(8), Line(19200), 4.167},
        {"UART trigger 1: every byte at once", Uart(1), Line(19200), 1.823},
        {"UART, trigger unknown", Uart(-1), Line(9600), 3.646},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.ms, QuietLineNs(c.facts, c.line) / 1e6, 0.001);
        // The floor alone never goes below what it is made of.
        EXPECT_LE(DeliveryFloorNs(c.facts, c.line), QuietLineNs(c.facts, c.line));
        EXPECT_LE(QuietGapNs(c.line), QuietLineNs(c.facts, c.line));
    }
}

TEST(SerialDelivery, WindowsDeviceEntries)
{
    struct Case
    {
        const char* enumerator;
        const char* friendlyName;
        int timer;
        bool usb;
        double ms;  // at 19200 baud
    };
    const Case cases[] = {
        {"FTDIBUS", "USB Serial Port (COM4)", 2, true, 3.0},  // the timer the driver keeps
        {"FTDIBUS", "Serial Port (COM4)", -1, true, 17.0},
        {"USB", "Silicon Serial Bridge (COM5)", -1, true, 17.0},  // enumerated by USB
        {"ROOT", "usb-serial converter (COM6)", -1, true, 17.0},  // named as such
        {"ACPI", "Communications Port (COM1)", -1, false, 1.823},
        {"ACPI", "Communications Port (COM1)", 300, false, 1.823},  // nonsense timer ignored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.friendlyName);
        const SerialDeliveryFacts f =
            WindowsDeliveryFacts("COM4", c.enumerator, c.friendlyName, "serenum", c.timer);
        EXPECT_TRUE(f.found);
        EXPECT_EQ("COM4", f.name);
        EXPECT_EQ(c.usb, f.usb);
        EXPECT_NEAR(c.ms, QuietLineNs(f, Line(19200)) / 1e6, 0.001);
    }
}

TEST(SerialDelivery, DescriptionNamesWhatWasFoundAndTheTimeChosen)
{
    SerialDeliveryFacts ftdi = Usb("ftdi_sio", 1);
    ftdi.name = "ttyUSB0";
    ftdi.lowLatency = true;
    EXPECT_EQ("ttyUSB0: USB serial adapter, driver ftdi_sio, low latency on, latency timer 1 ms; "
              "quiet line before each request 2.00 ms at 19200 baud",
              DescribeDelivery(ftdi, Line(19200)));
    SerialDeliveryFacts acm = Usb("cdc_acm", -1);
    acm.name = "ttyACM0";
    EXPECT_EQ("ttyACM0: USB serial adapter, driver cdc_acm, low latency not set, latency timer "
              "not offered (16 ms assumed); quiet line before each request 17.00 ms at 9600 baud",
              DescribeDelivery(acm, Line(9600)));
    SerialDeliveryFacts pty;
    pty.name = "/dev/pts/3";
    EXPECT_EQ("/dev/pts/3: nothing known about its delivery; quiet line before each request "
              "1.82 ms at 19200 baud",
              DescribeDelivery(pty, Line(19200)));
}

namespace
{

// A sysfs tree in a temporary folder, with relative links as the kernel makes them.
class FakeSysfs
{
public:
    const std::string& Root() const { return m_dir.Path(); }

    // A tty class folder under devicePath (relative to the root), reached from dev/char.
    fs::path AddTty(const std::string& devicePath, const std::string& name, const char* number)
    {
        const fs::path tty = fs::path(Root()) / devicePath / "tty" / name;
        fs::create_directories(tty);
        fs::create_directories(fs::path(Root()) / "dev" / "char");
        fs::create_directory_symlink(fs::path("../..") / devicePath / "tty" / name,
                                     fs::path(Root()) / "dev" / "char" / number);
        return tty;
    }
    // tty/device -> the hardware folder, with its subsystem and driver links.
    fs::path AddDevice(const fs::path& tty, const std::string& devicePath, const char* subsystem,
                       const char* driver)
    {
        const fs::path device = fs::path(Root()) / devicePath;
        fs::create_directories(device);
        fs::create_directory_symlink(device, tty / "device");
        fs::create_directories(fs::path(Root()) / "bus" / subsystem / "drivers" / driver);
        fs::create_directory_symlink(fs::path(Root()) / "bus" / subsystem, device / "subsystem");
        fs::create_directory_symlink(fs::path(Root()) / "bus" / subsystem / "drivers" / driver,
                                     device / "driver");
        return device;
    }
    static void Write(const fs::path& file, const char* text) { std::ofstream(file) << text; }

private:
    testutil::TempDir m_dir;
};

}  // namespace

TEST(SerialSysfs, FactsFromAFolderLaidOutLikeSysfs)
{
    FakeSysfs sys;
    // An FTDI adapter: the tty hangs below the usb-serial port, which offers the timer.
    const std::string ftdiPort = "devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0";
    const fs::path ftdiTty = sys.AddTty(ftdiPort, "ttyUSB0", "188:0");
    FakeSysfs::Write(sys.AddDevice(ftdiTty, ftdiPort, "usb-serial", "ftdi_sio") / "latency_timer",
                     "16\n");
    // A CDC-ACM device: the tty's device is the USB interface; no timer.
    const std::string acmInterface = "devices/pci0000:00/usb1/1-2/1-2:1.0";
    sys.AddDevice(sys.AddTty(acmInterface, "ttyACM0", "166:0"), acmInterface, "usb", "cdc_acm");
    // A built-in UART with its FIFO trigger level on the tty folder.
    const std::string uart = "devices/platform/serial8250";
    const fs::path uartTty = sys.AddTty(uart, "ttyS0", "4:64");
    sys.AddDevice(uartTty, uart, "platform", "serial8250");
    FakeSysfs::Write(uartTty / "rx_trig_bytes", "8\n");
    // A virtual terminal: no hardware behind it. An adapter whose timer reads as nonsense.
    sys.AddTty("devices/virtual", "tty1", "4:1");
    const std::string odd = "devices/pci0000:00/usb1/1-3/1-3:1.0/ttyUSB1";
    FakeSysfs::Write(
        sys.AddDevice(sys.AddTty(odd, "ttyUSB1", "188:1"), odd, "usb-serial", "ftdi_sio") /
            "latency_timer",
        "fast\n");

    struct Case
    {
        unsigned major, minor;
        bool found, usb;
        const char* name;
        const char* driver;
        int timer, trigger;
    };
    const Case cases[] = {
        {188, 0, true, true, "ttyUSB0", "ftdi_sio", 16, -1},
        {166, 0, true, true, "ttyACM0", "cdc_acm", -1, -1},
        {4, 64, true, false, "ttyS0", "serial8250", -1, 8},
        {4, 1, true, false, "tty1", "", -1, -1},
        {188, 1, true, true, "ttyUSB1", "ftdi_sio", -1, -1},
        {136, 3, false, false, "", "", -1, -1},  // a pseudo-terminal: sysfs has no entry
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        const SerialDeliveryFacts f = ReadSysfsDeliveryFacts(sys.Root(), c.major, c.minor);
        EXPECT_EQ(c.found, f.found);
        EXPECT_EQ(c.usb, f.usb);
        EXPECT_EQ(c.name, f.name);
        EXPECT_EQ(c.driver, f.driver);
        EXPECT_EQ(c.timer, f.latencyTimerMs);
        EXPECT_EQ(c.trigger, f.rxTriggerBytes);
        EXPECT_FALSE(f.lowLatency);
    }
    EXPECT_FALSE(ReadSysfsDeliveryFacts(sys.Root() + "/missing", 188, 0).found);
}

TEST(SerialSysfs, APseudoTerminalRefusesLowLatencyHarmlessly)
{
    linktest::PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    const int fd = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st
    {
    };
    ASSERT_EQ(0, ::fstat(fd, &st));
    EXPECT_EQ(-1, LowLatencyFlag(fd));
    EXPECT_FALSE(SetLowLatencyFlag(fd, true));

    // The real sysfs knows nothing of a pty; asked anyway, nothing is switched.
    bool switched = true;
    EXPECT_FALSE(FindDeliveryFacts(fd, "/sys", true, &switched).found);
    EXPECT_FALSE(switched);

    // Dressed up as an FTDI adapter in a fake sysfs: found as USB, the request for low latency
    // is refused, and the floor follows the timer as read.
    FakeSysfs sys;
    const std::string port = "devices/usb1/1-1/1-1:1.0/ttyUSB0";
    const std::string number =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    FakeSysfs::Write(
        sys.AddDevice(sys.AddTty(port, "ttyUSB0", number.c_str()), port, "usb-serial", "ftdi_sio") /
            "latency_timer",
        "16\n");
    const SerialDeliveryFacts f = FindDeliveryFacts(fd, sys.Root(), true, &switched);
    EXPECT_TRUE(f.usb);
    EXPECT_FALSE(f.lowLatency);
    EXPECT_FALSE(switched);
    EXPECT_EQ(16, f.latencyTimerMs);
    EXPECT_EQ(17000000, QuietLineNs(f, SerialLineSettings{}));

    // The line still works both ways.
    const uint8_t out[] = {0x5A, 0x00, 0x5A};
    ASSERT_EQ(3, ::write(fd, out, 3));
    uint8_t in[8] = {};
    ASSERT_TRUE(linktest::WaitUntil([&] { return ::read(peer.Master(), in, sizeof in) == 3; }));
    EXPECT_EQ(0x5A, in[2]);
    ::close(fd);

    // Through the port: nothing found, the quiet line is the frame gap alone.
    linktest::ScopedConfig ini("[Ports]\nCOM1=" + peer.SlavePath() + "\n");
    wxMySerialPort serial;
    ASSERT_EQ(1, serial.OpenPort(linktest::MappedDevice("COM1")));
    EXPECT_FALSE(serial.GetDeliveryFacts().found);
    EXPECT_EQ(QuietGapNs(serial.GetLineSettings()), serial.GetQuietLineNs());
}

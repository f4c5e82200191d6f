// wxMySerialPort: line settings, open by device path and close with the protocol hooks, the
// receive thread, hang-up handling.
#include "link/serial_port.h"
#include "link_test_util.h"

using linktest::FakeClock;
using linktest::PtyPeer;
using linktest::RecordingProtocol;
using linktest::ScopedConfig;
using linktest::WaitUntil;

namespace
{

// Opens a port on the slave of peer through a [Ports] entry, the way a technician configures a
// USB adapter.
std::string PortsIni(const std::string& name, const std::string& path)
{
    return "[Ports]\n" + name + "=" + path + "\n";
}

}  // namespace

TEST(SerialPortSettings, ApplyStopsAtTheFirstInvalidValue)
{
    struct Case
    {
        int baud;
        const char* bits;
        int result;
        int wantBaud;
        SerialParity wantParity;
        int wantData;
        int wantStop;
    };
    // Every case starts from 19200 8N1 with both handshakes on, to see what changes.
    const Case cases[] = {
        {9600, "8N1", 1, 9600, SerialParity::None, 8, 1},
        {9600, "8n1", 1, 9600, SerialParity::None, 8, 1},
        {4800, "7O2", 1, 4800, SerialParity::Odd, 7, 2},
        {921600, "5e1xyz", 1, 921600, SerialParity::Even, 5, 1},
        {9601, "7E2", 0, 19200, SerialParity::None, 8, 1},  // baud refused: nothing changes
        {9600, "81", 0, 19200, SerialParity::None, 8, 1},   // too short: nothing changes
        {9600, "8X1", 0, 9600, SerialParity::None, 8, 1},   // baud stored, parity refused
        {2400, "9E1", 0, 2400, SerialParity::Even, 8, 1},   // parity stored, data refused
        {2400, "7E3", 0, 2400, SerialParity::Even, 7, 1},   // data stored, stop refused
        {0, "8N1", 0, 19200, SerialParity::None, 8, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        wxMySerialPort port;
        ASSERT_EQ(c.result, port.ApplyPortSettings(c.baud, c.bits));
        const SerialLineSettings& s = port.GetLineSettings();
        EXPECT_EQ(c.wantBaud, s.baud);
        EXPECT_EQ(c.wantParity, s.parity);
        EXPECT_EQ(c.wantData, s.dataBits);
        EXPECT_EQ(c.wantStop, s.stopBits);
        EXPECT_FALSE(s.rtsCts);
        EXPECT_FALSE(s.xonXoff);
    }
}

TEST(SerialPortSettings, SetBaudRateAcceptsOnlyTheListedRates)
{
    wxMySerialPort port;
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
    {
        EXPECT_EQ(0, port.SetBaudRate(rate));
        EXPECT_EQ(rate, port.GetLineSettings().baud);
    }
    for (int rate : {0, -9600, 300, 14400, 1000000})
    {
        EXPECT_EQ(-1, port.SetBaudRate(rate));
        EXPECT_EQ(921600, port.GetLineSettings().baud);
    }
}

TEST(SerialPort, OpensTheMappedDeviceWithTheStoredSettings)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM7", peer.SlavePath()) + "[General]\nBaud=57600\nBits=7E1\n");
    FakeClock clock(1000000);
    wxMySerialPort port;
    EXPECT_TRUE(port.HasRxThread());
    ASSERT_EQ(1, port.ApplyPortSettings(57600, "7E1"));
    EXPECT_EQ(0, port.GetOpenTime());
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM7")));
    EXPECT_EQ(1, port.IsOpen());
    EXPECT_EQ(1000000, port.GetOpenTime());
    EXPECT_EQ(wxString(peer.SlavePath()), port.GetDevicePath());
    termios tio{};
    ASSERT_EQ(0, ::tcgetattr(peer.Master(), &tio));
    EXPECT_EQ(B57600, ::cfgetospeed(&tio));

    const uint8_t frame[] = {0x5A, 0x00, 0x5A};
    EXPECT_EQ(3, port.WriteData(frame, 3));
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 3), peer.Read(3));

    EXPECT_EQ(1, port.ClosePort());
    EXPECT_EQ(0, port.IsOpen());
    EXPECT_EQ(0, port.GetOpenTime());
    EXPECT_EQ(-1, port.WriteData(frame, 3));
    EXPECT_EQ(1, port.ClosePort());  // closing again is harmless
}

TEST(SerialPort, OpenFailureChangesNothing)
{
    ScopedConfig ini("[Ports]\nCOM2=/nonexistent/tty\n");
    RecordingProtocol protocol;
    wxMySerialPort port;
    port.AttachProtocol(&protocol);
    EXPECT_EQ(0, port.OpenPort(linktest::MappedDevice("COM2")));
    EXPECT_EQ(0, port.OpenPort(linktest::MappedDevice("COM0")));
    EXPECT_EQ(0, port.IsOpen());
    EXPECT_EQ(0, port.GetOpenTime());
    EXPECT_TRUE(protocol.Events().empty());
    uint8_t b[4];
    EXPECT_EQ(0, port.ReadData(b, 4));
    EXPECT_EQ(0, port.HasRxData());
    EXPECT_EQ(-1, port.WriteData(b, 4));
    port.AttachProtocol(nullptr);
}

TEST(SerialPort, SecondPortCannotShareTheDevice)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort first;
    wxMySerialPort second;
    ASSERT_EQ(1, first.OpenPort(linktest::MappedDevice("COM1")));
    EXPECT_EQ(0, second.OpenPort(linktest::MappedDevice("COM1")));
    first.ClosePort();
    EXPECT_EQ(1, second.OpenPort(linktest::MappedDevice("COM1")));
}

TEST(SerialPort, HooksRunInOrderAroundOpenAndClose)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    RecordingProtocol protocol;
    protocol.m_portOpenProbe = [&] { return port.IsOpen() != 0; };
    protocol.SetSerialPort(&port);
    port.AttachProtocol(&protocol);
    EXPECT_TRUE(protocol.Events().empty());  // attached to a closed port: no hook
    port.AttachProtocol(&protocol);          // same protocol again: no hook either
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    port.AttachProtocol(&protocol);
    port.ClosePort();
    port.ClosePort();  // the close hook runs again, the device is already closed
    const std::vector<std::string> want{"open", "close(open)", "close"};
    EXPECT_EQ(want, protocol.Events());
}

TEST(SerialPort, AttachAndDetachOnAnOpenPortCallTheHooks)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    RecordingProtocol a;
    RecordingProtocol b;
    port.AttachProtocol(&a);
    port.AttachProtocol(&b);  // a is closed, b opened
    port.AttachProtocol(nullptr);
    EXPECT_EQ((std::vector<std::string>{"open", "close"}), a.Events());
    EXPECT_EQ((std::vector<std::string>{"open", "close"}), b.Events());
}

TEST(SerialPort, ReceivedBytesReachTheProtocolOnlyWhileAttached)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    peer.Write({1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] { return port.HasRxData() == 1; }));
    RecordingProtocol protocol;
    // Nothing is read while no protocol is attached: the bytes wait in the driver.
    EXPECT_EQ(1, port.HasRxData());
    port.AttachProtocol(&protocol);
    ASSERT_TRUE(WaitUntil([&] { return protocol.Received().size() == 3; }));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), protocol.Received());

    // A burst larger than one read arrives complete and in order.
    std::vector<uint8_t> burst(1000);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i);
    peer.Write(burst);
    ASSERT_TRUE(WaitUntil([&] { return protocol.Received().size() == 1003; }));
    EXPECT_TRUE(std::equal(burst.begin(), burst.end(), protocol.Received().begin() + 3));

    port.AttachProtocol(nullptr);
    peer.Write({9});
    ASSERT_TRUE(WaitUntil([&] { return port.HasRxData() == 1; }));
    EXPECT_EQ(1003u, protocol.Received().size());
    uint8_t b[4];
    EXPECT_EQ(1, port.ReadData(b, 4));
    EXPECT_EQ(9, b[0]);
}

TEST(SerialPort, ReopenDropsBytesHeldFromBefore)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    RecordingProtocol protocol;
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    peer.Write({1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] { return port.HasRxData() == 1; }));
    port.ClosePort();
    port.AttachProtocol(&protocol);
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    peer.Write({4});
    ASSERT_TRUE(WaitUntil([&] { return !protocol.Received().empty(); }));
    EXPECT_EQ((std::vector<uint8_t>{4}), protocol.Received());
    port.AttachProtocol(nullptr);
}

TEST(SerialPort, DestroyingTheProtocolDetachesItOnce)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    std::vector<std::string> events;
    {
        RecordingProtocol protocol;
        protocol.SetSerialPort(&port);
        port.AttachProtocol(&protocol);
        protocol.Shutdown();
        protocol.Shutdown();  // the second call does nothing
        events = protocol.Events();
        EXPECT_TRUE(protocol.IsAborted());
        EXPECT_EQ(nullptr, protocol.GetSerialPort());
    }
    EXPECT_EQ((std::vector<std::string>{"open", "close"}), events);
    // The port has no protocol left: received bytes stay in the driver.
    peer.Write({1});
    ASSERT_TRUE(WaitUntil([&] { return port.HasRxData() == 1; }));
}

TEST(SerialPort, DestroyingThePortClosesAndMakesTheProtocolForgetIt)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    RecordingProtocol protocol;
    {
        wxMySerialPort port;
        protocol.SetSerialPort(&port);
        port.AttachProtocol(&protocol);
        ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    }
    EXPECT_EQ(nullptr, protocol.GetSerialPort());
    EXPECT_EQ((std::vector<std::string>{"open", "close"}), protocol.Events());
}

TEST(WxMyProtocol, BaseBehaviour)
{
    wxMyProtocol p;
    EXPECT_FALSE(p.IsAborted());
    p.Abort();
    EXPECT_TRUE(p.IsAborted());
    p.ClearAbort();
    EXPECT_FALSE(p.IsAborted());
    const uint8_t b = 1;
    EXPECT_EQ(1, p.OnSerPortRx(&b, 1));
    EXPECT_EQ(1, p.OnSerPortOpen());
    EXPECT_EQ(1, p.OnSerPortClose());
    EXPECT_STREQ(wxT("wxMyProtocol"), p.GetClassInfo()->GetClassName());
    p.Shutdown();  // never given a port: only the flags change
    EXPECT_TRUE(p.IsAborted());
}

TEST(SerialPort, HangUpMarksThePortLostWithoutSpinning)
{
    auto peer = std::make_unique<PtyPeer>();
    ScopedConfig ini(PortsIni("COM1", peer->SlavePath()));
    wxMySerialPort port;
    RecordingProtocol protocol;
    port.AttachProtocol(&protocol);
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    peer->Write({1, 2});
    ASSERT_TRUE(WaitUntil([&] { return protocol.Received().size() == 2; }));
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return port.IsLost() == 1 && protocol.Events().size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"open", "hangup"}), protocol.Events());
    // Closed at once, so the kernel can let the device go; lost until the port is opened again.
    EXPECT_EQ(0, port.IsOpen());
    EXPECT_EQ(0, port.GetOpenTime());
    EXPECT_EQ(0, linktest::DescriptorsOn(peer->SlavePath()));
    const uint8_t b = 0;
    EXPECT_EQ(-1, port.WriteData(&b, 1));

    // The receive thread no longer watches the dead descriptor: it sleeps, it does not loop.
    const uint64_t passes = port.GetRxLoopCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(port.GetRxLoopCount(), passes + 1);

    // Opening again (the simulator is back, on a new pty) makes the port usable again.
    peer = std::make_unique<PtyPeer>();
    ScopedConfig ini2(PortsIni("COM1", peer->SlavePath()));
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    EXPECT_EQ(0, port.IsLost());
    peer->Write({3});
    ASSERT_TRUE(WaitUntil([&] { return protocol.Received().size() == 3; }));
    port.AttachProtocol(nullptr);
}

TEST(SerialPort, IdleReceiveThreadSleeps)
{
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    RecordingProtocol protocol;
    port.AttachProtocol(&protocol);
    const uint64_t closedPasses = port.GetRxLoopCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Closed: no 10 ms polling either (a pending wake-up of the attach may still count).
    EXPECT_LE(port.GetRxLoopCount(), closedPasses + 2);
    ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1")));
    ASSERT_TRUE(WaitUntil([&] { return port.GetRxLoopCount() > closedPasses; }));
    const uint64_t openPasses = port.GetRxLoopCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(port.GetRxLoopCount(), openPasses + 2);  // open and idle: no 1 ms polling
    port.AttachProtocol(nullptr);
}

TEST(SerialPort, ReopensAtOnceAfterCloseWhileTheThreadWatches)
{
    // The receive thread sleeps in a wait on the device while a protocol is attached; closing
    // must get it out of that wait first, or the device's lock outlives the close and the
    // next open fails.
    PtyPeer peer;
    ScopedConfig ini(PortsIni("COM1", peer.SlavePath()));
    wxMySerialPort port;
    RecordingProtocol protocol;
    port.AttachProtocol(&protocol);
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(1, port.OpenPort(linktest::MappedDevice("COM1"))) << i;
        // One byte through, so the thread has delivered it and gone back into its wait.
        const uint64_t passes = port.GetRxLoopCount();
        peer.Write({static_cast<uint8_t>(i)});
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                return protocol.Received().size() == static_cast<size_t>(i + 1) &&
                       port.GetRxLoopCount() > passes;
            }));
        port.ClosePort();
    }
    port.AttachProtocol(nullptr);
}

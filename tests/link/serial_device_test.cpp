// The serial platform layer on real pseudo-terminals: raw mode and line settings as the
// driver sees them, exclusive access, non-blocking reads, complete writes, hang-up, wake-up.
#include "link/serial_device.h"
#include "link/serial_device_posix.h"

#include <sys/stat.h>
#include "link_test_util.h"

#include <sys/ioctl.h>

using linktest::PtyPeer;

namespace
{

termios SlaveSettings(const PtyPeer& peer)
{
    // On Linux the master's termios requests act on the slave's settings.
    termios tio{};
    EXPECT_EQ(0, ::tcgetattr(peer.Master(), &tio));
    return tio;
}

}  // namespace

TEST(SerialTermios, LineSettingsBitByBit)
{
    // What a pseudo-terminal ignores (character size, parity) and what only a real line shows
    // (handshakes), checked on the settings themselves. Each case starts from a cooked
    // terminal with every handshake and parity bit on, to see that what is not asked is off.
    struct Case
    {
        const char* name;
        SerialLineSettings s;
        tcflag_t size;
        bool parity, odd, twoStop, rtsCts, xonXoff;
        speed_t speed;
    };
    const Case cases[] = {
        {"7E1",
         {9600, SerialParity::Even, 7, 1, false, false},
         CS7,
         true,
         false,
         false,
         false,
         false,
         B9600},
        {"8O2",
         {19200, SerialParity::Odd, 8, 2, false, false},
         CS8,
         true,
         true,
         true,
         false,
         false,
         B19200},
        {"8N1 RTS/CTS",
         {115200, SerialParity::None, 8, 1, true, false},
         CS8,
         false,
         false,
         false,
         true,
         false,
         B115200},
        {"8N1 XON/XOFF",
         {1200, SerialParity::None, 8, 1, false, true},
         CS8,
         false,
         false,
         false,
         false,
         true,
         B1200},
        {"5N2",
         {2400, SerialParity::None, 5, 2, false, false},
         CS5,
         false,
         false,
         true,
         false,
         false,
         B2400},
        {"6E1 both",
         {921600, SerialParity::Even, 6, 1, true, true},
         CS6,
         true,
         false,
         false,
         true,
         true,
         B921600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        termios tio{};
        tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
        tio.c_iflag = IXON | IXOFF | IXANY | ICRNL | ISTRIP;
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_oflag = OPOST;
        ASSERT_TRUE(MakeTermiosSettings(c.s, &tio));
        EXPECT_EQ(c.size, tio.c_cflag & CSIZE);
        EXPECT_EQ(c.parity, (tio.c_cflag & PARENB) != 0);
        EXPECT_EQ(c.odd, (tio.c_cflag & PARODD) != 0);
        EXPECT_EQ(c.twoStop, (tio.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(c.rtsCts, (tio.c_cflag & CRTSCTS) != 0);
        EXPECT_EQ(c.xonXoff, (tio.c_iflag & IXON) != 0);
        EXPECT_EQ(c.xonXoff, (tio.c_iflag & IXOFF) != 0);
        EXPECT_EQ(0u, tio.c_iflag & IXANY);  // any byte restarting output would break framing
        EXPECT_EQ(CLOCAL | CREAD, tio.c_cflag & (CLOCAL | CREAD));
        EXPECT_EQ(c.speed, ::cfgetispeed(&tio));
        EXPECT_EQ(c.speed, ::cfgetospeed(&tio));
        // Raw: no echo, no lines, no translation; a read returns what is there.
        EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(0u, tio.c_iflag & (ICRNL | ISTRIP));
        EXPECT_EQ(0u, tio.c_oflag & OPOST);
        EXPECT_EQ(1, tio.c_cc[VMIN]);
        EXPECT_EQ(0, tio.c_cc[VTIME]);
    }
    // Settings termios cannot express leave the terminal as it was.
    for (const SerialLineSettings& bad :
         {SerialLineSettings{12345, SerialParity::None, 8, 1, false, false},
          SerialLineSettings{9600, SerialParity::None, 9, 1, false, false},
          SerialLineSettings{9600, SerialParity::None, 4, 1, false, false},
          SerialLineSettings{9600, SerialParity::None, 8, 3, false, false}})
    {
        termios tio{};
        tio.c_lflag = ICANON;
        EXPECT_FALSE(MakeTermiosSettings(bad, &tio));
        EXPECT_EQ(static_cast<tcflag_t>(ICANON), tio.c_lflag);
    }
}

TEST(SerialDevice, OpensPtyRawWithLineSettings)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    struct Case
    {
        SerialLineSettings s;
        speed_t speed;
    };
    const Case cases[] = {
        {{19200, SerialParity::None, 8, 1, false, false}, B19200},
        {{9600, SerialParity::Odd, 7, 2, false, false}, B9600},
        {{115200, SerialParity::Even, 5, 1, true, true}, B115200},
        {{921600, SerialParity::None, 6, 2, false, true}, B921600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.s.baud);
        auto dev = CreateSerialDevice();
        ASSERT_TRUE(dev->Open(peer.SlavePath(), c.s));
        EXPECT_TRUE(dev->IsOpen());
        const termios tio = SlaveSettings(peer);
        EXPECT_EQ(c.speed, ::cfgetospeed(&tio));
        EXPECT_EQ(c.speed, ::cfgetispeed(&tio));
        // The pty driver forces 8 data bits without parity whatever is asked (a pty has no
        // wire); character size and parity can only be seen on a real port.
        EXPECT_EQ(c.s.stopBits == 2, (tio.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(c.s.rtsCts, (tio.c_cflag & CRTSCTS) != 0);
        EXPECT_EQ(c.s.xonXoff, (tio.c_iflag & IXON) != 0);
        // Raw: no echo, no canonical lines, no CR/LF translation.
        EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(0u, tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
        EXPECT_EQ(0u, tio.c_oflag & OPOST);
        dev->Close();
        EXPECT_FALSE(dev->IsOpen());
    }
}

TEST(SerialDevice, RefusesWhatIsNotAnOpenableTerminal)
{
    linktest::TempDir dir;
    auto dev = CreateSerialDevice();
    EXPECT_FALSE(dev->Open(dir / "missing", SerialLineSettings{}));
    const std::string plain = dir / "plain";
    FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_FALSE(dev->Open(plain, SerialLineSettings{}));  // not a terminal
    EXPECT_FALSE(dev->IsOpen());

    PtyPeer peer;
    SerialLineSettings bad;
    bad.baud = 12345;
    EXPECT_FALSE(dev->Open(peer.SlavePath(), bad));
    EXPECT_EQ(-1, dev->BytesWaiting());
    uint8_t b[4];
    EXPECT_EQ(-1, dev->Read(b, 4));
    EXPECT_EQ(-1, dev->Write(b, 4));
}

TEST(SerialDevice, FailedOpenTellsItsOwnCause)
{
    linktest::TempDir dir;
    const std::string plain = dir / "plain";
    FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    PtyPeer peer;
    auto holder = CreateSerialDevice();
    ASSERT_TRUE(holder->Open(peer.SlavePath(), SerialLineSettings{}));
    PtyPeer free;
    SerialLineSettings bad;
    bad.baud = 12345;
    struct Case
    {
        std::string path;
        SerialLineSettings settings;
        PortProblem problem;
    };
    const Case cases[] = {
        {dir / "missing", {}, PortProblem::Missing}, {plain, {}, PortProblem::NotSerial},
        {dir.Path(), {}, PortProblem::NotSerial},  // a folder
        {fifo, {}, PortProblem::NotSerial},        // not opened: no wait for a writer
        {"/dev/null", {}, PortProblem::NotSerial},   {peer.SlavePath(), {}, PortProblem::Busy},
        {free.SlavePath(), bad, PortProblem::Other}, {free.SlavePath(), {}, PortProblem::None},
    };
    auto dev = CreateSerialDevice();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.problem == PortProblem::None, dev->Open(c.path, c.settings));
        EXPECT_EQ(c.problem, dev->OpenProblem());
    }
}

TEST(SerialDevice, SecondOpenOfTheSameDeviceFails)
{
    PtyPeer peer;
    auto first = CreateSerialDevice();
    auto second = CreateSerialDevice();
    ASSERT_TRUE(first->Open(peer.SlavePath(), SerialLineSettings{}));
    EXPECT_FALSE(second->Open(peer.SlavePath(), SerialLineSettings{}));
    first->Close();
    EXPECT_TRUE(second->Open(peer.SlavePath(), SerialLineSettings{}));
}

TEST(SerialDevice, FollowsSymlinks)
{
    PtyPeer peer;
    linktest::TempDir dir;
    const std::string link = dir / "ttyLINK";
    ASSERT_EQ(0, ::symlink(peer.SlavePath().c_str(), link.c_str()));
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(link, SerialLineSettings{}));
    peer.Write({0x42});
    ASSERT_TRUE(linktest::WaitUntil([&] { return dev->BytesWaiting() == 1; }));
}

TEST(SerialDevice, ReadsWithoutWaitingAndWritesEverything)
{
    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    uint8_t buf[300];
    EXPECT_EQ(0, dev->Read(buf, sizeof buf));  // nothing waiting: returns at once
    EXPECT_EQ(0, dev->BytesWaiting());

    // Every byte value passes unchanged in both directions (0x0D, 0x11/0x13, 0x7F, 0xFF...).
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    peer.Write(all);
    ASSERT_TRUE(linktest::WaitUntil([&] { return dev->BytesWaiting() == 256; }));
    std::vector<uint8_t> got;
    while (got.size() < 256)
    {
        const int n = dev->Read(buf, 100);
        ASSERT_GT(n, 0);
        EXPECT_LE(n, 100);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(all, got);

    EXPECT_EQ(256, dev->Write(all.data(), 256));
    EXPECT_EQ(all, peer.Read(256));
}

TEST(SerialDevice, WriteLoopsUntilAStalledPeerReadsAgain)
{
    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    // More than a pty buffers: the write has to wait on EAGAIN until the peer drains it.
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> got;
    std::thread reader(
        [&]
        {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(100));  // let the write stall first
            got = peer.Read(big.size(), 10000);
        });
    EXPECT_EQ(static_cast<int>(big.size()), dev->Write(big.data(), static_cast<int>(big.size())));
    reader.join();
    EXPECT_EQ(big, got);
}

TEST(SerialDevice, WriteGivesUpWhenNothingIsAcceptedForTheStallTime)
{
    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    std::vector<uint8_t> big(1 << 20);  // nobody reads: the driver's buffer fills up
    EXPECT_EQ(-1, dev->Write(big.data(), static_cast<int>(big.size())));
}

TEST(SerialDevice, HangUpOfThePeerIsAReadErrorAndWriteError)
{
    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    peer.Write({1, 2, 3});
    ASSERT_TRUE(linktest::WaitUntil([&] { return dev->BytesWaiting() == 3; }));
    peer.Close();
    uint8_t buf[16];
    // What arrived before the hang-up may or may not still be readable; then the error.
    int n = dev->Read(buf, sizeof buf);
    if (n > 0)
        n = dev->Read(buf, sizeof buf);
    EXPECT_EQ(-1, n);
    const uint8_t b = 0x5A;
    EXPECT_EQ(-1, dev->Write(&b, 1));
}

TEST(SerialDevice, ClearLineErrorsDropsWhatWasHeldBeforeIt)
{
    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    peer.Write({9, 9, 9});
    ASSERT_TRUE(linktest::WaitUntil([&] { return dev->BytesWaiting() == 3; }));
    EXPECT_TRUE(dev->ClearLineErrors());
    EXPECT_EQ(0, dev->BytesWaiting());
    peer.Write({7});
    ASSERT_TRUE(linktest::WaitUntil([&] { return dev->BytesWaiting() == 1; }));
}

TEST(SerialRxWaiter, WakesOnWakeDataAndHangUp)
{
    auto waiter = CreateSerialRxWaiter();
    ASSERT_TRUE(waiter->IsValid());
    EXPECT_EQ(SerialRxWaiter::TimedOut, waiter->Wait(nullptr, 5));
    waiter->Wake();  // kept until the next wait
    EXPECT_EQ(SerialRxWaiter::Woken, waiter->Wait(nullptr, 5000));
    EXPECT_EQ(SerialRxWaiter::TimedOut, waiter->Wait(nullptr, 5));  // consumed

    PtyPeer peer;
    auto dev = CreateSerialDevice();
    ASSERT_TRUE(dev->Open(peer.SlavePath(), SerialLineSettings{}));
    EXPECT_EQ(SerialRxWaiter::TimedOut, waiter->Wait(dev.get(), 5));
    std::thread wake(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            waiter->Wake();
        });
    EXPECT_EQ(SerialRxWaiter::Woken, waiter->Wait(dev.get(), 5000));
    wake.join();

    peer.Write({1});
    EXPECT_EQ(SerialRxWaiter::Readable, waiter->Wait(dev.get(), 5000));
    uint8_t b;
    EXPECT_EQ(1, dev->Read(&b, 1));
    peer.Close();
    const SerialRxWaiter::Result r = waiter->Wait(dev.get(), 5000);
    EXPECT_TRUE(r == SerialRxWaiter::HungUp || r == SerialRxWaiter::Readable) << r;
    EXPECT_EQ(-1, dev->Read(&b, 1));

    dev->Close();  // a closed device is not watched
    EXPECT_EQ(SerialRxWaiter::TimedOut, waiter->Wait(dev.get(), 5));
}

// The serial platform layer on POSIX termios (Linux). Works on real serial devices
// (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) and on pseudo-terminals.
#include "link/serial_device_posix.h"

#include "link/serial_sysfs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace
{

// Opens a terminal device in raw mode, moves bytes through a non-blocking descriptor, and lets a
// thread sleep until there is something to read. Open checks the settings, takes the locks,
// applies the termios, gathers the delivery facts and only then publishes the descriptor in an
// atomic. Reading, writing and waiting load the descriptor from there, and Close swaps it for -1.
// The waiter polls that descriptor together with an eventfd, so that Wake can end a wait without
// data. The functions at the end convert between port numbers and /dev/ttyS names.
speed_t BaudConstant(int baud)
{
    switch (baud)
    {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        // B0 is the termios hang-up speed and not a usable rate, so it can stand for "no constant"
        // here; MakeTermiosSettings refuses it.
        return B0;
    }
}

// What an open(2) error says about the device. A device held with TIOCEXCL by another program
// refuses the open with EBUSY.
PortProblem ProblemOfOpenError(int error)
{
    switch (error)
    {
    case ENOENT:
    // ENXIO and ENODEV mean that the node exists but no device answers behind it, which for the
    // user is the same as a missing port.
    case ENXIO:
    case ENODEV:
        return PortProblem::Missing;
    case EACCES:
    case EPERM:
        return PortProblem::NoAccess;
    case EBUSY:
        return PortProblem::Busy;
    case EISDIR:
        return PortProblem::NotSerial;
    default:
        return PortProblem::Other;
    }
}

// The steady clock does not follow changes of the system time, so setting the clock cannot stretch
// or cut the stall limit in Write.
int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool MakeTermiosSettings(const SerialLineSettings& s, termios* tio)
{
    const speed_t speed = BaudConstant(s.baud);
    // All checks come before the first change to tio, which is what leaves it untouched on
    // failure.
    if (!tio || speed == B0 || s.dataBits < 5 || s.dataBits > 8 ||
        (s.stopBits != 1 && s.stopBits != 2))
        return false;
    ::cfmakeraw(tio);
    tio->c_cflag |= CLOCAL | CREAD;
    // The size bits are a field, not single flags, so they must be cleared before one of CS5 to
    // CS8 is OR-ed in; otherwise the old size would mix with the new one.
    tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits)
    {
    case 5:
        tio->c_cflag |= CS5;
        break;
    case 6:
        tio->c_cflag |= CS6;
        break;
    case 7:
        tio->c_cflag |= CS7;
        break;
    default:
        tio->c_cflag |= CS8;
        break;
    }
    // PARENB turns parity on and PARODD selects odd, so Even sets PARENB alone; any other value
    // leaves both cleared, which is no parity.
    if (s.parity == SerialParity::Odd)
        tio->c_cflag |= PARENB | PARODD;
    else if (s.parity == SerialParity::Even)
        tio->c_cflag |= PARENB;
    if (s.stopBits == 2)
        tio->c_cflag |= CSTOPB;
    if (s.rtsCts)
        tio->c_cflag |= CRTSCTS;
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.xonXoff)
        tio->c_iflag |= IXON | IXOFF;
    tio->c_cc[VMIN] = 1;
    tio->c_cc[VTIME] = 0;
    ::cfsetispeed(tio, speed);
    ::cfsetospeed(tio, speed);
    return true;
}

int LowLatencyFlag(int fd)
{
#if defined(__linux__) && defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return -1;
    return (ss.flags & ASYNC_LOW_LATENCY) ? 1 : 0;
#else
    (void)fd;
    return -1;
#endif
}

bool SetLowLatencyFlag(int fd, bool on)
{
#if defined(__linux__) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
    // TIOCSSERIAL takes the whole structure, so the current one is read first and only the one
    // flag is changed.
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return false;
    if (on)
        ss.flags |= ASYNC_LOW_LATENCY;
    else
        ss.flags &= ~ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &ss) != 0)
        return false;
    // A driver may accept the request without keeping the flag, so the result comes from reading
    // it back.
    return LowLatencyFlag(fd) == (on ? 1 : 0);
#else
    (void)fd;
    (void)on;
    return false;
#endif
}

SerialDeliveryFacts FindDeliveryFacts(int fd, const std::string& sysRoot, bool askLowLatency,
                                      bool* switchedOn)
{
    // Cleared before the first return, so the caller never acts on an old value.
    if (switchedOn)
        *switchedOn = false;
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return SerialDeliveryFacts();
    const unsigned maj = major(st.st_rdev);
    const unsigned min = minor(st.st_rdev);
    SerialDeliveryFacts facts = ReadSysfsDeliveryFacts(sysRoot, maj, min);
    // Devices that sysfs does not report as USB return here, with their driver flag neither read
    // nor changed.
    if (!facts.usb)
        return facts;
    // An adapter in low latency passes short packets on at once (FTDI: the timer drops to 1 ms)
    // instead of holding them for its latency timer; the timer is read again afterwards.
    int flag = LowLatencyFlag(fd);
    // Only a flag that reads 0 is switched. With 1 it was already on, so switchedOn stays false
    // and Close leaves it on; with -1 the driver does not support the request.
    if (askLowLatency && flag == 0 && SetLowLatencyFlag(fd, true))
    {
        flag = 1;
        if (switchedOn)
            *switchedOn = true;
    }
    facts.lowLatency = flag == 1;
    facts.latencyTimerMs = ReadSysfsDeliveryFacts(sysRoot, maj, min).latencyTimerMs;
    return facts;
}

namespace
{

class PosixSerialDevice : public SerialDevice
{
public:
    ~PosixSerialDevice() override { Close(); }

    bool Open(const std::string& path, const SerialLineSettings& s) override
    {
        // An open descriptor has to go first: its own flock and TIOCEXCL would make a second open
        // of the same path fail as busy.
        Close();
        m_problem = PortProblem::Other;
        // A trial run on a scratch structure rejects unusable settings before the device is
        // touched.
        termios probe{};
        if (!MakeTermiosSettings(s, &probe))
            return false;
        // Only a character device can be a serial line; a pipe is not even opened (an open
        // could wait for its other end).
        struct stat st
        {
        };
        // When stat itself fails, the code goes on to open, whose errno then gives the problem to
        // report.
        if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        {
            m_problem = PortProblem::NotSerial;
            return false;
        }
        // O_NONBLOCK keeps the open from waiting for a carrier and stays set for Read and Write,
        // which rely on EAGAIN. O_NOCTTY keeps the line from becoming the controlling terminal of
        // the process.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            m_problem = ProblemOfOpenError(errno);
            return false;
        }
        // Two locks: TIOCEXCL keeps other programs (except root) from opening the terminal at
        // all; the flock also stops a second open by root or by this process.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            // errno is read before close, which could overwrite it.
            m_problem = errno == EWOULDBLOCK ? PortProblem::Busy : PortProblem::Other;
            ::close(fd);
            return false;
        }
        termios tio{};
        if (::tcgetattr(fd, &tio) != 0)
        {
            m_problem = PortProblem::NotSerial;  // /dev/null and its kind
            ::close(fd);
            return false;
        }
        ::ioctl(fd, TIOCEXCL);
        // The result needs no check: the same settings already passed on probe.
        MakeTermiosSettings(s, &tio);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        {
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return false;
        }
        // DTR and RTS on; a pseudo-terminal has no modem lines and refuses, which is fine.
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMBIS, &lines);
        // Must run before the store to m_fd below: a thread that loads the new descriptor with
        // acquire then also sees the facts written here.
        m_facts = FindDeliveryFacts(fd, "/sys", true, &m_lowLatencySwitchedOn);
        m_problem = PortProblem::None;
        m_fd.store(fd, std::memory_order_release);
        return true;
    }

    PortProblem OpenProblem() const override { return m_problem; }

    bool IsOpen() const override { return m_fd.load(std::memory_order_acquire) >= 0; }

    int BytesWaiting() override
    {
        const int fd = m_fd.load(std::memory_order_acquire);
        if (fd < 0)
            return -1;
        int n = 0;
        if (::ioctl(fd, FIONREAD, &n) != 0)
            return -1;
        return n;
    }

    int Read(uint8_t* buffer, int max) override
    {
        const int fd = m_fd.load(std::memory_order_acquire);
        if (fd < 0 || !buffer || max < 0)
            return -1;
        // A read of 0 bytes would return 0, which the loop below takes for a hang-up.
        if (max == 0)
            return 0;
        for (;;)
        {
            const ssize_t n = ::read(fd, buffer, static_cast<size_t>(max));
            if (n > 0)
                return static_cast<int>(n);
            if (n == 0)
                return -1;  // end of file: the terminal hung up
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            return -1;
        }
    }

    // Returns count once everything is handed to the driver, or -1, even if part of the data has
    // already gone out. The stall limit runs from the last accepted byte, not from the start: if
    // 64 of 100 bytes are taken, the clock restarts and the next write offers the remaining 36.
    int Write(const uint8_t* data, int count) override
    {
        const int fd = m_fd.load(std::memory_order_acquire);
        if (fd < 0 || count < 0 || (!data && count > 0))
            return -1;
        int done = 0;
        int64_t lastProgress = SteadyMs();
        while (done < count)
        {
            const ssize_t n = ::write(fd, data + done, static_cast<size_t>(count - done));
            if (n > 0)
            {
                done += static_cast<int>(n);
                lastProgress = SteadyMs();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                const int64_t left = writeStallMs - (SteadyMs() - lastProgress);
                if (left <= 0)
                    return -1;
                pollfd p{fd, POLLOUT, 0};
                // A time-out or a signal only leads back to the write; the time left, computed
                // anew after the next EAGAIN, decides when to give up.
                const int r = ::poll(&p, 1, static_cast<int>(left));
                if (r < 0 && errno != EINTR)
                    return -1;
                if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                    return -1;
                continue;
            }
            return -1;
        }
        return done;
    }

    bool ClearLineErrors() override
    {
        const int fd = m_fd.load(std::memory_order_acquire);
        if (fd < 0)
            return false;
        // termios keeps no sticky error state in raw mode (a framing or parity error arrives as
        // a 0 byte); what can be stale is input that the driver held from before this open.
        return ::tcflush(fd, TCIOFLUSH) == 0;
    }

    void Close() override
    {
        // The exchange hands the descriptor to one caller only, so a repeated Close, such as the
        // destructor's, finds -1 and does nothing.
        const int fd = m_fd.exchange(-1, std::memory_order_acq_rel);
        if (fd < 0)
            return;
        // The driver's earlier setting back (harmless when the adapter is already gone).
        if (m_lowLatencySwitchedOn)
            SetLowLatencyFlag(fd, false);
        m_lowLatencySwitchedOn = false;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);  // also releases the flock
    }

    SerialDeliveryFacts DeliveryFacts() const override { return m_facts; }

    // For polling in PosixRxWaiter; the descriptor remains owned by this object, and is -1 while
    // closed.
    int Fd() const { return m_fd.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_fd{-1};
    // Set by Open before the descriptor is published; read on the owning thread.
    SerialDeliveryFacts m_facts;
    // True only if Open itself turned the flag on; Close then restores it while the descriptor is
    // still open.
    bool m_lowLatencySwitchedOn = false;
    PortProblem m_problem = PortProblem::None;  // of the last Open (owning thread)
};

class PosixRxWaiter : public SerialRxWaiter
{
public:
    PosixRxWaiter() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~PosixRxWaiter() override
    {
        if (m_event >= 0)
            ::close(m_event);
    }

    bool IsValid() const override { return m_event >= 0; }

    Result Wait(SerialDevice* device, int timeoutMs) override
    {
        if (m_event < 0)
            return Failed;
        pollfd p[2];
        p[0] = {m_event, POLLIN, 0};
        nfds_t n = 1;
        // The cast is unchecked, so the device must come from CreateSerialDevice in this file.
        // Without an open device the wait covers the wake event alone.
        const int fd = device ? static_cast<PosixSerialDevice*>(device)->Fd() : -1;
        if (fd >= 0)
        {
            p[1] = {fd, POLLIN, 0};
            n = 2;
        }
        const int r = ::poll(p, n, timeoutMs < 0 ? -1 : timeoutMs);
        // A signal counts as a time-out, so a wait can end before timeoutMs has passed.
        if (r < 0)
            return errno == EINTR ? TimedOut : Failed;
        if (r == 0)
            return TimedOut;
        // A wake-up wins over data. The bytes are not lost: they stay in the driver, and the next
        // Wait reports them.
        if (p[0].revents & POLLIN)
        {
            uint64_t value = 0;
            // Reading resets the counter to 0, so several Wake calls before this point end just
            // one Wait.
            while (::read(m_event, &value, sizeof value) < 0 && errno == EINTR)
            {
            }
            return Woken;
        }
        if (n == 2)
        {
            // Tested before the hang-up bits, so that input still queued when the line drops is
            // read first.
            if (p[1].revents & POLLIN)
                return Readable;
            if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))
                return HungUp;
        }
        return TimedOut;
    }

    // The eventfd keeps its count, so a Wake that comes before Wait ends that next Wait at once.
    // Should the counter be full, the write fails with EAGAIN and the loop ends, but the event is
    // readable anyway.
    void Wake() override
    {
        if (m_event < 0)
            return;
        const uint64_t one = 1;
        while (::write(m_event, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
    }

private:
    int m_event;
};

}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice()
{
    return std::make_unique<PosixSerialDevice>();
}

std::unique_ptr<SerialRxWaiter> CreateSerialRxWaiter()
{
    return std::make_unique<PosixRxWaiter>();
}

std::string SystemDeviceForPort(const std::string&, int number)
{
    // Port numbers start at 1 and ttyS numbers at 0: port 1 is /dev/ttyS0. A number below 1 gives
    // an empty string.
    if (number < 1)
        return std::string();
    return "/dev/ttyS" + std::to_string(number - 1);
}

int SystemPortNumberForDevice(const std::string& device)
{
    const std::string prefix = "/dev/ttyS";
    // Accepts only the prefix followed by one to four digits, which also keeps stoi in range:
    // /dev/ttyS3 gives 4, while /dev/ttyUSB0 gives 0, meaning no port number.
    if (device.compare(0, prefix.size(), prefix) != 0 || device.size() == prefix.size() ||
        device.find_first_not_of("0123456789", prefix.size()) != std::string::npos ||
        device.size() - prefix.size() > 4)
        return 0;
    return std::stoi(device.substr(prefix.size())) + 1;
}

bool PortsGroupApplies()
{
    return true;
}

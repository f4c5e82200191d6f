#include "link/serial_port.h"

#include "framework/my_clock.h"
#include "link/protocol.h"

#include <wx/log.h>

#include <chrono>
#include <mutex>
#include <system_error>

namespace
{

// Largest chunk handed to the protocol per read.
constexpr int kRxChunk = 256;

bool IsValidBaud(int baud)
{
    static const int rates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                57600, 115200, 230400, 460800, 921600};
    for (int r : rates)
        if (r == baud)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WaitForRxThread

WaitForRxThread::WaitForRxThread(wxMySerialPort* port) : m_port(port) {}

WaitForRxThread::~WaitForRxThread()
{
    Stop();
}

bool WaitForRxThread::Run()
{
    try
    {
        m_thread = std::thread([this] { Entry(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void WaitForRxThread::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_port->m_rxLock);
        m_port->m_stopRx = true;
    }
    m_port->m_waiter->Wake();
    m_thread.join();
}

void WaitForRxThread::Entry()
{
    wxMySerialPort& port = *m_port;
    uint8_t buffer[kRxChunk];
    for (;;)
    {
        // Watch the device only while it is open, not lost and a protocol is attached: bytes
        // that arrive with no protocol stay in the driver's queue until one is attached, and a
        // lost device would report its hang-up on every poll.
        SerialDevice* watched = nullptr;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(port.m_rxLock);
            if (port.m_stopRx)
                break;
            generation = port.m_generation;
            if (port.m_protocol && !port.m_lost.load() && !port.m_holdWatch &&
                port.m_device->IsOpen())
            {
                watched = port.m_device.get();
                port.m_inWait = true;
            }
        }
        port.m_rxPasses.fetch_add(1);

        const SerialRxWaiter::Result r = port.m_waiter->Wait(watched, -1);

        std::unique_lock<std::mutex> lock(port.m_rxLock);
        if (watched)
        {
            port.m_inWait = false;
            port.m_rxIdle.notify_all();
        }
        if (r == SerialRxWaiter::Failed)
        {
            // The wait itself broke (out of resources): back off instead of spinning.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (r != SerialRxWaiter::Readable && r != SerialRxWaiter::HungUp)
            continue;
        // The port may have been closed or reopened meanwhile.
        if (port.m_stopRx || generation != port.m_generation || port.m_lost.load() ||
            !port.m_device->IsOpen() || !port.m_protocol)
            continue;
        const int n = port.m_device->Read(buffer, kRxChunk);
        if (n > 0)
            port.m_protocol->OnSerPortRx(buffer, n);
        else if (n < 0 || r == SerialRxWaiter::HungUp)
            port.MarkLostLocked();
    }
}

// ---------------------------------------------------------------------------------------------
// wxMySerialPort

wxMySerialPort::wxMySerialPort() : m_device(CreateSerialDevice()), m_waiter(CreateSerialRxWaiter())
{
    // Without a working wake-up the thread could neither sleep on the device nor be stopped;
    // the port then works without receiving, like a port whose thread could not be created.
    if (!m_waiter->IsValid())
        return;
    m_thread = std::make_unique<WaitForRxThread>(this);
    if (!m_thread->Run())
        m_thread.reset();
}

wxMySerialPort::~wxMySerialPort()
{
    ClosePort();
    wxMyProtocol* protocol;
    {
        std::lock_guard<std::mutex> lock(m_rxLock);
        protocol = m_protocol;
    }
    if (protocol)
        protocol->SetSerialPort(nullptr);
    AttachProtocol(nullptr);
    if (m_thread)
        m_thread->Stop();
    m_thread.reset();
}

int wxMySerialPort::ApplyPortSettings(int baud, const wxString& bitsText)
{
    const wxString bits = bitsText.Upper();
    if (bits.length() < 3)
        return 0;
    if (SetBaudRate(baud) != 0)
        return 0;
    switch (static_cast<char>(bits[1].GetValue()))
    {
    case 'N':
        m_settings.parity = SerialParity::None;
        break;
    case 'O':
        m_settings.parity = SerialParity::Odd;
        break;
    case 'E':
        m_settings.parity = SerialParity::Even;
        break;
    default:
        return 0;
    }
    const int dataBits = static_cast<int>(bits[0].GetValue()) - '0';
    if (dataBits < 5 || dataBits > 8)
        return 0;
    m_settings.dataBits = dataBits;
    const int stopBits = static_cast<int>(bits[2].GetValue()) - '0';
    if (stopBits != 1 && stopBits != 2)
        return 0;
    m_settings.stopBits = stopBits;
    m_settings.rtsCts = false;
    m_settings.xonXoff = false;
    return 1;
}

int wxMySerialPort::SetBaudRate(int baud)
{
    if (!IsValidBaud(baud))
        return -1;
    m_settings.baud = baud;
    return 0;
}

int wxMySerialPort::OpenPort(const wxString& path)
{
    if (IsOpen())
        ClosePort();
    m_openProblem = PortProblem::Missing;
    if (path.empty())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_rxLock);
        std::lock_guard<std::mutex> use(m_deviceUseLock);
        const bool opened = m_device->Open(std::string(path.utf8_str()), m_settings);
        m_openProblem = m_device->OpenProblem();
        if (!opened)
            return 0;
        ++m_generation;
        m_lost.store(false);
        // On the monotonic clock, so that a stepped wall clock cannot stretch the hold-off
        // after opening; 0 means closed, so a clock that reads 0 is taken as 1.
        const int64_t now = MySteadyMs();
        m_openTime.store(now != 0 ? now : 1);
        // Before the receive thread may read: nothing held from before the open reaches the
        // protocol.
        m_device->ClearLineErrors();
    }
    m_devicePath = path;
    m_deliveryFacts = m_device->DeliveryFacts();
    if (m_deliveryFacts.name.empty())
        m_deliveryFacts.name = std::string(path.utf8_str());
    wxLogVerbose("%s", wxString::FromUTF8(DescribeDelivery(m_deliveryFacts, m_settings)));
    if (m_waiter)
        m_waiter->Wake();
    wxMyProtocol* protocol;
    {
        std::lock_guard<std::mutex> lock(m_rxLock);
        protocol = m_protocol;
    }
    if (protocol)
        protocol->OnSerPortOpen();
    return 1;
}

int wxMySerialPort::ClosePort()
{
    wxMyProtocol* protocol;
    {
        std::lock_guard<std::mutex> lock(m_rxLock);
        protocol = m_protocol;
    }
    if (protocol)
        protocol->OnSerPortClose();
    m_openTime.store(0);
    {
        std::unique_lock<std::mutex> lock(m_rxLock);
        // Get the receive thread out of its wait on the device before closing it.
        m_holdWatch = true;
        if (m_inWait)
        {
            m_waiter->Wake();
            m_rxIdle.wait(lock, [this] { return !m_inWait; });
        }
        {
            std::lock_guard<std::mutex> use(m_deviceUseLock);
            m_device->Close();
        }
        ++m_generation;
        m_lost.store(false);
        m_holdWatch = false;
    }
    if (m_waiter)
        m_waiter->Wake();
    return 1;
}

int wxMySerialPort::IsOpen() const
{
    return m_device->IsOpen() ? 1 : 0;
}

int wxMySerialPort::IsLost() const
{
    return m_lost.load() ? 1 : 0;
}

int wxMySerialPort::HasRxData()
{
    std::lock_guard<std::mutex> use(m_deviceUseLock);
    if (!m_device->IsOpen())
        return 0;
    return m_device->BytesWaiting() > 0 ? 1 : 0;
}

int wxMySerialPort::ReadData(uint8_t* buffer, int max)
{
    std::lock_guard<std::mutex> lock(m_rxLock);
    if (!m_device->IsOpen())
        return 0;
    return m_device->Read(buffer, max);
}

int wxMySerialPort::WriteData(const uint8_t* data, int count)
{
    std::lock_guard<std::mutex> use(m_deviceUseLock);
    if (!m_device->IsOpen() || m_lost.load())
        return -1;
    ++m_deviceWrites;
    return m_device->Write(data, count);
}

int wxMySerialPort::AttachProtocol(wxMyProtocol* p)
{
    wxMyProtocol* old;
    {
        std::lock_guard<std::mutex> lock(m_rxLock);
        old = m_protocol;
        m_protocol = p;
    }
    // The receive thread watches the device only while a protocol is attached.
    if (m_waiter)
        m_waiter->Wake();
    if (old && old != p && IsOpen())
        old->OnSerPortClose();
    if (p && p != old && IsOpen())
        p->OnSerPortOpen();
    return 1;
}

void wxMySerialPort::MarkLostLocked()
{
    // Under the receive lock, so the test and the set below cannot interleave with another
    // call. IsLost turns 1 only once the device is closed and the open time is 0.
    if (m_lost.load())
        return;
    // Close the descriptor at once: while it stays open the kernel keeps the device's number,
    // and a re-plugged USB adapter would come back under another name that the configured
    // port does not point at. The receive thread is out of its wait here (it holds the receive
    // lock); the use lock waits for a write or query of the GUI thread to finish, so that
    // never runs on a closed descriptor whose number another file may already have.
    {
        std::lock_guard<std::mutex> use(m_deviceUseLock);
        m_device->Close();
    }
    m_openTime.store(0);
    ++m_generation;
    m_lost.store(true);
    if (m_protocol)
        m_protocol->OnSerPortHangUp();
}

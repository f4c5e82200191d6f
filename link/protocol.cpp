/*
 * A transaction's wait rests on two things: an atomic abort flag and a counter guarded by
 * m_wakeLock. Wake raises the counter and signals, and a waiter compares it with the value it read
 * earlier, so a wake-up that comes before the wait is not lost. Shutdown aborts by the same path
 * before it lets go of the port.
 */
#include "link/protocol.h"

#include "link/serial_port.h"

#include <chrono>
#include <thread>

wxIMPLEMENT_DYNAMIC_CLASS(wxMyProtocol, wxObject);

wxMyProtocol::wxMyProtocol() = default;

wxMyProtocol::~wxMyProtocol()
{
    Shutdown();
}

void wxMyProtocol::Shutdown()
{
    if (m_shutDown)
        return;
    // Set before the calls below, so that a nested Shutdown returns at once.
    m_shutDown = true;
    Abort();
    if (m_serialPort)
        m_serialPort->AttachProtocol(nullptr);
    SetSerialPort(nullptr);
}

int wxMyProtocol::OnSerPortRx(const uint8_t*, int)
{
    return 1;
}

int wxMyProtocol::OnSerPortOpen()
{
    return 1;
}

int wxMyProtocol::OnSerPortClose()
{
    return 1;
}

int wxMyProtocol::OnSerPortHangUp()
{
    Wake();
    return 1;
}

void wxMyProtocol::Abort()
{
    // The flag goes first: a waiter released by Wake then finds it already set.
    m_abort.store(true);
    Wake();
}

void wxMyProtocol::ClearAbort()
{
    m_abort.store(false);
}

bool wxMyProtocol::IsAborted() const
{
    return m_abort.load();
}

int wxMyProtocol::SetSerialPort(wxMySerialPort* port)
{
    m_serialPort = port;
    return 1;
}

wxMySerialPort* wxMyProtocol::GetSerialPort() const
{
    return m_serialPort;
}

void wxMyProtocol::SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t wxMyProtocol::WakeCount() const
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    return m_wakeCount;
}

void wxMyProtocol::WaitForWake(uint64_t seen, int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeCond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_wakeCount != seen; });
}

void wxMyProtocol::WaitForWake(uint64_t seen, std::chrono::nanoseconds limit)
{
    if (limit.count() <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wakeCond.wait_for(lock, limit, [&] { return m_wakeCount != seen; });
}

void wxMyProtocol::Wake()
{
    {
        // Counting under the lock keeps a wake-up from falling between a waiter's check and its
        // sleep.
        std::lock_guard<std::mutex> lock(m_wakeLock);
        ++m_wakeCount;
    }
    m_wakeCond.notify_all();
}

// The serial platform layer on Win32 (CreateFileW on COMn / \\.\COMn, overlapped I/O).
//
// The receive thread sleeps in WaitCommEvent until a byte arrives or its stop event is set.
// Some drivers, and Wine on a pseudo-terminal, complete WaitCommEvent at once with an empty
// event mask (Wine: as an aborted operation), again and again, whether or not data came: after a few such wake-ups in a row
// the waiter stops trusting the event for that open and looks at the bytes waiting about once
// a millisecond instead, sleeping on the stop event in between (no spinning, ~1 ms latency).
#include "link/serial_device.h"

#include "link/serial_dcb_win.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include <windows.h>
// After windows.h.
#include <setupapi.h>

namespace
{

// Driver queue sizes asked for (bytes); a driver may keep its own.
constexpr DWORD kQueueBytes = 4096;
// Largest piece handed to one overlapped write, so that writeStallMs limits a write that makes
// no progress rather than a long one at a slow rate (64 bytes take 0.53 s at 1200 baud).
constexpr int kWriteChunk = 64;
// Empty event masks in a row after which WaitCommEvent is no longer trusted for this open.
constexpr int kEmptyMasksBeforeFallback = 3;
// Pause between looks at the bytes waiting when the event cannot be trusted (ms).
constexpr DWORD kFallbackPollMs = 1;
// Longest wait for a read of bytes the driver has counted (ms); it completes at once.
constexpr DWORD kReadCompletionMs = 1000;

std::wstring WidePath(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string NarrowAscii(const std::wstring& w)
{
    std::string out;
    for (wchar_t c : w)
    {
        if (c == 0)
            break;
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

// The COM name in a device path ("\\.\COM12" -> "COM12", "COM3" stays).
std::string PortNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring RegistryString(HKEY key, const wchar_t* name)
{
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::wstring();
    return buffer;
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property)
{
    wchar_t buffer[256] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, info, property, &type,
                                             reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - sizeof(wchar_t), nullptr))
        return std::string();
    return NarrowAscii(buffer);
}

// The device class of COM ports ("Ports"), spelt out so that no GUID library is needed.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// What the device entry of a COM port tells: the bus that enumerated it, its name, its driver
// and the latency timer that adapter drivers keep in the device parameters (FTDI:
// "LatencyTimer"). Nothing found for a port without an entry (Wine's ports, a virtual port).
SerialDeliveryFacts FindDeliveryFacts(const std::string& path)
{
    const std::string port = PortNameOf(path);
    SerialDeliveryFacts none;
    none.name = port;
    HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return none;
    SerialDeliveryFacts facts = none;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i)
    {
        HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::string name = NarrowAscii(RegistryString(key, L"PortName"));
        int timer = -1;
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        if (::RegQueryValueExW(key, L"LatencyTimer", nullptr, &type,
                               reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            timer = static_cast<int>(std::min<DWORD>(value, 100000));
        ::RegCloseKey(key);
        if (::_stricmp(name.c_str(), port.c_str()) != 0)
            continue;
        facts = WindowsDeliveryFacts(port, DeviceProperty(set, &info, SPDRP_ENUMERATOR_NAME),
                                     DeviceProperty(set, &info, SPDRP_FRIENDLYNAME),
                                     DeviceProperty(set, &info, SPDRP_SERVICE), timer);
        break;
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return facts;
}

// What CreateFile's error says about a COM port: one held by another program answers "access
// denied" (or a sharing violation).
PortProblem ProblemOfOpenError(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PortProblem::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return PortProblem::Busy;
    default:
        return PortProblem::Other;
    }
}

class WinSerialDevice : public SerialDevice
{
public:
    WinSerialDevice()
        : m_readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_writeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    ~WinSerialDevice() override
    {
        Close();
        if (m_readEvent)
            ::CloseHandle(m_readEvent);
        if (m_writeEvent)
            ::CloseHandle(m_writeEvent);
    }

    bool Open(const std::string& path, const SerialLineSettings& s) override
    {
        Close();
        m_problem = PortProblem::Other;
        DCB check{};
        if (!m_readEvent || !m_writeEvent || !ApplyLineSettingsToDcb(s, &check))
            return false;
        const std::wstring wpath = WidePath(path);
        if (wpath.empty())
            return false;
        // Share mode 0: exclusive; a second open, by this or another program, fails.
        HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            m_problem = ProblemOfOpenError(::GetLastError());
            return false;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // GetCommState fails for anything that is not a serial device.
        if (!::GetCommState(h, &dcb) || !ApplyLineSettingsToDcb(s, &dcb) ||
            !::SetCommState(h, &dcb))
        {
            ::CloseHandle(h);
            return false;
        }
        ::SetupComm(h, kQueueBytes, kQueueBytes);
        // Reads return at once with what is waiting; writes have no driver time-out (Write
        // bounds them itself).
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        if (!::SetCommTimeouts(h, &t))
        {
            ::CloseHandle(h);
            return false;
        }
        // Raise DTR and RTS explicitly as well: a driver or Wine on a pseudo-terminal may
        // refuse this, which is not an error.
        ::EscapeCommFunction(h, SETDTR);
        if (!s.rtsCts)
            ::EscapeCommFunction(h, SETRTS);
        ::SetCommMask(h, EV_RXCHAR | EV_ERR);
        m_facts = FindDeliveryFacts(path);
        m_problem = PortProblem::None;
        m_handle = h;
        m_open.store(true);
        return true;
    }

    PortProblem OpenProblem() const override { return m_problem; }

    bool IsOpen() const override { return m_open.load(); }

    int BytesWaiting() override
    {
        if (!IsOpen())
            return -1;
        DWORD errors = 0;
        COMSTAT st{};
        if (!::ClearCommError(m_handle, &errors, &st))
            return -1;
        return static_cast<int>(std::min<DWORD>(st.cbInQue, 0x7fffffff));
    }

    int Read(uint8_t* buffer, int max) override
    {
        if (!IsOpen() || buffer == nullptr || max < 0)
            return -1;
        // Only what the driver holds: a read of an empty queue returns at once on Windows
        // with the time-outs of Open, but Wine blocks it until data comes.
        const int waiting = BytesWaiting();
        if (waiting < 0)
            return -1;
        const int wanted = std::min(max, waiting);
        if (wanted == 0)
            return 0;
        OVERLAPPED ov{};
        ov.hEvent = m_readEvent;
        ::ResetEvent(m_readEvent);
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, static_cast<DWORD>(wanted), &got, &ov))
        {
            if (::GetLastError() != ERROR_IO_PENDING)
                return -1;
            if (::WaitForSingleObject(m_readEvent, kReadCompletionMs) != WAIT_OBJECT_0)
            {
                // Bytes that were counted are not delivered: take the read back.
                ::CancelIoEx(m_handle, &ov);
                ::GetOverlappedResult(m_handle, &ov, &got, TRUE);
                return static_cast<int>(got);
            }
            if (!::GetOverlappedResult(m_handle, &ov, &got, FALSE))
                return -1;
        }
        return static_cast<int>(got);
    }

    int Write(const uint8_t* data, int count) override
    {
        if (!IsOpen() || count < 0 || (data == nullptr && count > 0))
            return -1;
        int done = 0;
        while (done < count)
        {
            const DWORD piece = static_cast<DWORD>(std::min(kWriteChunk, count - done));
            OVERLAPPED ov{};
            ov.hEvent = m_writeEvent;
            ::ResetEvent(m_writeEvent);
            DWORD written = 0;
            if (!::WriteFile(m_handle, data + done, piece, &written, &ov))
            {
                if (::GetLastError() != ERROR_IO_PENDING)
                    return -1;
                if (::WaitForSingleObject(m_writeEvent, writeStallMs) != WAIT_OBJECT_0)
                {
                    // Stuck (flow control held, adapter gone): take the write back.
                    ::CancelIoEx(m_handle, &ov);
                    ::GetOverlappedResult(m_handle, &ov, &written, TRUE);
                    return -1;
                }
                if (!::GetOverlappedResult(m_handle, &ov, &written, FALSE))
                    return -1;
            }
            if (written == 0)
                return -1;
            done += static_cast<int>(written);
        }
        return count;
    }

    bool ClearLineErrors() override
    {
        if (!IsOpen())
            return false;
        const BOOL purged =
            ::PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        DWORD errors = 0;
        COMSTAT st{};
        return ::ClearCommError(m_handle, &errors, &st) && purged;
    }

    void Close() override
    {
        if (!m_open.exchange(false))
            return;
        ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

    SerialDeliveryFacts DeliveryFacts() const override { return m_facts; }

    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    SerialDeliveryFacts m_facts;                // found by Open (owning thread)
    PortProblem m_problem = PortProblem::None;  // of the last Open (owning thread)
    std::atomic<bool> m_open{false};
    HANDLE m_readEvent;   // overlapped reads (receive thread)
    HANDLE m_writeEvent;  // overlapped writes (GUI thread)
};

class WinRxWaiter : public SerialRxWaiter
{
public:
    WinRxWaiter()
        : m_wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          m_commEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    ~WinRxWaiter() override
    {
        if (m_wake)
            ::CloseHandle(m_wake);
        if (m_commEvent)
            ::CloseHandle(m_commEvent);
    }

    bool IsValid() const override { return m_wake != nullptr && m_commEvent != nullptr; }

    void Wake() override
    {
        if (m_wake)
            ::SetEvent(m_wake);
    }

    Result Wait(SerialDevice* device, int timeoutMs) override
    {
        if (!IsValid())
            return Failed;
        auto* d = dynamic_cast<WinSerialDevice*>(device);
        if (d == nullptr || !d->IsOpen())
        {
            const DWORD w = ::WaitForSingleObject(m_wake, timeoutMs < 0 ? INFINITE : timeoutMs);
            return w == WAIT_OBJECT_0 ? Woken : w == WAIT_TIMEOUT ? TimedOut : Failed;
        }
        // A new open (another handle) earns the event wait a fresh chance.
        if (d->Handle() != m_lastHandle)
        {
            m_lastHandle = d->Handle();
            m_emptyMasks = 0;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const int waiting = d->BytesWaiting();
            if (waiting < 0)
                return HungUp;
            if (waiting > 0)
                return Readable;
            DWORD slice = INFINITE;
            if (timeoutMs >= 0)
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                        .count();
                if (left <= 0)
                    return TimedOut;
                slice = static_cast<DWORD>(left);
            }
            if (m_emptyMasks >= kEmptyMasksBeforeFallback)
            {
                // The event cannot be trusted: look again after a short sleep.
                const DWORD w = ::WaitForSingleObject(m_wake, std::min(slice, kFallbackPollMs));
                if (w == WAIT_OBJECT_0)
                    return Woken;
                if (w != WAIT_TIMEOUT)
                    return Failed;
                continue;
            }
            const Result r = WaitForEvent(d->Handle(), slice);
            if (r != TimedOut)  // TimedOut here means: event came, look at the queue again
                return r;
        }
    }

private:
    // One overlapped WaitCommEvent, bounded by sliceMs and the wake event. Woken, HungUp,
    // Failed, or TimedOut when the caller should look at the bytes waiting again (an event
    // came, or the slice ended; the caller's deadline decides).
    Result WaitForEvent(HANDLE h, DWORD sliceMs)
    {
        DWORD mask = 0;
        OVERLAPPED ov{};
        ov.hEvent = m_commEvent;
        ::ResetEvent(m_commEvent);
        if (!::WaitCommEvent(h, &mask, &ov))
        {
            const DWORD err = ::GetLastError();
            if (err != ERROR_IO_PENDING)
            {
                // A driver that cannot wait for events at all gets the polling fallback; a
                // device that has gone away fails its queue query on the next look.
                m_emptyMasks = kEmptyMasksBeforeFallback;
                return TimedOut;
            }
            HANDLE handles[2] = {m_wake, m_commEvent};
            const DWORD w = ::WaitForMultipleObjects(2, handles, FALSE, sliceMs);
            if (w != WAIT_OBJECT_0 + 1)
            {
                // Take the pending wait back before its OVERLAPPED goes out of scope.
                ::CancelIoEx(h, &ov);
                DWORD ignored = 0;
                ::GetOverlappedResult(h, &ov, &ignored, TRUE);
                if (w == WAIT_OBJECT_0)
                    return Woken;
                return w == WAIT_TIMEOUT ? TimedOut : Failed;
            }
            DWORD ignored = 0;
            if (!::GetOverlappedResult(h, &ov, &ignored, FALSE))
            {
                // Wine on a pseudo-terminal ends every wait at once as "aborted": no event,
                // like an empty mask. Any other failure means the device is gone.
                if (::GetLastError() != ERROR_OPERATION_ABORTED)
                    return HungUp;
                mask = 0;
            }
        }
        if (mask == 0)
        {
            ++m_emptyMasks;
            // An empty mask may just be a cancelled wait; only a run of them counts, and the
            // wake-up must not be lost meanwhile.
            if (::WaitForSingleObject(m_wake, 0) == WAIT_OBJECT_0)
                return Woken;
        }
        else
        {
            m_emptyMasks = 0;
        }
        return TimedOut;
    }

    HANDLE m_wake;       // auto-reset: one Wake ends one Wait, also when it came earlier
    HANDLE m_commEvent;  // manual-reset: completion of the overlapped WaitCommEvent
    HANDLE m_lastHandle = INVALID_HANDLE_VALUE;
    int m_emptyMasks = 0;  // empty event masks in a row (receive thread only)
};

}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice()
{
    return std::make_unique<WinSerialDevice>();
}

std::unique_ptr<SerialRxWaiter> CreateSerialRxWaiter()
{
    return std::make_unique<WinRxWaiter>();
}

std::string SystemDeviceForPort(const std::string& normalisedName, int number)
{
    // Names from COM10 on exist only in the device namespace.
    if (number > 9)
        return "\\\\.\\" + normalisedName;
    return normalisedName;
}

int SystemPortNumberForDevice(const std::string& device)
{
    std::string name = device;
    if (name.compare(0, 4, "\\\\.\\") == 0)
        name.erase(0, 4);
    if (name.size() < 4 || name.size() > 7 || name.compare(0, 3, "COM") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos)
        return 0;
    return std::stoi(name.substr(3));
}

bool PortsGroupApplies()
{
    return false;
}

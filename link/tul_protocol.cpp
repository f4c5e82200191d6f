#include "link/tul_protocol.h"

#include "framework/app_paths.h"
#include "framework/my_clock.h"
#include "link/serial_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

wxIMPLEMENT_DYNAMIC_CLASS(MyTulProtocol, wxMyProtocol);

namespace
{

// Longest single wait on the wake-up (ms of real time). The deadline is read from MySteadyMs, so
// a replaced clock is noticed within this time even when no byte arrives.
constexpr int kWaitSliceMs = 50;

// The fine clock of the quiet-line guard (ns).
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MyTulProtocol::MyTulProtocol()
{
    ClearSCIRxBuf();
}

MyTulProtocol::~MyTulProtocol()
{
    Shutdown();
}

// ---------------------------------------------------------------------------------------------
// Frames

uint8_t MyTulProtocol::CalcChecksum(const uint8_t* bytes, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

int MyTulProtocol::BuildFrame(bool addressMode, uint8_t command, const uint8_t* data,
                              int dataLength, uint8_t* out)
{
    if (!data)
        dataLength = 0;
    const int overhead = addressMode ? 5 : 3;
    if (dataLength < 0 || dataLength + overhead > kFrameBufferSize)
        return 0;
    std::memset(out, 0, kFrameBufferSize);
    int pos = 0;
    if (addressMode)
    {
        out[pos++] = 0;  // transmit address, low byte first: always 0 0
        out[pos++] = 0;
    }
    out[pos++] = command;
    out[pos++] = static_cast<uint8_t>(dataLength);
    if (dataLength > 0)
        std::memcpy(out + pos, data, static_cast<size_t>(dataLength));
    pos += dataLength;
    out[pos] = CalcChecksum(out, pos);
    return pos + 1;
}

// ---------------------------------------------------------------------------------------------
// Ring (callers hold m_ringLock for the *Locked operations)

void MyTulProtocol::ClearRingLocked()
{
    m_rxRead = 0;
    m_rxWrite = 0;
    m_lastRxTime = 0;
}

int MyTulProtocol::GetRxCountLocked() const
{
    int n = m_rxWrite - m_rxRead;
    if (n < 0)
        n += kRingSize;
    return n;
}

uint8_t MyTulProtocol::RingAt(int offset) const
{
    return m_ring[(m_rxRead + offset) % kRingSize];
}

int MyTulProtocol::AppendRxDataLocked(const uint8_t* data, int count)
{
    if (count < 1 || !data)
        return 1;
    const int room = kMaxHeld - GetRxCountLocked();
    const int take = std::min(count, room);
    for (int i = 0; i < take; ++i)
    {
        m_ring[m_rxWrite] = data[i];
        m_rxWrite = (m_rxWrite + 1) % kRingSize;
    }
    return take == count ? 1 : 0;
}

bool MyTulProtocol::IsValidFrameLocked()
{
    const bool addressMode = m_addressMode.load();
    const int minimum = addressMode ? 5 : 3;
    const int lengthOffset = addressMode ? 3 : 1;
    int start = 0;  // offset of the candidate from the read position
    int held = GetRxCountLocked();
    while (held >= minimum)
    {
        const int total = RingAt(start + lengthOffset) + minimum;
        // A length field that promises more than has arrived: wait for the rest rather than
        // guess past it (the candidate may be the real answer, half received).
        if (held < total)
            return false;
        unsigned sum = 0;
        for (int i = 0; i < total - 1; ++i)
            sum += RingAt(start + i);
        if (static_cast<uint8_t>(sum) == RingAt(start + total - 1))
        {
            m_rxRead = (m_rxRead + start) % kRingSize;
            if (m_traceOn.load())
                TraceLine("IsValidFrame!");
            return true;
        }
        ++start;
        --held;
    }
    return false;
}

bool MyTulProtocol::ParseTulFrameLocked()
{
    if (!IsValidFrameLocked())
        return false;
    int pos = 0;
    uint16_t address = 0;
    if (m_addressMode.load())
    {
        address = static_cast<uint16_t>(RingAt(0) | (RingAt(1) << 8));
        pos = 2;
    }
    const uint8_t command = RingAt(pos);
    const int n = RingAt(pos + 1);
    for (int i = 0; i < n; ++i)
        m_lastData[i] = RingAt(pos + 2 + i);
    m_lastAddress = address;
    m_lastCommand = command;
    m_lastDataLength = n;
    m_rxRead = (m_rxRead + pos + 3 + n) % kRingSize;
    if (m_traceOn.load())
        TraceLine(wxString::Format("ParseTulFrame: Cmd=%02X, DataLen=%d", command, n));
    return true;
}

void MyTulProtocol::ClearSCIRxBuf()
{
    if (m_traceOn.load())
        TraceLine("ClearSCIRxBuf");
    std::lock_guard<std::mutex> lock(m_ringLock);
    ClearRingLocked();
}

bool MyTulProtocol::IsValidFrame()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    return IsValidFrameLocked();
}

bool MyTulProtocol::ParseTulFrame()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    return ParseTulFrameLocked();
}

int MyTulProtocol::GetRxCount() const
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    return GetRxCountLocked();
}

// ---------------------------------------------------------------------------------------------
// Port hooks

int MyTulProtocol::OnSerPortRx(const uint8_t* data, int count)
{
    bool gapCleared = false;
    int result;
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        const int gap = m_rxGapTimeout.load();
        if (gap > 0)
        {
            const int64_t now = MySteadyMs();
            if (m_lastRxTime != 0 && now - m_lastRxTime > gap)
            {
                ClearRingLocked();
                gapCleared = true;
            }
            m_lastRxTime = now;
        }
        result = AppendRxDataLocked(data, count);
        if (count > 0)
            m_lastRxNs.store(SteadyNs());
    }
    if (m_traceOn.load())
    {
        if (gapCleared)
            TraceLine("ClearSCIRxBuf");
        if (data && count > 0)
            TraceBytes("*RX* ", data, count);
    }
    Wake();
    return result;
}

int MyTulProtocol::OnSerPortOpen()
{
    if (m_traceOn.load())
    {
        std::lock_guard<std::mutex> lock(m_traceLock);
        WriteTrace(wxString());
        WriteTrace("==================== OnSerPortOpen ====================");
    }
    return 1;
}

int MyTulProtocol::OnSerPortClose()
{
    if (m_traceOn.load())
        TraceLine("-------------------- OnSerPortClose --------------------");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Transaction

int MyTulProtocol::Transact(uint8_t command, const uint8_t* data, int dataLength, uint8_t* answer,
                            int* answerLength, uint32_t timeoutMs, int retries)
{
    ClearAbort();
    if (!data)
        dataLength = 0;
    uint8_t frame[kFrameBufferSize];
    for (;;)
    {
        ClearSCIRxBuf();
        const int frameLength = BuildFrame(m_addressMode.load(), command, data, dataLength, frame);
        if (frameLength == 0)
            return 0;
        wxMySerialPort* port = GetSerialPort();
        if (!port)
            return 0;
        if (!WaitForQuietLine(*port, timeoutMs))
            return 0;
        if (m_traceOn.load())
            TraceBytes("-TX- ", frame, frameLength);
        const uint64_t writesBefore = port->GetDeviceWrites();
        const int written = port->WriteData(frame, frameLength);
        if (port->GetDeviceWrites() != writesBefore)
            ++m_framesSent[command];
        if (written != frameLength)
            return 0;

        const int64_t deadline = MySteadyMs() + static_cast<int64_t>(timeoutMs);
        for (;;)
        {
            // Read the wake count before looking, so bytes that arrive while we look are not
            // slept through.
            const uint64_t seen = WakeCount();
            if (IsAborted())
                break;
            {
                std::lock_guard<std::mutex> lock(m_ringLock);
                while (ParseTulFrameLocked())
                {
                    if (m_lastCommand != command)
                        continue;  // a stale answer of another request
                    if (answerLength)
                        *answerLength = m_lastDataLength;
                    if (answer && m_lastDataLength > 0)
                        std::memcpy(answer, m_lastData, static_cast<size_t>(m_lastDataLength));
                    return 1;
                }
            }
            // The device hung up: nothing more can arrive until the port is opened again.
            if (port->IsLost())
                return 0;
            const int64_t now = MySteadyMs();
            if (now > deadline)
                break;
            WaitForWake(seen,
                        static_cast<int>(std::min<int64_t>(deadline - now + 1, kWaitSliceMs)));
        }
        if (IsAborted() || retries <= 0)
            return 0;
        --retries;
    }
}

int MyTulProtocol::WaitForQuietLine(wxMySerialPort& port, uint32_t limitMs)
{
    const int64_t quietNs = port.GetQuietLineNs();
    // Counted on the real clock, so that a replaced or stepped MySteadyMs cannot hold the
    // request back for longer than limitMs.
    const int64_t start = SteadyNs();
    const int64_t endNs = start + static_cast<int64_t>(limitMs) * 1000000;
    for (;;)
    {
        const uint64_t seen = WakeCount();
        if (IsAborted() || port.IsLost())
            return 0;
        const int64_t now = SteadyNs();
        const int64_t last = m_lastRxNs.load();
        int64_t wait = last == 0 ? 0 : last + quietNs - now;
        if (wait <= 0)
        {
            // Silent long enough since the last byte read. Bytes the driver holds and the
            // receive thread has not read yet are arriving now: their hand-over wakes us.
            if (!port.HasRxData())
                break;
            wait = quietNs;
        }
        // A line that never falls silent: send anyway after the limit; the frame search then
        // still skips what does not belong to this answer.
        if (now >= endNs)
            break;
        WaitForWake(seen, std::chrono::nanoseconds(std::min(wait, endNs - now)));
    }
    // The attempt's clear of the ring, repeated now that the line is quiet (not traced again).
    std::lock_guard<std::mutex> lock(m_ringLock);
    ClearRingLocked();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Trace

void MyTulProtocol::SetTrace(bool on, const wxString& fileName)
{
    std::lock_guard<std::mutex> lock(m_traceLock);
    m_traceFile = fileName;
    m_traceOn.store(on);
}

void MyTulProtocol::TraceLine(const wxString& text)
{
    std::lock_guard<std::mutex> lock(m_traceLock);
    WriteTrace(text);
}

void MyTulProtocol::TraceBytes(const char* prefix, const uint8_t* bytes, int count)
{
    wxString line(prefix);
    for (int i = 0; i < count; ++i)
        line += wxString::Format("%02X ", bytes[i]);
    TraceLine(line);
}

void MyTulProtocol::WriteTrace(const wxString& text)
{
    if (!m_traceOn.load() || m_traceFile.empty())
        return;
    // The interval on the monotonic clock, the time of day from the wall clock.
    const int64_t now = MySteadyMs();
    const int64_t dT = m_lastTraceTime == 0 ? 0 : now - m_lastTraceTime;
    const std::time_t seconds = static_cast<std::time_t>(MyNowMs() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    const wxString line = wxString::Format("%s|dT=%04ld| %s\n", stamp,
                                           static_cast<long>(static_cast<int32_t>(dT)), text);
    // A line that cannot be written is lost; the trace never disturbs the link.
    AppendToFile(m_traceFile, line, "a", wxString());
    m_lastTraceTime = now;
}

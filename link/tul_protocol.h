#pragma once
// The Tul frame protocol: the framing layer of the serial link to the VexInterface.
//
// Frame: [address lo, address hi,] command, data length n (0..255), n data bytes, checksum.
// The checksum is the sum modulo 256 of every byte before it. There is no start byte and no
// escaping: frames are recognised by length field and checksum alone. The link is strictly
// request/answer; an answer belongs to a request when its command code equals the request's.
//
// Received bytes collect in a 1024-byte ring that holds at most 1023 bytes; the frame search
// skips byte by byte to the first position where a complete frame with a correct checksum
// starts, and waits (does not skip) while a candidate's length field promises more bytes than
// have arrived.
//
// Results: ints 1/0 (Transact), bools for the ring queries; never exceptions or messages.
//
// Threads: OnSerPortRx runs on the port's receive thread; Transact, ClearSCIRxBuf,
// IsValidFrame, ParseTulFrame and the last-frame getters on the one thread that transacts (the
// GUI thread). One lock (m_ringLock) serialises every operation on the ring and on the time of
// the last receipt; it is held only for the ring operation, never while waiting. Transact is
// not re-entrant. Trace lines from both threads are serialised by the trace lock, always taken
// last and alone.

#include "link/protocol.h"
#include "link/serial_device.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class MyTulProtocol : public wxMyProtocol
{
    wxDECLARE_DYNAMIC_CLASS(MyTulProtocol);

public:
    static constexpr int kRingSize = 1024;  // storage; holds at most kRingSize - 1
    static constexpr int kMaxHeld = kRingSize - 1;
    static constexpr int kFrameBufferSize = 256;  // room for one request frame
    static constexpr int kMaxAnswerData = 255;    // answer buffers need this much room

    // Address mode on, receive-gap time-out 500 ms, trace off, empty ring.
    MyTulProtocol();
    ~MyTulProtocol() override;

    // Sends one request and waits for the answer with the same command code.
    //   Before each attempt it waits until the line has been silent for the port's quiet-line
    //   time (GetQuietLineNs: 3.5 character times, at least the device's delivery granularity),
    //   counted from the arrival of the last received byte, so that the time spent between two
    //   requests counts toward it; at most timeoutMs. Then it clears the ring: what is still
    //   arriving from an earlier exchange (a doubled answer, a late answer to a timed-out
    //   request) cannot pass for this answer. A line silent for that long already costs no wait.
    //   data/dataLength: request data; null data means length 0. dataLength must be 0..253
    //     (0..251 in address mode), else 0 is returned and nothing is sent.
    //   answer: room for 255 bytes, or null; answerLength: may be null.
    //   timeoutMs: wait per attempt after the write (ms); retries: further attempts (0: one).
    // Each attempt clears the ring, writes the frame and waits until the deadline. Returns 1
    // with *answerLength = the answer's data length and the data in answer (not touched when
    // the length is 0); 0 on failure (no port, write failure, port lost, abort, no answer in
    // any attempt) with both outputs untouched. A failed write, a lost port and an abort end
    // it at once without further attempts.
    int Transact(uint8_t command, const uint8_t* data, int dataLength, uint8_t* answer,
                 int* answerLength, uint32_t timeoutMs, int retries);

    // Receive hook (receive thread): applies the receive-gap rule, then stores the bytes.
    // 1 when all were stored, 0 when the ring overflowed (the excess is dropped, the bytes
    // held stay). A count below 1 stores nothing.
    int OnSerPortRx(const uint8_t* data, int count) override;
    int OnSerPortOpen() override;   // trace banner; 1
    int OnSerPortClose() override;  // trace banner; 1

    // Empties the ring and forgets the time of the last receipt.
    void ClearSCIRxBuf();
    // True when the ring holds a complete frame with a correct checksum; the bytes before the
    // first such frame are dropped.
    bool IsValidFrame();
    // Takes the first valid frame out of the ring into the last-frame fields; false if none.
    bool ParseTulFrame();
    int GetRxCount() const;  // bytes held

    // Receive gap (ms): with a value above 0, bytes that arrive more than this long after the
    // previous receipt clear the ring first (a half-received frame before a pause is dropped).
    // 0 switches the rule off. Any thread.
    void SetRxGapTimeout(int ms) { m_rxGapTimeout.store(ms); }
    int GetRxGapTimeout() const { return m_rxGapTimeout.load(); }

    // Address mode: two address bytes (low first) before the command; the transmitted address
    // is 0 0 and the received one is stored, never compared. Switch it before transacting.
    void SetAddressMode(bool on) { m_addressMode.store(on); }
    bool IsAddressMode() const { return m_addressMode.load(); }

    // How many request frames with this command code were handed to the device so far (each
    // may have reached the other end, also when its write then failed): a frame not counted
    // here never left. Transacting thread.
    uint64_t GetFramesSent(uint8_t command) const { return m_framesSent[command]; }

    // The last parsed frame (transacting thread).
    uint16_t GetLastAddress() const { return m_lastAddress; }
    uint8_t GetLastCommand() const { return m_lastCommand; }
    int GetLastDataLength() const { return m_lastDataLength; }
    const uint8_t* GetLastData() const { return m_lastData; }

    // Diagnostic trace of every frame sent and received, appended to fileName. Off unless
    // switched on; the application never switches it on.
    void SetTrace(bool on, const wxString& fileName);
    bool IsTraceOn() const { return m_traceOn.load(); }
    // Appends one time-stamped line when the trace is on. The caller holds the trace lock
    // (see TraceLine for a caller that does not).
    void WriteTrace(const wxString& text);

    // Checksum rule over a plain buffer.
    static uint8_t CalcChecksum(const uint8_t* bytes, int count);
    // Builds a request frame into out (kFrameBufferSize bytes, cleared first); returns its
    // length, or 0 when dataLength does not fit.
    static int BuildFrame(bool addressMode, uint8_t command, const uint8_t* data, int dataLength,
                          uint8_t* out);

private:
    void ClearRingLocked();
    int AppendRxDataLocked(const uint8_t* data, int count);
    int GetRxCountLocked() const;
    bool IsValidFrameLocked();
    bool ParseTulFrameLocked();
    uint8_t RingAt(int offset) const;  // byte at read position + offset, wrapping
    // Waits (at most limitMs of real time) until no byte has arrived for the port's quiet-line
    // time, then clears the ring. 0 when aborted or the port was lost meanwhile.
    int WaitForQuietLine(wxMySerialPort& port, uint32_t limitMs);
    void TraceLine(const wxString& text);  // takes the trace lock around WriteTrace
    void TraceBytes(const char* prefix, const uint8_t* bytes, int count);

    mutable std::mutex m_ringLock;
    uint8_t m_ring[kRingSize] = {};
    int m_rxRead = 0;          // guarded by m_ringLock
    int m_rxWrite = 0;         // guarded by m_ringLock
    int64_t m_lastRxTime = 0;  // ms; 0 = nothing since the last clear; m_ringLock
    // When the receive thread handed over the last bytes (ns of the monotonic clock of the
    // standard library, not the replaceable MySteadyMs: the guard measures the real line);
    // 0 = nothing yet. Never cleared with the ring: it tells whether the line is still busy.
    std::atomic<int64_t> m_lastRxNs{0};
    std::atomic<int> m_rxGapTimeout{500};
    std::atomic<bool> m_addressMode{true};

    uint16_t m_lastAddress = 0;
    uint8_t m_lastCommand = 0;
    int m_lastDataLength = 0;
    uint8_t m_lastData[kMaxAnswerData] = {};
    uint64_t m_framesSent[256] = {};  // per command code (transacting thread)

    std::mutex m_traceLock;
    std::atomic<bool> m_traceOn{false};
    wxString m_traceFile;         // guarded by m_traceLock
    int64_t m_lastTraceTime = 0;  // ms; guarded by m_traceLock
};

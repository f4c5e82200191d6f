#pragma once
// The application's serial port: one device opened by its path with the line settings given
// to it, one attached protocol that hears of every open and close, and a receive thread that
// hands every received byte to that protocol. Which device a COM port name stands for is
// decided above this layer (the port is given the device path); nothing here reads settings.
// The device is always used in raw mode.
//
// Results: ints, 1 for success and 0 for failure (WriteData: count or -1); nothing throws and
// nothing shows a message.
//
// Threads: construction, settings, OpenPort, ClosePort, AttachProtocol and WriteData run on
// the owning (GUI) thread, one at a time. The receive thread (WaitForRxThread, one per port,
// started by the constructor) sleeps until the device has input or the port changes, reads it
// while a protocol is attached and calls the protocol's OnSerPortRx inside the receive lock.
// The receive lock also guards the attached-protocol pointer, device reads, open and close, so
// after AttachProtocol returns no further bytes reach the old protocol, and the device is never
// closed during a read.
//
// A device that hangs up or fails (USB adapter pulled, simulator ended) is marked lost: the
// receive thread closes it at once (so the kernel frees the device and a re-plugged adapter
// comes back under the same name), IsLost reports 1 and the open time is 0, the protocol's
// OnSerPortHangUp wakes any waiting transaction, and every write fails until the port is
// opened again. The protocol's OnSerPortClose still runs when the port is closed.
//
// Ownership: the port owns its device and its receive thread; it does not own the protocol.
// Delete the protocol first (it detaches itself), then the port.

#include "link/serial_device.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class wxMyProtocol;
class wxMySerialPort;

// The receive thread of a port. A std::thread rather than a wxThread: it needs no running
// wxApp (the tests and the simulator have none) and is joined, not detached, so the port's
// destructor knows it has ended.
class WaitForRxThread
{
public:
    explicit WaitForRxThread(wxMySerialPort* port);  // port not owned, outlives the thread
    ~WaitForRxThread();                              // stops and joins

    bool Run();   // starts the thread; false if it cannot be created
    void Stop();  // asks the loop to end, wakes it and waits for it (owning thread)

private:
    void Entry();

    wxMySerialPort* m_port;
    std::thread m_thread;
};

class wxMySerialPort
{
public:
    // Line settings at start: 19200 baud, 8 data bits, no parity, 1 stop bit, no handshake.
    wxMySerialPort();
    // ClosePort, tells the attached protocol to forget this port, detaches it, stops the
    // receive thread and waits for it.
    virtual ~wxMySerialPort();

    wxMySerialPort(const wxMySerialPort&) = delete;
    wxMySerialPort& operator=(const wxMySerialPort&) = delete;

    // bits like "8N1" (data bits, parity N/O/E, stop bits; case ignored, characters after the
    // third ignored). Applied in the order baud, parity, data bits, stop bits, stopping at the
    // first invalid value: what was stored before it stays. Handshakes are switched off when
    // everything was valid. 1 when all values were valid, else 0. Used by the next open.
    int ApplyPortSettings(int baud, const wxString& bits);
    // Stores one of 1200, 2400, ... 921600 and returns 0; any other value: -1, nothing changes.
    int SetBaudRate(int baud);
    const SerialLineSettings& GetLineSettings() const { return m_settings; }

    // Opens the device at devicePath ("/dev/ttyUSB0", "COM3"; symbolic links are followed)
    // with the stored line settings, records the open time, clears line errors and calls the
    // attached protocol's OnSerPortOpen (result ignored). An open port is closed first.
    // 1 when the device opened, 0 otherwise (nothing changes then; GetOpenProblem says why).
    int OpenPort(const wxString& devicePath);
    // Why the last OpenPort failed, as that one open attempt found it; None after a
    // successful open. Owning thread.
    PortProblem GetOpenProblem() const { return m_openProblem; }
    // Calls the attached protocol's OnSerPortClose (also when the port is not open), sets the
    // open time to 0 and closes the device. Always 1.
    int ClosePort();
    int IsOpen() const;
    // 1 when the device hung up or failed since it was last opened (cleared by OpenPort and
    // ClosePort); the device is then already closed. Any thread.
    int IsLost() const;
    // 1 when the port is open and at least one byte waits in the input queue.
    int HasRxData();
    // Reads up to max bytes without waiting: the count (0 when none or the port is closed), or
    // a negative value on an error. Takes the receive lock.
    int ReadData(uint8_t* buffer, int max);
    // Writes count bytes and returns once the driver accepted all of them: count, or -1 on an
    // error, when the port is closed or lost. Owning thread.
    int WriteData(const uint8_t* data, int count);
    // How many WriteData calls reached the open device (each may have put bytes on the line,
    // also one that then failed); a call refused on a closed or lost port does not count.
    // Owning thread.
    uint64_t GetDeviceWrites() const { return m_deviceWrites; }

    // Attaches p (may be null) in place of the current protocol. The old protocol's
    // OnSerPortClose and p's OnSerPortOpen run when the port is open and the protocol really
    // changes, outside the receive lock (an open hook performs transactions whose answers come
    // through the receive thread). Always 1.
    int AttachProtocol(wxMyProtocol* p);

    // The switch for receive events. This port posts no events (nothing in the system handles
    // them); the value is only kept.
    void SetPostEvents(int on) { m_postEvents = on; }
    int GetPostEvents() const { return m_postEvents; }

    // Milliseconds of the monotonic clock (MySteadyMs) at which the port was last opened; 0
    // while closed. Any thread.
    int64_t GetOpenTime() const { return m_openTime.load(); }
    // The device path used by the last successful open.
    wxString GetDevicePath() const { return m_devicePath; }
    // What the device told at the last open about how it hands received bytes on (see
    // serial_delivery.h); nothing found before the first open. Owning thread.
    const SerialDeliveryFacts& GetDeliveryFacts() const { return m_deliveryFacts; }
    // How long the line must have been silent before a request is sent (ns): 3.5 character
    // times at the stored line settings, at least the delivery granularity of the device found
    // at the last open. Owning thread.
    int64_t GetQuietLineNs() const { return QuietLineNs(m_deliveryFacts, m_settings); }
    // Passes of the receive loop so far (for diagnostics: shows the thread is not spinning).
    uint64_t GetRxLoopCount() const { return m_rxPasses.load(); }
    bool HasRxThread() const { return m_thread != nullptr; }

private:
    friend class WaitForRxThread;
    void MarkLostLocked();

    SerialLineSettings m_settings;
    SerialDeliveryFacts m_deliveryFacts;
    std::unique_ptr<SerialDevice> m_device;
    std::unique_ptr<SerialRxWaiter> m_waiter;
    std::unique_ptr<WaitForRxThread> m_thread;

    std::mutex m_rxLock;                 // the receive lock
    wxMyProtocol* m_protocol = nullptr;  // guarded by m_rxLock; not owned
    uint64_t m_generation = 0;           // guarded by m_rxLock; changes at every open and close
    bool m_stopRx = false;               // guarded by m_rxLock
    // The receive thread is inside its wait on the device (m_rxLock). A device must not be
    // closed then: the wait holds a reference to the open file, which would keep its lock
    // alive after close and make an immediate re-open fail. ClosePort sets m_holdWatch, wakes
    // the thread and waits on m_rxIdle until the wait is over.
    bool m_inWait = false;
    bool m_holdWatch = false;  // guarded by m_rxLock
    std::condition_variable m_rxIdle;

    // Serialises the owning thread's use of the descriptor (write, bytes waiting, open, close)
    // with the close by the receive thread when the device is lost. Taken after m_rxLock.
    std::mutex m_deviceUseLock;

    std::atomic<int64_t> m_openTime{0};
    std::atomic<bool> m_lost{false};
    uint64_t m_deviceWrites = 0;  // owning thread only (WriteData)
    std::atomic<uint64_t> m_rxPasses{0};
    int m_postEvents = 1;
    wxString m_devicePath;
    PortProblem m_openProblem = PortProblem::None;
};

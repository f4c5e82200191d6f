#pragma once
// Base of every protocol that talks through a wxMySerialPort: the contract between a port and
// the protocol attached to it, an abort flag for a waiting transaction, and the sleep/wake-up
// with which a transaction waits for its answer.
//
// Ownership: the protocol does not own its port and the port does not own the protocol. A
// protocol detaches itself from its port when it is destroyed (Shutdown), so the port never
// calls into a deleted protocol.
//
// Threads: OnSerPortRx and OnSerPortHangUp run on the port's receive thread, inside the port's
// receive lock. Everything else runs on the thread that owns the protocol (the GUI thread).
// The abort flag and the wake-up may be used from any thread.

#include <wx/object.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class wxMySerialPort;

class wxMyProtocol : public wxObject
{
    wxDECLARE_DYNAMIC_CLASS(wxMyProtocol);

public:
    wxMyProtocol();
    // Derived destructors call Shutdown first; this one calls it again, which then does nothing.
    ~wxMyProtocol() override;

    wxMyProtocol(const wxMyProtocol&) = delete;
    wxMyProtocol& operator=(const wxMyProtocol&) = delete;

    // Runs once: sets the abort flag (a transaction waiting on another thread gives up at its
    // next pass), detaches from the port (AttachProtocol(nullptr), which calls OnSerPortClose
    // while the port is open) and forgets the port. Later calls do nothing.
    virtual void Shutdown();

    // Port hooks; the port ignores their results.
    // Bytes just read (receive thread, inside the receive lock). Base: ignores them, returns 1.
    virtual int OnSerPortRx(const uint8_t* data, int count);
    // After the device opened (GUI thread). Base: returns 1.
    virtual int OnSerPortOpen();
    // Before the device closes (GUI thread). Base: returns 1.
    virtual int OnSerPortClose();
    // The device hung up or failed while open (USB adapter pulled, simulator ended); called
    // once per open, on the receive thread inside the receive lock. Base: wakes a waiting
    // transaction (which then sees the port's IsLost) and returns 1.
    virtual int OnSerPortHangUp();

    virtual void Abort();  // sets the abort flag and wakes a waiting transaction
    virtual void ClearAbort();
    virtual bool IsAborted() const;

    // The port this protocol writes to; not owned. Set before the port is opened, cleared by
    // the port's destructor and by Shutdown.
    virtual int SetSerialPort(wxMySerialPort* port);
    virtual wxMySerialPort* GetSerialPort() const;

    // Sleeps the calling thread for ms milliseconds (nothing for ms <= 0).
    virtual void SleepMs(int ms);

protected:
    // Wake-up for a transaction waiting for its answer. The waiter reads WakeCount before it
    // looks at what it waits for, then WaitForWake(seen, ms) returns as soon as Wake was
    // called after that reading, or after ms milliseconds of real time. Any thread.
    uint64_t WakeCount() const;
    void WaitForWake(uint64_t seen, int ms);
    // The same with a finer limit (the quiet-line guard waits fractions of a millisecond).
    void WaitForWake(uint64_t seen, std::chrono::nanoseconds limit);
    void Wake();

private:
    std::atomic<bool> m_abort{false};
    bool m_shutDown = false;
    wxMySerialPort* m_serialPort = nullptr;

    mutable std::mutex m_wakeLock;
    std::condition_variable m_wakeCond;
    uint64_t m_wakeCount = 0;
};

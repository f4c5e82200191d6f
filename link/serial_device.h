#pragma once
// The serial platform layer: the seven device operations that wxMySerialPort needs, behind one
// small interface, plus the wake-up primitive of the receive thread. One implementation file
// per operating system (serial_device_posix.cpp on Linux: termios; it also works on
// pseudo-terminals, which the simulated interface and the tests use).
//
// Results are plain values (bool, counts, -1 on error); nothing here throws or shows text.
//
// Threads: a SerialDevice is opened, written and closed by one thread (the GUI thread); the
// receive thread reads it. The caller (wxMySerialPort) keeps Read apart from Open/Close with its
// receive lock. Write may run while the receive thread reads. IsOpen may be asked on any thread.

#include "link/serial_delivery.h"

#include <cstdint>
#include <memory>
#include <string>

enum class SerialParity
{
    None = 0,
    Odd = 1,
    Even = 2
};

// Line settings used by every open. Baud in bits per second.
struct SerialLineSettings
{
    int baud = 19200;
    SerialParity parity = SerialParity::None;
    int dataBits = 8;      // 5 to 8
    int stopBits = 1;      // 1 or 2
    bool rtsCts = false;   // hardware handshake
    bool xonXoff = false;  // software handshake
};

// Why the last Open failed, told by that open attempt itself (the device is never opened a
// second time to find out): so that a technician reads that a port is in use, missing or
// forbidden rather than only that it failed.
enum class PortProblem
{
    None,       // the last Open succeeded (or none was tried)
    Missing,    // no such device
    NoAccess,   // the user may not open it
    Busy,       // another program holds it
    NotSerial,  // a folder, a pipe, a plain file or a device that is no serial line
    Other,      // any other failure (line settings refused, out of resources)
};

class SerialDevice
{
public:
    virtual ~SerialDevice() = default;

    // 1. Opens the device at path (symbolic links are followed) for reading and writing with
    // exclusive access: a second open of the same device, by this or another program, fails
    // while this one holds it. Raw mode (every byte passes unchanged), the given line settings,
    // DTR and RTS asserted where the device supports it. False when the device cannot be
    // opened, is in use or refuses the settings; the device is then closed and OpenProblem
    // says why.
    virtual bool Open(const std::string& path, const SerialLineSettings& settings) = 0;
    // The cause of the last failed Open; None after a successful one. Owning thread.
    virtual PortProblem OpenProblem() const = 0;

    // 2. Whether the device is open. Any thread.
    virtual bool IsOpen() const = 0;

    // 3. Bytes waiting in the input queue; -1 when the query fails or the device is closed.
    virtual int BytesWaiting() = 0;

    // 4. Reads up to max bytes without waiting: the count read, 0 when nothing is waiting, -1 on
    // an error. A device that has hung up (end of file on a terminal) reports -1.
    virtual int Read(uint8_t* buffer, int max) = 0;

    // 5. Writes count bytes and returns when all are accepted by the driver: count, or -1 on an
    // error, a hang-up, or when the driver accepts nothing for writeStallMs (stuck flow control).
    virtual int Write(const uint8_t* data, int count) = 0;

    // 6. Clears pending line-error conditions and discards what the driver still held from
    // before the open. Called once right after each open.
    virtual bool ClearLineErrors() = 0;

    // 7. Closes the device (harmless when closed).
    virtual void Close() = 0;

    // What the system told at the last successful open about how the device hands received
    // bytes on (see serial_delivery.h). A USB adapter has been asked for low latency by then;
    // Close gives the driver its earlier setting back. Owning thread.
    virtual SerialDeliveryFacts DeliveryFacts() const { return SerialDeliveryFacts(); }

    // Longest time Write waits for the driver to take more bytes before it gives up (ms).
    static constexpr int writeStallMs = 2000;
};

std::unique_ptr<SerialDevice> CreateSerialDevice();

// The device behind a normalised COM port name ("COM3") and its number by the system's own
// rule: on Windows the name itself, with "\\.\" in front from COM10 on ("\\.\COM12"); on
// Linux /dev/ttyS<number - 1>, or empty for a number below 1.
std::string SystemDeviceForPort(const std::string& normalisedName, int number);
// The reverse: the COM number the system's own rule gives a device (/dev/ttyS4 -> 5 on Linux,
// COM12 or \\.\COM12 -> 12 on Windows); 0 when the rule names no COM port for it
// (/dev/ttyUSB0).
int SystemPortNumberForDevice(const std::string& device);

// Whether a COM name may stand for a device file that the user chooses (the settings' [Ports]
// on Linux). Only systems without COM names of their own (Linux) allow it; on Windows COMn is
// always the system's COMn.
bool PortsGroupApplies();

// Lets the receive thread sleep until a device has input (or has hung up) or until another
// thread wakes it. Wait runs on the receive thread; Wake on any thread. A Wake that comes while
// nobody waits is kept and ends the next Wait at once.
class SerialRxWaiter
{
public:
    enum Result
    {
        Woken,     // Wake was called (the wake-up is consumed)
        Readable,  // the device has input waiting
        HungUp,    // the device reported a hang-up or an error condition
        TimedOut,  // timeoutMs passed
        Failed     // the wait itself failed (the caller should not spin on it)
    };
    virtual ~SerialRxWaiter() = default;
    // device may be null or closed: then only Wake or the time-out end the wait.
    // timeoutMs < 0 waits without limit.
    virtual Result Wait(SerialDevice* device, int timeoutMs) = 0;
    virtual void Wake() = 0;
    // False when the wake-up primitive could not be created (Wait then reports Failed).
    virtual bool IsValid() const = 0;
};

std::unique_ptr<SerialRxWaiter> CreateSerialRxWaiter();

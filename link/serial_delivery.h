#pragma once
// How a serial device hands received bytes on, and what that means for the quiet-line guard
// before each request. Pure functions: device facts in, times out; the platform files find the
// facts (serial_device_posix.cpp from sysfs and the driver, serial_device_win.cpp from the
// device registry).
//
// The guard sends a request only after the line has been silent for 3.5 character times (the
// frame gap of serial field buses), so that nothing of an earlier answer (a doubled answer, a
// late answer to a timed-out request) is still arriving. Silence is seen where the receive
// thread reads, so a device that holds bytes back and passes them on in bursts makes a busy
// line look silent between the bursts. The floor is that delivery granularity: the guard never
// waits less than it.
//
//   USB serial adapters wait for a latency timer before passing a short packet on (16 ms is the
//   common default; the driver may offer the timer, and low latency brings it down to 1 ms),
//   and the host collects packets once per 1 ms USB frame: floor = timer + 1 ms, with 16 ms
//   taken for the timer when the driver does not tell it.
//   Built-in UARTs pass bytes on when their receive FIFO reaches its trigger level: floor =
//   that many character times when the driver tells the level.
//   Anything else (pseudo-terminals, devices nothing is known about): no floor.

#include <cstdint>
#include <string>

struct SerialLineSettings;

struct SerialDeliveryFacts
{
    bool found = false;       // the system told anything about the device
    std::string name;         // the system's name of the device (ttyUSB0, COM3)
    bool usb = false;         // a USB serial adapter
    std::string driver;       // the driver's name (ftdi_sio, cp210x, FTDIBUS, ...), if known
    int latencyTimerMs = -1;  // the adapter's latency timer (ms); -1 when not offered
    int rxTriggerBytes = -1;  // receive FIFO trigger level of a built-in UART; -1 when unknown
    bool lowLatency = false;  // the driver accepted the request for low latency
};

// Time of one character on the line (start, data, parity and stop bits) in nanoseconds; 0 for a
// baud rate of 0 or less.
int64_t CharacterTimeNs(const SerialLineSettings& settings);

// The frame gap: 3.5 character times (ns).
int64_t QuietGapNs(const SerialLineSettings& settings);

// The guard's floor for a device (ns), see above.
int64_t DeliveryFloorNs(const SerialDeliveryFacts& facts, const SerialLineSettings& settings);

// How long the line must be silent before a request (ns): the larger of the two.
int64_t QuietLineNs(const SerialDeliveryFacts& facts, const SerialLineSettings& settings);

// The facts of a Windows COM port from its device entry: the bus that enumerated it
// (enumerator: "USB", "FTDIBUS", "ACPI", ...), its friendly name ("USB Serial Port (COM3)"),
// the driver service and the latency timer the driver keeps in the device parameters (-1 when
// there is none). A USB adapter is one enumerated by USB or FTDIBUS, or named as such.
SerialDeliveryFacts WindowsDeliveryFacts(const std::string& port, const std::string& enumerator,
                                         const std::string& friendlyName,
                                         const std::string& service, int latencyTimerMs);

// One line for the log: what was found and the floor chosen ("ttyUSB0: USB serial adapter,
// driver ftdi_sio, low latency on, latency timer 1 ms; quiet line before each request 2.0 ms").
// Plain English: a diagnostic line for whoever supports the program.
std::string DescribeDelivery(const SerialDeliveryFacts& facts, const SerialLineSettings& settings);

// The USB timer assumed when a USB adapter's driver does not tell it (ms), and the USB frame by
// which the host collects packets (ms).
constexpr int kUsbAssumedLatencyMs = 16;
constexpr int kUsbFrameMs = 1;

#pragma once
// The simulated VexInterface: a pseudo-terminal with a transmitter model behind it.
//
// A VexSim opens a pseudo-terminal, publishes the slave side (optionally as a symlink) and
// answers the interface's frames from a model of a CO2 transmitter, the way the real bus box
// would. Tests and the demo program point the program's serial port at DevicePath().
//
// Threads: the simulator runs one thread of its own, which owns the pty master. Every public
// method may be called from any thread; they take one internal lock for the model and the logs.
// The lock is never held while bytes are written to the line, so a paced answer does not block
// the accessors.
//
// Frames on the line, in both directions: command, data length n, n data bytes, checksum (the
// sum of the preceding bytes modulo 256). No address bytes, no start marker. The simulator finds
// frames byte by byte; frames with a wrong checksum are skipped, and a partial frame that stays
// incomplete while the line is quiet (about 100 ms) is dropped so that garbage cannot wedge it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexsim
{

// One complete, checksum-valid frame received from the program. timeMs: wall-clock
// milliseconds since the epoch at which its last byte was read.
struct Request
{
    uint8_t command;
    std::vector<uint8_t> data;
    int64_t timeMs;
};

// A block write (0x57) or bus write (0x50, control 0x10) that was carried out on memory. Every
// accepted write is recorded, also when the bytes already held those values. control is the
// request's control byte (0x10: customer area); address is the first address written; the bytes
// wrap at 256.
struct MemoryWrite
{
    uint8_t control;
    uint8_t address;
    std::vector<uint8_t> bytes;
};

enum class FaultKind
{
    Silence,  // swallow the request (not carried out), no answer
    Refuse,   // answer with status 0x15 (the request is not carried out, nothing written)
    // Send 1..8 random garbage bytes (never the request's command code), then the correct answer.
    // Note: a receiver that searches byte by byte and waits whenever a length field promises
    // more bytes than it holds reads the answer's command code (0x50..0x5A) after the last
    // garbage byte as a length, so it waits for its time-out and gets the answer on its retry.
    // The same holds for most BadChecksum answers.
    Garbage,
    Split,         // send the answer in several chunks split at random points (small pauses)
    BadChecksum,   // answer with a wrong checksum (once), nothing else (the request is carried out)
    StaleAnswer,   // send an answer frame of a different command code first, then the right answer
    DoubleAnswer,  // the right answer followed by another complete frame (a copy) in the same write
    HangUp,  // close the pty master before answering (not carried out; the program sees a hang-up)
    Short,   // the answer without its last two data bytes (carried out); a value read then
             // lacks its last value
    Unstored,  // answer status 0x06 without carrying the request out (a write that did not take)
    Empty,     // carried out, but the answer is status 0x06 and nothing else (a value read
               // that carries no values)
};

// Applies to requests whose command matches: the first `skip` matching requests pass normally,
// then the next `count` matching requests (-1: all following ones) get the fault. When several
// rules are ready for the same request, the first one added wins; every matching rule counts
// the request against its skip.
struct FaultRule
{
    FaultKind kind;
    int command = -1;  // -1: any command, else only requests with this command code
    int skip = 0;      // let this many matching requests pass normally first
    int count = 1;     // then apply to this many matching requests (-1: forever)
};

// One reference gas on the transmitter: a steady uncorrected reading, or one still settling
// from settleFrom to settleTo with the time constant settleTau (seconds; 0: steady at co2).
struct GasStep
{
    double co2 = 1000;  // ppm
    double settleFrom = 0, settleTo = 0, settleTau = 0;
};

struct TransmitterConfig
{                         // the transmitter model behind the interface
    bool present = true;  // false: every bus command (0x50,0x51,0x55,0x57,0x58) answers 0x15
    uint16_t deviceType = 123;
    uint8_t subgroup = 1;
    uint8_t measurands = 0x0b;
    float rangeLow = 0, rangeHigh = 2000;           // ppm, factory 0x5c / 0x60
    std::string serialNumber = "SN123456";          // factory 0xee..0xfd, zero-padded, max 16
    uint16_t intervalTenths = 150;                  // customer word at 0xc6
    uint8_t calYear = 0, calMonth = 0, calDay = 0;  // customer 0x80..0x82 (and copy at 0x8c)
    double uncorrectedCo2 = 1000;                   // ppm; reading = uncorr*gain/32768+offset
    // ppm: the unaveraged CO2 value is the latest single reading, which lies this far above the
    // averaged one before the correction (so a swap of the two shows in every test)
    double unaveragedDeviation = 6;
    // A reference gas that is still flowing in: the uncorrected reading approaches settleTo from
    // settleFrom with the time constant settleTau (seconds) from the moment the simulator starts
    // (or the transmitter is set), in place of uncorrectedCo2. Off while settleTau is 0.
    double settleFrom = 0, settleTo = 0, settleTau = 0;
    // ppm per minute added to the uncorrected reading over the same time (a sensor that drifts).
    double driftPpmPerMin = 0;
    // The gases applied after the first one, in order (a two-point calibration's second gas):
    // VexSim::NextGas moves to the next and restarts the settling and drift clock.
    std::vector<GasStep> laterGases;
    double humidity = 45.0, temperature = 22.5;  // raw values returned as given (rounded)
    bool autoCalAcknowledges = true;             // bit 0 of 0xd9 reads back set after writing 1
    // true: new offset/gain words (0x58..0x5b) show in the readings only one measurement
    // interval after they were written, as a real transmitter applies them at its next
    // measurement; false: at once
    bool correctionAtNextMeasurement = false;
};

struct Config
{
    char firmwareMajor = '4', firmwareMinor = '1';
    TransmitterConfig transmitter;
    // What the unlock step (0x50 0x80 address value) must carry; after a wrong unlock (or none)
    // block reads and writes are refused. Block writes must also carry unlockValue.
    uint8_t unlockValue = 0x00, unlockAddress = 0x00;
    // >0: pace every answer byte at this wire speed (10 bits/byte). The request is taken to
    // arrive at wire speed too: its last byte "arrives" (request length) x 10/baud s after its
    // first byte was read (later if earlier bytes were still on the virtual line). Answer byte i
    // is then handed to the pty at that moment + (i+1) x 10/baud s, one byte per write, on
    // absolute deadlines. A transaction thus lasts (request + answer bytes) x 10/baud s from the
    // program's write to the last answer byte, plus scheduling latency (well under 1 ms here).
    int baud = 0;
    std::string linkPath;  // if non-empty, a symlink to the pty slave is made here
    uint32_t seed = 1;     // for random garbage/split points
};

// Builds a frame: command, length, data, 8-bit sum. data must be at most 255 bytes.
std::vector<uint8_t> BuildFrame(uint8_t command, const std::vector<uint8_t>& data);

// Names of the fault kinds as the vexsim program accepts them ("silence", "refuse", "garbage",
// "split", "badchecksum", "stale", "double", "hangup", "short", "unstored", "empty"); parsing ignores
// case.
const char* FaultKindName(FaultKind kind);
bool ParseFaultKind(const std::string& text, FaultKind* kind);

class VexSim
{
public:
    explicit VexSim(Config cfg = {});
    ~VexSim();  // stops the thread, removes the symlink
    VexSim(const VexSim&) = delete;
    VexSim& operator=(const VexSim&) = delete;

    // Opens the pty, publishes it and starts the thread. False when the pty or the symlink
    // cannot be made (a linkPath that exists and is not a symlink is never replaced).
    bool Start();
    // Stops the thread, closes the pty (the program sees a hang-up) and removes the symlink.
    void Stop();
    bool IsRunning() const;          // started and neither stopped nor hung up
    std::string DevicePath() const;  // linkPath if set, else the pty slave path
    std::string SlavePath() const;   // the pty slave path ("" before Start)

    void AddFault(FaultRule r);
    void ClearFaults();

    void SetTransmitter(
        const TransmitterConfig&);  // resets memory to a factory-state transmitter of that config
    void SetPresent(bool);
    void SetFirmware(char major, char minor);
    void SetUncorrectedCo2(double ppm);
    // The next of the transmitter's laterGases is applied (its clock starts now). False, and
    // nothing changes, when none is left.
    bool NextGas();
    void SetBaud(int baud);  // bits per second, 0 = answer at once; applies from the next answer
    void SetUnlock(uint8_t address, uint8_t value);

    uint8_t Factory(int addr) const;   // addr 0..255 (reduced to 8 bits)
    uint8_t Customer(int addr) const;  // addr 0..255 (reduced to 8 bits)
    void SetCustomer(int addr, const std::vector<uint8_t>& bytes);  // wraps at 256, not logged

    std::vector<Request> Requests() const;    // every valid request frame, in order
    std::vector<MemoryWrite> Writes() const;  // every memory write carried out, in order
    size_t RequestCount() const;
    size_t RequestCount(uint8_t command) const;
    void ClearLog();

    void HangUpNow();  // close the master at once; returns after it is closed
    // Bounded wait helpers for tests: true once at least n requests (writes) are logged since
    // the last ClearLog, false after timeoutMs.
    bool WaitForRequests(size_t n, int timeoutMs) const;
    bool WaitForWrites(size_t n, int timeoutMs) const;

    // Receives one text line per request and per memory write, on the simulator's thread,
    // without the internal lock held (for the vexsim program's --log). Set before Start.
    void SetLineObserver(std::function<void(const std::string& line)> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexsim

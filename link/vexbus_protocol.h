#pragma once
// The VexBus command layer: the protocol object the application talks to. Each operation on
// the VexInterface, or on the transmitter behind it, is one or more Tul transactions.
//
// Every VexInterface answer carries the status in byte 0 (0x06 = success), byte 1 unexamined,
// the payload from byte 2. An operation succeeds only when its transaction succeeded, the
// answer is long enough and the status is 0x06; another status is a failure, not retried.
//
// Results: ints 1/0; out arguments are written only on success unless stated otherwise.
// Nothing throws, nothing shows a message: the application decides what to tell the user.
//
// Threads: every operation runs on the GUI thread, one at a time, and blocks until its
// transactions end (each up to 2 x 4000 ms, block writes 2 x 8000 ms, plus up to 250 ms after
// the port opened). Received bytes arrive through the Tul layer (receive thread).

#include "link/tul_protocol.h"

#include <wx/string.h>

#include <cstdint>

// The settings of the bus commands as texts, as the settings group [VexBus] holds them (empty
// when missing); the protocol parses them (LoadSettings). Read by the layer above.
struct VexBusSettings
{
    wxString pw, pwAddr, readAddr, probeType, probeTypeSub, wrDelay;  // PW, PWAddr, ... WrDelay
    wxString frequency;                                               // Frequency (Hz)
    wxString voltage;                                                 // Voltage (V)
    wxString measTime;                                                // MeasTime
};

class MyVexBusProtocol : public MyTulProtocol
{
public:
    // VexInterface command codes.
    enum : uint8_t
    {
        CMD_BUS_WRITE = 0x50,
        CMD_BUS_READ = 0x51,
        CMD_SET_VOLTAGE = 0x52,
        CMD_SET_FREQUENCY = 0x54,
        CMD_READ_BLOCK = 0x55,
        CMD_WRITE_BLOCK = 0x57,
        CMD_READ_VALUES = 0x58,
        CMD_READ_VERSION = 0x5A
    };
    static constexpr uint8_t kStatusOk = 0x06;
    static constexpr int kMaxBlock = 64;        // bytes per block read or write
    static constexpr int kOpenHoldOffMs = 250;  // no bus command earlier after the port opened
    static constexpr uint8_t kDefaultUnlockValue = 0xA5;

    // Address mode off (frames are command, length, data, checksum); time-out 4000 ms, one
    // retry; write delay 5; frequency -1 and voltage 0 (not set at open); measuring time 250.
    MyVexBusProtocol();
    ~MyVexBusProtocol() override;

    // Takes the texts of the group [VexBus] ("0x" hexadecimal or decimal integers, reals with
    // "," or "."). Byte keys PW, PWAddr, ReadAddr, ProbeType, ProbeTypeSub, WrDelay: low byte,
    // 0 when missing or not a number. Frequency (Hz): -1 when missing, not a number or <= 0.
    // Voltage (V): 0 when missing, not a number or <= 0. MeasTime: kept when missing, not a
    // number or <= 0. Returns 1.
    int LoadSettings(const VexBusSettings& settings);

    // Holds off until 250 ms have passed since the port opened (SleepMs for the rest, measured
    // on the monotonic clock). 0 when no port is set or it is not open (open time 0).
    int WaitAfterOpen();

    // VexInterface commands (one transaction each, after WaitAfterOpen).
    int BusWrite(uint8_t control, uint8_t b1, uint8_t b2);  // 0x50
    int BusRead(uint8_t control, uint8_t* out);             // 0x51: answer byte 2
    int SetVoltage(double volts);                           // 0x52
    int SetFrequency(int hz);                               // 0x54
    // 0x55: n (0..64) bytes from address into buffer. n outside 0..64: 0, nothing sent. The
    // answer must hold exactly n bytes after status and the second byte; any other length fails.
    int ReadBlock(uint8_t control, uint8_t address, int n, uint8_t* buffer);
    // 0x57: n (0..64) bytes with the write delay and the unlock value; time-out doubled.
    int WriteBlock(uint8_t control, uint8_t address, int n, const uint8_t* data);
    // 0x58: up to four measured values (raw unsigned 16-bit numbers as doubles, unscaled).
    // value i is stored only when its pointer is not null, count >= i and the answer holds it;
    // others keep their contents (the result is still 1). An answer may carry fewer values
    // than asked for: *delivered (if given) receives how many it carried, in order (0 to
    // count), so that a caller can tell a missing value from a stale one.
    int ReadValues(int count, double* value1, double* value2, double* value3, double* value4,
                   int* delivered = nullptr);
    // 0x5A: the firmware version as "major.minor" (two characters).
    int ReadVersion(wxString* out);

    // Built from BusRead; each sets its out value to 0 first.
    int ReadDeviceType(uint16_t* out);     // 0x11 low byte, 0x41 high byte
    int ReadDeviceSubgroup(uint8_t* out);  // 0x21
    int ReadMeasurands(uint8_t* out);      // 0x31
    // One byte of the transmitter's register space: a bus write with control 0x50 selects the
    // address, the single read that follows (control 0x51) answers its value. A failed select
    // sends no read. *out is set to 0 first.
    int ReadRegister(uint8_t address, uint8_t* out);

    // One unlock step, then blocks of at most 64 bytes; transmitter addresses wrap within
    // 0..255. A failure stops at once: the earlier blocks stay transferred (a read buffer is
    // then partly filled). length 0 sends only the unlock step; a negative length or a null
    // buffer with length > 0 fails before anything is sent.
    int ReadMemory(uint8_t control, uint8_t address, int length, uint8_t* buffer);
    int WriteMemory(uint8_t control, uint8_t address, int length, const uint8_t* data);
    int ReadFactoryMemory(uint8_t address, int length, uint8_t* buffer);        // control 0x01
    int ReadCustomerMemory(uint8_t address, int length, uint8_t* buffer);       // control 0x51
    int WriteCustomerMemory(uint8_t address, int length, const uint8_t* data);  // control 0x10

    // The interface's firmware version, empty until a version was read on the current open.
    wxString GetVersion() const { return m_version; }

    // After the port opened: forgets the previous version, reads the version, then sets the
    // bus voltage (when above 0) and the bus frequency (when not -1); stops at the first
    // failure. The port ignores the result; an empty GetVersion afterwards means no interface.
    int OnSerPortOpen() override;
    int OnSerPortClose() override;  // nothing is sent; 1

    // Settings (as loaded).
    uint8_t GetUnlockValue() const { return m_unlockValue; }
    uint8_t GetUnlockAddress() const { return m_unlockAddress; }
    uint8_t GetReadAddress() const { return m_readAddress; }
    uint8_t GetProbeType() const { return m_probeType; }
    uint8_t GetProbeTypeSub() const { return m_probeTypeSub; }
    uint8_t GetWriteDelay() const { return m_writeDelay; }
    int GetFrequency() const { return m_frequency; }  // Hz; -1 = not set
    double GetVoltage() const { return m_voltage; }   // V; 0 = not set
    int GetMeasTime() const { return m_measTime; }
    int GetTimeout() const { return m_timeoutMs; }  // ms per attempt
    int GetRetries() const { return m_retries; }
    // The time-out per attempt (ms; block writes wait twice as long). The application keeps
    // the 4000 ms; tests and benchmarks shorten it so that a provoked time-out is quick.
    void SetTimeout(int ms) { m_timeoutMs = ms > 0 ? ms : 1; }

    // The data bytes of SetVoltage and SetFrequency, and the measuring-time byte of ReadValues.
    static uint8_t VoltageByte(double volts);
    static uint8_t FrequencyByte(int hz);
    static uint8_t MeasTimeByte(int measTime);
    static uint8_t SelectionByte(int count);

private:
    // WaitAfterOpen, one Transact with the object's retries; checks status and minimum length.
    int Command(uint8_t command, const uint8_t* data, int dataLength, int minimumAnswer,
                uint8_t* answer, int* answerLength, uint32_t timeoutMs);

    uint8_t m_unlockValue = kDefaultUnlockValue;
    uint8_t m_unlockAddress = 0;
    uint8_t m_readAddress = 0;
    uint8_t m_probeType = 0;
    uint8_t m_probeTypeSub = 0;
    uint8_t m_writeDelay = 5;
    int m_frequency = -1;
    double m_voltage = 0;
    int m_measTime = 250;
    int m_timeoutMs = 4000;
    int m_retries = 1;
    wxString m_version;
};

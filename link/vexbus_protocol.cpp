/*
 * Turns calls for the bus and the transmitter behind it into request frames and checks the
 * answers. The operations narrow down to one path: a public call packs its bytes, Command waits
 * out the hold-off, Transact sends and retries, and the status byte and minimum length decide the
 * result. Memory transfers add an unlock step and a split into blocks on top of that path.
 * Settings are only stored when loaded; they reach the device later, with the open hook or with
 * the next operation that uses them. The calls block and share one transaction layer that is not
 * re-entrant, so they must not overlap.
 */
#include "link/vexbus_protocol.h"

#include "framework/my_clock.h"
#include "framework/my_string.h"
#include "link/serial_port.h"

#include <algorithm>
#include <cstring>

namespace
{

// Low eight bits of the integer part of x, without the undefined behaviour of converting an
// out-of-range double.
uint8_t LowByteOf(double x)
{
    // The negated test also catches NaN, for which both comparisons are false.
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return 0;
    // Goes through int32_t first because that step truncates toward zero and the next wraps modulo
    // 256: 300.7 becomes 300, then 44.
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

// A byte key: the low byte of the integer, 0 when missing or not a number.
uint8_t ByteOf(const wxString& text)
{
    // Larger numbers are cut, not rejected: "300" gives 44.
    int value = 0;
    if (!wxMyString(text).ToInt(&value))
        value = 0;
    return static_cast<uint8_t>(value);
}

}  // namespace

MyVexBusProtocol::MyVexBusProtocol()
{
    // The base class starts with address mode on; switching it off here, before any transaction,
    // keeps the two address bytes out of requests and out of the search for answers.
    SetAddressMode(false);
}

MyVexBusProtocol::~MyVexBusProtocol()
{
    // Detach before anything of this object goes away, so the receive thread never calls into
    // a half-destroyed protocol.
    Shutdown();
}

// ---------------------------------------------------------------------------------------------
// Settings

int MyVexBusProtocol::LoadSettings(const VexBusSettings& settings)
{
    // A missing key overwrites the member's initial value with 0, so the initial unlock value and
    // write delay last only until the first load.
    m_unlockValue = ByteOf(settings.pw);
    m_unlockAddress = ByteOf(settings.pwAddr);
    m_readAddress = ByteOf(settings.readAddr);
    m_probeType = ByteOf(settings.probeType);
    m_probeTypeSub = ByteOf(settings.probeTypeSub);
    m_writeDelay = ByteOf(settings.wrDelay);

    // Frequency and voltage are not sent from here; a change made while the port is open waits for
    // the next OnSerPortOpen.
    int frequency = 0;
    if (wxMyString(settings.frequency).ToInt(&frequency) && frequency > 0)
        m_frequency = frequency;
    else
        m_frequency = -1;

    double voltage = 0;
    if (wxMyString(settings.voltage).ToDouble(&voltage, true) && voltage > 0)
        m_voltage = voltage;
    else
        m_voltage = 0;

    int measTime = 0;
    if (wxMyString(settings.measTime).ToInt(&measTime) && measTime > 0)
        m_measTime = measTime;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Byte rules

uint8_t MyVexBusProtocol::VoltageByte(double volts)
{
    // The offsets add up to -0.5 before truncation: 5 V gives 211.15 - 0.5 = 210.65, sent as 210.
    return LowByteOf(volts * 42.22972972972973 - 1 + 0.5);
}

uint8_t MyVexBusProtocol::FrequencyByte(int hz)
{
    // Steps of 50 Hz with the remainder dropped: 1000 and 1049 both give 20. Quotients below 7 are
    // raised to 7, so 300 Hz (6) is sent like 350 Hz.
    const uint8_t q = static_cast<uint8_t>(hz / 50);
    return q < 7 ? 7 : q;
}

uint8_t MyVexBusProtocol::MeasTimeByte(int measTime)
{
    // One unit is ten of the setting, rounded to nearest: 250 gives 25, 255 gives 26.
    return LowByteOf(measTime * 0.1 + 0.5);
}

uint8_t MyVexBusProtocol::SelectionByte(int count)
{
    // Each further value adds one bit to the upper half: counts 1 to 4 give 0x11, 0x31, 0x71 and
    // 0xF1, and larger counts stay at 0xF1.
    if (count <= 0)
        return 0x01;
    uint8_t selection = 0x11;
    if (count >= 2)
        selection += 0x20;
    if (count >= 3)
        selection += 0x40;
    if (count >= 4)
        selection += 0x80;
    return selection;
}

// ---------------------------------------------------------------------------------------------
// Commands

int MyVexBusProtocol::WaitAfterOpen()
{
    wxMySerialPort* port = GetSerialPort();
    if (!port)
        return 0;
    const int64_t openTime = port->GetOpenTime();
    if (openTime == 0)
        return 0;
    // Full 64-bit difference on the monotonic clock: a port open for weeks (beyond 2^31 ms)
    // needs no hold-off, and a stepped wall clock cannot make this wait an hour. The sleep is
    // never longer than the hold-off itself.
    const int64_t elapsed = MySteadyMs() - openTime;
    // With 100 ms elapsed this sleeps 150 ms. The clamp to 0 keeps a clock reading before the open
    // time from stretching the sleep beyond the hold-off.
    if (elapsed < kOpenHoldOffMs)
        SleepMs(static_cast<int>(kOpenHoldOffMs - std::max<int64_t>(elapsed, 0)));
    return 1;
}

// The answer buffer must not be null and needs kMaxAnswerData bytes, since Transact copies
// whatever length arrives without knowing the buffer's size. It may be overwritten even when the
// result is 0; *answerLength is set only on success.
int MyVexBusProtocol::Command(uint8_t command, const uint8_t* data, int dataLength,
                              int minimumAnswer, uint8_t* answer, int* answerLength,
                              uint32_t timeoutMs)
{
    if (!WaitAfterOpen())
        return 0;
    int length = 0;
    if (!Transact(command, data, dataLength, answer, &length, timeoutMs, m_retries))
        return 0;
    // The length is tested before answer[0] because an answer without data leaves the caller's
    // uninitialised buffer untouched.
    if (length < minimumAnswer || length < 1 || answer[0] != kStatusOk)
        return 0;
    if (answerLength)
        *answerLength = length;
    return 1;
}

int MyVexBusProtocol::BusWrite(uint8_t control, uint8_t b1, uint8_t b2)
{
    const uint8_t request[3] = {control, b1, b2};
    uint8_t answer[kMaxAnswerData];
    return Command(CMD_BUS_WRITE, request, 3, 1, answer, nullptr, m_timeoutMs);
}

int MyVexBusProtocol::BusRead(uint8_t control, uint8_t* out)
{
    const uint8_t request[1] = {control};
    uint8_t answer[kMaxAnswerData];
    // At least 3 bytes, so that the payload at index 2 really came from this answer.
    if (!Command(CMD_BUS_READ, request, 1, 3, answer, nullptr, m_timeoutMs))
        return 0;
    if (out)
        *out = answer[2];
    return 1;
}

int MyVexBusProtocol::SetVoltage(double volts)
{
    const uint8_t request[1] = {VoltageByte(volts)};
    uint8_t answer[kMaxAnswerData];
    return Command(CMD_SET_VOLTAGE, request, 1, 1, answer, nullptr, m_timeoutMs);
}

int MyVexBusProtocol::SetFrequency(int hz)
{
    const uint8_t request[1] = {FrequencyByte(hz)};
    uint8_t answer[kMaxAnswerData];
    return Command(CMD_SET_FREQUENCY, request, 1, 1, answer, nullptr, m_timeoutMs);
}

int MyVexBusProtocol::ReadBlock(uint8_t control, uint8_t address, int n, uint8_t* buffer)
{
    if (n < 0 || n > kMaxBlock || (!buffer && n > 0))
        return 0;
    const uint8_t request[3] = {control, address, static_cast<uint8_t>(n)};
    uint8_t answer[kMaxAnswerData];
    int length = 0;
    if (!Command(CMD_READ_BLOCK, request, 3, n + 2, answer, &length, m_timeoutMs))
        return 0;
    // The request fixes the length: an answer of another length belongs to another block read
    // (a late answer to an earlier request) and must not fill this part of a memory image.
    if (length != n + 2)
        return 0;
    // Skipped for n = 0, where buffer may be null and memcpy must not be given a null pointer.
    if (n > 0)
        std::memcpy(buffer, answer + 2, static_cast<size_t>(n));
    return 1;
}

int MyVexBusProtocol::WriteBlock(uint8_t control, uint8_t address, int n, const uint8_t* data)
{
    if (n < 0 || n > kMaxBlock || (!data && n > 0))
        return 0;
    // Five leading bytes, then the data: a full block makes 69 bytes, which the array size and the
    // request frame both allow for.
    uint8_t request[kMaxBlock + 5] = {control, address, m_writeDelay, 0x02, m_unlockValue};
    if (n > 0)
        std::memcpy(request + 5, data, static_cast<size_t>(n));
    uint8_t answer[kMaxAnswerData];
    return Command(CMD_WRITE_BLOCK, request, n + 5, 1, answer, nullptr, 2u * m_timeoutMs);
}

int MyVexBusProtocol::ReadValues(int count, double* value1, double* value2, double* value3,
                                 double* value4, int* delivered)
{
    const uint8_t request[3] = {0x01, SelectionByte(count), MeasTimeByte(m_measTime)};
    uint8_t answer[kMaxAnswerData];
    int length = 0;
    // A minimum of 1 lets an answer with only the status succeed; it then delivers 0 values.
    if (!Command(CMD_READ_VALUES, request, 3, 1, answer, &length, m_timeoutMs))
        return 0;
    double* values[4] = {value1, value2, value3, value4};
    int carried = 0;
    for (int i = 1; i <= 4; ++i)
    {
        // Value i sits low byte first at index 2i and 2i + 1, so it needs 2 + 2i bytes. Six bytes
        // answering a count of 4 carry two values. This counts values whose pointer is null as
        // well, unlike the store below.
        if (count >= i && length >= 2 + 2 * i)
            carried = i;
        if (values[i - 1] && count >= i && length >= 2 + 2 * i)
            *values[i - 1] = static_cast<double>(answer[2 * i] | (answer[2 * i + 1] << 8));
    }
    if (delivered)
        *delivered = carried;
    return 1;
}

int MyVexBusProtocol::ReadVersion(wxString* out)
{
    uint8_t answer[kMaxAnswerData];
    // Four bytes are needed because the characters are at index 2 and 3; bytes 0x32 and 0x31 read
    // as "2.1".
    if (!Command(CMD_READ_VERSION, nullptr, 0, 4, answer, nullptr, m_timeoutMs))
        return 0;
    if (out)
    {
        // Two characters, "%c.%c"; a byte is taken as its Latin-1 character.
        wxString text(wxUniChar(static_cast<unsigned>(answer[2])), 1);
        text += '.';
        text += wxUniChar(static_cast<unsigned>(answer[3]));
        *out = text;
    }
    return 1;
}

int MyVexBusProtocol::ReadDeviceType(uint16_t* out)
{
    if (out)
        *out = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    if (!BusRead(0x11, &low))
        return 0;
    // Stored before the second read, so if that fails the result is 0 while *out holds the low
    // byte alone. Callers must go by the result.
    if (out)
        *out = low;
    if (!BusRead(0x41, &high))
        return 0;
    if (out)
        *out = static_cast<uint16_t>(low | (high << 8));
    return 1;
}

int MyVexBusProtocol::ReadDeviceSubgroup(uint8_t* out)
{
    // BusRead leaves its output alone on failure, so clearing it first keeps an old value from
    // passing for a new one.
    if (out)
        *out = 0;
    return BusRead(0x21, out);
}

int MyVexBusProtocol::ReadMeasurands(uint8_t* out)
{
    if (out)
        *out = 0;
    return BusRead(0x31, out);
}

int MyVexBusProtocol::ReadRegister(uint8_t address, uint8_t* out)
{
    if (out)
        *out = 0;
    // The 0x50 and 0x51 here are control bytes inside the request data, not the command codes of
    // the same value. No other bus operation may come between the two, as the read carries no
    // register address.
    return BusWrite(0x50, 0x00, address) && BusRead(0x51, out) ? 1 : 0;
}

int MyVexBusProtocol::ReadMemory(uint8_t control, uint8_t address, int length, uint8_t* buffer)
{
    if (length < 0 || (!buffer && length > 0))
        return 0;
    // The unlock step comes once, ahead of the blocks; if it fails, no block is requested.
    if (!BusWrite(0x80, m_unlockAddress, m_unlockValue))
        return 0;
    for (int done = 0; done < length;)
    {
        const int chunk = std::min(length - done, kMaxBlock);
        // The cast wraps the start address: 150 bytes from 0xF0 are read as 64 at 0xF0, 64 at 0x30
        // and 22 at 0x70, while the buffer offset runs on without wrapping.
        if (!ReadBlock(control, static_cast<uint8_t>(address + done), chunk, buffer + done))
            return 0;
        done += chunk;
    }
    return 1;
}

int MyVexBusProtocol::WriteMemory(uint8_t control, uint8_t address, int length, const uint8_t* data)
{
    if (length < 0 || (!data && length > 0))
        return 0;
    if (!BusWrite(0x80, m_unlockAddress, m_unlockValue))
        return 0;
    for (int done = 0; done < length;)
    {
        const int chunk = std::min(length - done, kMaxBlock);
        // Each block carries the unlock value again in its own request, in addition to the unlock
        // step above. Blocks already written are not undone when a later one fails.
        if (!WriteBlock(control, static_cast<uint8_t>(address + done), chunk, data + done))
            return 0;
        done += chunk;
    }
    return 1;
}

int MyVexBusProtocol::ReadFactoryMemory(uint8_t address, int length, uint8_t* buffer)
{
    return ReadMemory(0x01, address, length, buffer);
}

int MyVexBusProtocol::ReadCustomerMemory(uint8_t address, int length, uint8_t* buffer)
{
    // The same area takes control 0x51 for reading and 0x10 for writing, so the two are not
    // interchangeable.
    return ReadMemory(0x51, address, length, buffer);
}

int MyVexBusProtocol::WriteCustomerMemory(uint8_t address, int length, const uint8_t* data)
{
    return WriteMemory(0x10, address, length, data);
}

// ---------------------------------------------------------------------------------------------
// Port hooks

int MyVexBusProtocol::OnSerPortOpen()
{
    MyTulProtocol::OnSerPortOpen();
    // A version belongs to one connection: after a failed re-open (interface switched off) an
    // old version would make the application believe an interface answered.
    m_version.clear();
    wxString version;
    // This is the first command after opening, so the hold-off is normally spent here. The port
    // must already report a non-zero open time when it calls this hook, or the read fails without
    // sending.
    if (!ReadVersion(&version))
        return 0;
    // Stored before voltage and frequency are set, so a failure there returns 0 but still leaves
    // the version showing that an interface answered.
    m_version = version;
    if (m_voltage > 0 && !SetVoltage(m_voltage))
        return 0;
    if (m_frequency != -1 && !SetFrequency(m_frequency))
        return 0;
    return 1;
}

int MyVexBusProtocol::OnSerPortClose()
{
    // The version is kept on closing; GetVersion returns it until the next open clears it.
    return MyTulProtocol::OnSerPortClose();
}

/*
 * Plays the interface and the transmitter behind it: Handle takes a command with its data and
 * returns the answer, starting with a status byte. Reset fills two 256-byte memories, factory and
 * customer, from the configuration. Bus and block writes change the customer memory, and Values
 * later takes gain and offset from it. Block access needs a preceding unlock write, and a customer
 * byte is read by first selecting its address. The gas value follows a time profile that starts at
 * Reset or NextGas.
 */
#include "vex_model.h"

#include <cmath>
#include <cstring>

namespace vexsim
{
namespace
{

// Interface command codes.
constexpr uint8_t kCmdBusWrite = 0x50;
constexpr uint8_t kCmdBusRead = 0x51;
constexpr uint8_t kCmdVoltage = 0x52;
constexpr uint8_t kCmdFrequency = 0x54;
constexpr uint8_t kCmdBlockRead = 0x55;
constexpr uint8_t kCmdBlockWrite = 0x57;
constexpr uint8_t kCmdValues = 0x58;
constexpr uint8_t kCmdVersion = 0x5A;

// Control bytes of the bus transactions.
constexpr uint8_t kCtlUnlock = 0x80;
constexpr uint8_t kCtlCustomerWrite = 0x10;
constexpr uint8_t kCtlSelect = 0x50;
constexpr uint8_t kCtlFactoryRead = 0x01;
constexpr uint8_t kCtlCustomerRead = 0x51;
constexpr uint8_t kCtlTypeLow = 0x11;
constexpr uint8_t kCtlTypeHigh = 0x41;
constexpr uint8_t kCtlSubgroup = 0x21;
constexpr uint8_t kCtlMeasurands = 0x31;

constexpr uint8_t kAutoCalAddress = 0xd9;
constexpr double kGainUnity = 32768.0;

std::vector<uint8_t> Ok()
{
    return {kStatusOk, 0x00};
}

// Low byte first. The address wraps within the memory, so a word at 0xff has its high byte at
// 0x00.
void PutWord(std::array<uint8_t, 256>& mem, uint8_t addr, uint16_t w)
{
    mem[addr] = static_cast<uint8_t>(w & 0xff);
    mem[static_cast<uint8_t>(addr + 1)] = static_cast<uint8_t>(w >> 8);
}

// The float's bit pattern is stored low byte first: 1.0 is 0x3f800000 and becomes 00 00 80 3f.
void PutFloat(std::array<uint8_t, 256>& mem, uint8_t addr, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        mem[static_cast<uint8_t>(addr + i)] = static_cast<uint8_t>(bits >> (8 * i));
}

// A range end cut to whole ppm towards zero, as the 16-bit word a factory reset would store.
uint16_t PointWord(float ppm)
{
    double t = std::trunc(static_cast<double>(ppm));
    if (!(t > -2147483648.0 && t < 2147483648.0))
        t = 0;  // NaN or out of int range
    // Going through int32_t keeps negative values defined as two's complement: -5.7 is cut to -5
    // and stored as 0xfffb. Values beyond 16 bits keep their low word, so 70000 becomes 4464.
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(t)));
}

// Limits to 0..65535 before rounding, so lround never gets a value that the word can't hold.
uint16_t RawValue(double v)
{
    if (!(v > 0))
        return 0;  // also NaN
    if (v >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(std::lround(v));
}

}  // namespace

std::vector<uint8_t> RefusedAnswer()
{
    return {kStatusRefused, 0x00};
}

uint16_t CorrectedCo2(double uncorrected, uint16_t gain, int16_t offset)
{
    // Gain first, then offset: 400 ppm with gain 0xC000 (1.5) and offset -20 gives 600 - 20 = 580.
    // A negative result ends as 0.
    return RawValue(uncorrected * gain / kGainUnity + offset);
}

TransmitterModel::TransmitterModel(const Config& cfg)
    : fwMajor_(cfg.firmwareMajor), fwMinor_(cfg.firmwareMinor), unlockValue_(cfg.unlockValue),
      unlockAddress_(cfg.unlockAddress)
{
    Reset(cfg.transmitter);
}

void TransmitterModel::Reset(const TransmitterConfig& tc)
{
    tc_ = tc;
    nextGas_ = 0;
    profileStart_ = std::chrono::steady_clock::now();
    for (int a = 0; a < 256; ++a)
    {
        // Both factors are odd, so within one memory each address gets a different filler value
        // and a read from a wrong address shows up. The real fields are written over it below.
        factory_[a] = static_cast<uint8_t>(a * 37 + 11);
        customer_[a] = static_cast<uint8_t>(a * 53 + 29);
    }
    PutFloat(factory_, 0x5c, tc.rangeLow);
    PutFloat(factory_, 0x60, tc.rangeHigh);
    // Always fills 16 bytes: a longer serial number is cut, a shorter one is padded with zeros.
    for (int i = 0; i < 16; ++i)
        factory_[0xee + i] = i < static_cast<int>(tc.serialNumber.size())
                                 ? static_cast<uint8_t>(tc.serialNumber[i])
                                 : 0;
    PutWord(customer_, 0x58, 0);       // offset
    PutWord(customer_, 0x5a, 0x8000);  // gain 1.0
    PutWord(customer_, 0x5c, PointWord(tc.rangeLow));
    PutWord(customer_, 0x5e, PointWord(tc.rangeHigh));
    for (uint8_t base : {uint8_t{0x80}, uint8_t{0x8c}})
    {
        customer_[base] = tc.calYear;
        customer_[base + 1] = tc.calMonth;
        customer_[base + 2] = tc.calDay;
    }
    PutWord(customer_, 0xc6, tc.intervalTenths);
    customer_[kAutoCalAddress] = 0;  // auto-calibration not running
    selectedAddress_ = 0;
    // Must agree with the gain and offset words stored above, because no correction is pending
    // after a reset.
    appliedGain_ = 0x8000;
    appliedOffset_ = 0;
    correctionPending_ = false;
}

// Sets memory directly: it bypasses StoreCustomer, so the auto-calibration rule doesn't apply, and
// no write is reported or correction timed.
void TransmitterModel::SetCustomer(int addr, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        customer_[(addr + i) & 0xff] = bytes[i];
}

void TransmitterModel::StoreCustomer(uint8_t addr, uint8_t value)
{
    // Writing 1 to the auto-calibration byte starts it; a transmitter that does not take it up
    // leaves bit 0 clear.
    if (addr == kAutoCalAddress && !tc_.autoCalAcknowledges)
        value &= static_cast<uint8_t>(~1u);
    customer_[addr] = value;
}

uint16_t TransmitterModel::CustomerWord(uint8_t addr) const
{
    return static_cast<uint16_t>(customer_[addr] |
                                 (customer_[static_cast<uint8_t>(addr + 1)] << 8));
}

// The first switch answers what the interface can do alone and refuses unknown commands; version,
// voltage and frequency therefore work without a transmitter. The other commands go on to the
// second switch only when one is present.
std::vector<uint8_t> TransmitterModel::Handle(uint8_t command, const std::vector<uint8_t>& data,
                                              std::vector<MemoryWrite>* writes)
{
    switch (command)
    {
    case kCmdVersion:
        return {kStatusOk, 0x00, static_cast<uint8_t>(fwMajor_), static_cast<uint8_t>(fwMinor_)};
    case kCmdVoltage:
    case kCmdFrequency:
        return Ok();
    case kCmdBusWrite:
    case kCmdBusRead:
    case kCmdBlockRead:
    case kCmdBlockWrite:
    case kCmdValues:
        if (!tc_.present)
            return RefusedAnswer();
        break;
    default:
        return RefusedAnswer();
    }
    switch (command)
    {
    case kCmdBusWrite:
        return BusWrite(data, writes);
    case kCmdBusRead:
        return BusRead(data);
    case kCmdBlockRead:
        return BlockRead(data);
    case kCmdBlockWrite:
        return BlockWrite(data, writes);
    // Only kCmdValues can arrive here, since the first switch has returned for all other codes.
    default:
        return Values(data);
    }
}

std::vector<uint8_t> TransmitterModel::BusWrite(const std::vector<uint8_t>& d,
                                                std::vector<MemoryWrite>* writes)
{
    if (d.size() != 3)
        return RefusedAnswer();
    switch (d[0])
    {
    case kCtlUnlock:
        // A wrong address or value locks again, yet the answer is still Ok; the effect shows only
        // when a later block access is refused.
        unlocked_ = d[1] == unlockAddress_ && d[2] == unlockValue_;
        return Ok();
    case kCtlCustomerWrite:
        StoreCustomer(d[1], d[2]);
        writes->push_back({d[0], d[1], {d[2]}});
        return Ok();
    case kCtlSelect:
        // Remembered for the kCtlCustomerRead that follows in BusRead. It stays selected, so
        // repeated reads return the same address.
        selectedAddress_ = d[2];
        return Ok();
    default:
        return RefusedAnswer();
    }
}

std::vector<uint8_t> TransmitterModel::BusRead(const std::vector<uint8_t>& d)
{
    if (d.size() != 1)
        return RefusedAnswer();
    uint8_t v;
    switch (d[0])
    {
    case kCtlTypeLow:
        v = static_cast<uint8_t>(tc_.deviceType & 0xff);
        break;
    case kCtlTypeHigh:
        v = static_cast<uint8_t>(tc_.deviceType >> 8);
        break;
    case kCtlSubgroup:
        v = tc_.subgroup;
        break;
    case kCtlMeasurands:
        v = tc_.measurands;
        break;
    case kCtlCustomerRead:
        v = customer_[selectedAddress_];
        break;
    default:
        return RefusedAnswer();
    }
    return {kStatusOk, 0x00, v};
}

std::vector<uint8_t> TransmitterModel::BlockRead(const std::vector<uint8_t>& d)
{
    if (d.size() != 3 || !unlocked_)
        return RefusedAnswer();
    const std::array<uint8_t, 256>* mem;
    if (d[0] == kCtlFactoryRead)
        mem = &factory_;
    else if (d[0] == kCtlCustomerRead)
        mem = &customer_;
    else
        return RefusedAnswer();
    const int n = d[2];
    // The two status bytes count too: 253 + 2 = 255, the largest length that fits the frame's
    // length byte.
    if (n > 253)
        return RefusedAnswer();  // the answer frame holds at most 255 data bytes
    std::vector<uint8_t> answer = Ok();
    // Reading past 0xff continues at 0x00.
    for (int i = 0; i < n; ++i)
        answer.push_back((*mem)[(d[1] + i) & 0xff]);
    return answer;
}

std::vector<uint8_t> TransmitterModel::BlockWrite(const std::vector<uint8_t>& d,
                                                  std::vector<MemoryWrite>* writes)
{
    // c, a, write delay, 0x02, unlock value, data...
    if (d.size() < 5 || !unlocked_ || d[0] != kCtlCustomerWrite || d[3] != 0x02 ||
        d[4] != unlockValue_)
        return RefusedAnswer();
    // The first five bytes are the header; what follows is the data, which may be empty.
    MemoryWrite w{d[0], d[1], std::vector<uint8_t>(d.begin() + 5, d.end())};
    for (size_t i = 0; i < w.bytes.size(); ++i)
        StoreCustomer(static_cast<uint8_t>(w.address + i), w.bytes[i]);
    // True when the block reaches into the offset and gain words at 0x58..0x5b: two bytes from
    // 0x56 end before them, three bytes touch 0x58. While a correction is pending, a further write
    // doesn't restart its waiting time.
    if (w.address < 0x5c && w.address + w.bytes.size() > 0x58 && !correctionPending_)
    {
        correctionPending_ = true;
        correctionWritten_ = std::chrono::steady_clock::now();
    }
    // Moved out last, because the checks above still need the address and size.
    if (!w.bytes.empty())
        writes->push_back(std::move(w));
    return Ok();
}

// Steps to the next configured gas, or returns false and changes nothing when the list is used up.
// Restarting the profile clock also starts the drift from zero again.
bool TransmitterModel::NextGas()
{
    if (nextGas_ >= tc_.laterGases.size())
        return false;
    const GasStep& g = tc_.laterGases[nextGas_++];
    tc_.uncorrectedCo2 = g.co2;
    tc_.settleFrom = g.settleFrom;
    tc_.settleTo = g.settleTo;
    tc_.settleTau = g.settleTau;
    profileStart_ = std::chrono::steady_clock::now();
    return true;
}

double TransmitterModel::UncorrectedCo2Now() const
{
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - profileStart_).count();
    double ppm = tc_.uncorrectedCo2;
    // Exponential approach: from 1000 to 400 ppm with a time constant of 10 s, the value after 10
    // s is about 621. Without a time constant the gas stays at uncorrectedCo2, and the drift is
    // added in both cases.
    if (tc_.settleTau > 0)
        ppm = tc_.settleTo + (tc_.settleFrom - tc_.settleTo) * std::exp(-t / tc_.settleTau);
    return ppm + tc_.driftPpmPerMin * t / 60.0;
}

std::vector<uint8_t> TransmitterModel::Values(const std::vector<uint8_t>& d)
{
    // 0x01, selection, measuring time (ignored: the model has its values at once).
    if (d.size() != 3 || d[0] != 0x01)
        return RefusedAnswer();
    const auto interval = std::chrono::milliseconds(tc_.intervalTenths * 100);
    // A correction takes effect at once, or, if it waits for the next measurement, only when one
    // interval has passed since the write; 20 tenths are 2000 ms. Until then the old gain and
    // offset stay in use.
    if (!tc_.correctionAtNextMeasurement ||
        (correctionPending_ && std::chrono::steady_clock::now() - correctionWritten_ >= interval))
    {
        appliedGain_ = CustomerWord(0x5a);
        // The cast restores the sign: a stored 0xfff6 is an offset of -10.
        appliedOffset_ = static_cast<int16_t>(CustomerWord(0x58));
        correctionPending_ = false;
    }
    const uint16_t gain = appliedGain_;
    const int16_t offset = appliedOffset_;
    const double uncorrected = UncorrectedCo2Now();
    const uint16_t averaged = CorrectedCo2(uncorrected, gain, offset);
    // The deviation is added before the correction, so the gain scales it as well.
    const uint16_t unaveraged = CorrectedCo2(uncorrected + tc_.unaveragedDeviation, gain, offset);
    // Selection bits 0x10..0x80 pick humidity, temperature, CO2 unaveraged, CO2 averaged.
    const uint16_t values[4] = {RawValue(tc_.humidity), RawValue(tc_.temperature), unaveraged,
                                averaged};
    std::vector<uint8_t> answer = Ok();
    for (int i = 0; i < 4; ++i)
    {
        // Values are packed in bit order with no gaps: selection 0x90 returns humidity and then
        // averaged CO2, two bytes each with the low byte first.
        if (d[1] & (0x10 << i))
        {
            answer.push_back(static_cast<uint8_t>(values[i] & 0xff));
            answer.push_back(static_cast<uint8_t>(values[i] >> 8));
        }
    }
    return answer;
}

}  // namespace vexsim

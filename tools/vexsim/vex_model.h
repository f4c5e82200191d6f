#pragma once
// The transmitter and bus box behind the simulated line: memory areas, identification bytes,
// measured values and the interface commands. Pure logic without I/O; VexSim calls it with its
// lock held (not thread-safe on its own).

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "vex_sim.h"

namespace vexsim
{

constexpr uint8_t kStatusOk = 0x06;
constexpr uint8_t kStatusRefused = 0x15;

// Answer data of a refused request: status 0x15, then the byte that is never examined.
std::vector<uint8_t> RefusedAnswer();

// The CO2 value the transmitter reports for an uncorrected reading (ppm) under the customer
// correction: uncorrected * gain / 32768 + offset, rounded to the nearest whole ppm and clamped
// to 0..65535.
uint16_t CorrectedCo2(double uncorrected, uint16_t gain, int16_t offset);

class TransmitterModel
{
public:
    explicit TransmitterModel(const Config& cfg);

    // Memory of a factory-state transmitter of this config; identification and values follow it.
    // Unused bytes carry a fixed filler pattern, so reads at wrong addresses show up.
    void Reset(const TransmitterConfig& tc);

    // Carries out one request and gives the answer data (status, 0, payload). Memory writes that
    // were carried out are appended to *writes.
    std::vector<uint8_t> Handle(uint8_t command, const std::vector<uint8_t>& data,
                                std::vector<MemoryWrite>* writes);

    TransmitterConfig& Transmitter() { return tc_; }
    // Applies the next of the later gases; false when none is left.
    bool NextGas();
    void SetFirmware(char major, char minor)
    {
        fwMajor_ = major;
        fwMinor_ = minor;
    }
    void SetUnlock(uint8_t address, uint8_t value)
    {
        unlockAddress_ = address;
        unlockValue_ = value;
    }
    uint8_t Factory(int addr) const { return factory_[addr & 0xff]; }
    uint8_t Customer(int addr) const { return customer_[addr & 0xff]; }
    void SetCustomer(int addr, const std::vector<uint8_t>& bytes);

private:
    std::vector<uint8_t> BusWrite(const std::vector<uint8_t>& d, std::vector<MemoryWrite>* writes);
    std::vector<uint8_t> BusRead(const std::vector<uint8_t>& d);
    std::vector<uint8_t> BlockRead(const std::vector<uint8_t>& d);
    std::vector<uint8_t> BlockWrite(const std::vector<uint8_t>& d,
                                    std::vector<MemoryWrite>* writes);
    std::vector<uint8_t> Values(const std::vector<uint8_t>& d);
    void StoreCustomer(uint8_t addr, uint8_t value);
    uint16_t CustomerWord(uint8_t addr) const;
    // The uncorrected CO2 reading now, after the settling and drift profile.
    double UncorrectedCo2Now() const;

    TransmitterConfig tc_;
    std::chrono::steady_clock::time_point profileStart_;  // t = 0 of the CO2 profile
    size_t nextGas_ = 0;                                  // index into tc_.laterGases
    char fwMajor_, fwMinor_;
    uint8_t unlockValue_, unlockAddress_;
    bool unlocked_ = false;        // set by a correct unlock step, cleared by a wrong one
    uint8_t selectedAddress_ = 0;  // customer address for the next 0x51 read with control 0x51
    std::array<uint8_t, 256> factory_{};
    std::array<uint8_t, 256> customer_{};
    // The correction the readings are made with (correctionAtNextMeasurement).
    uint16_t appliedGain_ = 0x8000;
    int16_t appliedOffset_ = 0;
    bool correctionPending_ = false;
    std::chrono::steady_clock::time_point correctionWritten_;
};

}  // namespace vexsim

#pragma once
// What the service record tests share: temporary folders, whole-file reads, a typical
// calibration outcome, a switch of the time zone.

#include "tests/support/temp_dir.h"
#include "tests/support/file_text.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/operation_outcome.h"
#include "record/service_record.h"

namespace svctest
{

using TempDir = testutil::TempDir;

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets TZ for the test and restores it afterwards.
class TimeZone
{
public:
    explicit TimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old, m_had = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// A transmitter in the factory state, range 0..2000 ppm, reading 1040 ppm.
inline TransmitterSnapshot FactorySnapshot(const wxString& serial)
{
    TransmitterSnapshot s;
    s.valid = true;
    s.serialNumber = serial;
    s.deviceType = 123;
    s.typeText = wxT("ZT123-FT");
    s.rangeLow = 0;
    s.rangeHigh = 2000;
    s.reading = 1040;
    s.offset = 0;
    s.gain = 32768;
    s.pointLow = 0;
    s.pointHigh = 2000;
    s.lastCalibration = wxT("2010-03-05");
    s.measRateTenths = 150;
    return s;
}

// The calibration against 1000 ppm of that transmitter, done: gain 31508 and the reference at
// the upper point.
inline OperationOutcome CalibrationDone(const wxString& serial = wxT("SN123456"))
{
    OperationOutcome o;
    o.kind = OperationKind::Calibration;
    o.result = OperationResult::Done;
    o.portName = wxT("COM7");
    o.devicePath = wxT("/tmp/brenta-com7");
    o.interfaceVersion = wxT("4.1");
    o.asFound = FactorySnapshot(serial);
    o.reference = 1000;
    o.asLeft = o.asFound;
    o.asLeft.reading = 1000;
    o.asLeft.gain = 31508;
    o.asLeft.pointHigh = 1000;
    o.asLeft.lastCalibration = wxT("2026-12-15");
    o.writes = {{MemoryArea::Customer, 0x58, {0x00, 0x00, 0x14, 0x7b}, WriteState::Ok},
                {MemoryArea::Customer, 0x5e, {0xe8, 0x03}, WriteState::Ok},
                {MemoryArea::Customer, 0x80, {26, 12, 15}, WriteState::Ok},
                {MemoryArea::Customer, 0x8c, {26, 12, 15}, WriteState::Ok}};
    CalibrationEvidence& e = o.evidence;
    e.present = true;
    e.gas.id = wxT("CO2-1000-LOT7");
    e.gas.uncertaintyPpm = 10;
    e.gas.expiry = wxT("2027-06-30");
    e.gas.pressureHpa = 1013.2;
    e.gas.temperatureC = 22.5;
    e.tolerancePpm = 60;
    e.found = CheckVerdict::Pass;
    e.leftCheck = AsLeftCheck::Done;
    e.leftReading = 1000;
    e.left = CheckVerdict::Pass;
    e.readings = {{0, 1040, false}, {2, 1040, true}, {4, 1001, true}, {15.2, 1000, true}};
    return o;
}

// A two-point calibration: gas 1 400 ppm read 470 (zero and span drifted), gas 2 1600 ppm read
// 1790, one correction (offset -27, gain 29789) and gas 1 checked again afterwards.
inline OperationOutcome TwoPointDone(const wxString& serial = wxT("SN123456"))
{
    OperationOutcome o = CalibrationDone(serial);
    o.kind = OperationKind::TwoPointCalibration;
    o.asFound.reading = 1790;
    o.reference = 1600;
    o.asLeft.reading = 1600;
    o.asLeft.offset = -27;
    o.asLeft.gain = 29789;
    o.asLeft.pointLow = 400;
    o.asLeft.pointHigh = 1600;
    o.writes = {{MemoryArea::Customer,
                 0x58,
                 {0xe5, 0xff, 0x5d, 0x74, 0x90, 0x01, 0x40, 0x06},
                 WriteState::Ok},
                {MemoryArea::Customer, 0x80, {26, 12, 15}, WriteState::Ok},
                {MemoryArea::Customer, 0x8c, {26, 12, 15}, WriteState::Ok}};
    CalibrationEvidence& e = o.evidence;
    e.gas.id = wxT("CO2-1600-LOT8");
    e.tolerancePpm = 78;
    e.found = CheckVerdict::Fail;
    e.leftReading = 1600;
    LowGasEvidence& low = e.low;
    low.present = true;
    low.reference = 400;
    low.gas.id = wxT("N2-LOT3");
    low.gas.uncertaintyPpm = 5;
    low.tolerancePpm = 42;
    low.foundReading = 470;
    low.found = CheckVerdict::Fail;
    low.leftCheck = AsLeftCheck::Done;
    low.leftReading = 401;
    low.left = CheckVerdict::Pass;
    // Gas 1's plateau, gas 2's, the as-left readings at gas 2 and gas 1 again.
    e.readings = {{-200, 470, false}, {-180, 470, false}, {-20, 1790, false},
                  {0, 1790, false},   {5, 1600, true},    {200, 401, true}};
    return o;
}

inline ServiceContext TestContext()
{
    ServiceContext c;
    c.when = 1797334389;  // 2026-12-15 11:33:09 UTC
    c.programVersion = wxT("V1.00.000.0001");
    c.user = wxT("tech1");
    c.technician = wxT("Erika Muster");
    return c;
}

}  // namespace svctest

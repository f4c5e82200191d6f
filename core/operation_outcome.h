#pragma once
// What an operation on a transmitter did, for whoever keeps a record of it (a service log):
// every write that left through the transmitter core's single write path, and one outcome per
// operation. Window-free (wxBase strings only).
//
// Rule: an operation that wrote, or that was refused or failed after the user confirmed it,
// reports one outcome when it ends. A declined question or a cancelled dialog reports nothing.
// An operation that is about to write reports its start first (result Started, the planned
// writes, the as-found values), so that a power cut or a kill in the middle leaves a trace.
// Observers are called on the thread that runs the operation (the GUI thread in the window
// program) and must not start another operation from inside the call.

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include <wx/string.h>

#include "core/calibration_evidence.h"
#include "core/stability.h"

enum class MemoryArea
{
    Customer,
    Factory,
    Register
};  // Register: single-byte bus writes (0x10 ...)

// What became of one write, as far as the transmitter could be asked.
enum class WriteState
{
    Ok,          // the re-read shows the bytes in the transmitter
    Failed,      // the re-read shows that the transmitter does not hold them
    Unverified,  // not known: the frame left, no re-read succeeded (it may hold the new bytes)
    NotSent,     // the line was gone before the frame left: the transmitter cannot hold it
    Planned      // not sent yet (in a started record)
};

struct TransmitterWrite
{  // one write that left through the core's single write path
    MemoryArea area;
    uint16_t address;            // transmitter address (for Register: the byte address, e.g. 0xd9)
    std::vector<uint8_t> bytes;  // exactly what was sent
    WriteState state;
    bool ok() const { return state == WriteState::Ok; }
};

class TransmitterWriteObserver
{
public:
    virtual ~TransmitterWriteObserver() = default;
    virtual void OnTransmitterWrite(const TransmitterWrite& w) = 0;
};

struct TransmitterSnapshot
{  // what a read showed; valid=false when there was no good read
    bool valid = false;
    wxString serialNumber;
    int deviceType = -1;                     // as read (ReadDeviceType); -1 unknown
    wxString typeText;                       // the type as the summary shows it, if known
    double rangeLow = NAN, rangeHigh = NAN;  // ppm
    double reading = NAN;             // averaged CO2 reading in ppm (NaN: not read / not delivered)
    int offset = 0, gain = 0;         // customer correction words as stored (gain 32768 = 1.0)
    int pointLow = 0, pointHigh = 0;  // the two calibration points (ppm) as stored
    wxString lastCalibration;  // ISO date "2010-03-05", "factory" after a reset marker, "" none
    int measRateTenths = -1;   // tenths of a second; -1 unknown
};

// Verification: a reading compared with a reference gas and recorded, nothing written.
enum class OperationKind
{
    Calibration,
    FactoryReset,
    MeasurementRate,
    AutoCalibration,
    Verification,
    TwoPointCalibration  // a low and a high gas, one correction through both
};

// The operations that judge a reading against a reference gas (and so carry a stability
// record and evidence).
inline bool WorksOnReading(OperationKind kind)
{
    return kind == OperationKind::Calibration || kind == OperationKind::Verification ||
           kind == OperationKind::TwoPointCalibration;
}
// Done: every write took. Refused: nothing written. Failed: a write did not take (the earlier
// ones stay). Unverified: the last write's outcome is not known. Started: the first half of a
// record, before the first write. Interrupted: stopped by a signal or by the program closing;
// the writes tell how far it came.
enum class OperationResult
{
    Done,
    Refused,
    Failed,
    Unverified,
    Started,
    Interrupted
};

struct OperationOutcome
{
    OperationKind kind;
    OperationResult result;
    // The message the user was shown for a refusal/failure; when done, "" or a note (a check
    // after the writes that was not taken because the program was ended).
    wxString reason;
    wxString portName, devicePath;  // "COM7", "/tmp/..." (what the port was opened as)
    wxString interfaceVersion;
    TransmitterSnapshot asFound;  // read before any write
    double reference = NAN;       // ppm, calibration and verification
    double newRateSeconds = NAN;  // rate only
    TransmitterSnapshot asLeft;   // re-read after the writes (valid=false when not re-read)
    std::vector<TransmitterWrite> writes;  // in order, with their state; empty for a refusal
    time_t when = 0;               // when the operation took the date it writes (0: not taken)
    CalibrationEvidence evidence;  // reference gas, tolerance, verdicts (calibration only)
    // Calibration and verification: how settled the reading was that the operation used, with
    // the figures of the window it was judged over.
    StabilityRecord stability;
    // A calibration refused because its new offset or gain went beyond the limits: the
    // technician may check the set-up and try again with the same entries.
    bool refusedForDeviation = false;
};

class OperationObserver
{
public:
    virtual ~OperationObserver() = default;
    // Before the first write: result Started, the planned writes (state Planned).
    virtual void OnOperationStart(const OperationOutcome& outcome) { (void)outcome; }
    // Asked right after OnOperationStart: whether the start is on record. False, with the
    // file and the cause in *reason, when it could not be kept: then nothing is written into
    // the transmitter unless the technician agrees to write without a record.
    virtual bool StartRecorded(wxString* reason) const
    {
        (void)reason;
        return true;
    }
    virtual void OnOperationEnd(const OperationOutcome& outcome) = 0;
};

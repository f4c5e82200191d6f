#pragma once
// The transmitter core: every operation on a connected transmitter (read, calibration,
// factory reset, measurement rate, auto-calibration, a value poll) as a sequence of bus
// operations, the two memory images and the decoded fields, and the single path through which
// every write into the transmitter leaves. Window-free: it speaks to its user only through a
// TransmitterUi, so the window program and the command-line tool share it.
//
// Thread: the thread that runs the operations (the GUI thread in the window program). Each
// bus operation blocks until its answer or time-out. Not owned: the protocol, the UI and the
// observers, which must outlive their use or be replaced by null first.

#include <cstdint>

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "core/transmitter_ui.h"
#include "framework/my_string.h"

class MyVexBusProtocol;

class TransmitterSession
{
public:
    static constexpr int kImageSize = 1024;

    TransmitterSession() = default;
    TransmitterSession(const TransmitterSession&) = delete;
    TransmitterSession& operator=(const TransmitterSession&) = delete;

    // The bus command layer (null: every operation fails at once, without bus traffic).
    // The session is the only way to the bus: the protocol is handed in, never out.
    void SetProtocol(MyVexBusProtocol* protocol) { m_protocol = protocol; }
    void SetUi(TransmitterUi* ui) { m_ui = ui; }
    void SetWriteObserver(TransmitterWriteObserver* o) { m_writeObserver = o; }
    void SetOperationObserver(OperationObserver* o) { m_operationObserver = o; }
    // What the port was opened as, for the outcome records ("COM7", "/dev/ttyUSB0").
    void SetPortNames(const wxString& portName, const wxString& devicePath);

    // The program is shutting down in the middle of an operation (the main window closed
    // while the operation let events run): the running operation stops quietly, with no
    // further question, message or bus traffic. Without a running operation nothing happens.
    // Also forgets the protocol.
    void Abandon();
    bool IsAbandoned() const { return m_abandoned; }

    // Reads both memory areas and the identification bytes and decodes them; true when every
    // read succeeded. Problems become error lines (GetErrors), never messages.
    bool ReadTransmitter();
    // The customer calibration of the CO2 channel against a reference gas.
    void CalibrateCustomer();
    // Offset 0, gain 1, the range ends as calibration points, date mark "restored".
    void ResetToFactory();
    // seconds as typed ("," or "." as decimal separator); 15 to 3600 s.
    void SetMeasurementRate(const wxString& text);
    void StartAutoCalibration();
    // One value read (count 4). False when the bus operation failed; a value the answer did
    // not carry stays NaN. No message in either case.
    bool ReadValues(MeasuredValues* values);
    // Which quantities the transmitter measures (kMeasurand* bits; 0 when the read failed).
    // False when the bus operation failed. No message.
    bool ReadMeasurands(uint8_t* measurands);

    // True while ReadTransmitter runs (the live poll keeps off the bus).
    bool IsBusy() const { return m_busy; }
    // True while any operation runs.
    bool IsRunning() const { return m_running > 0; }

    // What the last read found.
    const uint8_t* GetFactoryImage() const { return m_factoryImage; }
    const uint8_t* GetCustomerImage() const { return m_customerImage; }
    const wxString& GetSerialNumber() const { return m_serialNumber; }
    double GetRangeLow() const { return m_rangeLow; }     // ppm
    double GetRangeHigh() const { return m_rangeHigh; }   // ppm
    int32_t GetMeasRate() const { return m_measRate; }    // tenths of a second
    const wxMyString& GetErrors() const { return m_errors; }
    const wxString& GetSummary() const { return m_summary; }
    // The last read as a record (valid only when it succeeded).
    const TransmitterSnapshot& GetSnapshot() const { return m_snapshot; }
    // The outcome of the last operation that reported one.
    const OperationOutcome& GetLastOutcome() const { return m_lastOutcome; }
    bool HasOutcome() const { return m_hasOutcome; }

    // The single write path. Customer: a block write, then a re-read of the same bytes, which
    // must show what was written. Register: one single-byte bus write (control 0x10; bytes
    // holds one byte). Factory: never written by this program (false, nothing sent). Every
    // write that reaches the bus is passed to the write observer and the running operation's
    // outcome. True when the write took.
    bool Write(MemoryArea area, uint16_t address, const std::vector<uint8_t>& bytes);

private:
    class OperationScope;
    class BusyScope;

    void Progress(const wxString& text);
    void Failure(const wxString& text);
    void Notice(const wxString& text);
    void BeginOutcome(OperationKind kind);
    void EndOutcome(OperationResult result, const wxString& reason);
    bool ReadInto(OperationOutcome* record, bool asFound);
    void TakeSnapshot();

    MyVexBusProtocol* m_protocol = nullptr;
    TransmitterUi* m_ui = nullptr;
    TransmitterWriteObserver* m_writeObserver = nullptr;
    OperationObserver* m_operationObserver = nullptr;
    wxString m_portName, m_devicePath;

    int m_running = 0;        // nesting depth of operations (a calibration reads inside)
    bool m_abandoned = false;
    bool m_busy = false;

    uint8_t m_factoryImage[kImageSize] = {};   // indexed by transmitter address
    uint8_t m_customerImage[kImageSize] = {};
    wxString m_serialNumber;
    double m_rangeLow = 0;    // ppm
    double m_rangeHigh = 0;   // ppm
    int32_t m_measRate = 0;   // tenths of a second
    uint16_t m_deviceType = 0;
    uint8_t m_measurands = 0;
    wxMyString m_errors;
    wxString m_summary;
    TransmitterSnapshot m_snapshot;

    bool m_recording = false;  // an outcome is being collected
    OperationOutcome m_outcome{};
    OperationOutcome m_lastOutcome{};
    bool m_hasOutcome = false;
};

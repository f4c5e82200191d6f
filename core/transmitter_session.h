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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "core/calibration.h"
#include "core/calibration_due.h"
#include "core/calibration_request.h"
#include "core/operation_outcome.h"
#include "core/reading_series.h"
#include "core/settings.h"
#include "core/stability.h"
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
    // The readings taken so far no longer count for stability, as-found, as-left and the
    // report's plot (another gas, another port, words written): they count again from
    // delaySeconds after now.
    void MarkReadingsChanged(double delaySeconds = 0);

    // The program is shutting down in the middle of an operation (the main window closed
    // while the operation let events run): the running operation stops quietly, with no
    // further question, message or bus traffic. Without a running operation nothing happens.
    // Also forgets the protocol.
    void Abandon();
    bool IsAbandoned() const { return m_abandoned; }

    // A flag that another thread or a signal handler raises to stop the running operation
    // (Ctrl+C): nothing further is written, no further bus operation starts, and an operation
    // that had started writing ends as Interrupted. Not owned; null: none. The front end also
    // aborts the bus transaction in flight (the protocol's Abort), which the core cannot do
    // from inside the wait.
    void SetStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }
    bool IsStopping() const { return m_abandoned || (m_stopFlag && m_stopFlag->load()); }

    // The clock from which a calibration takes its date and time, once (tests set one that
    // crosses midnight). Null: the system clock.
    void SetClock(std::function<time_t()> clock) { m_clock = std::move(clock); }

    // Reads both memory areas and the identification bytes and decodes them; true when every
    // read succeeded. Problems become error lines (GetErrors), never messages.
    bool ReadTransmitter();
    // The customer calibration of the CO2 channel against a reference gas. The front end may
    // choose a check only instead (ReferenceChoice::CheckOnly), which runs as VerifyReading.
    void CalibrateCustomer();
    // The two-point customer calibration: gas 1 (low) and gas 2 (high), each taken as the
    // stability policy says, then one correction through both; the as-left check at gas 2 and,
    // when the front end offers it, at gas 1 again. A cancel at any step writes and records
    // nothing.
    void CalibrateTwoPoint();
    // The check-only visit: the reading compared with a reference gas and recorded as a
    // verification; nothing is written.
    void VerifyReading();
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

    // Every successful value read, with its times (the trend and the stability rule use it).
    const ReadingSeries& GetReadings() const { return m_readings; }
    // Seconds on the steady clock that the readings' monotonic times use.
    static double MonotonicNow();

    // [Calibration] settings (window 0: the default for the connected transmitter) and how
    // calibrations treat stability; timeout: seconds a Wait may last.
    void SetStabilitySettings(const StabilitySettings& settings) { m_stabilitySettings = settings; }
    // The run's settings: the stability settings from them now; the tolerance, the as-left
    // delay and the calibration interval from them at each operation. Not set: the installed
    // store.
    void SetSettings(const Settings& settings)
    {
        m_settings = settings;
        m_stabilitySettings = settings.Stability();
    }
    // The settings with the window resolved for the transmitter last read.
    StabilitySettings GetStabilitySettings() const;
    void SetStabilityPolicy(StabilityPolicy policy, double timeoutSeconds = 900);
    // The rule over the readings now.
    StabilityState AssessStabilityNow() const;

    // The text of a reference that is no positive number inside the measuring range.
    static wxString ReferenceTypingErrorText();

    // True while ReadTransmitter runs (the live poll keeps off the bus).
    bool IsBusy() const { return m_busy; }
    // True while any operation runs.
    bool IsRunning() const { return m_running > 0; }

    // What the last read found.
    const uint8_t* GetFactoryImage() const { return m_factoryImage; }
    const uint8_t* GetCustomerImage() const { return m_customerImage; }
    const wxString& GetSerialNumber() const { return m_serialNumber; }
    double GetRangeLow() const { return m_rangeLow; }    // ppm
    double GetRangeHigh() const { return m_rangeHigh; }  // ppm
    int32_t GetMeasRate() const { return m_measRate; }   // tenths of a second
    const wxMyString& GetErrors() const { return m_errors; }
    const wxString& GetSummary() const { return m_summary; }
    // The last read as a record (valid only when it succeeded).
    const TransmitterSnapshot& GetSnapshot() const { return m_snapshot; }
    // When the last read transmitter's next calibration is due ([Service]
    // CalibrationIntervalMonths after its stored date of the last customer calibration).
    CalibrationDue GetCalibrationDue() const;
    // The outcome of the last operation that reported one.
    const OperationOutcome& GetLastOutcome() const { return m_lastOutcome; }
    bool HasOutcome() const { return m_hasOutcome; }
    // How many operations reported an outcome so far: tells a caller whether the last outcome
    // is that of the operation it just ran (a cancelled one reports none).
    uint64_t GetOutcomeCount() const { return m_outcomeCount; }

    // The single write path. Customer: a block write, then a re-read of the same bytes.
    // Register: one single-byte bus write (control 0x10; bytes holds one byte), then the byte
    // selected (0x50) and read back (0x51). Factory: never written by this program (false,
    // nothing sent). The write's state comes from the re-read alone, whatever the
    // acknowledgement said: the bytes shown (Ok), other bytes shown (Failed), no re-read
    // possible even on a second try (Unverified: the transmitter may hold them), the line gone
    // before the frame carrying the bytes left (NotSent: it cannot hold them; no re-read). Every
    // write tried on the bus is passed to the write observer and the running operation's
    // outcome. True when the write took (Ok).
    bool Write(MemoryArea area, uint16_t address, const std::vector<uint8_t>& bytes);
    // The state of the last write that reached the bus.
    WriteState GetLastWriteState() const { return m_lastWriteState; }

private:
    class OperationScope;
    class BusyScope;

    void Progress(const wxString& text);
    void Failure(const wxString& text);
    void Notice(const wxString& text);
    void BeginOutcome(OperationKind kind);
    void EndOutcome(OperationResult result, const wxString& reason);
    bool ReadInto(OperationOutcome* record, bool asFound);
    bool ConfirmReferenceGas(ReferenceGas* gas);
    wxString CalibrationDueText() const;
    void StartEvidence(const ReferenceGas& gas, double reference, double foundReading);
    void CheckAsLeft(double reference);
    void TakeSnapshot();

    // The steps of an operation on a gas (transmitter_session_reference.cpp; the two-point
    // calibration shares the read, the endings, the date and the write plan).
    struct ReferenceRun;
    enum class Step
    {
        Next,
        Again,  // back to the question before
        Ended   // cancelled, refused or failed: the outcome is settled
    };
    static wxString WriteFailedText();
    bool BeginOperationRead(OperationKind kind);
    void EndEarly(OperationResult result, const wxString& reason);
    void EndUnrecorded();
    void EndReadFailed();
    void StampCalibrationDate(uint8_t date[3]);
    static std::vector<TransmitterWrite> CalibrationWrites(std::vector<TransmitterWrite> words,
                                                           const uint8_t date[3]);
    void RunReferenceOperation(bool checkOnly);
    bool JudgeAsFound(ReferenceRun* run);
    bool AcceptReading(ReferenceRun* run);
    Step AskRequest(ReferenceRun* run);
    Step TakeSettledReading(ReferenceRun* run);
    Step WaitForSettledReading(ReferenceRun* run);
    void RecordAsFound(ReferenceRun* run);
    void CompleteCheck(const ReferenceRun& run);
    bool PlanOnePointWrites(ReferenceRun* run, std::vector<TransmitterWrite>* writes);
    // Two-point calibration steps (two_point_session.cpp).
    enum class PointTaken
    {
        Taken,
        Ended  // cancelled, refused or failed: the outcome is settled
    };
    PointTaken TakeTwoPointReading(int point, const CalibrationParams& params,
                                   TwoPointReading* reading, ReferenceGas* gas,
                                   StabilityRecord* stability);
    Step AskTwoPointGas(int point, TwoPointReading* reading, ReferenceGas* gas);
    Step ReadTwoPointGas(int point, const CalibrationParams& params, TwoPointReading* reading,
                         StabilityRecord* stability);
    Step WaitTwoPointGas(int point, MeasuredValues* values, StabilityState* state,
                         StabilityRecord* stability);
    LowGasEvidence KeepLowGasEvidence(const TwoPointReading& low, const ReferenceGas& lowGas,
                                      std::vector<EvidenceReading>* readings,
                                      std::chrono::steady_clock::time_point* start);
    bool PlanTwoPointWrites(const CalibrationParams& params, const TwoPointReading& low,
                            const TwoPointReading& high, const LowGasEvidence& lowRecord,
                            std::vector<TransmitterWrite>* writes);
    void RecheckLowGas();
    // Gas changed: the readings of the gas before never count for the new one.
    void RestartStabilityWindow();
    enum class WaitResult
    {
        Stable,
        TimedOut,
        Stopped,
        ReadFailed
    };
    WaitResult WaitForStable(const StabilitySettings& settings, MeasuredValues* last,
                             StabilityState* state);
    bool LineLost() const;
    bool ReadBack(MemoryArea area, uint16_t address, std::vector<uint8_t>* back);
    WriteState RunWrites(const std::vector<TransmitterWrite>& plan);
    bool StartOnRecord();
    bool EndIfStartRefused();
    void FinishWrites(WriteState last, const wxString& failedText,
                      const std::function<void()>& whenAllTook = {});
    bool HaveIdentity();
    time_t Now() const;

    MyVexBusProtocol* m_protocol = nullptr;
    TransmitterUi* m_ui = nullptr;
    TransmitterWriteObserver* m_writeObserver = nullptr;
    OperationObserver* m_operationObserver = nullptr;
    wxString m_portName, m_devicePath;

    int m_running = 0;  // nesting depth of operations (a calibration reads inside)
    bool m_abandoned = false;
    bool m_busy = false;
    const std::atomic<bool>* m_stopFlag = nullptr;
    std::function<time_t()> m_clock;
    WriteState m_lastWriteState = WriteState::Failed;

    uint8_t m_factoryImage[kImageSize] = {};  // indexed by transmitter address
    uint8_t m_customerImage[kImageSize] = {};
    wxString m_serialNumber;
    wxString m_readingsSerial;  // the transmitter the readings are of, as last identified
    double m_rangeLow = 0;      // ppm
    double m_rangeHigh = 0;     // ppm
    int32_t m_measRate = 0;     // tenths of a second
    uint16_t m_deviceType = 0;
    uint8_t m_measurands = 0;
    wxMyString m_errors;
    wxString m_summary;
    TransmitterSnapshot m_snapshot;

    ReadingSeries m_readings;
    Settings m_settings;
    StabilitySettings m_stabilitySettings;
    StabilityPolicy m_stabilityPolicy = StabilityPolicy::NotAssessed;
    double m_waitTimeout = 900;  // seconds

    bool m_recording = false;                               // an outcome is being collected
    std::chrono::steady_clock::time_point m_evidenceStart;  // the as-found reading's time
    OperationOutcome m_outcome{};
    OperationOutcome m_lastOutcome{};
    uint64_t m_outcomeCount = 0;
    bool m_hasOutcome = false;
    // The running operation's start could not be recorded and writing without a record was
    // not agreed: nothing was sent, the operation ends refused.
    bool m_startRefused = false;
};

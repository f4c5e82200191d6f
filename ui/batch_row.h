#pragma once
// One transmitter of the window for several transmitters: its port, the worker thread that
// owns the port's connection (TransmitterWorker), the journal and recorder its records go
// through, and what the row shows. The jobs run on the worker; what they find comes back to
// the window's thread through the poster (CallAfter), which looks the row up by its id, so a
// row removed in the meantime hears nothing. The display fields are the window's thread's only.
//
// Destruction stops the worker first (a running operation ends, a started record is completed
// as interrupted) and joins its thread; only then go the journal and the recorder.

#include <functional>
#include <memory>

#include "core/reading_series.h"
#include "core/settings.h"
#include "core/stability.h"
#include "core/transmitter_worker.h"
#include "record/batch_report.h"
#include "record/csv_service_journal.h"
#include "record/service_recorder.h"
#include "ui/batch_row_ui.h"

enum class BatchRowPhase
{
    Connecting,  // the port is being opened and the transmitter read
    Ready,       // reachable; polled
    PortFailed,  // the port did not open, the interface is silent or the line went
    Running,     // a calibration or check runs
    Ended,       // the last operation ended (its result shown); polled again
};

class BatchRow
{
public:
    // Runs a function on the window's thread with this row, if it still exists then.
    using Poster = std::function<void(std::function<void(BatchRow&)>)>;

    BatchRow(int id, const wxString& port, const PortAddress& address, const Settings& settings,
             const wxString& serviceFolder, const wxString& programVersion, Poster poster);
    ~BatchRow();
    BatchRow(const BatchRow&) = delete;
    BatchRow& operator=(const BatchRow&) = delete;

    int Id() const { return m_id; }
    const wxString& Port() const { return m_port; }

    // Starts the worker: opens the port and reads the transmitter.
    void Start();
    // One value read, when the row is ready, idle and no poll is waiting; false otherwise.
    bool PostPoll();
    // A calibration or check with the batch's gas. The row waits for its own reading to
    // settle (timeoutSeconds at most); force: calibrates on the reading as it is, saying yes
    // to the question about an unsettled reading ("Trotzdem kalibrieren").
    void PostOperation(const BatchRequest& request, bool force, double timeoutSeconds);
    // Stops the running operation for good (the window closes).
    void Stop();

    // What the row shows (window's thread).
    BatchRowPhase phase = BatchRowPhase::Connecting;
    wxString serial, type;
    double reading = NAN;  // ppm, the newest averaged CO2
    wxString stability;    // the rule's state as a line
    wxString asFound;      // ppm and its verdict, once an operation took it
    wxString result, verdict;
    wxString note;           // why a port failed, the running operation's progress, a reason
    bool unsettled = false;  // the last calibration timed out waiting: "Trotzdem kalibrieren"
    bool inBatch = false;    // part of the batch that runs or ran last
    BatchReportRow report;   // its line in the batch summary
    ReadingSeries trend{4096};

    // Called on the window's thread after the row changed / an operation of it ended.
    std::function<void(BatchRow&)> changed;
    std::function<void(BatchRow&)> operationEnded;

private:
    // read: the transmitter was read (text then a notice, else why the port failed).
    void OnOpened(const ConnectionResult& result, bool read, const wxString& text,
                  const wxString& serial, const wxString& type);
    void OnReading(const Reading& reading, const StabilityState& state);
    void OnPollFailed(bool lost);
    void OnOutcome(const OperationOutcome& outcome, const ServiceRecordResult& record);
    void OnOperationReturned(bool hadOutcome, bool lost);
    static wxString LostText();
    void Changed();

    int m_id;
    wxString m_port;
    Poster m_post;
    bool m_pollPending = false;
    std::unique_ptr<CsvServiceJournal> m_journal;
    std::unique_ptr<ServiceRecorder> m_recorder;
    std::unique_ptr<BatchRowUi> m_ui;
    std::unique_ptr<TransmitterWorker> m_worker;  // last: goes first
};

#pragma once
// The one observer that records the operations' outcomes: the core reports each outcome here
// first, the record goes into the ServiceStore, and only then does anyone else hear of it (a
// front end's result handler, then the next observer). Both front ends install one; what they
// add is what they show. Window-free.

#include <functional>

#include <wx/string.h>

#include "core/operation_outcome.h"
#include "core/settings.h"
#include "record/service_store.h"

class ServiceRecorder : public OperationObserver
{
public:
    // store: not owned, must outlive the recorder. programVersion as the About box shows it.
    ServiceRecorder(ServiceStore* store, const wxString& programVersion);

    // The started record, before the operation's first write.
    void OnOperationStart(const OperationOutcome& outcome) override;
    // False (with the reason) when the started record could not be written, or the next
    // observer says so.
    bool StartRecorded(wxString* reason) const override;
    // Records the outcome (both records of an operation carry the time at which it took its
    // date, outcome.when, when it took one), then hands the result to the result handler and
    // the outcome to the next observer.
    void OnOperationEnd(const OperationOutcome& outcome) override;

    using ResultHandler = std::function<void(const OperationOutcome&, const ServiceRecordResult&)>;
    void SetResultHandler(ResultHandler handler) { m_handler = std::move(handler); }
    // The settings a record's context (technician, laboratory, interval) is read from; by
    // default the program's installed store. A recorder on a worker thread is given the
    // worker's own copy (the store has no lock).
    void SetSettings(const Settings& settings) { m_settings = settings; }
    // Hears of every outcome after it is recorded (not owned; null: none).
    void SetNext(OperationObserver* next) { m_next = next; }

    // An operation ended (and so was recorded, or its record is known to be missing).
    bool Reported() const { return m_reported; }
    const ServiceRecordResult& LastResult() const { return m_last; }
    // The started record's result (recordWritten false: the trace of the start is missing).
    const ServiceRecordResult& StartResult() const { return m_start; }
    ServiceStore& Store() const { return *m_store; }

private:
    ServiceContext ContextOf(const OperationOutcome& outcome) const;

    ServiceStore* m_store;
    wxString m_programVersion;
    Settings m_settings;
    ServiceRecordResult m_last;
    ServiceRecordResult m_start;
    bool m_reported = false;
    ResultHandler m_handler;
    OperationObserver* m_next = nullptr;
};

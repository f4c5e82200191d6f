#pragma once
// The fleet database on a thread of its own, for a program that must never wait for the
// network (the window program): jobs are posted and return at once; the worker runs them one
// after another on one connection (made, and made again after a fault, when a job needs it),
// and hands each result to the owner's thread through the poster given at construction.
// Window-free: the window program's poster is CallAfter.
//
// After the worker is destroyed no result is handed on: the destructor waits a moment for a
// job in flight and joins the thread; a job still running then is left to end on its own
// (every wait on the server has a deadline).

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/string.h>

#include "record/fleet_store.h"
#include "record/fleet_sync.h"

// Where the laptop's journal stands against the server.
struct FleetSyncState
{
    enum class Kind
    {
        UpToDate,     // the server has every local line
        NotUploaded,  // notUploaded local lines are not on the server (refused, not permitted)
        Unreachable,  // no connection (error says why)
    };
    Kind kind = Kind::Unreachable;
    size_t notUploaded = 0;
    FleetSyncResult sync;  // what the sync sent
    FleetError error;      // why the sync or the connection failed
};

// One sync on a connected (or not yet connected) store: uploads what the server lacks, then
// counts the local lines it still lacks.
FleetSyncState SyncAndCount(FleetStore& store, const std::string& database,
                            const wxString& serviceFolder, const std::string& computer);

class FleetWorker
{
public:
    // poster: runs a function on the owner's thread later; called from the worker thread.
    using Poster = std::function<void(std::function<void()>)>;
    FleetWorker(const std::string& database, Poster poster);
    ~FleetWorker();
    FleetWorker(const FleetWorker&) = delete;
    FleetWorker& operator=(const FleetWorker&) = delete;

    // Uploads the journal of serviceFolder (SyncAndCount). A sync that is still waiting to
    // start takes this request along: done is then called once for both.
    void Sync(const wxString& serviceFolder, const std::string& computer,
              std::function<void(const FleetSyncState&)> done);
    // The transmitter's last calibration in the fleet (FleetStore::LastCalibration).
    void LastCalibration(
        const std::string& serial, int intervalMonths,
        std::function<void(bool ok, bool found, const FleetLastCalibration&, const FleetError&)>
            done);
    // The transmitter's records in the fleet (FleetStore::History).
    void History(const std::string& serial,
                 std::function<void(bool ok, const FleetTable&, const FleetError&)> done);
    // The report uploaded with a record (FleetStore::Report).
    void Report(
        const std::string& recordId,
        std::function<void(bool ok, bool found, const std::string& html, const FleetError&)> done);

    struct State;

private:
    void Post(std::function<void(FleetStore&)> job);
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

/*
 * Runs database jobs one after another on a background thread whose Run loop owns the only store,
 * so the store needs no lock. A request packs its arguments and callback into a job, Post queues
 * it, and Run calls it with the mutex released; the job then hands its result back through
 * Deliver. The mutex guards the queue, the flags, the sync waiters and the poster, while database
 * is written before the thread starts and only read afterwards. Once the destructor has set stop,
 * no queued job starts and no result is handed on.
 */
#include "record/fleet_worker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// How long the destructor waits for a job in flight before it leaves the thread to end alone.
constexpr auto kStopWait = std::chrono::seconds(2);

// Connects only when there is no connection, so the first job after a lost one reconnects; while
// connected, error stays untouched.
bool Ensure(FleetStore& store, const std::string& database, FleetError* error)
{
    return store.Connected() || store.Connect(database, error);
}

// Of the journal's lines, how many the server lacks. False when the journal or the server
// cannot be read.
bool CountNotUploaded(FleetStore& store, const wxString& serviceFolder, size_t* count,
                      FleetError* error)
{
    std::vector<FleetRecord> missing;
    std::vector<wxString> notes;
    size_t local = 0;
    if (!RecordsNotOnFleet(store, serviceFolder, &missing, &local, &notes, error))
        return false;
    *count = missing.size();
    return true;
}

}  // namespace

// kind keeps its default, Unreachable, until the count succeeds: a failed count reports that even
// when the upload went through. With 3 lines still missing the result is NotUploaded, with 0 it is
// UpToDate.
FleetSyncState SyncAndCount(FleetStore& store, const std::string& database,
                            const wxString& serviceFolder, const std::string& computer)
{
    FleetSyncState state;
    if (!Ensure(store, database, &state.error))
        return state;
    if (SyncToFleet(store, serviceFolder, computer, &state.sync, &state.error))
        state.error = FleetError();
    // Also after a refused upload (a role that may only read): what the server still lacks.
    FleetError countError;
    if (!store.Connected() ||
        !CountNotUploaded(store, serviceFolder, &state.notUploaded, &countError))
    {
        // The upload's error came first and is kept; the count's is used only when there is none.
        if (state.error.fault == FleetFault::None)
            state.error = countError;
        return state;
    }
    state.kind =
        state.notUploaded == 0 ? FleetSyncState::Kind::UpToDate : FleetSyncState::Kind::NotUploaded;
    return state;
}

struct FleetWorker::State
{
    std::mutex mutex;
    std::condition_variable wake;  // a job, or the stop
    std::condition_variable idle;  // a job ended
    std::deque<std::function<void(FleetStore&)>> jobs;
    bool stop = false;
    // True from taking a job off the queue until it returns; the destructor waits for it to clear.
    bool busy = false;
    bool syncQueued = false;
    std::vector<std::function<void(const FleetSyncState&)>> syncWaiters;
    std::string database;
    Poster poster;

    // Hands f to the owner's thread, unless the owner has gone.
    void Deliver(std::function<void()> f)
    {
        // The mutex stays held during the poster call, so the destructor cannot clear the poster
        // between test and call. The poster must therefore only queue f: run at once, an f that
        // calls Sync would lock this mutex twice and hang.
        std::lock_guard<std::mutex> lock(mutex);
        if (!stop && poster)
            poster(std::move(f));
    }

    void Run()
    {
        FleetStore store;
        for (;;)
        {
            std::function<void(FleetStore&)> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The condition is tested before sleeping, so a job posted before the thread got
                // here is not missed.
                wake.wait(lock, [this] { return stop || !jobs.empty(); });
                if (stop)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                // Set under the same lock as the pop, or the destructor could see an idle worker
                // with a job already taken.
                busy = true;
            }
            job(store);
            std::lock_guard<std::mutex> lock(mutex);
            busy = false;
            idle.notify_all();
        }
    }
};

FleetWorker::FleetWorker(const std::string& database, Poster poster)
    : m_state(std::make_shared<State>())
{
    m_state->database = database;
    m_state->poster = std::move(poster);
    // The thread keeps the state alive for as long as it runs (also when it is let go).
    m_thread = std::thread([state = m_state] { state->Run(); });
}

FleetWorker::~FleetWorker()
{
    // Lives outside the block because the join needs the mutex released: the thread must lock it
    // again to see stop.
    bool idle;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        m_state->poster = nullptr;
        m_state->jobs.clear();
        m_state->wake.notify_all();
        // The wait releases the mutex, which lets Run clear busy; with no job running it returns
        // true at once. On false the thread must be detached, since destroying a joinable
        // std::thread ends the program.
        idle = m_state->idle.wait_for(lock, kStopWait, [this] { return !m_state->busy; });
    }
    // Idle: the thread ends at once (closing its connection). A job still waiting for the
    // server is left to end on its own.
    if (idle)
        m_thread.join();
    else
        m_thread.detach();
}

void FleetWorker::Post(std::function<void(FleetStore&)> job)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->jobs.push_back(std::move(job));
    m_state->wake.notify_one();
}

void FleetWorker::Sync(const wxString& serviceFolder, const std::string& computer,
                       std::function<void(const FleetSyncState&)> done)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->syncWaiters.push_back(std::move(done));
        // A joining request adds only its callback; the queued job keeps the folder and computer
        // it was created with.
        if (m_state->syncQueued)
            return;
        m_state->syncQueued = true;
    }
    // A plain pointer is enough, as jobs run only inside Run, whose thread holds a shared_ptr to
    // the state.
    State* state = m_state.get();
    Post(
        [state, folder = serviceFolder, computer](FleetStore& store)
        {
            std::vector<std::function<void(const FleetSyncState&)>> waiters;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                // Emptied before the upload starts: two requests made before this point share one
                // upload, while a third made during it queues another and so covers lines added
                // meanwhile.
                waiters.swap(state->syncWaiters);
                state->syncQueued = false;
            }
            const FleetSyncState result = SyncAndCount(store, state->database, folder, computer);
            for (auto& w : waiters)
                state->Deliver([w, result] { w(result); });
        });
}

void FleetWorker::LastCalibration(
    const std::string& serial, int intervalMonths,
    std::function<void(bool, bool, const FleetLastCalibration&, const FleetError&)> done)
{
    State* state = m_state.get();
    Post(
        [state, serial, intervalMonths, done](FleetStore& store)
        {
            FleetError e;
            FleetLastCalibration last;
            bool found = false;
            const bool ok = Ensure(store, state->database, &e) &&
                            store.LastCalibration(serial, intervalMonths, &found, &last, &e);
            state->Deliver([=] { done(ok, found, last, e); });
        });
}

void FleetWorker::History(const std::string& serial,
                          std::function<void(bool, const FleetTable&, const FleetError&)> done)
{
    State* state = m_state.get();
    Post(
        [state, serial, done](FleetStore& store)
        {
            FleetError e;
            // Shared, so that copying the callback on its way to the owner's thread does not copy
            // the table.
            auto table = std::make_shared<FleetTable>();
            const bool ok =
                Ensure(store, state->database, &e) && store.History(serial, table.get(), &e);
            state->Deliver([=] { done(ok, *table, e); });
        });
}

void FleetWorker::Report(
    const std::string& recordId,
    std::function<void(bool, bool, const std::string&, const FleetError&)> done)
{
    State* state = m_state.get();
    Post(
        [state, recordId, done](FleetStore& store)
        {
            FleetError e;
            bool found = false;
            auto html = std::make_shared<std::string>();
            const bool ok = Ensure(store, state->database, &e) &&
                            store.Report(recordId, &found, html.get(), &e);
            state->Deliver([=] { done(ok, found, *html, e); });
        });
}

#pragma once
// One transmitter's bus work on a thread of its own, for a program that drives several
// transmitters at once (one worker per port). The worker owns its TransmitterConnection (port,
// protocol, session), made from a private copy of the settings; once Start has run, the
// connection is used only on the worker's thread: every job posted runs there, one after
// another in the order posted. A job tells its results to whoever posted it itself (the
// window program passes them on with CallAfter, never touching a window from the worker; the
// command-line tool waits with WaitIdle).
//
// Stopping (RequestStop, from any thread: a Ctrl+C, a closed window) raises the session's stop
// flag and ends the bus transaction in flight: the running operation writes nothing further and
// completes a started record as interrupted; the jobs still queued are dropped. A stop is for
// good: the worker then only ends. The destructor stops and joins the thread.
//
// Window-free.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/port_address.h"
#include "core/settings.h"
#include "core/transmitter_connection.h"

class TransmitterWorker
{
public:
    using Job = std::function<void(TransmitterConnection&)>;

    // settings: the run's settings; the worker takes its own snapshot (call on the thread that
    // owns their store). address: the port, resolved by the caller (one explicit address per
    // connection). The session gets the snapshot and the worker's stop flag.
    TransmitterWorker(const Settings& settings, const PortAddress& address);
    ~TransmitterWorker();
    TransmitterWorker(const TransmitterWorker&) = delete;
    TransmitterWorker& operator=(const TransmitterWorker&) = delete;

    const PortAddress& Address() const { return m_address; }
    // The worker's own settings (the snapshot): read them on the worker's thread only.
    const Settings& WorkerSettings() const { return m_settings; }

    // Before Start only, on the constructing thread: what the connection needs set up (baud
    // rate, the session's UI and observers).
    TransmitterConnection& Connection() { return *m_connection; }
    // Starts the thread. Jobs posted before run from now on.
    void Start();

    // Queues job to run on the worker's thread after the jobs before it; dropped (never run)
    // once a stop was asked.
    void Post(Job job);
    // Opens the port of Address() on the worker's thread (the first job of a worker, usually);
    // done is called there with what Open found.
    void PostOpen(std::function<void(const ConnectionResult&)> done = {});

    // Asks the running job to end and drops the queued ones; safe from any thread and from a
    // signal-watching thread, repeatable.
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }
    // Blocks until every job posted so far has run or been dropped.
    void WaitIdle();
    // No job running or queued now.
    bool IsIdle() const;

private:
    void Run();

    PortAddress m_address;
    Settings m_settings;
    std::unique_ptr<TransmitterConnection> m_connection;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_running = false;  // a job is running
    bool m_ending = false;   // the destructor asks the thread to end
    std::thread m_thread;
};

/*
 * Runs posted jobs one at a time on a thread that sleeps on m_changed until the queue fills or the
 * destructor ends it. m_lock guards the queue, m_running and m_ending. The stop flag is atomic, so
 * the session can poll it while a job runs with the lock released.
 */
#include "core/transmitter_worker.h"

// m_settings is declared before m_connection, so the snapshot exists when its store is handed to
// the connection.
TransmitterWorker::TransmitterWorker(const Settings& settings, const PortAddress& address)
    : m_address(address), m_settings(settings.Snapshot()),
      m_connection(std::make_unique<TransmitterConnection>(m_settings.Store()))
{
    TransmitterSession& session = m_connection->Session();
    session.SetSettings(m_settings);
    session.SetStopFlag(&m_stop);
}

TransmitterWorker::~TransmitterWorker()
{
    RequestStop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The connection goes on this thread, after its last use on the worker's.
    m_connection.reset();
}

void TransmitterWorker::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void TransmitterWorker::Post(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Tested under the lock: RequestStop raises the flag before it clears the queue, so a
        // racing job is either refused here or cleared there.
        if (m_stop.load() || m_ending)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void TransmitterWorker::PostOpen(std::function<void(const ConnectionResult&)> done)
{
    Post(
        [this, done](TransmitterConnection& connection)
        {
            const ConnectionResult result = connection.Open(m_address);
            if (done)
                done(result);
        });
}

void TransmitterWorker::RequestStop()
{
    m_stop.store(true);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.clear();
    }
    // The connection lives until the destructor, which joins the thread first.
    if (m_connection)
        m_connection->AbortTransactions();
    m_changed.notify_all();
}

void TransmitterWorker::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Not started: nothing posted will run before Start, so there is nothing to wait for.
    if (!m_thread.joinable())
        return;
    // An empty queue is not enough, since the running job has already been popped. A job must not
    // call this: m_running stays true until it returns.
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool TransmitterWorker::IsIdle() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs.empty() && !m_running;
}

void TransmitterWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;)
    {
        m_changed.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;  // ending, nothing queued
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the pop, so no waiter sees the worker idle in between.
        m_running = true;
        lock.unlock();
        // Catches a stop raised after the pop, when clearing the queue no longer reaches this job.
        if (!m_stop.load())
            job(*m_connection);
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

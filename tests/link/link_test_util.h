#pragma once
// Helpers of the link tests: a raw pseudo-terminal peer (the far end of the line, written here
// without the program's link code), a bounded wait-until, per-test temporary folders, an INI
// store installed on a temporary file, a replaceable clock and a protocol that records its hooks.

#include "tests/support/temp_dir.h"
#include "framework/my_clock.h"
#include "link/protocol.h"
#include "link/tul_protocol.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace linktest
{

// Polls cond every millisecond until it holds or timeoutMs of real time passed.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The master side of a fresh pseudo-terminal. The slave path is what the port opens.
class PtyPeer
{
public:
    PtyPeer()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) == 0)
            m_slave = name;
        // Raw on the master side too: no echo, no line editing of what the port writes.
        termios tio{};
        if (::tcgetattr(m_master, &tio) == 0)
        {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_master, TCSANOW, &tio);
        }
    }
    ~PtyPeer() { Close(); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slave.empty(); }
    const std::string& SlavePath() const { return m_slave; }
    int Master() const { return m_master; }

    void Write(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    }

    // Reads until count bytes arrived or timeoutMs passed; returns what it got.
    std::vector<uint8_t> Read(size_t count, int timeoutMs = 3000)
    {
        std::vector<uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN))
            {
                if (p.revents & (POLLHUP | POLLERR))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            uint8_t buf[512];
            const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Waits up to timeoutMs for input and returns what is there (possibly nothing).
    std::vector<uint8_t> ReadAvailable(int timeoutMs)
    {
        pollfd p{m_master, POLLIN, 0};
        if (m_master < 0 || ::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        {
            if (m_master >= 0 && (p.revents & (POLLHUP | POLLERR)))
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return {};
        }
        uint8_t buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            return {};
        return std::vector<uint8_t>(buf, buf + n);
    }

    // Reads one frame (command, length, data, checksum; no address bytes).
    std::vector<uint8_t> ReadFrame(int timeoutMs = 3000)
    {
        std::vector<uint8_t> head = Read(2, timeoutMs);
        if (head.size() < 2)
            return head;
        std::vector<uint8_t> rest = Read(head[1] + 1u, timeoutMs);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }

    void Close()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

// The far end of the line: reads each request frame (no address bytes) and answers with what
// the script returns (a list of chunks written one after the other).
class ScriptedPeer
{
public:
    using Script = std::function<std::vector<std::vector<uint8_t>>(
        const std::vector<uint8_t>& request, int index)>;

    explicit ScriptedPeer(PtyPeer& pty) : m_pty(pty) {}
    ~ScriptedPeer() { Stop(); }

    void Start(Script script)
    {
        m_script = std::move(script);
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::vector<std::vector<uint8_t>> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    size_t RequestCount() const { return Requests().size(); }

private:
    void Run()
    {
        int index = 0;
        std::vector<uint8_t> pending;
        while (!m_stop)
        {
            const std::vector<uint8_t> more = m_pty.ReadAvailable(20);
            pending.insert(pending.end(), more.begin(), more.end());
            if (pending.size() < 2 || pending.size() < pending[1] + 3u)
                continue;
            const std::vector<uint8_t> request(pending.begin(), pending.begin() + pending[1] + 3);
            pending.erase(pending.begin(), pending.begin() + pending[1] + 3);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_requests.push_back(request);
            }
            for (const std::vector<uint8_t>& chunk : m_script(request, index))
            {
                if (chunk.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a pause
                else
                    m_pty.Write(chunk);
            }
            ++index;
        }
    }

    PtyPeer& m_pty;
    Script m_script;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_requests;
};

// A frame without address bytes: command, length, data, 8-bit sum.
inline std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f{command, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : f)
        sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// How many descriptors of this process refer to the device at path (by /proc/self/fd).
inline int DescriptorsOn(const std::string& path)
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
    {
        char target[512];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            ++count;
    }
    return count;
}

using TempDir = testutil::TempDir;

// Installs a wxFileConfig on an INI file in a temporary folder as the process-wide store, and
// removes it again (the previous store is restored).
class ScopedConfig
{
public:
    explicit ScopedConfig(const std::string& iniText = std::string())
    {
        m_file = m_dir / "brenta.ini";
        if (FILE* f = std::fopen(m_file.c_str(), "w"))
        {
            std::fwrite(iniText.data(), 1, iniText.size(), f);
            std::fclose(f);
        }
        m_config = new wxFileConfig(wxString(), wxString(), wxString::FromUTF8(m_file), wxString(),
                                    wxCONFIG_USE_LOCAL_FILE);
        m_previous = wxConfigBase::Set(m_config);
    }
    ~ScopedConfig()
    {
        wxConfigBase::Set(m_previous);
        delete m_config;
    }
    wxFileConfig* Config() const { return m_config; }

private:
    TempDir m_dir;
    std::string m_file;
    wxFileConfig* m_config = nullptr;
    wxConfigBase* m_previous = nullptr;
};

// The device that the installed test store's [Ports] entry gives a name ("COM1"): the link
// layer opens devices by path, and the tests keep their simulator behind a COM name as the
// application does.
inline wxString MappedDevice(const char* name)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(wxString("/Ports/") + name, wxString()) : wxString();
}

// A clock the test sets by hand, installed in place of the monotonic clock (FakeClock: every
// wait and interval) or the wall clock (FakeWallClock: dates and times of day). Restores the
// real clock at the end of the scope.
template <void (*Install)(MyClockFunction)> class BasicFakeClock
{
public:
    explicit BasicFakeClock(int64_t start)
    {
        Now().store(start);
        Install(&BasicFakeClock::Read);
    }
    ~BasicFakeClock() { Install(nullptr); }
    BasicFakeClock(const BasicFakeClock&) = delete;
    BasicFakeClock& operator=(const BasicFakeClock&) = delete;
    void Set(int64_t ms) { Now().store(ms); }
    void Advance(int64_t ms) { Now().fetch_add(ms); }
    static int64_t Read() { return Now().load(); }

private:
    static std::atomic<int64_t>& Now()
    {
        static std::atomic<int64_t> now{0};
        return now;
    }
};
using FakeClock = BasicFakeClock<&MySetSteadyClock>;
using FakeWallClock = BasicFakeClock<&MySetClock>;

// A protocol that records the order of its hooks and the bytes it received.
class RecordingProtocol : public wxMyProtocol
{
public:
    ~RecordingProtocol() override { Shutdown(); }

    int OnSerPortRx(const uint8_t* data, int count) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_rx.insert(m_rx.end(), data, data + count);
        return 1;
    }
    int OnSerPortOpen() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back("open");
        return 1;
    }
    int OnSerPortClose() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(std::string("close") +
                           (m_portOpenProbe && m_portOpenProbe() ? "(open)" : ""));
        return 1;
    }
    int OnSerPortHangUp() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back("hangup");
        }
        return wxMyProtocol::OnSerPortHangUp();
    }

    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    std::vector<uint8_t> Received() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_rx;
    }
    // Called inside OnSerPortClose: lets a test record whether the device was still open.
    std::function<bool()> m_portOpenProbe;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
    std::vector<uint8_t> m_rx;
};

}  // namespace linktest

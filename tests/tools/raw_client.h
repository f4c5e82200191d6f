#pragma once
// A tiny raw client for the simulator's pseudo-terminal: opens the slave, writes frames and
// reads the bytes that come back. Frames are built and checked here by hand, independent of
// the simulator's own frame code.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rawclient
{

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(uint8_t cmd, const Bytes& data)
{
    Bytes f;
    f.reserve(data.size() + 3);
    f.push_back(cmd);
    f.push_back(static_cast<uint8_t>(data.size()));
    for (uint8_t b : data)
        f.push_back(b);
    unsigned sum = 0;
    for (uint8_t b : f)
        sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

inline int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Client
{
public:
    explicit Client(const std::string& path)
    {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0)
        {
            termios t;
            tcgetattr(fd_, &t);
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Client()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool Send(const Bytes& b)
    {
        size_t done = 0;
        while (done < b.size())
        {
            ssize_t w = write(fd_, b.data() + done, b.size() - done);
            if (w > 0)
                done += static_cast<size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                WaitFor(POLLOUT, 100);
        }
        return true;
    }

    // Reads until n bytes are held or timeoutMs passes; returns what arrived.
    Bytes ReadN(size_t n, int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        while (pending_.size() < n)
        {
            const int64_t left = end - NowMs();
            if (left <= 0 || !ReadSome(&pending_, static_cast<int>(left)))
                break;
        }
        const size_t take = std::min(n, pending_.size());
        Bytes got(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        return got;
    }

    // Reads until the line has been quiet for quietMs (bounded by maxMs).
    Bytes ReadUntilQuiet(int quietMs, int maxMs = 5000)
    {
        Bytes got;
        got.swap(pending_);
        const int64_t end = NowMs() + maxMs;
        while (NowMs() < end)
        {
            if (!ReadSome(&got, quietMs))
                break;
        }
        return got;
    }

    // Reads one answer frame; returns its data, or sets *ok = false on a time-out or a frame
    // with a wrong checksum or command code.
    Bytes ReadAnswer(uint8_t cmd, bool* ok, int timeoutMs = 3000)
    {
        *ok = false;
        Bytes head = ReadN(2, timeoutMs);
        if (head.size() < 2)
            return {};
        Bytes rest = ReadN(static_cast<size_t>(head[1]) + 1, timeoutMs);
        if (rest.size() < static_cast<size_t>(head[1]) + 1)
            return {};
        head.insert(head.end(), rest.begin(), rest.end());
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < head.size(); ++i)
            sum += head[i];
        if (static_cast<uint8_t>(sum) != head.back() || head[0] != cmd)
            return {};
        *ok = true;
        return Bytes(head.begin() + 2, head.end() - 1);
    }

    // Sends a request frame and reads its answer data ({} and a failure on any problem).
    Bytes Transact(uint8_t cmd, const Bytes& data, bool* ok)
    {
        *ok = false;
        if (!Send(Frame(cmd, data)))
            return {};
        return ReadAnswer(cmd, ok);
    }

    // True once the other side hung up: poll reports POLLHUP, or a read ends with 0 or EIO.
    bool WaitHangUp(int timeoutMs)
    {
        const int64_t end = NowMs() + timeoutMs;
        while (NowMs() < end)
        {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(end - NowMs())) <= 0)
                continue;
            if (p.revents & (POLLHUP | POLLERR))
                return true;
            uint8_t b[64];
            ssize_t n = read(fd_, b, sizeof b);
            if (n == 0 || (n < 0 && errno == EIO))
                return true;
        }
        return false;
    }

private:
    bool WaitFor(short events, int ms)
    {
        pollfd p{fd_, events, 0};
        return poll(&p, 1, ms) > 0 && (p.revents & events);
    }
    // Waits up to ms for bytes and appends them; false on time-out or error.
    bool ReadSome(Bytes* got, int ms)
    {
        if (!WaitFor(POLLIN, ms))
            return false;
        uint8_t b[512];
        ssize_t n = read(fd_, b, sizeof b);
        if (n <= 0)
            return false;
        got->insert(got->end(), b, b + n);
        return true;
    }

    int fd_ = -1;
    Bytes pending_;  // read but not yet taken
};

// A fresh temporary directory for one test (tests may run in parallel), removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/vexsim-test-XXXXXX";
        if (mkdtemp(tmpl))
            path_ = tmpl;
    }
    ~TempDir()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace rawclient

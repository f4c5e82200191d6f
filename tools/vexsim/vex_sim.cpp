#include "vex_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "vex_frame.h"
#include "vex_model.h"

namespace vexsim
{
namespace
{

constexpr int64_t kNsPerMs = 1000000;
// The line counts as quiet (a partial frame is given up) after this long without a byte, plus
// three byte times at slow speeds.
constexpr int64_t kQuietNs = 100 * kNsPerMs;
// Pauses between the chunks of a split answer, ms.
constexpr int kSplitPauseMinMs = 2, kSplitPauseMaxMs = 6;

const uint8_t kKnownCommands[] = {0x50, 0x51, 0x52, 0x54, 0x55, 0x57, 0x58, 0x5A};

int64_t MonoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t WallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Wire time of one byte at this speed: start bit, 8 data bits, stop bit.
int64_t ByteNs(int baud)
{
    return baud > 0 ? 10LL * 1000000000 / baud : 0;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char buf[4];
    for (uint8_t b : bytes)
    {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

void CloseFd(int* fd)
{
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// One piece of an answer: bytes written together, after a pause.
struct Chunk
{
    std::vector<uint8_t> bytes;
    int pauseMs = 0;
};

}  // namespace

std::vector<uint8_t> BuildFrame(uint8_t command, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f;
    f.reserve(data.size() + 3);
    f.push_back(command);
    f.push_back(static_cast<uint8_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(Checksum(f.data(), f.size()));
    return f;
}

const char* FaultKindName(FaultKind kind)
{
    switch (kind)
    {
    case FaultKind::Silence:
        return "silence";
    case FaultKind::Refuse:
        return "refuse";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::Split:
        return "split";
    case FaultKind::BadChecksum:
        return "badchecksum";
    case FaultKind::StaleAnswer:
        return "stale";
    case FaultKind::DoubleAnswer:
        return "double";
    case FaultKind::HangUp:
        return "hangup";
    case FaultKind::Short:
        return "short";
    case FaultKind::Unstored:
        return "unstored";
    case FaultKind::Empty:
        return "empty";
    }
    return "?";
}

bool ParseFaultKind(const std::string& text, FaultKind* kind)
{
    std::string t;
    for (char c : text)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct
    {
        const char* name;
        FaultKind kind;
    } kNames[] = {
        {"silence", FaultKind::Silence},
        {"refuse", FaultKind::Refuse},
        {"garbage", FaultKind::Garbage},
        {"split", FaultKind::Split},
        {"badchecksum", FaultKind::BadChecksum},
        {"stale", FaultKind::StaleAnswer},
        {"staleanswer", FaultKind::StaleAnswer},
        {"double", FaultKind::DoubleAnswer},
        {"doubleanswer", FaultKind::DoubleAnswer},
        {"hangup", FaultKind::HangUp},
        {"short", FaultKind::Short},
        {"unstored", FaultKind::Unstored},
        {"empty", FaultKind::Empty},
    };
    for (const auto& n : kNames)
    {
        if (t == n.name)
        {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

struct VexSim::Impl
{
    explicit Impl(const Config& c) : cfg(c), model(c), baud(c.baud), rng(c.seed) {}

    // --- shared state, guarded by mu ---
    const Config cfg;
    mutable std::mutex mu;
    mutable std::condition_variable cv;  // logs grew, or the thread stopped
    TransmitterModel model;
    std::vector<FaultRule> faults;
    std::vector<Request> requests;
    std::vector<MemoryWrite> writes;
    int baud;
    bool running = false;
    bool lineClosed = false;  // the thread closed the pty after a hang-up
    bool started = false;     // a thread was started and not yet joined by Stop
    std::string slavePath;
    std::function<void(const std::string&)> observer;  // set before Start, then read-only

    // --- owned by the simulator thread while it runs, by the caller of Start/Stop otherwise ---
    std::mutex lifeMu;  // serialises Start and Stop
    int masterFd = -1;
    int slaveFd =
        -1;  // our own slave descriptor: keeps the pty alive while the program has none open
    int wakeFd = -1;  // eventfd: Stop and HangUpNow wake the thread with it
    std::thread thread;
    std::mt19937 rng;  // garbage bytes, split points (simulator thread only)
    FrameReceiver receiver;
    int64_t rxWireFreeNs = 0;  // when the virtual receive line finishes the bytes read so far
    int64_t lastRxNs = 0;      // monotonic time of the last read

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> hangUpRequested{false};

    bool OpenPty();
    bool PublishLink();
    void RemoveLink();
    void ClosePty();
    void Wake();
    void Run();
    void HangUp();
    bool Interrupted() const { return stopRequested.load() || hangUpRequested.load(); }
    bool SleepUntil(int64_t deadlineNs);
    bool WriteAll(const uint8_t* p, size_t n);
    void Process(const ReceivedFrame& f);
    void Send(const std::vector<Chunk>& chunks, int64_t startNs, int baudNow);
    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

bool VexSim::Impl::OpenPty()
{
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0)
        return false;
    char name[128];
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0 ||
        ptsname_r(masterFd, name, sizeof name) != 0)
    {
        ClosePty();
        return false;
    }
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    // Without any slave descriptor open, reads on the master fail with EIO and poll reports a
    // hang-up at once; holding one of our own keeps the master quiet until the program opens the
    // device, and across the program closing and re-opening it.
    slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slaveFd < 0)
    {
        ClosePty();
        return false;
    }
    // Raw from the start: with the default line discipline the slave would echo our answers
    // back to us before the program has set its own mode.
    termios tio;
    if (tcgetattr(slaveFd, &tio) == 0)
    {
        cfmakeraw(&tio);
        tcsetattr(slaveFd, TCSANOW, &tio);
    }
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
    {
        ClosePty();
        return false;
    }
    std::lock_guard<std::mutex> lock(mu);
    slavePath = name;
    return true;
}

bool VexSim::Impl::PublishLink()
{
    if (cfg.linkPath.empty())
        return true;
    struct stat st;
    if (lstat(cfg.linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return false;  // never replace a file
    static std::atomic<unsigned> counter{0};
    const std::string tmp = cfg.linkPath + ".vexsim-" + std::to_string(getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
    unlink(tmp.c_str());
    if (symlink(slavePath.c_str(), tmp.c_str()) != 0)
        return false;
    if (rename(tmp.c_str(), cfg.linkPath.c_str()) != 0)
    {  // atomic replacement of a stale link
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void VexSim::Impl::RemoveLink()
{
    if (cfg.linkPath.empty())
        return;
    // Only our own link: another simulator may have published the same path since.
    char target[256];
    ssize_t n = readlink(cfg.linkPath.c_str(), target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = '\0';
    std::string ours;
    {
        std::lock_guard<std::mutex> lock(mu);
        ours = slavePath;
    }
    if (ours == target)
        unlink(cfg.linkPath.c_str());
}

void VexSim::Impl::ClosePty()
{
    CloseFd(&masterFd);
    CloseFd(&slaveFd);
    CloseFd(&wakeFd);
}

void VexSim::Impl::Wake()
{
    if (wakeFd >= 0)
    {
        uint64_t one = 1;
        ssize_t r = write(wakeFd, &one, sizeof one);
        (void)r;
    }
}

// Closes the pty at once; the program's reads end with a hang-up. The simulator stays stopped.
// State and link change first, so that whoever sees the hang-up also sees them.
void VexSim::Impl::HangUp()
{
    {
        std::lock_guard<std::mutex> lock(mu);
        running = false;
    }
    RemoveLink();  // the pty number may be reused by another pty; the link must not lead there
    CloseFd(&masterFd);
    CloseFd(&slaveFd);
    std::lock_guard<std::mutex> lock(mu);
    lineClosed = true;
    cv.notify_all();
}

bool VexSim::Impl::SleepUntil(int64_t deadlineNs)
{
    for (;;)
    {
        if (Interrupted())
            return false;
        const int64_t left = deadlineNs - MonoNs();
        if (left <= 0)
            return true;
        if (left > 3 * kNsPerMs)
        {
            // Long waits (slow baud rates, split pauses) stay interruptible by Stop.
            pollfd p{wakeFd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left / kNsPerMs) - 1);
            continue;
        }
        timespec ts{static_cast<time_t>(deadlineNs / 1000000000),
                    static_cast<long>(deadlineNs % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
}

bool VexSim::Impl::WriteAll(const uint8_t* p, size_t n)
{
    while (n > 0)
    {
        if (Interrupted())
            return false;
        ssize_t w = write(masterFd, p, n);
        if (w > 0)
        {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return false;
        // The program is not reading and the pty buffer is full: wait for room or a stop.
        pollfd pf[2] = {{masterFd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        poll(pf, 2, 100);
    }
    return true;
}

void VexSim::Impl::Send(const std::vector<Chunk>& chunks, int64_t startNs, int baudNow)
{
    const int64_t step = ByteNs(baudNow);
    if (step == 0)
    {
        for (const Chunk& c : chunks)
        {
            if (c.pauseMs > 0 && !SleepUntil(MonoNs() + c.pauseMs * kNsPerMs))
                return;
            if (!WriteAll(c.bytes.data(), c.bytes.size()))
                return;
        }
        return;
    }
    // Paced: a byte is handed over when its stop bit has gone by, at start + (i+1) byte times,
    // with any chunk pauses added. Deadlines are absolute, so sleep overshoot does not add up.
    int64_t t = std::max(startNs, MonoNs());
    for (const Chunk& c : chunks)
    {
        t += c.pauseMs * kNsPerMs;
        for (uint8_t b : c.bytes)
        {
            t += step;
            if (!SleepUntil(t) || !WriteAll(&b, 1))
                return;
        }
    }
}

void VexSim::Impl::Process(const ReceivedFrame& f)
{
    bool faulted = false;
    FaultKind fault = FaultKind::Silence;
    std::vector<uint8_t> answer;
    std::vector<MemoryWrite> newWrites;
    int baudNow;
    {
        std::lock_guard<std::mutex> lock(mu);
        for (FaultRule& r : faults)
        {
            if (r.command != -1 && r.command != f.command)
                continue;
            if (r.skip > 0)
            {
                --r.skip;
                continue;
            }
            if (r.count == 0 || faulted)
                continue;
            faulted = true;
            fault = r.kind;
            if (r.count > 0)
                --r.count;
        }
        const bool carriedOut =
            !faulted || (fault != FaultKind::Silence && fault != FaultKind::Refuse &&
                         fault != FaultKind::HangUp && fault != FaultKind::Unstored);
        if (carriedOut)
            answer = model.Handle(f.command, f.data, &newWrites);
        else if (fault == FaultKind::Refuse)
            answer = RefusedAnswer();
        else if (fault == FaultKind::Unstored)
            answer = {kStatusOk, 0x00};
        if (faulted && fault == FaultKind::Empty)
            answer = {kStatusOk, 0x00};
        if (faulted && fault == FaultKind::Short)
            answer.resize(answer.size() > 4 ? answer.size() - 2
                                            : std::min<size_t>(answer.size(), 2));
        writes.insert(writes.end(), newWrites.begin(), newWrites.end());
        requests.push_back({f.command, f.data, WallMs()});
        baudNow = baud;
        cv.notify_all();
    }
    if (observer)
    {
        char head[64];
        std::snprintf(head, sizeof head, "request %02X:", f.command);
        std::string line = std::string(head) + (f.data.empty() ? "" : " ") + Hex(f.data);
        if (faulted)
            line += std::string(" [fault ") + FaultKindName(fault) + "]";
        observer(line);
        for (const MemoryWrite& w : newWrites)
        {
            std::snprintf(head, sizeof head, "write %02X at %02X:", w.control, w.address);
            observer(std::string(head) + " " + Hex(w.bytes));
        }
    }
    if (faulted && fault == FaultKind::Silence)
        return;
    if (faulted && fault == FaultKind::HangUp)
    {
        HangUp();
        return;
    }

    std::vector<uint8_t> frame = BuildFrame(f.command, answer);
    std::vector<Chunk> chunks;
    if (!faulted || fault == FaultKind::Refuse || fault == FaultKind::Short ||
        fault == FaultKind::Unstored || fault == FaultKind::Empty)
    {
        chunks.push_back({frame, 0});
    }
    else if (fault == FaultKind::Garbage)
    {
        // Never the command code itself, so the garbage cannot start a frame that passes for the
        // answer.
        Chunk c;
        const int n = Random(1, 8);
        while (static_cast<int>(c.bytes.size()) < n)
        {
            uint8_t b = static_cast<uint8_t>(Random(0, 255));
            if (b != f.command)
                c.bytes.push_back(b);
        }
        c.bytes.insert(c.bytes.end(), frame.begin(), frame.end());
        chunks.push_back(std::move(c));
    }
    else if (fault == FaultKind::Split)
    {
        // 2..4 chunks, cut at distinct points inside the frame.
        std::vector<size_t> cuts;
        const int pieces = std::min<int>(Random(2, 4), static_cast<int>(frame.size()));
        while (static_cast<int>(cuts.size()) < pieces - 1)
        {
            size_t at = static_cast<size_t>(Random(1, static_cast<int>(frame.size()) - 1));
            if (std::find(cuts.begin(), cuts.end(), at) == cuts.end())
                cuts.push_back(at);
        }
        std::sort(cuts.begin(), cuts.end());
        size_t from = 0;
        for (size_t i = 0; i <= cuts.size(); ++i)
        {
            size_t to = i < cuts.size() ? cuts[i] : frame.size();
            chunks.push_back(
                {std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(from),
                                      frame.begin() + static_cast<std::ptrdiff_t>(to)),
                 i == 0 ? 0 : Random(kSplitPauseMinMs, kSplitPauseMaxMs)});
            from = to;
        }
    }
    else if (fault == FaultKind::BadChecksum)
    {
        frame.back() = static_cast<uint8_t>(frame.back() + 1);
        chunks.push_back({frame, 0});
    }
    else if (fault == FaultKind::StaleAnswer)
    {
        uint8_t other;
        do
        {
            other = kKnownCommands[Random(0, static_cast<int>(sizeof kKnownCommands) - 1)];
        } while (other == f.command);
        Chunk c{BuildFrame(other, {kStatusOk, 0x00}), 0};
        c.bytes.insert(c.bytes.end(), frame.begin(), frame.end());
        chunks.push_back(std::move(c));
    }
    else if (fault == FaultKind::DoubleAnswer)
    {
        Chunk c{frame, 0};
        c.bytes.insert(c.bytes.end(), frame.begin(), frame.end());
        chunks.push_back(std::move(c));
    }
    Send(chunks, f.endNs, baudNow);
}

void VexSim::Impl::Run()
{
    std::vector<uint8_t> buf(4096);
    ReceivedFrame frame;
    while (!stopRequested.load())
    {
        if (hangUpRequested.load())
        {
            HangUp();
            return;
        }
        int baudNow;
        {
            std::lock_guard<std::mutex> lock(mu);
            baudNow = baud;
        }
        const int64_t step = ByteNs(baudNow);
        const int64_t quietNs = kQuietNs + 3 * step;
        int timeoutMs = -1;
        if (receiver.Held() > 0)
        {
            const int64_t left = lastRxNs + quietNs - MonoNs();
            timeoutMs = left > 0 ? static_cast<int>((left + kNsPerMs - 1) / kNsPerMs) : 0;
        }
        pollfd pf[2] = {{masterFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = poll(pf, 2, timeoutMs);
        if (r < 0 && errno != EINTR)
            break;
        if (pf[1].revents & POLLIN)
        {
            uint64_t v;
            ssize_t n = read(wakeFd, &v, sizeof v);
            (void)n;
            continue;
        }
        if (pf[0].revents & POLLIN)
        {
            ssize_t n = read(masterFd, buf.data(), buf.size());
            if (n > 0)
            {
                const int64_t now = MonoNs();
                // The request took its wire time to arrive on a real line: byte i is complete at
                // max(now, end of the previous bytes) + (i+1) byte times.
                const int64_t first = std::max(now, rxWireFreeNs) + step;
                receiver.Append(buf.data(), static_cast<size_t>(n), step > 0 ? first : now, step);
                rxWireFreeNs = step > 0 ? first + (n - 1) * step : now;
                lastRxNs = now;
            }
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
            {
                pollfd w{wakeFd, POLLIN, 0};
                poll(&w, 1, 50);  // should not happen while our own slave is open; never spin
            }
        }
        else if (pf[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        {
            pollfd w{wakeFd, POLLIN, 0};
            poll(&w, 1, 50);
        }
        const bool quiet = receiver.Held() > 0 && MonoNs() - lastRxNs >= quietNs;
        while (!Interrupted() && receiver.Next(quiet, &frame))
        {
            Process(frame);
            if (masterFd < 0)
                return;  // hung up
        }
    }
    if (!stopRequested.load())
        HangUp();  // poll failed: end like a hang-up, never half-alive
}

VexSim::VexSim(Config cfg) : impl_(new Impl(cfg)) {}

VexSim::~VexSim()
{
    Stop();
}

bool VexSim::Start()
{
    Impl& s = *impl_;
    std::lock_guard<std::mutex> life(s.lifeMu);
    if (IsRunning())
        return false;
    if (s.thread.joinable())
        s.thread.join();  // a thread that ended with a hang-up
    s.ClosePty();
    s.stopRequested = false;
    s.hangUpRequested = false;
    s.receiver.Clear();
    s.rxWireFreeNs = 0;
    if (!s.OpenPty())
        return false;
    if (!s.PublishLink())
    {
        s.ClosePty();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s.mu);
        s.running = true;
        s.lineClosed = false;
        s.started = true;
    }
    s.thread = std::thread([&s] { s.Run(); });
    return true;
}

void VexSim::Stop()
{
    Impl& s = *impl_;
    std::lock_guard<std::mutex> life(s.lifeMu);
    s.stopRequested = true;
    s.Wake();
    if (s.thread.joinable())
        s.thread.join();
    if (s.masterFd >= 0)
        s.RemoveLink();
    s.ClosePty();
    std::lock_guard<std::mutex> lock(s.mu);
    s.running = false;
    s.started = false;
    s.cv.notify_all();
}

bool VexSim::IsRunning() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->running;
}

std::string VexSim::DevicePath() const
{
    if (!impl_->cfg.linkPath.empty())
        return impl_->cfg.linkPath;
    return SlavePath();
}

std::string VexSim::SlavePath() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->slavePath;
}

void VexSim::AddFault(FaultRule r)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->faults.push_back(r);
}

void VexSim::ClearFaults()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->faults.clear();
}

void VexSim::SetTransmitter(const TransmitterConfig& tc)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.Reset(tc);
}

void VexSim::SetPresent(bool present)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.Transmitter().present = present;
}

void VexSim::SetFirmware(char major, char minor)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.SetFirmware(major, minor);
}

void VexSim::SetUncorrectedCo2(double ppm)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.Transmitter().uncorrectedCo2 = ppm;
}

bool VexSim::NextGas()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->model.NextGas();
}

void VexSim::SetBaud(int baud)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->baud = std::max(0, baud);
}

void VexSim::SetUnlock(uint8_t address, uint8_t value)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.SetUnlock(address, value);
}

uint8_t VexSim::Factory(int addr) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->model.Factory(addr);
}

uint8_t VexSim::Customer(int addr) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->model.Customer(addr);
}

void VexSim::SetCustomer(int addr, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->model.SetCustomer(addr, bytes);
}

std::vector<Request> VexSim::Requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->requests;
}

std::vector<MemoryWrite> VexSim::Writes() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->writes;
}

size_t VexSim::RequestCount() const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->requests.size();
}

size_t VexSim::RequestCount(uint8_t command) const
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    return static_cast<size_t>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                             [command](const Request& r)
                                             { return r.command == command; }));
}

void VexSim::ClearLog()
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->requests.clear();
    impl_->writes.clear();
}

void VexSim::HangUpNow()
{
    Impl& s = *impl_;
    std::lock_guard<std::mutex> life(s.lifeMu);  // no Stop closes the wake-up descriptor meanwhile
    std::unique_lock<std::mutex> lock(s.mu);
    if (!s.started)
        return;
    if (s.running)
    {
        s.hangUpRequested = true;
        lock.unlock();
        s.Wake();
        lock.lock();
    }
    s.cv.wait(lock, [&s] { return s.lineClosed || !s.started; });
}

bool VexSim::WaitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, n] { return impl_->requests.size() >= n; });
}

bool VexSim::WaitForWrites(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, n] { return impl_->writes.size() >= n; });
}

void VexSim::SetLineObserver(std::function<void(const std::string& line)> observer)
{
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->observer = std::move(observer);
}

}  // namespace vexsim

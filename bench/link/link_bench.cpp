// Speed of the serial link, printed in one run:
//   1. median Transact round trip against a peer that answers at once on a pseudo-terminal,
//      on a line that has fallen quiet, beside the median raw round trip of the same bytes
//      through the same pty without the protocol (the floor), each after the same pause, and
//      their ratio (goal <= 1.5x:
//      on a quiet line the guard is only a look at the ring); then the same transactions back
//      to back: each first waits until the line has been silent for 3.5 character times since
//      the last byte of the previous answer, and the difference is what that rule costs;
//   2. CPU time of the process while the port is open and idle, as % of one core (goal < 0.5 %);
//   3. ReadMemory of 256 bytes from the simulated VexInterface pacing its answers at 19200 baud,
//      beside the wire time of the bytes it sends and beside the wire time with the frame gap
//      of 3.5 character times before each request (goal <= 1.05x of the latter).
//   link_bench [--short]     --short: fewer round trips and a 2 s idle window instead of 10 s
#include "framework/my_clock.h"
#include "link/serial_device.h"
#include "link/serial_port.h"
#include "link/tul_protocol.h"
#include "link/vexbus_protocol.h"

#include "vex_sim.h"

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/sstream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Min(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The benchmark's own peer speaks with the simulator's frame builder.
std::vector<uint8_t> Frame(uint8_t command, const std::vector<uint8_t>& data)
{
    return vexsim::BuildFrame(command, data);
}

// The far end of a pty that answers every request frame at once with a fixed answer.
class InstantPeer
{
public:
    InstantPeer()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        char name[128] = {};
        ::ptsname_r(m_master, name, sizeof name);
        m_slave = name;
        termios tio{};
        ::tcgetattr(m_master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
        m_thread = std::thread([this] { Run(); });
    }
    ~InstantPeer()
    {
        StopAnswering();
        ::close(m_master);
    }
    // Ends the answering thread; the pty stays open (so the port stays open and idle).
    void StopAnswering()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::string& Slave() const { return m_slave; }
    void SetAnswer(std::vector<uint8_t> a) { m_answer = std::move(a); }

private:
    void Run()
    {
        std::vector<uint8_t> pending;
        while (!m_stop)
        {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
                continue;
            uint8_t buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.insert(pending.end(), buf, buf + n);
            while (pending.size() >= 2 && pending.size() >= pending[1] + 3u)
            {
                pending.erase(pending.begin(), pending.begin() + pending[1] + 3);
                if (::write(m_master, m_answer.data(), m_answer.size()) < 0)
                    return;
            }
        }
    }

    int m_master = -1;
    std::string m_slave;
    std::vector<uint8_t> m_answer;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The untimed pause before each exchange of the round-trip comparison, the same for the raw
// pty and for Transact: longer than the quiet line of 3.5 characters at 19200 baud, so that
// the line has fallen quiet. A sleep, not a spin: on a loaded machine a spinning thread only
// takes the processor from the threads it is about to wait for.
void PauseBeforeExchange()
{
    std::this_thread::sleep_for(std::chrono::microseconds(2500));
}

// The INI store with the [Ports] entries that map COM names to the bench's ptys.
void InstallPorts(const std::string& text)
{
    wxStringInputStream in(wxString::FromUTF8(text));
    delete wxConfigBase::Set(new wxFileConfig(in));
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const int roundTrips = quick ? 300 : 3000;
    const int idleSeconds = quick ? 2 : 10;
    const int memoryRuns = quick ? 3 : 9;

    // ---- 1. Round trip --------------------------------------------------------------------
    const std::vector<uint8_t> request = Frame(0x51, {0x11});
    const std::vector<uint8_t> answer = Frame(0x51, {0x06, 0x00, 0x7B});
    InstantPeer peer;
    peer.SetAnswer(answer);

    // The floor: the same request and answer through the same pty, written and read directly
    // with the platform layer (write, then poll and read until the whole answer is in).
    std::vector<double> raw;
    {
        auto dev = CreateSerialDevice();
        if (!dev->Open(peer.Slave(), SerialLineSettings{}))
        {
            std::fprintf(stderr, "cannot open %s\n", peer.Slave().c_str());
            return 1;
        }
        auto waiter = CreateSerialRxWaiter();
        for (int i = 0; i < roundTrips + 50; ++i)
        {
            PauseBeforeExchange();
            const auto t0 = Clock::now();
            dev->Write(request.data(), static_cast<int>(request.size()));
            size_t got = 0;
            uint8_t buf[64];
            while (got < answer.size())
            {
                waiter->Wait(dev.get(), 1000);
                const int n = dev->Read(buf, sizeof buf);
                if (n > 0)
                    got += static_cast<size_t>(n);
            }
            if (i >= 50)  // warm-up
                raw.push_back(Micros(Clock::now() - t0));
        }
        dev->Close();
    }

    InstallPorts("[Ports]\nCOM1=" + peer.Slave() + "\n");
    std::vector<double> transact;
    {
        wxMySerialPort port;
        MyTulProtocol protocol;
        protocol.SetAddressMode(false);
        protocol.SetRxGapTimeout(0);
        protocol.SetSerialPort(&port);
        port.AttachProtocol(&protocol);
        if (!port.OpenPort(wxString::FromUTF8(peer.Slave())))
        {
            std::fprintf(stderr, "cannot open COM1\n");
            return 1;
        }
        uint8_t buffer[255];
        int length = 0;
        const int64_t quietNs = port.GetQuietLineNs();
        std::vector<double> backToBack;
        for (int spaced = 1; spaced >= 0; --spaced)
        {
            std::vector<double>& times = spaced ? transact : backToBack;
            for (int i = 0; i < roundTrips + 50; ++i)
            {
                // Untimed: let the line fall quiet so that only the exchange itself is measured.
                if (spaced)
                    PauseBeforeExchange();
                const auto t0 = Clock::now();
                if (!protocol.Transact(0x51, request.data() + 2, 1, buffer, &length, 1000, 0))
                {
                    std::fprintf(stderr, "transaction %d failed\n", i);
                    return 1;
                }
                if (i >= 50)
                    times.push_back(Micros(Clock::now() - t0));
            }
        }

        // ---- 2. Idle CPU with the port open ---------------------------------------------
        // Only the receive thread and this sleeping thread are left in the process.
        peer.StopAnswering();
        const double cpu0 = ProcessCpuSeconds();
        const uint64_t passes0 = port.GetRxLoopCount();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        const double cpu = ProcessCpuSeconds() - cpu0;
        const uint64_t passes = port.GetRxLoopCount() - passes0;
        port.AttachProtocol(nullptr);

        const double medT = Median(transact);
        const double medR = Median(raw);
        std::printf("round trip on a quiet line (median of %d): Transact %.1f us, raw pty %.1f us, "
                    "ratio %.2fx (goal <= 1.5x); best: %.1f us vs %.1f us\n",
                    roundTrips, medT, medR, medR > 0 ? medT / medR : 0.0, Min(transact), Min(raw));
        const double medB = Median(backToBack);
        std::printf("back to back (median of %d): Transact %.1f us; the quiet line before each "
                    "request (3.5 characters = %.1f us at %d baud) costs %.1f us per transaction\n",
                    roundTrips, medB, quietNs / 1000.0, port.GetLineSettings().baud, medB - medT);
        std::printf("idle with the port open: process CPU %.3f s in %.1f s = %.3f %% of one core "
                    "(goal < 0.5 %%); receive loop passes %llu\n",
                    cpu, wall, 100.0 * cpu / wall, static_cast<unsigned long long>(passes));
    }

    // ---- 3. ReadMemory at 19200 baud --------------------------------------------------------
    {
        vexsim::Config cfg;
        cfg.baud = 19200;
        cfg.unlockValue = 0x11;
        cfg.unlockAddress = 0x22;
        vexsim::VexSim sim(cfg);
        if (!sim.Start())
        {
            std::fprintf(stderr, "cannot start the simulator\n");
            return 1;
        }
        InstallPorts("[Ports]\nCOM2=" + sim.DevicePath() + "\n[VexBus]\nPW=0x11\nPWAddr=0x22\n");
        wxMySerialPort port;
        MyVexBusProtocol protocol;
        protocol.SetSerialPort(&port);
        protocol.SetRxGapTimeout(0);
        VexBusSettings bus;
        bus.pw = "0x11";
        bus.pwAddr = "0x22";
        protocol.LoadSettings(bus);
        port.AttachProtocol(&protocol);
        if (!port.OpenPort(wxString::FromUTF8(sim.DevicePath())) || protocol.GetVersion().empty())
        {
            std::fprintf(stderr, "no answer from the simulator\n");
            return 1;
        }
        // Answers: unlock 5 bytes, four blocks of 64 data bytes (69 bytes each); requests: 6
        // bytes each. The simulator lets each request take its wire time to arrive and paces
        // its answer after it, 10 bits per byte, so the floor is the wire time of all of them.
        const int answerBytes = 5 + 4 * 69;
        const int requestBytes = 5 * 6;
        const double wireMs = (answerBytes + requestBytes) * 10 * 1000.0 / 19200;
        std::vector<double> runs;
        uint8_t buffer[256];
        for (int i = 0; i < memoryRuns; ++i)
        {
            const auto t0 = Clock::now();
            if (!protocol.ReadFactoryMemory(0, 256, buffer))
            {
                std::fprintf(stderr, "ReadMemory failed\n");
                return 1;
            }
            runs.push_back(Micros(Clock::now() - t0) / 1000.0);
        }
        port.AttachProtocol(nullptr);
        const double med = Median(runs);
        const double gapsMs = 5 * port.GetQuietLineNs() / 1e6;
        std::printf("ReadMemory 256 bytes at 19200 baud (median of %d): %.1f ms (best %.1f ms)\n"
                    "  wire time of the %d bytes exchanged %.1f ms: ratio %.3fx (best %.3fx)\n"
                    "  wire time + 3.5 characters before each of the 5 requests %.1f ms: ratio "
                    "%.3fx (best %.3fx; goal <= 1.05x)\n",
                    memoryRuns, med, Min(runs), answerBytes + requestBytes, wireMs, med / wireMs,
                    Min(runs) / wireMs, wireMs + gapsMs, med / (wireMs + gapsMs),
                    Min(runs) / (wireMs + gapsMs));
    }
    delete wxConfigBase::Set(nullptr);
    return 0;
}

// Speed of the Windows link, printed in one run against the simulated VexInterface behind a
// COM port (under Wine a link dosdevices/comN to the simulator's pseudo-terminal):
//   1. median Transact round trip of the firmware query (a 3-byte request, a 7-byte answer);
//   2. what the port's device entry told about its delivery of received bytes, and the quiet
//      line kept before each request;
//   3. CPU time of the process while the port is open and idle, as % of one core, and the
//      receive loop's passes (under Wine the receive thread looks once a millisecond, see
//      serial_device_win.cpp; on a real driver it sleeps in WaitCommEvent).
//   link_bench_win COMn [--short]
#include "link/serial_delivery.h"
#include "link/serial_device.h"
#include "link/serial_port.h"
#include "link/tul_protocol.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <windows.h>

namespace
{

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto ticks = [](FILETIME f)
    { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 1e7;  // 100 ns units
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk() || argc < 2)
    {
        std::fprintf(stderr, "usage: link_bench_win COMn [--short]\n");
        return 2;
    }
    const bool shortRun = argc > 2 && std::strcmp(argv[2], "--short") == 0;
    const int roundTrips = shortRun ? 200 : 1000;
    const int idleSeconds = shortRun ? 2 : 10;

    wxMySerialPort port;
    MyTulProtocol protocol;
    protocol.SetAddressMode(false);
    protocol.SetRxGapTimeout(0);
    protocol.SetSerialPort(&port);
    port.AttachProtocol(&protocol);
    // COM10 and above exist only in the device namespace.
    const std::string device = SystemDeviceForPort(argv[1], std::atoi(argv[1] + 3));
    if (!port.OpenPort(wxString::FromUTF8(device)))
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<double> us;
    uint8_t buffer[255];
    int length = 0;
    for (int i = 0; i < roundTrips + 20; ++i)
    {
        const auto t0 = Clock::now();
        if (!protocol.Transact(0x5A, nullptr, 0, buffer, &length, 1000, 0))
        {
            std::fprintf(stderr, "transaction %d failed\n", i);
            return 1;
        }
        if (i >= 20)
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double cpu0 = ProcessCpuSeconds();
    const uint64_t passes0 = port.GetRxLoopCount();
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const uint64_t passes = port.GetRxLoopCount() - passes0;
    port.AttachProtocol(nullptr);
    std::printf("Windows link round trip (median of %d): Transact %.1f us; best %.1f us\n",
                roundTrips, Median(us), *std::min_element(us.begin(), us.end()));
    std::printf("device: %s\n",
                DescribeDelivery(port.GetDeliveryFacts(), port.GetLineSettings()).c_str());
    std::printf("idle with the port open: process CPU %.3f s in %.1f s = %.3f %% of one core; "
                "receive loop passes %llu (%.0f per s)\n",
                cpu, wall, 100.0 * cpu / wall, static_cast<unsigned long long>(passes),
                passes / wall);
    return 0;
}

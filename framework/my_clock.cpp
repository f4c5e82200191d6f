#include "framework/my_clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<MyClockFunction> g_clock{nullptr};
}

int64_t MyNowMs()
{
    if (MyClockFunction clock = g_clock.load(std::memory_order_acquire))
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void MySetClock(MyClockFunction clock)
{
    g_clock.store(clock, std::memory_order_release);
}

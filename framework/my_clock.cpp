/*
 * Each clock reader calls the replacement held in its own atomic pointer, or std::chrono while
 * that pointer is null.
 */
#include "framework/my_clock.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<MyClockFunction> g_wallClock{nullptr};
std::atomic<MyClockFunction> g_steadyClock{nullptr};
}  // namespace

int64_t MySteadyMs()
{
    // One load serves both test and call, so a reset in between cannot cause a null call.
    if (MyClockFunction clock = g_steadyClock.load(std::memory_order_acquire))
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t MyNowMs()
{
    if (MyClockFunction clock = g_wallClock.load(std::memory_order_acquire))
        return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void MySetClock(MyClockFunction clock)
{
    // Release pairs with the acquire in MyNowMs, so data written before this store is visible to
    // the replacement clock.
    g_wallClock.store(clock, std::memory_order_release);
}

void MySetSteadyClock(MyClockFunction clock)
{
    g_steadyClock.store(clock, std::memory_order_release);
}

#pragma once
#include <cstdint>

// The system's millisecond clock: wall-clock time as seconds since the epoch times 1000 plus
// the milliseconds, as a signed 64-bit value. Every time-out, receive gap, open hold-off and
// trace interval reads the time through MyNowMs, so that tests can replace the clock and
// exercise the time rules without sleeping on the wall clock.
int64_t MyNowMs();

// Replaces the clock for tests; nullptr restores the wall clock. Not meant to be switched
// while other threads read the clock.
using MyClockFunction = int64_t (*)();
void MySetClock(MyClockFunction clock);

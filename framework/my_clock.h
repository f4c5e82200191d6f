#pragma once
#include <cstdint>

// The system's two millisecond clocks, both signed 64-bit values and both replaceable by tests,
// so that the time rules can be exercised without sleeping.
//
// MySteadyMs: a monotonic clock for every wait and interval (the hold-off after opening a port,
// time-outs, the receive gap, the quiet line before a request, trace intervals). It never
// jumps when the wall clock is stepped (time synchronisation after boot, daylight saving on a
// dual-boot machine, a clock set by hand), so a wait neither stretches by an hour nor ends at
// once. Its zero point is arbitrary; only differences mean something.
int64_t MySteadyMs();

// MyNowMs: wall-clock time as seconds since the epoch times 1000 plus the milliseconds. Only for
// what a person reads as a date or a time of day (log time stamps, file dates, calendar dates
// written into a transmitter); never for measuring a wait.
int64_t MyNowMs();

// Replace a clock for tests; nullptr restores the real one. Not meant to be switched while
// other threads read the clock.
using MyClockFunction = int64_t (*)();
void MySetClock(MyClockFunction clock);
void MySetSteadyClock(MyClockFunction clock);

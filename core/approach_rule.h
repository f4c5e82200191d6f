#pragma once
// The approach rule: when a CO2 reading counts as settled, judged from the way it approaches its
// final value. A gas reaching the sensor moves the reading along an exponential approach
// c(t) = final + r * exp(-(t - t0) / tau), t0 the newest measurement; the rule fits that curve
// to the measurements since the last change, for a range of time constants and every one the
// readings allow around the best, and calls the reading settled when, for every such curve,
// the remaining term r (plus three times its uncertainty and the reading's resolution) lies
// within half the band, the
// measurements of the minimum window lie within the band, the drift the readings show lies
// within the drift limit and no drift they allow reaches 1.25 times it (so a drift
// of twice the limit is ruled out, with the noise taken at an upper confidence bound for its
// degrees of freedom, pooled with the noise the same transmitter showed before the change
// unless the readings since show more). A reading that moves in any other way (drift, a step,
// noise beyond the band) leaves some allowed curve with a large remaining term or drift, so it
// is never called settled. Window-free and pure.

#include <cmath>
#include <cstddef>

#include "core/reading_series.h"

struct ApproachSettings
{
    double band = 15;         // ppm: the reading must end within band / 2 of its final value
    double drift = 5;         // ppm per minute, limit on a straight-line drift
    double poll = 2;          // seconds between readings
    double measInterval = 0;  // seconds between the transmitter's measurements; 0: unknown
};

// Why the rule does not (yet) call the reading settled.
enum class ApproachHold
{
    None,       // settled
    TooFew,     // fewer readings since the last change than the minimum window
    Spread,     // the readings of the minimum window spread wider than the band
    Remaining,  // the remaining term may still exceed half the band
    Drift,      // the readings show a drift beyond the limit, or allow one of 1.25 times it
};

struct ApproachFit
{
    ApproachHold hold = ApproachHold::TooFew;
    double segmentStart = NAN;    // monotonic time of the first reading the fit used
    size_t points = 0;            // measurements it used (repeats of one measurement once)
    double finalValue = NAN;      // ppm, the final value of the best fitting curve
    double remainingBound = NAN;  // ppm, bound on |reading now - final value|
    double tau = NAN;             // seconds, time constant of the best fit (INFINITY: a line)
    double slope = NAN;           // ppm per minute, the drift of the best fit
    double driftShown = NAN;      // ppm per minute, the drift of the best fit with a drift
    double driftBound = NAN;      // ppm per minute, the fastest drift the readings allow (with
                                  // its uncertainty)
    double noise = NAN;           // ppm, standard deviation of one reading as estimated
    double noiseBefore = NAN;     // ppm, the part of it from before the change; NaN: none
    double spread = NAN;          // ppm, max - min over the minimum window
    double minWindow = 0;         // seconds
    double waitMore = 0;          // TooFew: seconds until the minimum window is covered
};

// The shortest stretch of readings the rule decides on: two measurement intervals (three
// measurements), at least four poll intervals and 10 s. After a change the readings show by
// themselves (a corner of the curve, no mark), at least nine measurements: the noise of the
// stretch comes from its residuals alone, which need that many to rule out a drift.
double ApproachMinWindow(double poll, double measInterval);

// The rule at monotonic time now over the readings since the series' last change.
ApproachFit FitApproach(const ReadingSeries& series, const ApproachSettings& settings, double now);

// The reading series, its window statistics and the stability rule, on made-up series.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <gtest/gtest.h>

#include "core/reading_series.h"
#include "core/stability.h"
#include "core/trend_columns.h"

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Readings every `step` seconds from t = 0 to `until` of co2(t); NaN leaves a reading without
// the averaged value.
ReadingSeries Series(double until, double step, const std::function<double(double)>& co2)
{
    ReadingSeries s;
    for (double t = 0; t <= until + 1e-9; t += step)
    {
        Reading r;
        r.monotonic = t;
        r.wall = 1.7e9 + t;
        r.co2Avg = co2(t);
        r.co2Raw = r.co2Avg;
        s.Add(r);
    }
    return s;
}

// Deterministic noise in -amp..amp.
double Noise(double t, double amp)
{
    return amp * std::sin(t * 12.9898);
}

TEST(WindowStatisticsTest, TableOfSeries)
{
    struct Case
    {
        const char* name;
        ReadingSeries series;
        size_t count;
        double mean, sd, min, max, slope, span;
    };
    const Case cases[] = {
        {"flat", Series(120, 2, [](double) { return 800.0; }), 61, 800, 0, 800, 800, 0, 120},
        // 6 ppm per minute: 0.1 ppm per second.
        {"ramp", Series(120, 2, [](double t) { return 400 + 0.1 * t; }), 61, 406, 3.5496, 400, 412,
         6.0, 120},
        {"one sample", Series(0, 2, [](double) { return 500.0; }), 1, 500, 0, 500, 500, kNaN, 0},
        {"empty", ReadingSeries(), 0, kNaN, kNaN, kNaN, kNaN, kNaN, 0},
        // Missing values are skipped, not taken as 0.
        {"gaps", Series(120, 2, [](double t) { return std::fmod(t, 8) == 0 ? kNaN : 900.0; }), 45,
         900, 0, 900, 900, 0, 116},
        // Half the window at 400, half at 1000.
        {"step", Series(119, 1, [](double t) { return t < 60 ? 400.0 : 1000.0; }), 120, 700,
         301.258, 400, 1000, kNaN, 119},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WindowStatistics s = c.series.Statistics(0, 1000);
        EXPECT_EQ(s.count, c.count);
        EXPECT_DOUBLE_EQ(s.span, c.span);
        auto near = [](double got, double want, double tol)
        {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_NEAR(got, want, tol);
        };
        near(s.mean, c.mean, 1e-9);
        near(s.sd, c.sd, 1e-2);
        near(s.min, c.min, 0);
        near(s.max, c.max, 0);
        if (!std::isnan(c.slope) || c.count < 2)
            near(s.slope, c.slope, 1e-9);
    }
    // The step's slope is steep and positive: 600 ppm over two minutes, fitted.
    const WindowStatistics step = cases[5].series.Statistics(0, 1000);
    EXPECT_GT(step.slope, 300);
}

TEST(WindowStatisticsTest, OnlyTheWindowCounts)
{
    // A ramp until 100 s, then flat: the trailing window over the flat part sees no slope.
    const ReadingSeries s = Series(300, 2, [](double t) { return t < 100 ? 2 * t : 200.0; });
    const WindowStatistics w = s.Statistics(120, 300);
    EXPECT_EQ(w.count, 91u);
    EXPECT_DOUBLE_EQ(w.first, 120);
    EXPECT_DOUBLE_EQ(w.last, 300);
    EXPECT_DOUBLE_EQ(w.slope, 0);
    EXPECT_DOUBLE_EQ(w.max - w.min, 0);
}

TEST(ReadingSeriesTest, BoundedTheOldestDropsOut)
{
    ReadingSeries s(5);
    for (int i = 0; i < 12; ++i)
    {
        Reading r;
        r.monotonic = i;
        r.co2Avg = i;
        s.Add(r);
    }
    ASSERT_EQ(s.Size(), 5u);
    EXPECT_DOUBLE_EQ(s.At(0).monotonic, 7);
    EXPECT_DOUBLE_EQ(s.Newest().monotonic, 11);
    EXPECT_EQ(s.LowerBound(8.5), 2u);
    EXPECT_EQ(s.LowerBound(100), 5u);
    EXPECT_EQ(s.Statistics(0, 100).count, 5u);
    // A day at one reading every half second fits the default capacity, and the room for it
    // is taken only as readings come.
    EXPECT_GE(ReadingSeries().Capacity(), 24u * 3600 * 2);
    EXPECT_EQ(ReadingSeries().MemoryBytes(), 0u);

    // Growing past several steps of its memory, wrapping, cleared and filled again: the order
    // holds throughout and the memory stops at the capacity.
    ReadingSeries g(200);
    auto add = [&g](int i)
    {
        Reading r;
        r.monotonic = i;
        r.co2Avg = i;
        g.Add(r);
    };
    for (int i = 0; i < 130; ++i)
        add(i);
    ASSERT_EQ(g.Size(), 130u);
    EXPECT_DOUBLE_EQ(g.At(0).monotonic, 0);
    EXPECT_DOUBLE_EQ(g.At(129).monotonic, 129);
    for (int i = 130; i < 450; ++i)
        add(i);
    ASSERT_EQ(g.Size(), 200u);
    EXPECT_DOUBLE_EQ(g.At(0).monotonic, 250);
    EXPECT_DOUBLE_EQ(g.Newest().monotonic, 449);
    EXPECT_EQ(g.LowerBound(300), 50u);
    EXPECT_EQ(g.MemoryBytes(), 200 * sizeof(Reading));
    g.Clear();
    for (int i = 1000; i < 1003; ++i)
        add(i);
    ASSERT_EQ(g.Size(), 3u);
    EXPECT_DOUBLE_EQ(g.At(0).monotonic, 1000);
    EXPECT_DOUBLE_EQ(g.Newest().monotonic, 1002);
}

TEST(StabilityRuleTest, TableOfStates)
{
    StabilitySettings set;
    set.window = 180;
    set.band = 15;
    set.drift = 5;
    set.poll = 2;
    struct Case
    {
        const char* name;
        ReadingSeries series;
        double now;
        StabilityKind kind;
        bool bandBeyond, driftBeyond;
    };
    const Case cases[] = {
        {"empty", ReadingSeries(), 100, StabilityKind::NoReading, false, false},
        {"flat, window not yet filled", Series(100, 2, [](double) { return 800.0; }), 100,
         StabilityKind::Settling, false, false},
        {"flat", Series(300, 2, [](double) { return 800.0; }), 300, StabilityKind::Stable, false,
         false},
        {"noisy flat within the band", Series(300, 2, [](double t) { return 800 + Noise(t, 6); }),
         300, StabilityKind::Stable, false, false},
        {"noisy beyond the band", Series(300, 2, [](double t) { return 800 + Noise(t, 12); }), 300,
         StabilityKind::NotStable, true, false},
        // 4 ppm/min over 3 min stays inside a 15 ppm band: only the drift limit is near; 8 ppm/min
        // breaks both.
        {"slow ramp", Series(300, 2, [](double t) { return 800 + 4 * t / 60; }), 300,
         StabilityKind::Stable, false, false},
        {"ramp", Series(300, 2, [](double t) { return 800 + 8 * t / 60; }), 300,
         StabilityKind::NotStable, true, true},
        // A step one minute ago: the band catches it.
        {"step", Series(300, 2, [](double t) { return t < 240 ? 400.0 : 1000.0; }), 300,
         StabilityKind::NotStable, true, true},
        // No readings for the last 30 s: stopped, the window must fill again.
        {"readings stopped", Series(270, 2, [](double) { return 800.0; }), 300,
         StabilityKind::Settling, false, false},
        // A 40 s hole in the middle of the window.
        {"gap inside the window",
         []
         {
             ReadingSeries s = Series(300, 2, [](double) { return 800.0; });
             ReadingSeries out;
             for (size_t i = 0; i < s.Size(); ++i)
                 if (s.At(i).monotonic < 200 || s.At(i).monotonic > 240)
                     out.Add(s.At(i));
             return out;
         }(),
         300, StabilityKind::Settling, false, false},
        // Values not delivered now and then: skipped, the rest still covers the window.
        {"missing values",
         Series(300, 2, [](double t) { return std::fmod(t, 10) == 0 ? kNaN : 800.0; }), 300,
         StabilityKind::Stable, false, false},
        {"one sample", Series(0, 2, [](double) { return 800.0; }), 0, StabilityKind::Settling,
         false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StabilityState st = AssessStability(c.series, set, c.now);
        EXPECT_EQ(static_cast<int>(st.kind), static_cast<int>(c.kind));
        if (c.kind == StabilityKind::NotStable)
        {
            EXPECT_EQ(st.bandExcess > 0, c.bandBeyond);
            EXPECT_EQ(st.driftExcess > 0, c.driftBeyond);
        }
        if (c.kind == StabilityKind::Settling)
        {
            EXPECT_GT(st.remaining, 0);
        }
    }
}

TEST(StabilityRuleTest, SettlingCountsDownAndTheMonitorKeepsSinceWhen)
{
    StabilitySettings set;
    set.window = 60;
    set.poll = 1;
    // An exponential approach from 1500 to 800 ppm with a time constant of 20 s.
    const ReadingSeries s = Series(400, 1, [](double t) { return 800 + 700 * std::exp(-t / 20); });
    StabilityMonitor monitor;
    StabilityState st = monitor.Update(s, set, 30);
    ASSERT_EQ(st.kind, StabilityKind::Settling);
    EXPECT_NEAR(st.remaining, 28.5, 1e-9);  // a 60 s window from t = 0, 1.5 polls of slack
    st = monitor.Update(s, set, 90);
    ASSERT_EQ(st.kind, StabilityKind::NotStable);
    double since = NAN;
    for (double t = 90; t <= 400; t += 1)
    {
        st = monitor.Update(s, set, t);
        if (st.kind == StabilityKind::Stable && std::isnan(since))
            since = st.stableSince;
    }
    ASSERT_EQ(st.kind, StabilityKind::Stable);
    EXPECT_DOUBLE_EQ(st.stableSince, since);  // held since it first became stable
    EXPECT_GT(since, 1.7e9 + 90);
}

TEST(StabilityRuleTest, SettingsFromTheFile)
{
    auto load = [](const char* text)
    {
        wxStringInputStream in(wxString::FromUTF8(text));
        wxFileConfig config(in);
        return LoadStabilitySettings(&config);
    };
    StabilitySettings s = load("");
    EXPECT_EQ(s.window, 0);
    EXPECT_EQ(s.band, 15);
    EXPECT_EQ(s.drift, 5);
    EXPECT_EQ(s.poll, 2);
    // The default window: 180 s, or four measurement intervals when longer.
    EXPECT_EQ(ResolveStabilitySettings(s, 15).window, 180);
    EXPECT_EQ(ResolveStabilitySettings(s, 60).window, 240);

    s = load("[Calibration]\nStableWindow=30\nStableBand=2,5\nStableDrift=1.5\nPollInterval=0.1\n");
    EXPECT_EQ(ResolveStabilitySettings(s, 60).window, 30);  // a set value is taken as it is
    EXPECT_EQ(s.band, 2.5);
    EXPECT_EQ(s.drift, 1.5);
    EXPECT_EQ(s.poll, 0.5);  // at least half a second

    s = load("[Calibration]\nStableWindow=abc\nStableBand=-3\nStableDrift=0\n");
    EXPECT_EQ(s.window, 0);
    EXPECT_EQ(s.band, 15);
    EXPECT_EQ(s.drift, 5);

    // The rule: a window set in the file keeps the window rule; StableRule chooses outright.
    const struct
    {
        const char* text;
        StabilityRule rule;
    } rules[] = {
        {"", StabilityRule::Approach},
        {"[Calibration]\nStableBand=10\n", StabilityRule::Approach},
        {"[Calibration]\nStableWindow=120\n", StabilityRule::Window},
        {"[Calibration]\nStableRule=window\n", StabilityRule::Window},
        {"[Calibration]\nStableRule=Approach\nStableWindow=120\n", StabilityRule::Approach},
        {"[Calibration]\nStableRule=other\nStableWindow=120\n", StabilityRule::Window},
    };
    for (const auto& r : rules)
        EXPECT_EQ(load(r.text).rule, r.rule) << r.text;
}

TEST(StabilityRuleTest, RecordOfTheVerdict)
{
    StabilitySettings set;
    set.window = 60;
    set.poll = 1;
    const ReadingSeries s = Series(100, 1, [](double t) { return 700 + Noise(t, 2); });
    const StabilityState st = AssessStability(s, set, 100);
    const StabilityRecord r = MakeStabilityRecord(StabilityVerdict::Stable, st);
    EXPECT_EQ(r.readings, 61u);
    EXPECT_EQ(r.window, 60);
    EXPECT_NEAR(r.mean, 700, 1);
    EXPECT_EQ(StabilityVerdictName(r.verdict), wxT("stable"));
    const StabilityRecord none = MakeStabilityRecord(StabilityVerdict::NotAssessed, st);
    EXPECT_EQ(none.readings, 0u);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_EQ(StabilityVerdictName(StabilityVerdict::ConfirmedUnstable), wxT("confirmed-unstable"));
}

// The transmitter measures every `interval` seconds (whole ppm) and the program reads every
// `poll` seconds from t = 0 to `until`; truth(t) is the reading's value without noise, noise(k)
// what the k-th measurement adds. A finite `change` marks the series there (another gas, or
// with otherTransmitter another transmitter).
ReadingSeries Measured(
    double until, double poll, double interval, const std::function<double(double)>& truth,
    const std::function<double(int)>& noise = [](int) { return 0.0; }, double change = NAN,
    bool otherTransmitter = false)
{
    ReadingSeries s;
    for (double t = 0; t <= until + 1e-9; t += poll)
    {
        if (t >= change && s.LastChange() < change)
        {
            if (otherTransmitter)
                s.MarkOtherTransmitter(change);
            else
                s.MarkChange(change);
        }
        const int k = static_cast<int>(std::floor(t / interval + 1e-9));
        Reading r;
        r.monotonic = t;
        r.wall = 1.7e9 + t;
        r.co2Avg = r.co2Raw = std::round(truth(k * interval) + noise(k));
        s.Add(r);
    }
    return s;
}

StabilitySettings ApproachSettingsFor(double interval)
{
    StabilitySettings set;
    set.rule = StabilityRule::Approach;
    return ResolveStabilitySettings(set, interval);
}

// A gas step from `from` to `to` ppm at t = step with the time constant tau (s).
std::function<double(double)> GasStep(double step, double from, double to, double tau)
{
    return [=](double t)
    { return t < step ? from : to + (from - to) * std::exp(-(t - step) / tau); };
}

// A gas step at t = step from `from` to 1000 ppm with the time constant tau (s), beside a drift
// of `drift` ppm per minute that began two minutes before it.
std::function<double(double)> DriftingStep(double from, double tau, double drift)
{
    return [=](double t) { return GasStep(0, from, 1000, tau)(t) + drift * (t + 120) / 60; };
}

// Independent noise in -amp..amp per measurement (a hash of its number), the same on every
// run.
std::function<double(int)> MeasurementNoise(double amp)
{
    return [amp](int k)
    {
        const double h = std::sin(k * 12.9898 + 78.233) * 43758.5453;
        return amp * (2 * (h - std::floor(h)) - 1);
    };
}

TEST(ApproachRuleTest, NeverCallsAMovingReadingStable)
{
    // Each series is assessed at every reading within [from, to], from the first reading that
    // shows the change on: where the reading is still moving (or jumped within the minimum
    // window), "stable" would be false.
    const struct
    {
        const char* name;
        double interval;
        std::function<double(double)> truth;
        std::function<double(int)> noise;
        double from, to;
    } cases[] = {
        // Twice the drift limit, with and without noise, also as a staircase of 15 s.
        {"drift 10 ppm/min", 2, [](double t) { return 900 + t / 6; }, MeasurementNoise(0), 0, 900},
        {"drift 10 ppm/min, noise", 2, [](double t) { return 900 + t / 6; }, MeasurementNoise(5), 0,
         900},
        {"drift 10 ppm/min, every 15 s", 15, [](double t) { return 900 - t / 6; },
         MeasurementNoise(2), 0, 900},
        // Twice the drift limit against a falling approach: flat where the two cancel.
        {"tau 60 s, 50 ppm down, drift 10 ppm/min up", 2,
         [](double t) { return GasStep(30, 1050, 1000, 60)(t) + t / 6; }, MeasurementNoise(0), 32,
         900},
        // The same with a time constant longer than the stretch of readings at the flat spot.
        {"tau 120 s, 50 ppm down, drift 10 ppm/min up", 2,
         [](double t) { return GasStep(0, 1050, 1000, 120)(t) + t / 6; }, MeasurementNoise(0), 2,
         900},
        // Settling curves, while still further than the band (15 ppm) from their end.
        {"tau 120 s, 500 ppm", 2, GasStep(60, 1500, 1000, 120), MeasurementNoise(0), 62,
         60 + 120 * std::log(500 / 15.0)},
        {"tau 60 s, noise of a third of the band", 2, GasStep(60, 850, 1000, 60),
         MeasurementNoise(5), 62, 60 + 60 * std::log(150 / 15.0)},
        {"tau 20 s, every 15 s", 15, GasStep(30, 2500, 1000, 20), MeasurementNoise(2), 45,
         30 + 20 * std::log(1500 / 15.0)},
        {"tau 120 s, every 60 s", 60, GasStep(60, 400, 1000, 120), MeasurementNoise(0), 120,
         60 + 120 * std::log(600 / 15.0)},
        // A gap of 30 s in the readings of a settling curve (NaN: no value read).
        {"tau 60 s, a gap", 2,
         [](double t) { return t > 100 && t < 130 ? NAN : GasStep(60, 1150, 1000, 60)(t); },
         MeasurementNoise(2), 62, 60 + 60 * std::log(150 / 15.0)},
        // A step of twice the band, within the minimum window after it.
        {"step", 2, [](double t) { return t < 200 ? 1000.0 : 1030.0; }, MeasurementNoise(1), 200,
         209},
        // A time constant between those of a coarse grid: a drift beside a neighbouring curve
        // made up the difference, and the remaining term came out too small.
        {"tau 60 s, 150 ppm up, between grid points", 2, GasStep(30, 850, 1000, 60),
         MeasurementNoise(0), 32, 30 + 60 * std::log(300 / 15.0)},
        // Every 15 s: the reading shown is the last measurement, still outside the band when
        // the curve extrapolated to now has come within it.
        {"tau 120 s, 150 ppm, every 15 s", 15, GasStep(60, 1150, 1000, 120), MeasurementNoise(0),
         75, 60 + 120 * std::log(300 / 15.0)},
        // Three measurements made equal by the noise on a curve still 17 to 21 ppm away, after
        // a corner the readings show: too few to judge on.
        {"tau 120 s, three equal measurements", 15, GasStep(0, 1150, 1000, 120),
         [](int k) { return k == 16   ? -2.0
                            : k == 18 ? 2.0
                                      : 0.0; }, 15, 120 * std::log(20.0)},
        // Twice the drift limit against a falling approach of 1500 ppm every 15 s: the drift
        // and a curve of a neighbouring time constant cancel.
        {"tau 60 s, 1500 ppm down, drift 10 ppm/min up, every 15 s", 15,
         [](double t) { return GasStep(30, 2500, 1000, 60)(t) + t / 6; }, MeasurementNoise(0), 45,
         900},
        {"tau 60 s, 150 ppm down, drift 10 ppm/min up, every 15 s, noise", 15,
         [](double t) { return GasStep(0, 1150, 1000, 60)(t) + t / 6; }, MeasurementNoise(2), 15,
         900},
        // Twice the drift limit beside a fast approach of 1500 ppm from below: its time
        // constant is allowed only within a percent or two, and the drift it leaves changes by
        // ten ppm/min across that.
        // (Noise draws further on in the sequence: ones that once let it through.)
        {"tau 10 s, 1500 ppm up, drift 10 ppm/min up, noise", 2,
         [](double t) { return GasStep(0, -500, 1000, 10)(t) + t / 6; },
         [](int k) { return MeasurementNoise(2)(k + 179); }, 2, 900},
        {"tau 10 s, 1500 ppm up, drift 10 ppm/min up, less noise", 2,
         [](double t) { return GasStep(0, -500, 1000, 10)(t) + t / 6; },
         [](int k) { return MeasurementNoise(1)(k + 198); }, 2, 900},
        // Twice the drift limit against a slow approach, and the noise happens to cancel the
        // remaining movement for 50 s: a stretch of flat readings after a corner.
        {"tau 120 s, 150 ppm down, drift 10 ppm/min up, a quiet stretch of noise", 2,
         DriftingStep(1150, 120, 10),
         [](int k)
         {
             if (k < 180 || k > 205)
                 return MeasurementNoise(2)(k);
             const double flat = DriftingStep(1150, 120, 10)(360) + 1.5;
             return std::clamp(flat - DriftingStep(1150, 120, 10)(2.0 * k), -2.0, 2.0);
         },
         2, 900},
        // Twice the drift limit against a slow approach of 50 ppm every 15 s, ±2 ppm noise:
        // after the old gas's measurement, five in a row happen to lie on a line of -2.3 ppm/min
        // with hardly any scatter, though the drift and the approach together move the reading
        // by 2 ppm/min then and by 10 ppm/min later. (The measurements of a run of
        // stability_bench that the rule once called stable, measured 19.2 s later here.)
        {"tau 120 s, 50 ppm down, drift 10 ppm/min up, every 15 s, five quiet measurements", 15,
         [](double t) { return GasStep(19.2, 1050, 1000, 120)(t) + (t - 19.2 + 120) / 6; },
         [](int k)
         {
             static const double shown[] = {1069, 1063, 1062, 1061, 1061, 1060, 1060, 1057,
                                            1059, 1061, 1059, 1062, 1064, 1062, 1064, 1066};
             const auto truth = [](double t)
             { return GasStep(19.2, 1050, 1000, 120)(t) + (t - 19.2 + 120) / 6; };
             if (k < 2 || k >= 18)
                 return MeasurementNoise(2)(k);
             return std::clamp(shown[k - 2] - truth(15.0 * k), -2.0, 2.0);
         },
         30, 900},
    };
    for (const auto& c : cases)
    {
        const StabilitySettings set = ApproachSettingsFor(c.interval);
        const ReadingSeries s = Measured(c.to + 1, set.poll, c.interval, c.truth, c.noise);
        int stable = 0;
        for (size_t i = 0; i < s.Size(); ++i)
        {
            const double t = s.At(i).monotonic;
            if (t >= c.from && t <= c.to &&
                AssessStability(s, set, t).kind == StabilityKind::Stable)
                ++stable;
        }
        EXPECT_EQ(stable, 0) << c.name;
    }
}

TEST(ApproachRuleTest, FourQuietMeasurementsDoNotRuleOutADrift)
{
    // Five times the drift limit against a slow approach of 50 ppm (tau 120 s), ±5 ppm noise,
    // a measurement every 15 s, read every 2 s; the gas change marks the series at 2 s. The
    // first reading after the mark still shows the measurement before it (1092 ppm), the next
    // four happen to lie within 2 ppm of each other although the drift and the approach have
    // moved the reading by 4 ppm: too little to rule out the drift on. (The readings of a run
    // of stability_bench that the rule once called stable at 56 s.)
    const std::function<double(double)> truth = DriftingStep(1050, 120, 25);
    const double shown[] = {1092, 1101, 1102, 1103, 1103, 1108, 1114, 1115, 1121, 1118};
    ReadingSeries s;
    for (double t = 0; t <= 900; t += 2)
    {
        if (t == 2)
            s.MarkChange(2);
        const int j = static_cast<int>(std::floor((t - 8) / 15));  // measured at 8 + 15 j
        Reading r;
        r.monotonic = t;
        r.wall = 1.7e9 + t;
        r.co2Avg = r.co2Raw =
            j < 9 ? shown[j + 1] : std::round(truth(8 + 15.0 * j) + MeasurementNoise(5)(j));
        s.Add(r);
    }
    const StabilitySettings set = ApproachSettingsFor(15);
    for (size_t i = 0; i < s.Size(); ++i)
        EXPECT_NE(AssessStability(s, set, s.At(i).monotonic).kind, StabilityKind::Stable)
            << s.At(i).monotonic;
}

TEST(ApproachRuleTest, ASettledGasIsAcceptedEarlyAndSaysWhy)
{
    // 150 ppm down to 1000 ppm with a time constant of 20 s: within half the band (7.5 ppm)
    // of its end after 20 * ln(20) = 60 s. The window rule needs its 180 s after that.
    const StabilitySettings set = ApproachSettingsFor(2);
    const ReadingSeries s = Measured(400, 2, 2, GasStep(30, 1150, 1000, 20), MeasurementNoise(2));
    const double physical = 30 + 20 * std::log(2 * 150 / set.band);
    double stableAt = NAN;
    StabilityState st;
    for (size_t i = 0; i < s.Size() && std::isnan(stableAt); ++i)
    {
        st = AssessStability(s, set, s.At(i).monotonic);
        if (st.kind == StabilityKind::Stable)
            stableAt = s.At(i).monotonic;
    }
    ASSERT_FALSE(std::isnan(stableAt));
    EXPECT_GE(stableAt, physical);
    EXPECT_LE(stableAt - 30, 2 * (physical - 30) + 2);
    EXPECT_NEAR(st.approach.finalValue, 1000, 3);
    EXPECT_LE(st.approach.remainingBound, set.band / 2);
    EXPECT_NE(StabilityStateText(st).find(wxT("Endwert")), wxString::npos)
        << StabilityStateText(st);

    // The record says which rule decided, on what, and how long it took since the change.
    const StabilityRecord r = MakeStabilityRecord(StabilityVerdict::Stable, st);
    EXPECT_EQ(StabilityRuleName(r.rule), wxT("approach"));
    EXPECT_NEAR(r.predictedFinal, 1000, 3);
    EXPECT_LE(r.remaining, set.band / 2);
    EXPECT_GT(r.secondsToStable, 0);
    EXPECT_LE(r.secondsToStable, stableAt);

    // Before it: why not, in figures.
    const StabilityState early = AssessStability(s, set, 60);
    EXPECT_EQ(early.kind, StabilityKind::NotStable);
    EXPECT_FALSE(StabilityFiguresText(early).empty());

    // Readings that stop: the rule waits for them again.
    EXPECT_EQ(AssessStability(s, set, 460).kind, StabilityKind::Settling);

    // Every 60 s, a gas settled before its second measurement: the minimum window of two
    // intervals, not five measurements (four minutes), once the readings fit one curve and
    // rule out a drift.
    const StabilitySettings slow = ApproachSettingsFor(60);
    const ReadingSeries s60 = Measured(600, 2, 60, GasStep(0, 1050, 1000, 10), MeasurementNoise(1));
    double stable60 = NAN;
    for (size_t i = 0; i < s60.Size() && std::isnan(stable60); ++i)
        if (AssessStability(s60, slow, s60.At(i).monotonic).kind == StabilityKind::Stable)
            stable60 = s60.At(i).monotonic;
    EXPECT_GE(stable60, 120);
    EXPECT_LE(stable60, 180 + 2);
}

// The first time each series is called stable within [from, to], NaN when never.
double FirstStable(const ReadingSeries& s, const StabilitySettings& set, double from, double to)
{
    for (size_t i = 0; i < s.Size(); ++i)
    {
        const double t = s.At(i).monotonic;
        if (t >= from && t <= to && AssessStability(s, set, t).kind == StabilityKind::Stable)
            return t;
    }
    return NAN;
}

TEST(ApproachRuleTest, TheNoiseBeforeAGasChangeStandsInForTheWait)
{
    // Ten minutes of readings of the old gas (1400 ppm, ±1 ppm), then a gas change at 590 s to
    // 1000 ppm with a time constant of 10 s, measured every 60 s. After the change the readings
    // show a corner (the old gas's measurement until 600 s, then the new gas): on their own,
    // nine measurements of the new gas before their noise rules out a drift; with the noise
    // the same transmitter showed before the change, three.
    const StabilitySettings set = ApproachSettingsFor(60);
    const auto gas = GasStep(590, 1400, 1000, 10);
    const ReadingSeries same = Measured(1800, 2, 60, gas, MeasurementNoise(1), 590);
    const double withBefore = FirstStable(same, set, 590, 1800);
    EXPECT_GE(withBefore, 720);
    EXPECT_LE(withBefore, 780 + 2);
    const ApproachFit fit = AssessStability(same, set, withBefore).approach;
    EXPECT_GT(fit.noiseBefore, 0);
    EXPECT_NEAR(fit.finalValue, 1000, 2);

    // The same readings, but those before the mark are of another transmitter (another port,
    // another serial number): they say nothing of this one's noise.
    const ReadingSeries other = Measured(1800, 2, 60, gas, MeasurementNoise(1), 590, true);
    const double withoutBefore = FirstStable(other, set, 590, 1800);
    EXPECT_GE(withoutBefore, 600 + 8 * 60);
    EXPECT_TRUE(std::isnan(AssessStability(other, set, withoutBefore).approach.noiseBefore));
}

TEST(ApproachRuleTest, TheNoiseBeforeAGasChangeLetsNoMovingReadingThrough)
{
    // Ten minutes of readings of the same transmitter before a gas change at 600 s; from the
    // first reading after it on, "stable" would be false.
    const auto drifting = [](double from, double to, double tau)
    { return [=](double t) { return GasStep(600, from, to, tau)(t) + (t - 600) / 6; }; };
    const struct
    {
        const char* name;
        double interval;
        std::function<double(double)> truth;
        std::function<double(int)> noise;
    } cases[] = {
        // Twice the drift limit against a slow approach of 50 ppm, every 15 s, ±2 ppm before
        // and after.
        {"tau 120 s, 50 ppm down, drift 10 ppm/min up, every 15 s", 15, drifting(1050, 1000, 120),
         MeasurementNoise(2)},
        // Twice the drift limit beside an approach that is a step at 60 s, ±2 ppm.
        {"tau 10 s, 500 ppm down, drift 10 ppm/min up, every 60 s", 60, drifting(1500, 1000, 10),
         MeasurementNoise(2)},
        // Outdoor air read at ±1 ppm, then a gas of 2000 ppm at ±5 ppm with twice the drift
        // limit: a CO2 sensor's noise grows with its reading, and so does the noise taken from
        // before the change.
        {"outdoor air at ±1 ppm, then 2000 ppm at ±5 ppm with a drift, every 15 s", 15,
         drifting(420, 2000, 20),
         [](int k) { return k < 40 ? MeasurementNoise(1)(k) : MeasurementNoise(5)(k); }},
        {"outdoor air at ±1 ppm, then 2000 ppm at ±5 ppm with a drift, every 2 s", 2,
         drifting(420, 2000, 20),
         [](int k) { return k < 300 ? MeasurementNoise(1)(k) : MeasurementNoise(5)(k); }},
        // Still further than the band from its end.
        {"tau 120 s, 500 ppm, every 60 s", 60, GasStep(600, 1500, 1000, 120), MeasurementNoise(1)},
    };
    for (const auto& c : cases)
    {
        const StabilitySettings set = ApproachSettingsFor(c.interval);
        const double end = c.interval == 60 ? 600 + 120 * std::log(2 * 500 / 15.0) : 1800;
        const ReadingSeries s = Measured(end, set.poll, c.interval, c.truth, c.noise, 600);
        EXPECT_TRUE(std::isnan(FirstStable(s, set, 600, end))) << c.name;
    }
}

TEST(ApproachRuleTest, AChangeMarkRestartsTheSeriesAGapDoesNot)
{
    // Settled at 1080 ppm, then words are written at 300 s and the reading shows 1000 ppm (the
    // same flicker of a ppm before and after: the transmitter's noise is all the rule takes
    // from before the mark).
    ReadingSeries s = Measured(
        299, 2, 2, [](double) { return 1080.0; }, MeasurementNoise(0.5));
    s.MarkChange(300);
    EXPECT_DOUBLE_EQ(s.LastChange(), 300);
    for (double t = 300; t <= 400; t += 2)
    {
        Reading r;
        r.monotonic = t;
        r.co2Avg = 1000 + (static_cast<int>(t) % 4 == 0 ? 1 : 0);
        s.Add(r);
    }
    // Nothing from before the mark counts: the statistics, both rules.
    const WindowStatistics w = s.Statistics(0, 400);
    EXPECT_DOUBLE_EQ(w.first, 300);
    EXPECT_NEAR(w.mean, 1000.5, 0.1);
    for (StabilityRule rule : {StabilityRule::Window, StabilityRule::Approach})
    {
        StabilitySettings set;
        set.rule = rule;
        set = ResolveStabilitySettings(set, 2);
        EXPECT_NE(AssessStability(s, set, 304).kind, StabilityKind::Stable);
        EXPECT_NE(AssessStability(s, set, 304).stats.mean, 1080);
    }
    StabilitySettings approach = ApproachSettingsFor(2);
    const StabilityState st = AssessStability(s, approach, 400);
    EXPECT_EQ(st.kind, StabilityKind::Stable) << StabilityStateText(st);
    EXPECT_NEAR(st.approach.finalValue, 1000.5, 1);
    EXPECT_GE(st.approach.segmentStart, 300);
    // The window rule fills its window again after the mark.
    StabilitySettings window;
    window.window = 180;
    EXPECT_EQ(AssessStability(s, window, 400).kind, StabilityKind::Settling);

    // No readings for 26 s (a question on the screen): the approach rule waits for its
    // minimum window of readings after the gap, not for the whole approach again.
    for (double t = 426; t <= 426 + ApproachMinWindow(approach.poll, approach.measInterval) + 2;
         t += 2)
    {
        Reading r;
        r.monotonic = t;
        r.co2Avg = 1000;
        s.Add(r);
    }
    EXPECT_EQ(AssessStability(s, approach, 428).kind, StabilityKind::Settling);
    const StabilityState after = AssessStability(
        s, approach, 426 + ApproachMinWindow(approach.poll, approach.measInterval) + 2);
    EXPECT_EQ(after.kind, StabilityKind::Stable) << StabilityStateText(after);
    EXPECT_LE(after.approach.segmentStart, 300 + 2);
}

}  // namespace

namespace
{

TEST(TrendColumnsTest, OneMinMaxPairPerColumn)
{
    // 0..99 s, one reading a second; the value is the second, with every tenth missing.
    ReadingSeries s;
    for (int t = 0; t < 100; ++t)
    {
        Reading r;
        r.monotonic = t;
        r.co2Avg = t % 10 == 9 ? NAN : t;
        r.co2Raw = 1000 - t;
        s.Add(r);
    }
    const std::vector<ColumnRange> avg = ReduceToColumns(s, 0, 100, 10, &Reading::co2Avg);
    ASSERT_EQ(avg.size(), 10u);
    EXPECT_EQ(avg[0].min, 0);
    EXPECT_EQ(avg[0].max, 8);  // 9 is missing
    EXPECT_EQ(avg[9].min, 90);
    EXPECT_EQ(avg[9].max, 98);
    const std::vector<ColumnRange> raw = ReduceToColumns(s, 50, 70, 4, &Reading::co2Raw);
    EXPECT_EQ(raw[0].max, 950);
    EXPECT_EQ(raw[3].min, 931);
    // Columns without readings stay empty; a range before the series has none at all.
    const std::vector<ColumnRange> wide = ReduceToColumns(s, 0, 1000, 10, &Reading::co2Avg);
    EXPECT_FALSE(std::isnan(wide[0].min));
    EXPECT_TRUE(std::isnan(wide[5].min));
    for (const ColumnRange& c : ReduceToColumns(s, -500, -100, 3, &Reading::co2Avg))
        EXPECT_TRUE(std::isnan(c.max));
    EXPECT_TRUE(ReduceToColumns(s, 0, 100, 0, &Reading::co2Avg).empty());
}

TEST(TrendColumnsTest, RoundTicks)
{
    const struct
    {
        double lo, hi;
        int max;
        double wantLo, wantHi, wantStep;
    } cases[] = {
        {803, 1187, 6, 800, 1200, 100}, {412.3, 418.9, 5, 412, 420, 2}, {0, 2000, 5, 0, 2000, 500},
        {1000, 1000, 5, 990, 1010, 5},  // flat: widened by 1 % around the value
        {-3, 7, 6, -4, 8, 2},
    };
    for (const auto& c : cases)
    {
        const AxisTicks t = RoundTicks(c.lo, c.hi, c.max);
        EXPECT_DOUBLE_EQ(t.step, c.wantStep) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(t.lo, c.wantLo) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(t.hi, c.wantHi) << c.lo << ".." << c.hi;
    }
}

}  // namespace

#pragma once
// When a CO2 reading counts as settled. One rule for every front end, of two kinds: the window
// rule (over a trailing window the readings must cover the whole window, their spread (max -
// min) must stay within a band and their least-squares slope within a drift limit) and the
// approach rule (core/approach_rule.h: the curve of the readings since the last change has
// come within half the band of its final value). The approach rule decides unless the
// settings ask for a fixed window. Also what a record keeps of it.
// Window-free; pure apart from LoadStabilitySettings, which reads the settings.

#include <cmath>
#include <cstddef>

#include <wx/string.h>

#include "core/approach_rule.h"
#include "core/reading_series.h"

class wxConfigBase;

enum class StabilityRule
{
    Window,    // a fixed window of settled readings
    Approach,  // the approach of the readings to their final value
};

struct StabilitySettings
{
    StabilityRule rule = StabilityRule::Window;
    double window = 0;        // seconds; 0: the default for the connected transmitter
    double band = 15;         // ppm, limit on max - min over the window
    double drift = 5;         // ppm per minute, limit on |slope|
    double poll = 2;          // seconds between readings while waiting
    double measInterval = 0;  // seconds between the transmitter's measurements; 0: unknown
};

constexpr double kMinStablePoll = 0.5;  // seconds

// The longer of 180 s and four measurement intervals (the sensor's response time grows with it).
double DefaultStableWindow(double measIntervalSeconds);

// [Calibration] StableWindow, StableBand, StableDrift, PollInterval, StableRule. A positive
// number in the file is taken as it is ("," or "." as separator); anything else gives the
// default. The poll interval is at least kMinStablePoll. window stays 0 when the file sets
// none. StableRule "window" or "approach" chooses the rule; without it a StableWindow in the
// file keeps the window rule, and the approach rule decides otherwise.
StabilitySettings LoadStabilitySettings(wxConfigBase* config);
// settings with window 0 replaced by DefaultStableWindow and the measurement interval set.
StabilitySettings ResolveStabilitySettings(StabilitySettings settings, double measIntervalSeconds);

enum class StabilityKind
{
    NoReading,  // no averaged CO2 value in the window
    Settling,   // the readings do not yet cover the whole window
    Stable,
    NotStable,  // band and/or drift beyond their limits
};

struct StabilityState
{
    StabilityKind kind = StabilityKind::NoReading;
    WindowStatistics stats;  // over the window (what there is of it)
    double window = 0;       // seconds, as assessed
    double band = 0, drift = 0;
    double spread = NAN;       // max - min, ppm
    double remaining = 0;      // Settling: seconds still to go
    double bandExcess = 0;     // NotStable: ppm beyond the band (0 when within)
    double driftExcess = 0;    // NotStable: ppm/min beyond the drift limit (0 when within)
    double stableSince = NAN;  // Stable: wall-clock seconds since when it has held (monitor)
    double latest = NAN;       // the newest averaged CO2 value in the window, ppm
    StabilityRule rule = StabilityRule::Window;
    ApproachFit approach;     // the approach rule's figures (rule Approach)
    double assessedAt = NAN;  // monotonic seconds of the assessment
};

// The rule at monotonic time now. The window counts as covered when its oldest reading lies
// within one and a half poll intervals of its start and no two consecutive readings (nor the
// newest and now) lie further apart than the longer of three poll intervals and a tenth of the
// window; after such a gap the window fills again from the reading after it.
StabilityState AssessStability(const ReadingSeries& series, const StabilitySettings& settings,
                               double now);

// The rule over time: remembers since when the reading has been stable.
class StabilityMonitor
{
public:
    StabilityState Update(const ReadingSeries& series, const StabilitySettings& settings,
                          double now);
    void Reset() { m_stableSinceWall = NAN; }

private:
    double m_stableSinceWall = NAN;
};

// The state as one line for the screen and the terminal ("Stabil seit 10:42:13", "Stabilisierung:
// noch 2:10 min", ...), translated.
wxString StabilityStateText(const StabilityState& state);
// Why a reading is not stable, for the question before calibrating on it ("Schwankung 23,0 ppm
// (erlaubt 15 ppm), Drift 7,2 ppm/min (erlaubt 5 ppm/min)").
wxString StabilityFiguresText(const StabilityState& state);

// What the record keeps of the stability of the reading an operation used.
enum class StabilityVerdict
{
    NotAssessed,  // the operation did not look at it
    Stable,
    ConfirmedUnstable,  // not stable, and the user chose to go on
    Unstable,           // not stable within the time allowed: the operation was refused
};

struct StabilityRecord
{
    StabilityVerdict verdict = StabilityVerdict::NotAssessed;
    double window = NAN;  // seconds
    double mean = NAN;    // ppm
    double sd = NAN;      // ppm
    double slope = NAN;   // ppm per minute
    size_t readings = 0;
    StabilityRule rule = StabilityRule::Window;
    double predictedFinal = NAN;   // ppm (approach rule)
    double remaining = NAN;        // ppm, bound on the reading's distance from it (approach)
    double secondsToStable = NAN;  // from the first reading the rule used since the last
                                   // change to the assessment (window rule: the window)
};

StabilityRecord MakeStabilityRecord(StabilityVerdict verdict, const StabilityState& state);
// "not-assessed", "stable", "confirmed-unstable", "unstable".
wxString StabilityVerdictName(StabilityVerdict verdict);
// "window", "approach".
wxString StabilityRuleName(StabilityRule rule);

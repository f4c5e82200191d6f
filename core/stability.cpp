/*
 * Decides whether a series of CO2 readings has settled and turns the outcome into text and record
 * fields. Settings are loaded, then completed by ResolveStabilitySettings, and AssessStability
 * applies either the window rule or the approach rule to the series at a given time. The resulting
 * StabilityState carries the figures and limits it was judged by, so the text functions and
 * MakeStabilityRecord work from it alone. Only StabilityMonitor keeps something between calls: the
 * time since which the reading has been stable.
 */
#include "core/stability.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/intl.h>

#include "core/settings.h"

namespace
{
// Zero and negative numbers are treated like a missing entry, since a limit or period of 0 has no
// use here.
double ReadPositive(wxConfigBase* config, const wxString& key, double fallback)
{
    const double value = ReadSettingNumber(config, key, fallback);
    return value > 0 ? value : fallback;
}

wxString MinutesSeconds(double seconds)
{
    // Rounded up, so that a wait that is not over never shows as 0:00: 129.2 s becomes 130 and
    // prints as "2:10".
    const long total = static_cast<long>(std::ceil(std::max(0.0, seconds)));
    return wxString::Format(wxT("%ld:%02ld"), total / 60, total % 60);
}
}  // namespace

double DefaultStableWindow(double measIntervalSeconds)
{
    // An interval of 15 s gives 60 and so 180 s; one of 60 s gives 240 s. An interval that is not
    // finite counts as 0 and leaves the 180 s.
    const double four = std::isfinite(measIntervalSeconds) ? 4 * measIntervalSeconds : 0;
    return std::max(180.0, four);
}

StabilitySettings LoadStabilitySettings(wxConfigBase* config)
{
    StabilitySettings s;
    // The fallback 0 marks the window as not set; the choice of rule below and
    // ResolveStabilitySettings both depend on that mark.
    s.window = ReadPositive(config, wxT("/Calibration/StableWindow"), 0);
    s.band = ReadPositive(config, wxT("/Calibration/StableBand"), s.band);
    s.drift = ReadPositive(config, wxT("/Calibration/StableDrift"), s.drift);
    s.poll =
        std::max(kMinStablePoll, ReadPositive(config, wxT("/Calibration/PollInterval"), s.poll));
    wxString rule;
    if (config)
        config->Read(wxT("/Calibration/StableRule"), &rule);
    // Case and surrounding blanks do not matter. An unknown word, like a missing entry or a null
    // store, ends in the last branch, where the window decides.
    rule = rule.Strip(wxString::both).Lower();
    if (rule == wxT("window"))
        s.rule = StabilityRule::Window;
    else if (rule == wxT("approach"))
        s.rule = StabilityRule::Approach;
    else
        // A technician who set a window keeps the rule he set it for.
        s.rule = s.window > 0 ? StabilityRule::Window : StabilityRule::Approach;
    return s;
}

// Has to run before AssessStability under the window rule, which takes the window as it finds it:
// with 0 the window would start at now. The settings are a copy, so the caller's own keep their 0
// and can be resolved again for another measurement interval.
StabilitySettings ResolveStabilitySettings(StabilitySettings settings, double measIntervalSeconds)
{
    settings.measInterval = std::isfinite(measIntervalSeconds) ? measIntervalSeconds : 0;
    // The approach rule decides over its own minimum window; the window stays what the
    // readings before an operation are shown over.
    if (!(settings.window > 0))
        settings.window = DefaultStableWindow(measIntervalSeconds);
    return settings;
}

namespace
{
// The approach rule. The statistics cover the minimum window only, while FitApproach gets the
// whole series and names what still holds the verdict back; that hold is then mapped to a
// StabilityKind.
StabilityState AssessApproach(const ReadingSeries& series, const StabilitySettings& settings,
                              double now)
{
    StabilityState st;
    st.rule = StabilityRule::Approach;
    st.assessedAt = now;
    st.window = ApproachMinWindow(settings.poll, settings.measInterval);
    st.band = settings.band;
    st.drift = settings.drift;
    st.stats = series.Statistics(now - st.window, now);
    // Tells two cases apart: earlier readings exist but none in the window, which is Settling with
    // the full window to go, or there are none up to now at all, which leaves the kind at
    // NoReading.
    if (st.stats.count == 0)
    {
        // The readings stopped: the minimum window fills again from the next one.
        if (series.Statistics(-INFINITY, now).count > 0)
        {
            st.kind = StabilityKind::Settling;
            st.remaining = st.window;
        }
        return st;
    }
    st.spread = st.stats.max - st.stats.min;
    // Searches from the newest reading backwards, passing over those later than now and those
    // without an averaged value.
    for (size_t i = series.Size(); i-- > 0;)
    {
        const Reading& r = series.At(i);
        if (r.monotonic <= now && !std::isnan(r.co2Avg))
        {
            st.latest = r.co2Avg;
            break;
        }
    }
    // The braced values are matched by position, so their order must follow the declaration of the
    // type they fill.
    st.approach = FitApproach(
        series, {settings.band, settings.drift, settings.poll, settings.measInterval}, now);
    switch (st.approach.hold)
    {
    case ApproachHold::TooFew:
        st.kind = StabilityKind::Settling;
        st.remaining = st.approach.waitMore;
        break;
    case ApproachHold::None:
        st.kind = StabilityKind::Stable;
        break;
    case ApproachHold::Spread:
        st.kind = StabilityKind::NotStable;
        // The spread that caused the hold replaces the one from the window statistics, so that the
        // excess and the displayed figure agree.
        st.spread = st.approach.spread;
        st.bandExcess = std::max(0.0, st.spread - settings.band);
        break;
    case ApproachHold::Drift:
        st.kind = StabilityKind::NotStable;
        st.driftExcess = std::max(0.0, st.approach.driftBound - settings.drift);
        break;
    // Both excesses stay 0 here although the kind is NotStable, so excesses of 0 do not by
    // themselves mean a stable reading.
    case ApproachHold::Remaining:
        st.kind = StabilityKind::NotStable;
        break;
    }
    return st;
}
}  // namespace

// The window rule follows the branch to AssessApproach. Coverage is checked before spread and
// drift, because a partly filled window could look calm merely for having few readings.
StabilityState AssessStability(const ReadingSeries& series, const StabilitySettings& settings,
                               double now)
{
    if (settings.rule == StabilityRule::Approach)
        return AssessApproach(series, settings, now);
    StabilityState st;
    st.assessedAt = now;
    st.window = settings.window;
    st.band = settings.band;
    st.drift = settings.drift;
    const double start = now - settings.window;
    st.stats = series.Statistics(start, now);
    if (st.stats.count == 0)
        return st;
    st.spread = st.stats.max - st.stats.min;

    // With a poll of 2 s and a window of 180 s this is max(6, 18) = 18 s; a few missed polls do
    // not break the run.
    const double maxGap = std::max(3 * settings.poll, settings.window / 10);
    // Where the unbroken run of readings up to now begins.
    double runStart = st.stats.first;
    double prev = NAN;
    for (size_t i = series.LowerBound(std::max(start, series.LastChange())); i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        if (r.monotonic > now)
            break;
        // A reading without an averaged value does not update prev, so a stretch of such readings
        // counts as a gap.
        if (std::isnan(r.co2Avg))
            continue;
        // The run restarts at the reading after the gap; a later gap moves it again, so the last
        // one decides.
        if (!std::isnan(prev) && r.monotonic - prev > maxGap)
            runStart = r.monotonic;
        prev = r.monotonic;
        st.latest = r.co2Avg;
    }
    const double newestAge = now - st.stats.last;
    const double slack = 1.5 * settings.poll;
    if (newestAge > maxGap)
    {
        // The readings stopped: the window fills again from the next one.
        st.kind = StabilityKind::Settling;
        st.remaining = settings.window;
        return st;
    }
    // With a poll of 2 s the slack is 3 s. A run beginning 50 s after the window's start leaves 50
    // - 3 = 47 s to go, after which the moving start has come within the slack of it.
    if (runStart > start + slack)
    {
        st.kind = StabilityKind::Settling;
        st.remaining = runStart - (start + slack);
        return st;
    }

    // Without a computable slope, drift counts as 0 and the spread alone decides.
    const double slope = std::isnan(st.stats.slope) ? 0.0 : std::fabs(st.stats.slope);
    // A spread of 23 ppm against a band of 15 gives 8; a slope of -7.2 ppm/min against 5 gives
    // 2.2. Values exactly at the limit have no excess and pass.
    st.bandExcess = std::max(0.0, st.spread - settings.band);
    st.driftExcess = std::max(0.0, slope - settings.drift);
    st.kind = (st.bandExcess > 0 || st.driftExcess > 0) ? StabilityKind::NotStable
                                                        : StabilityKind::Stable;
    return st;
}

StabilityState StabilityMonitor::Update(const ReadingSeries& series,
                                        const StabilitySettings& settings, double now)
{
    // Any kind other than Stable, Settling included, clears the remembered time, so the next
    // stable phase starts afresh.
    StabilityState st = AssessStability(series, settings, now);
    if (st.kind != StabilityKind::Stable)
    {
        m_stableSinceWall = NAN;
        return st;
    }
    // Taken only at the first stable assessment of a phase; later calls return the same time. It
    // is the wall time of the newest reading, as the monotonic clock used for judging cannot be
    // shown as a time of day.
    if (std::isnan(m_stableSinceWall) && !series.Empty())
        m_stableSinceWall = series.Newest().wall;
    st.stableSince = m_stableSinceWall;
    return st;
}

namespace
{
// Why the approach rule calls the reading settled, or not.
wxString ApproachFiguresText(const StabilityState& st)
{
    const ApproachFit& a = st.approach;
    if (a.hold == ApproachHold::Spread)
        // TRANSLATORS: spread (max - min) of the CO2 reading over the last seconds, its limit.
        return wxString::Format(_("Schwankung %.1f ppm in %.0f s (erlaubt %.0f ppm)"), st.spread,
                                st.window, st.band);
    if (a.hold == ApproachHold::Drift)
        // TRANSLATORS: how fast the CO2 reading may still drift, and the limit.
        return wxString::Format(_("Drift %.1f ppm/min (erlaubt %.0f ppm/min)"), a.driftBound,
                                st.drift);
    // Checked after spread and drift, whose messages do not need a final value.
    if (std::isnan(a.finalValue) || !std::isfinite(a.remainingBound))
        // TRANSLATORS: the readings do not yet show which value they approach.
        return _("Endwert noch nicht absehbar");
    if (a.hold == ApproachHold::None)
        // TRANSLATORS: the final value the CO2 reading approaches, and by how much the reading
        // may still differ from it.
        return wxString::Format(_("Endwert %.1f ppm, Restabweichung <= %.1f ppm"), a.finalValue,
                                a.remainingBound);
    // TRANSLATORS: as "Endwert %.1f ppm, Restabweichung <= %.1f ppm", with the limit.
    return wxString::Format(_("Endwert %.1f ppm, Restabweichung <= %.1f ppm (erlaubt %.1f ppm)"),
                            a.finalValue, a.remainingBound, st.band / 2);
}
}  // namespace

wxString StabilityFiguresText(const StabilityState& st)
{
    switch (st.kind)
    {
    case StabilityKind::NoReading:
        return _("kein Messwert");
    case StabilityKind::Settling:
        // TRANSLATORS: time still to go (minutes:seconds) until the readings cover the
        // stability window.
        return wxString::Format(_("noch %s min bis das Beobachtungsfenster gefuellt ist"),
                                MinutesSeconds(st.remaining));
    case StabilityKind::Stable:
    case StabilityKind::NotStable:
        break;
    }
    if (st.rule == StabilityRule::Approach)
        return ApproachFiguresText(st);
    // The sign is kept for display, so a falling reading shows a negative drift, although the
    // verdict used the magnitude.
    const double slope = std::isnan(st.stats.slope) ? 0.0 : st.stats.slope;
    // TRANSLATORS: spread (max - min) and drift of the CO2 reading over the stability window,
    // each with its limit.
    return wxString::Format(_("Schwankung %.1f ppm (erlaubt %.0f ppm), Drift %.1f ppm/min "
                              "(erlaubt %.0f ppm/min)"),
                            st.spread, st.band, slope, st.drift);
}

wxString StabilityStateText(const StabilityState& st)
{
    switch (st.kind)
    {
    case StabilityKind::NoReading:
        return _("Noch kein Messwert");
    case StabilityKind::Settling:
        return wxString::Format(_("Stabilisierung: noch %s min"), MinutesSeconds(st.remaining));
    case StabilityKind::Stable:
    {
        // Without a StabilityMonitor stableSince is NaN, and the text is given without a time.
        wxString text =
            std::isfinite(st.stableSince)
                ? wxString::Format(
                      _("Stabil seit %s"),
                      wxDateTime(static_cast<time_t>(st.stableSince)).Format(wxT("%H:%M:%S")))
                : _("Stabil");
        if (st.rule == StabilityRule::Approach)
            text += wxT(" (") + ApproachFiguresText(st) + wxT(")");
        return text;
    }
    case StabilityKind::NotStable:
        break;
    }
    return _("Nicht stabil:") + wxT(" ") + StabilityFiguresText(st);
}

// The verdict comes from the caller and is not compared with the state's kind. NotAssessed leaves
// the figures at their defaults, NaN and 0 readings, so they cannot be mistaken for measured ones.
StabilityRecord MakeStabilityRecord(StabilityVerdict verdict, const StabilityState& st)
{
    StabilityRecord r;
    r.verdict = verdict;
    if (verdict == StabilityVerdict::NotAssessed)
        return r;
    r.window = st.window;
    r.mean = st.stats.mean;
    r.sd = st.stats.sd;
    r.slope = st.stats.slope;
    r.readings = st.stats.count;
    r.rule = st.rule;
    if (verdict != StabilityVerdict::Stable)
        return r;  // how long it took to settle: only for a settled reading
    if (st.rule == StabilityRule::Approach)
    {
        r.predictedFinal = st.approach.finalValue;
        r.remaining = st.approach.remainingBound;
        // An assessment at 500 s with a segment starting at 320 s gives 180 s; if either is not
        // finite, the field stays NaN.
        if (std::isfinite(st.approach.segmentStart) && std::isfinite(st.assessedAt))
            r.secondsToStable = st.assessedAt - st.approach.segmentStart;
    }
    else
        r.secondsToStable = st.window;
    return r;
}

wxString StabilityVerdictName(StabilityVerdict verdict)
{
    switch (verdict)
    {
    case StabilityVerdict::NotAssessed:
        return wxT("not-assessed");
    case StabilityVerdict::Stable:
        return wxT("stable");
    case StabilityVerdict::ConfirmedUnstable:
        return wxT("confirmed-unstable");
    case StabilityVerdict::Unstable:
        return wxT("unstable");
    }
    // Reached only by a value outside the enumeration, which is named like a reading not assessed.
    return wxT("not-assessed");
}

wxString StabilityRuleName(StabilityRule rule)
{
    // These are also the words LoadStabilitySettings recognises for StableRule, so the two must
    // change together.
    return rule == StabilityRule::Approach ? wxT("approach") : wxT("window");
}

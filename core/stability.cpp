#include "core/stability.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/intl.h>

#include "framework/my_string.h"

namespace
{
double ReadPositive(wxConfigBase* config, const wxString& key, double fallback)
{
    if (!config)
        return fallback;
    wxString text;
    if (!config->Read(key, &text))
        return fallback;
    wxMyString s(text.Strip(wxString::both));
    double value = 0;
    if (!s.ToDouble(&value, true) || !std::isfinite(value) || value <= 0)
        return fallback;
    return value;
}

wxString MinutesSeconds(double seconds)
{
    const long total = static_cast<long>(std::ceil(std::max(0.0, seconds)));
    return wxString::Format(wxT("%ld:%02ld"), total / 60, total % 60);
}
}  // namespace

double DefaultStableWindow(double measIntervalSeconds)
{
    const double four = std::isfinite(measIntervalSeconds) ? 4 * measIntervalSeconds : 0;
    return std::max(180.0, four);
}

StabilitySettings LoadStabilitySettings(wxConfigBase* config)
{
    StabilitySettings s;
    s.window = ReadPositive(config, wxT("/Calibration/StableWindow"), 0);
    s.band = ReadPositive(config, wxT("/Calibration/StableBand"), s.band);
    s.drift = ReadPositive(config, wxT("/Calibration/StableDrift"), s.drift);
    s.poll =
        std::max(kMinStablePoll, ReadPositive(config, wxT("/Calibration/PollInterval"), s.poll));
    return s;
}

StabilitySettings ResolveStabilitySettings(StabilitySettings settings, double measIntervalSeconds)
{
    if (!(settings.window > 0))
        settings.window = DefaultStableWindow(measIntervalSeconds);
    return settings;
}

StabilityState AssessStability(const ReadingSeries& series, const StabilitySettings& settings,
                               double now)
{
    StabilityState st;
    st.window = settings.window;
    st.band = settings.band;
    st.drift = settings.drift;
    const double start = now - settings.window;
    st.stats = series.Statistics(start, now);
    if (st.stats.count == 0)
        return st;
    st.spread = st.stats.max - st.stats.min;

    const double maxGap = std::max(3 * settings.poll, settings.window / 10);
    // Where the unbroken run of readings up to now begins.
    double runStart = st.stats.first;
    double prev = NAN;
    for (size_t i = series.LowerBound(start); i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        if (r.monotonic > now)
            break;
        if (std::isnan(r.co2Avg))
            continue;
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
    if (runStart > start + slack)
    {
        st.kind = StabilityKind::Settling;
        st.remaining = runStart - (start + slack);
        return st;
    }

    const double slope = std::isnan(st.stats.slope) ? 0.0 : std::fabs(st.stats.slope);
    st.bandExcess = std::max(0.0, st.spread - settings.band);
    st.driftExcess = std::max(0.0, slope - settings.drift);
    st.kind = (st.bandExcess > 0 || st.driftExcess > 0) ? StabilityKind::NotStable
                                                        : StabilityKind::Stable;
    return st;
}

StabilityState StabilityMonitor::Update(const ReadingSeries& series,
                                        const StabilitySettings& settings, double now)
{
    StabilityState st = AssessStability(series, settings, now);
    if (st.kind != StabilityKind::Stable)
    {
        m_stableSinceWall = NAN;
        return st;
    }
    if (std::isnan(m_stableSinceWall) && !series.Empty())
        m_stableSinceWall = series.Newest().wall;
    st.stableSince = m_stableSinceWall;
    return st;
}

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
        if (std::isfinite(st.stableSince))
            return wxString::Format(
                _("Stabil seit %s"),
                wxDateTime(static_cast<time_t>(st.stableSince)).Format(wxT("%H:%M:%S")));
        return _("Stabil");
    case StabilityKind::NotStable:
        break;
    }
    return _("Nicht stabil:") + wxT(" ") + StabilityFiguresText(st);
}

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
    return wxT("not-assessed");
}

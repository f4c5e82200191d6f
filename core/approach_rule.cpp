#include "core/approach_rule.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double kMaxSpan = 1200;       // seconds of readings looked at, at most
constexpr double kSlowestTau = 300;     // seconds: slower approaches count as drift
constexpr double kFastestTau = 1;       // seconds
constexpr double kTauStep = 1.35;       // ratio between neighbouring time constants tried
constexpr double kNoiseFloor = 0.5;     // ppm: the whole-ppm resolution of the reading
constexpr double kFitLimit = 3.0;       // variance of a fit's residuals / noise variance
constexpr double kAllowed = 9.0;        // residual sum within this many noise variances
                                        // of the best fit: a curve the readings allow
constexpr size_t kMinMeasurements = 5;  // a stretch of fewer says too little about its noise
constexpr double kMaxExponent = 30.0;   // a curve rises at most by exp(30) over a segment

// One measurement: x seconds before now, y ppm relative to the newest.
struct Point
{
    double x, y;
};

// Least squares of y = c + r * g + d * h, h = -x / 60 (d: the drift in ppm per minute), kept as
// a triangular factor updated by plane rotations with each point: the curve term spans many
// orders of magnitude (exp(x / tau) for old points), which normal equations would not survive.
// Columns: 0 the constant, then the terms used, then y.
class Lsq
{
public:
    Lsq(bool withCurve, bool withDrift) : m_curve(withCurve), m_drift(withDrift)
    {
        m_k = 1 + withCurve + withDrift;
    }

    void Add(double g, double h, double y)
    {
        double v[4] = {1, 0, 0, 0};
        int j = 1;
        if (m_curve)
            v[j++] = g;
        if (m_drift)
            v[j++] = h;
        v[j] = y;
        for (int i = 0; i <= m_k; ++i)
            m_norm[i] += v[i] * v[i];
        for (int i = 0; i <= m_k; ++i)
        {
            if (v[i] == 0)
                continue;
            const double rr = std::hypot(m_r[i][i], v[i]);
            const double c = m_r[i][i] / rr, s = v[i] / rr;
            for (int col = i; col <= m_k; ++col)
            {
                const double a = m_r[i][col], b = v[col];
                m_r[i][col] = c * a + s * b;
                v[col] = -s * a + c * b;
            }
        }
        ++m_n;
    }

    struct Fit
    {
        bool ok = false;
        double c = NAN, r = 0, d = 0;
        double rss = INFINITY;      // ppm^2
        double varR = 0, varD = 0;  // variances per unit noise variance
    };

    Fit Solve() const
    {
        Fit f;
        if (m_n < m_k + 1)
            return f;
        for (int i = 0; i < m_k; ++i)
            if (!(std::fabs(m_r[i][i]) > 1e-9 * std::sqrt(m_norm[i])))
                return f;  // a term the others already give (a curve as straight as a line)
        double beta[3] = {0, 0, 0};
        for (int i = m_k - 1; i >= 0; --i)
        {
            double sum = m_r[i][m_k];
            for (int col = i + 1; col < m_k; ++col)
                sum -= m_r[i][col] * beta[col];
            beta[i] = sum / m_r[i][i];
        }
        // The inverse of the factor: its rows' squares are the coefficients' variances.
        double inv[3][3] = {};
        for (int i = m_k - 1; i >= 0; --i)
        {
            inv[i][i] = 1 / m_r[i][i];
            for (int col = i + 1; col < m_k; ++col)
            {
                double sum = 0;
                for (int l = i + 1; l <= col; ++l)
                    sum += m_r[i][l] * inv[l][col];
                inv[i][col] = -sum / m_r[i][i];
            }
        }
        auto variance = [&](int i)
        {
            double v = 0;
            for (int col = i; col < m_k; ++col)
                v += inv[i][col] * inv[i][col];
            return v;
        };
        f.ok = true;
        f.c = beta[0];
        int j = 1;
        if (m_curve)
        {
            f.varR = variance(j);
            f.r = beta[j++];
        }
        if (m_drift)
        {
            f.varD = variance(j);
            f.d = beta[j++];
        }
        f.rss = m_r[m_k][m_k] * m_r[m_k][m_k];
        return f;
    }

private:
    bool m_curve, m_drift;
    int m_k;  // terms, the constant included
    int m_n = 0;
    double m_r[4][4] = {};
    double m_norm[4] = {};
};
using Fit = Lsq::Fit;

// The measurements since the last change, newest first. The transmitter
// shows one measurement until the next, so a value seen again is the same measurement; a
// value that stays longer than a measurement interval (and one poll, the time to see the next)
// was measured again, at about one interval after the first sight each time.
// *gapEnd: the first reading after the last gap longer than maxGap (or the first of all);
// *newest: the time of the newest reading.
std::vector<Point> Measurements(const ReadingSeries& series, const ApproachSettings& st, double now,
                                double maxGap, double* gapEnd, double* newest, double* offset)
{
    const double from = std::max(now - kMaxSpan, series.LastChange());
    const double interval = st.measInterval > st.poll ? st.measInterval : 0;
    std::vector<Point> pts;
    double prevT = NAN, runT = NAN, runY = NAN;
    int repeats = 0;
    *gapEnd = NAN;
    for (size_t i = series.LowerBound(from); i < series.Size(); ++i)
    {
        const Reading& r = series.At(i);
        if (r.monotonic > now)
            break;
        if (std::isnan(r.co2Avg))
            continue;
        // A gap (a question on the screen, a failed read) does not end the approach: the
        // curve goes on through it, and a change hidden in it shows as a corner of the fit.
        if (std::isnan(prevT) || r.monotonic - prevT > maxGap)
            *gapEnd = r.monotonic;
        prevT = r.monotonic;
        if (pts.empty() || interval <= 0 || r.co2Avg != runY)
        {
            runT = r.monotonic;
            runY = r.co2Avg;
            repeats = 0;
            pts.push_back({now - r.monotonic, r.co2Avg});
            continue;
        }
        while (r.monotonic >= runT + (repeats + 1) * interval + st.poll - 1e-6)
        {
            ++repeats;
            pts.push_back({now - (runT + repeats * interval), runY});
        }
    }
    *newest = prevT;
    std::reverse(pts.begin(), pts.end());
    *offset = pts.empty() ? 0 : pts.front().y;
    for (Point& p : pts)
        p.y -= *offset;
    return pts;
}

// Robust noise estimate from successive differences of the newest measurements.
double NoiseEstimate(const std::vector<Point>& pts)
{
    const size_t n = std::min<size_t>(pts.size(), 40);
    if (n < 3)
        return kNoiseFloor;
    std::vector<double> d;
    for (size_t i = 1; i < n; ++i)
        d.push_back(pts[i - 1].y - pts[i].y);
    auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double m = median(d);
    for (double& v : d)
        v = std::fabs(v - m);
    return std::max(kNoiseFloor, 1.4826 * median(d) / std::sqrt(2.0));
}

// From a tenth of the spacing of the measurements (a faster approach looks like a step) up to
// the slowest approach taken as one.
std::vector<double> TimeConstants(double spacing)
{
    std::vector<double> taus;
    for (double tau = std::max(kFastestTau, spacing / 10); tau <= kSlowestTau * 1.0001;
         tau *= kTauStep)
        taus.push_back(tau);
    return taus;
}

// Segment lengths tried, in measurements: 3, 4, 5, ... growing by a quarter, then all.
std::vector<size_t> Lengths(size_t n)
{
    std::vector<size_t> lengths;
    for (size_t m = 3; m < n; m = std::max(m + 1, m + m / 4))
        lengths.push_back(m);
    if (n >= 3)
        lengths.push_back(n);
    return lengths;
}

struct Candidate
{
    std::vector<Fit> curves;   // one per time constant, the curve alone
    std::vector<Fit> drifted;  // one per time constant, with a drift beside the curve
    Fit line;                  // a straight line alone
    double bestRss = INFINITY;
};

std::vector<Candidate> FitAll(const std::vector<Point>& pts, const std::vector<double>& taus,
                              const std::vector<size_t>& lengths)
{
    std::vector<Candidate> cands(lengths.size());
    for (Candidate& c : cands)
    {
        c.curves.resize(taus.size());
        c.drifted.resize(taus.size());
    }
    for (size_t k = 0; k < taus.size(); ++k)
    {
        Lsq both(true, true), curve(true, false);
        size_t next = 0;
        for (size_t i = 0; i < pts.size() && next < lengths.size(); ++i)
        {
            // A curve that would have to rise beyond exp(kMaxExponent) over the segment is no
            // approach the readings could show (they would look like a step): left out.
            if (pts[i].x / taus[k] > kMaxExponent)
                break;
            const double g = std::exp(pts[i].x / taus[k]);
            both.Add(g, -pts[i].x / 60, pts[i].y);
            curve.Add(g, 0, pts[i].y);
            if (i + 1 != lengths[next])
                continue;
            cands[next].drifted[k] = both.Solve();
            cands[next++].curves[k] = curve.Solve();
        }
    }
    Lsq line(false, true);
    size_t next = 0;
    for (size_t i = 0; i < pts.size() && next < lengths.size(); ++i)
    {
        line.Add(0, -pts[i].x / 60, pts[i].y);
        if (i + 1 == lengths[next])
            cands[next++].line = line.Solve();
    }
    for (Candidate& c : cands)
    {
        c.bestRss = c.line.rss;
        for (size_t k = 0; k < taus.size(); ++k)
            c.bestRss = std::min({c.bestRss, c.curves[k].rss, c.drifted[k].rss});
    }
    return cands;
}

// The readings of the minimum window: their spread, and how long they reach back.
double MinWindowSpread(const ReadingSeries& series, double from, double now)
{
    const WindowStatistics w = series.Statistics(from, now);
    return w.count ? w.max - w.min : NAN;
}
}  // namespace

double ApproachMinWindow(double poll, double measInterval)
{
    const double interval = std::isfinite(measInterval) ? measInterval : 0;
    return std::max({2 * interval, 4 * poll, 10.0});
}

ApproachFit FitApproach(const ReadingSeries& series, const ApproachSettings& st, double now)
{
    ApproachFit a;
    a.minWindow = ApproachMinWindow(st.poll, st.measInterval);
    const double interval = std::isfinite(st.measInterval) ? st.measInterval : 0;
    const double maxGap = std::max(3 * st.poll, 1.5 * interval + st.poll);
    double gapEnd = NAN, newest = NAN, offset = 0;
    const std::vector<Point> pts = Measurements(series, st, now, maxGap, &gapEnd, &newest, &offset);
    a.segmentStart = pts.empty() ? NAN : now - pts.back().x;
    // The minimum window is filled again after a gap.
    const double span = std::isnan(gapEnd) ? 0 : now - gapEnd;
    const bool stopped = pts.empty() || !(now - newest <= maxGap);
    if (stopped || span < a.minWindow || pts.size() < 3)
    {
        a.hold = ApproachHold::TooFew;
        a.waitMore = stopped ? a.minWindow : std::max(a.minWindow - span, st.poll);
        return a;
    }
    a.spread = MinWindowSpread(series, now - a.minWindow, now);

    const std::vector<double> taus = TimeConstants(std::max(st.poll, interval));
    const std::vector<size_t> lengths = Lengths(pts.size());
    const std::vector<Candidate> cands = FitAll(pts, taus, lengths);
    const double noiseRef = NoiseEstimate(pts);
    // The readings since the last change: the longest stretch, grown from the newest, that
    // some curve still fits within the noise; a corner (the change) ends it: the older
    // readings then add more to the residuals than their noise would (three standard
    // deviations of a chi-square).
    size_t chosen = 0;
    for (size_t i = 1; i < cands.size(); ++i)
    {
        const double dof = std::max(1.0, static_cast<double>(lengths[i - 1]) - 4);
        const double var = std::max(noiseRef * noiseRef, cands[i - 1].bestRss / dof);
        const double added = static_cast<double>(lengths[i] - lengths[i - 1]);
        const double dofNow = static_cast<double>(lengths[i]) - 4;
        if (cands[i].bestRss - cands[i - 1].bestRss >
                var * (added + 4 * std::sqrt(2 * added) + 2) ||
            (dofNow > 0 && cands[i].bestRss > noiseRef * noiseRef *
                                                  std::max(kFitLimit * dofNow,
                                                           dofNow + 4 * std::sqrt(2 * dofNow) + 4)))
            break;
        chosen = i;
    }
    const Candidate& c = cands[chosen];
    const size_t m = lengths[chosen];
    a.points = m;
    a.segmentStart = now - pts[m - 1].x;
    const double dof = std::max(1.0, static_cast<double>(m) - 4);
    const double var = std::max(noiseRef * noiseRef, c.bestRss / dof);
    a.noise = std::sqrt(var);
    const double allowed = c.bestRss + kAllowed * var;

    // Every curve the readings allow bounds the remaining term; the best one gives the final
    // value. A drift beside a curve is told apart from the curve only when the curve bends
    // within the stretch (a time constant up to a third of it); a slower curve alone already
    // stands for a slow approach. Yet a drift against a slow approach flattens the readings
    // where the two cancel, and a faster curve alone then fits them too: so a drift beside a
    // curve up to as slow as the stretch is long must lie within the limit as well. Its
    // estimate counts, not its uncertainty, which a barely bending curve leaves wide.
    const double stretch = pts[m - 1].x;
    double bound = -INFINITY, bestRss = INFINITY, driftBound = 0;
    const Fit* best = nullptr;
    auto consider = [&](const Fit& f, double tau, bool withDrift)
    {
        if (!f.ok || f.rss > allowed)
            return;
        if (withDrift && tau > stretch / 3)
        {
            driftBound = std::max(driftBound, std::fabs(f.d));
            return;
        }
        bound = std::max(bound, std::fabs(f.r) + 2 * std::sqrt(f.varR * var));
        if (withDrift)
            driftBound = std::max(driftBound, std::fabs(f.d) + 2 * std::sqrt(f.varD * var));
        if (f.rss < bestRss)
        {
            bestRss = f.rss;
            best = &f;
            a.tau = tau;
        }
    };
    for (size_t k = 0; k < taus.size(); ++k)
    {
        consider(c.curves[k], taus[k], false);
        if (taus[k] <= stretch)
            consider(c.drifted[k], taus[k], true);
    }
    const bool lineAllowed = c.line.ok && c.line.rss <= allowed;
    if (lineAllowed && c.line.rss < bestRss)
    {
        best = &c.line;
        a.tau = INFINITY;
    }
    a.remainingBound = std::isfinite(bound) ? bound : INFINITY;
    if (best)
    {
        a.finalValue = best->c + offset;
        a.slope = best->d;
    }
    if (lineAllowed)
        driftBound = std::max(driftBound, std::fabs(c.line.d) + 2 * std::sqrt(c.line.varD * var));
    a.driftBound = driftBound;

    if (now - a.segmentStart < a.minWindow || m < kMinMeasurements)
    {
        // The change lies within the minimum window (or too few measurements since): wait for
        // more after the change.
        a.hold = ApproachHold::TooFew;
        a.waitMore =
            std::max(a.minWindow - (now - a.segmentStart),
                     (static_cast<double>(kMinMeasurements - std::min(m, kMinMeasurements))) *
                         std::max(st.poll, interval));
    }
    else if (a.spread > st.band)
        a.hold = ApproachHold::Spread;
    else if (!(driftBound <= st.drift))
        a.hold = ApproachHold::Drift;
    else if (!(a.remainingBound <= st.band / 2) && !(lineAllowed && !std::isfinite(bound)))
        a.hold = ApproachHold::Remaining;
    else
        a.hold = ApproachHold::None;
    return a;
}

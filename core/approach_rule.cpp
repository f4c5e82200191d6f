#include "core/approach_rule.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double kMaxSpan = 1200;           // seconds of readings looked at, at most
constexpr double kSlowestTau = 300;         // seconds: slower approaches count as drift
constexpr double kFastestTau = 1;           // seconds
constexpr double kTauStep = 1.35;           // ratio between neighbouring time constants tried
constexpr int kProfileBisections = 8;       // steps to the edges of the time constants allowed
constexpr int kProfileSamples = 16;         // fits between them
constexpr double kNoiseFloor = 0.5;         // ppm: the whole-ppm resolution of the reading
constexpr double kFitLimit = 3.0;           // variance of a fit's residuals / noise variance
constexpr double kAllowed = 9.0;            // residual sum within this many noise variances
                                            // of the best fit: a curve the readings allow
constexpr size_t kMinMeasurements = 3;      // the fewest a curve and its residual need
constexpr double kDriftEvidence = 4;        // noise variances a drift must take off the residuals
                                            // of the best curve alone to count as shown
constexpr double kDriftBoundFactor = 1.25;  // the fastest drift allowed, times the limit: so
                                            // that a drift of twice the limit is ruled out
constexpr double kDriftTauReach = 2;        // a drift beside curves up to this many times as slow
                                            // as the stretch of readings is long: a drift against a
                                            // slower approach flattens the readings where the two
                                            // cancel, long before the approach has bent
constexpr double kRemainingSigmas = 3;  // the remaining term's bound: its estimate plus this many
                                        // standard deviations (two let a curve judged at every
                                        // reading slip in now and then)
constexpr double kResidualDof = 10;     // residual degrees of freedom that estimate the noise
constexpr size_t kMinAfterCorner = 9;   // after a change found in the readings themselves: a
                                        // stretch of fewer says too little about its noise
                                        // (five residual degrees of freedom): with two, one
                                        // stretch in six of a ±2 ppm sensor looks quieter than
                                        // the readings' resolution, and rules out a drift that
                                        // the readings cannot tell
constexpr double kMaxExponent = 30.0;   // a curve rises at most by exp(30) over a segment
constexpr double kBeforeMinDof = 5;     // residual degrees of freedom before the change for its
                                        // noise to count after it
constexpr double kLevelFloor = 400;     // ppm: the level the noise before the change is scaled
                                        // from, at least (outdoor air)
constexpr double kNoiseCheckZ = 1.645;  // the noise after the change counts as the one before
                                        // unless it is larger at 95 % confidence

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
// *newest: the time of the newest reading; *measuredAt: the time of the newest measurement, from
// which x counts; *offset: its value, from which y counts.
std::vector<Point> Measurements(const ReadingSeries& series, const ApproachSettings& st,
                                double from, double now, double maxGap, double* gapEnd,
                                double* newest, double* offset, double* measuredAt)
{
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
    // The curve is judged at the newest measurement, the value a calibration takes now, not
    // extrapolated to now: a measurement interval later it may have come closer than the
    // reading shows. A value is first seen up to one poll after it was measured: x counts from
    // one poll before.
    const double shift = pts.empty() ? 0 : pts.front().x + st.poll;
    *measuredAt = now - shift;
    for (Point& p : pts)
    {
        p.x -= shift;
        p.y -= *offset;
    }
    return pts;
}

// Robust noise estimate from the second differences of the measurements since the change: a smooth
// approach bends little from one measurement to the next, so unlike successive differences
// these keep the trend out of the estimate (for white noise their variance is six times the
// noise variance). Whole-ppm readings give the floor.
double NoiseEstimate(const std::vector<Point>& pts)
{
    const size_t n = pts.size();
    if (n < 3)
        return kNoiseFloor;
    std::vector<double> d;
    for (size_t i = 2; i < n; ++i)
        d.push_back(std::fabs(pts[i - 2].y - 2 * pts[i - 1].y + pts[i].y));
    // The lower median: of two, the one away from the corner where the approach began.
    const size_t mid = (d.size() - 1) / 2;
    std::nth_element(d.begin(), d.begin() + mid, d.end());
    return std::max(kNoiseFloor, 1.4826 * d[mid] / std::sqrt(6.0));
}

// The upper 95 % point of the F distribution with d1 and d2 degrees of freedom (Paulson's
// approximation: F^(1/3) near normal), INFINITY for d1 below one.
double FUpper(double d1, double d2)
{
    if (d1 < 1)
        return INFINITY;
    const double a = 2 / (9 * d1), b = 2 / (9 * d2), z = kNoiseCheckZ;
    // ((1 - b) y - (1 - a)) / sqrt(a + b y^2) = z for y = F^(1/3): the larger root.
    const double qa = (1 - b) * (1 - b) - z * z * b, qb = -2 * (1 - b) * (1 - a);
    const double qc = (1 - a) * (1 - a) - z * z * a;
    const double disc = qb * qb - 4 * qa * qc;
    if (!(qa > 0) || disc < 0)
        return INFINITY;
    const double y = (-qb + std::sqrt(disc)) / (2 * qa);
    return y * y * y;
}

// The factor from an estimated noise variance with dof degrees of freedom to the variance it
// stays below with 75 % confidence: dof over the chi-square distribution's lower 25 % point
// (Wilson-Hilferty; on the safe side for one or two degrees of freedom).
double NoiseUpperFactor(double dof)
{
    const double z = -0.6745, h = 2 / (9 * dof);
    const double q = std::max(1e-3, 1 - h + z * std::sqrt(h));
    return 1 / (q * q * q);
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

// The curves of one time constant over the newest m measurements: alone and with a drift.
struct TauFit
{
    double tau;
    Fit curve, drifted;
};

TauFit FitTau(const std::vector<Point>& pts, size_t m, double tau)
{
    // A curve too fast for the oldest of the m measurements (see FitAll) is no fit of them:
    // solved over the newer ones alone, its residuals would be compared with fits of all m.
    if (m == 0 || pts[m - 1].x / tau > kMaxExponent)
        return {tau, Fit{}, Fit{}};
    Lsq both(true, true), curve(true, false);
    for (size_t i = 0; i < m; ++i)
    {
        const double g = std::exp(pts[i].x / tau);
        both.Add(g, -pts[i].x / 60, pts[i].y);
        curve.Add(g, 0, pts[i].y);
    }
    return {tau, curve.Solve(), both.Solve()};
}

// The time constant between lo and hi (seconds) that fits best, the curve alone (withDrift
// false) or with a drift beside it: a golden-section search on the residuals over log tau.
TauFit BestTau(const std::vector<Point>& pts, size_t m, double lo, double hi, bool withDrift)
{
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = std::log(lo), b = std::log(hi);
    auto rss = [&](const TauFit& f) { return withDrift ? f.drifted.rss : f.curve.rss; };
    double x1 = b - golden * (b - a), x2 = a + golden * (b - a);
    TauFit f1 = FitTau(pts, m, std::exp(x1)), f2 = FitTau(pts, m, std::exp(x2));
    for (int i = 0; i < 10; ++i)
    {
        if (rss(f1) <= rss(f2))
        {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - golden * (b - a);
            f1 = FitTau(pts, m, std::exp(x1));
        }
        else
        {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + golden * (b - a);
            f2 = FitTau(pts, m, std::exp(x2));
        }
    }
    return rss(f1) <= rss(f2) ? f1 : f2;
}

// The grid's fits of the chosen stretch and the best time constant between grid points (for
// the curve alone and with a drift): a time constant the grid misses would otherwise leave the
// best curve off the true one, and a drift beside it could stand in for the difference (a
// remaining term and a drift both too small).
std::vector<TauFit> RefinedFits(const std::vector<Point>& pts, size_t m, const Candidate& c,
                                const std::vector<double>& taus, double bestTau[2])
{
    std::vector<TauFit> fits;
    bestTau[0] = bestTau[1] = NAN;
    for (size_t k = 0; k < taus.size(); ++k)
        fits.push_back({taus[k], c.curves[k], c.drifted[k]});
    for (bool withDrift : {false, true})
    {
        size_t best = 0;
        for (size_t k = 1; k < taus.size(); ++k)
            if ((withDrift ? c.drifted[k].rss : c.curves[k].rss) <
                (withDrift ? c.drifted[best].rss : c.curves[best].rss))
                best = k;
        if (taus.empty() || !std::isfinite(withDrift ? c.drifted[best].rss : c.curves[best].rss))
            continue;
        fits.push_back(BestTau(pts, m, taus[best] / kTauStep, taus[best] * kTauStep, withDrift));
        bestTau[withDrift] = fits.back().tau;
    }
    return fits;
}

// Adds fits across the time constants around bestTau whose residuals (the curve alone, or with
// a drift) stay within allowed, up to the neighbouring grid points: the edges found by
// bisection, kProfileSamples steps between them. A large, fast approach allows its time
// constant only within a percent or two, and the remaining term and the drift it leaves
// change fast across that: steps of the grid's size would miss the largest.
void AddProfile(const std::vector<Point>& pts, size_t m, double bestTau, bool withDrift,
                double allowed, std::vector<TauFit>* fits)
{
    auto within = [&](double logTau)
    {
        const TauFit f = FitTau(pts, m, std::exp(logTau));
        return (withDrift ? f.drifted.rss : f.curve.rss) <= allowed;
    };
    double edge[2];
    for (int side = 0; side < 2; ++side)
    {
        double inside = std::log(bestTau);
        double outside = inside + (side ? 1 : -1) * std::log(kTauStep);
        if (within(outside))
            inside = outside;  // the grid goes on beyond
        else
            for (int i = 0; i < kProfileBisections; ++i)
            {
                const double mid = (inside + outside) / 2;
                (within(mid) ? inside : outside) = mid;
            }
        edge[side] = inside;
    }
    for (int j = 0; j <= kProfileSamples; ++j)
        fits->push_back(
            FitTau(pts, m, std::exp(edge[0] + (edge[1] - edge[0]) * j / kProfileSamples)));
}

// The spread (max - min, ppm) of the measurements of the minimum window, counted back from the
// newest measurement: a reading shown until the next measurement belongs to the time it was
// measured, so the value before the newest (60 s ago at a 60 s interval) is the oldest one in
// a window of two intervals, not the one before it.
double MinWindowSpread(const std::vector<Point>& pts, double minWindow, double spacing)
{
    double lo = INFINITY, hi = -INFINITY;
    for (const Point& p : pts)
    {
        if (p.x - pts.front().x > minWindow - spacing + 1e-6)
            break;
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    return hi >= lo ? hi - lo : NAN;
}
// The readings since the last change: the longest stretch, grown from the newest, that some
// curve still fits within the noise; a corner (the change) ends it: the older readings then
// add more to the residuals than their noise would (three standard deviations of a
// chi-square). The index into cands.
size_t ChooseStretch(const std::vector<Candidate>& cands, const std::vector<size_t>& lengths,
                     double noiseRef)
{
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
    return chosen;
}

// The noise of the same transmitter before the last change (another gas, correction words
// written): the residuals of the best curve over the newest stretch of its measurements before
// the change that one curve fits, with their degrees of freedom. A CO2 sensor's noise grows with
// its reading: scaled up to the level now (levelNow, ppm), never down. dof 0: none that counts
// (too few measurements, or none of this transmitter).
struct NoiseBefore
{
    double var = 0;  // ppm^2
    double dof = 0;
};

NoiseBefore NoiseBeforeChange(const ReadingSeries& series, const ApproachSettings& st, double now,
                              double maxGap, double levelNow)
{
    NoiseBefore before;
    const double change = series.LastChange();
    if (!std::isfinite(change))
        return before;
    const double end = std::nextafter(std::min(change, now), -INFINITY);
    const double from = std::max(end - kMaxSpan, series.TransmitterFrom());
    double gapEnd = NAN, newest = NAN, level = 0, measuredAt = NAN;
    const std::vector<Point> pts =
        Measurements(series, st, from, end, maxGap, &gapEnd, &newest, &level, &measuredAt);
    if (static_cast<double>(pts.size()) < kBeforeMinDof + 4)
        return before;
    const double interval = std::isfinite(st.measInterval) ? st.measInterval : 0;
    const std::vector<double> taus = TimeConstants(std::max(st.poll, interval));
    const std::vector<size_t> lengths = Lengths(pts.size());
    const std::vector<Candidate> cands = FitAll(pts, taus, lengths);
    const size_t chosen = ChooseStretch(cands, lengths, NoiseEstimate(pts));
    const double dof = static_cast<double>(lengths[chosen]) - 4;
    if (dof < kBeforeMinDof)
        return before;
    const double scale = std::max(1.0, levelNow / std::max(kLevelFloor, level));
    before.var = cands[chosen].bestRss / dof * scale * scale;
    before.dof = dof;
    return before;
}

// The noise variance of one reading for the fits of m measurements whose best leaves fewestRss:
// from the residuals once there are enough of them (whole-ppm readings that flicker between two
// values make the second differences overstate it), else no less than the second differences
// of all measurements since the change show (noiseRef). *forDrift: the same, its part above
// the readings' resolution at an upper confidence bound for the residuals' degrees of freedom,
// for the fastest drift allowed: four noisy measurements that happen to lie within a ppm or two
// of each other would otherwise rule out a drift they cannot tell.
// With the noise of the same transmitter before the change: unless the residuals show a larger
// one (at 95 % confidence), the two pool into one estimate with the degrees of freedom of both
// (*pooled); a few residuals alone say little of the noise.
double NoiseVariances(double fewestRss, size_t m, double noiseRef, const NoiseBefore& before,
                      double* forDrift, bool* pooled)
{
    const double floor = kNoiseFloor * kNoiseFloor;
    const double dofAfter = std::max(0.0, static_cast<double>(m) - 4);
    *pooled = before.dof > 0 && !(fewestRss / std::max(1.0, dofAfter) >
                                  std::max(floor, before.var) * FUpper(dofAfter, before.dof));
    if (*pooled)
    {
        const double dofBoth = before.dof + dofAfter;
        const double var = (before.var * before.dof + fewestRss) / dofBoth;
        *forDrift = floor + std::max(0.0, var - floor) * NoiseUpperFactor(dofBoth);
        return std::max(floor, var);
    }
    const double dof = std::max(1.0, static_cast<double>(m) - 4);
    const double seen =
        dof >= kResidualDof ? fewestRss / dof : std::max(noiseRef * noiseRef, fewestRss / dof);
    *forDrift = floor + std::max(0.0, seen - floor) * NoiseUpperFactor(dof);
    return std::max(floor, seen);
}

// Judges the fits of the chosen stretch of m measurements into *a: final value, remaining
// bound, drift shown and the fastest drift allowed, noise. True when only a straight line fits
// (no curve bounds the remaining term; its drift decides).
bool JudgeFits(const std::vector<Point>& pts, size_t m, const Candidate& c,
               const std::vector<double>& taus, double noiseRef, const NoiseBefore& before,
               double offset, ApproachFit* a, bool* pooled)
{
    double bestTau[2];  // the curve alone, with a drift
    std::vector<TauFit> fits = RefinedFits(pts, m, c, taus, bestTau);
    double fewestRss = c.bestRss;
    for (const TauFit& f : fits)
        fewestRss = std::min({fewestRss, f.curve.rss, f.drifted.rss});
    double varDrift = 0;
    const double var = NoiseVariances(fewestRss, m, noiseRef, before, &varDrift, pooled);
    a->noise = std::sqrt(var);
    const double allowed = fewestRss + kAllowed * var;
    for (bool withDrift : {false, true})
        if (std::isfinite(bestTau[withDrift]))
            AddProfile(pts, m, bestTau[withDrift], withDrift, allowed, &fits);
    // How far a coefficient of a fit may lie from its estimate, in standard deviations, for
    // the readings to allow it still: the residuals grow by the square of that.
    auto slack = [&](const Fit& f) { return std::sqrt(std::max(0.0, allowed - f.rss) / var); };

    // Every curve the readings allow bounds the remaining term; the best one gives the final
    // value. A drift beside a curve is told apart from the curve only when the curve bends
    // within the stretch (a time constant up to a third of it); a slower curve alone already
    // stands for a slow approach. Yet a drift against a slow approach flattens the readings
    // where the two cancel, and a faster curve alone then fits them too: so a drift beside a
    // curve up to kDriftTauReach times as slow as the stretch is long counts as well. The drift shown is that of
    // the best fit with a drift and must lie within the limit; the fastest drift the readings
    // allow (any time constant, any drift whose residuals stay within the allowed) must stay
    // below kDriftBoundFactor times it, so that a drift of twice the limit is ruled out.
    const double stretch = pts[m - 1].x;
    double bound = -INFINITY, bestRss = INFINITY, driftBound = 0;
    double driftShown = 0, driftRss = INFINITY, curveRss = INFINITY;
    const Fit* best = nullptr;
    auto consider = [&](const Fit& f, double tau, bool withDrift)
    {
        if (!f.ok || f.rss > allowed)
            return;
        if (withDrift && f.rss < driftRss)
        {
            driftRss = f.rss;
            driftShown = std::fabs(f.d);
        }
        if (!withDrift)
            curveRss = std::min(curveRss, f.rss);
        if (withDrift)
            driftBound =
                std::max(driftBound, std::fabs(f.d) + slack(f) * std::sqrt(f.varD * varDrift));
        if (withDrift && tau > stretch / 3)
            return;
        bound = std::max(bound, std::fabs(f.r) + kRemainingSigmas * std::sqrt(f.varR * var));
        if (f.rss < bestRss)
        {
            bestRss = f.rss;
            best = &f;
            a->tau = tau;
        }
    };
    for (const TauFit& f : fits)
    {
        consider(f.curve, f.tau, false);
        if (f.tau <= kDriftTauReach * stretch)
            consider(f.drifted, f.tau, true);
    }
    const bool lineAllowed = c.line.ok && c.line.rss <= allowed;
    if (lineAllowed && c.line.rss < bestRss)
    {
        best = &c.line;
        a->tau = INFINITY;
    }
    // Whole-ppm readings: the final value is known no closer than their resolution.
    a->remainingBound = std::isfinite(bound) ? bound + kNoiseFloor : INFINITY;
    if (best)
    {
        a->finalValue = best->c + offset;
        a->slope = best->d;
    }
    // A drift beside the curve is shown only when the readings need it: a curve alone that fits
    // nearly as well (within kDriftEvidence noise variances) shows none. Its uncertainty still
    // counts in the fastest drift allowed.
    if (curveRss <= driftRss + kDriftEvidence * var)
        driftShown = 0;
    if (lineAllowed)
    {
        if (c.line.rss < std::min(curveRss, driftRss + kDriftEvidence * var))
            driftShown = std::fabs(c.line.d);
        driftBound = std::max(driftBound, std::fabs(c.line.d) +
                                              slack(c.line) * std::sqrt(c.line.varD * varDrift));
    }
    // No fit with a drift (too few measurements for one beside a curve, and no line): the
    // readings cannot yet tell a drift.
    if (!std::isfinite(driftRss) && !lineAllowed)
        driftBound = INFINITY;
    a->driftBound = std::max(driftBound, driftShown);
    a->driftShown = driftShown;
    return lineAllowed && !std::isfinite(bound);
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
    double gapEnd = NAN, newest = NAN, offset = 0, measuredAt = now;
    const std::vector<Point> pts =
        Measurements(series, st, std::max(now - kMaxSpan, series.LastChange()), now, maxGap,
                     &gapEnd, &newest, &offset, &measuredAt);
    a.segmentStart = pts.empty() ? NAN : measuredAt - pts.back().x;
    // The minimum window is filled again after a gap.
    const double span = std::isnan(gapEnd) ? 0 : now - gapEnd;
    const bool stopped = pts.empty() || !(now - newest <= maxGap);
    if (stopped || span < a.minWindow || pts.size() < 3)
    {
        a.hold = ApproachHold::TooFew;
        a.waitMore = stopped ? a.minWindow : std::max(a.minWindow - span, st.poll);
        return a;
    }
    a.spread = MinWindowSpread(pts, a.minWindow, std::max(st.poll, interval));

    const std::vector<double> taus = TimeConstants(std::max(st.poll, interval));
    const std::vector<size_t> lengths = Lengths(pts.size());
    const std::vector<Candidate> cands = FitAll(pts, taus, lengths);
    // The noise the transmitter showed before the change stands in for the second differences
    // since, which a fast approach still bends, unless the readings since show more of it.
    const NoiseBefore before = NoiseBeforeChange(series, st, now, maxGap, offset);
    const ApproachFit unjudged = a;
    bool pooled = false;
    size_t m = 0;
    bool lineOnly = false;
    for (const bool withBefore : {true, false})
    {
        if (withBefore && before.dof <= 0)
            continue;
        const double noiseRef = withBefore
                                    ? std::sqrt(std::max(kNoiseFloor * kNoiseFloor, before.var))
                                    : NoiseEstimate(pts);
        const size_t chosen = ChooseStretch(cands, lengths, noiseRef);
        m = lengths[chosen];
        a = unjudged;
        a.points = m;
        a.segmentStart = measuredAt - pts[m - 1].x;
        lineOnly = JudgeFits(pts, m, cands[chosen], taus, noiseRef,
                             withBefore ? before : NoiseBefore{}, offset, &a, &pooled);
        if (pooled)
            break;
    }
    a.noiseBefore = pooled ? std::sqrt(before.var) : NAN;
    // Readings that fit one curve since the last change (or the first reading) need only the
    // minimum window; after a change the readings themselves show (a corner), more of them,
    // unless the noise is known from before the change.
    const size_t fewest = m < pts.size() && !pooled ? kMinAfterCorner : kMinMeasurements;
    if (now - a.segmentStart < a.minWindow || m < fewest)
    {
        // The change lies within the minimum window (or too few measurements since): wait for
        // more after the change.
        a.hold = ApproachHold::TooFew;
        a.waitMore = std::max(a.minWindow - (now - a.segmentStart),
                              (static_cast<double>(fewest - std::min(m, fewest))) *
                                  std::max(st.poll, interval));
    }
    else if (a.spread > st.band)
        a.hold = ApproachHold::Spread;
    else if (!(a.driftShown <= st.drift) || !(a.driftBound < kDriftBoundFactor * st.drift))
        a.hold = ApproachHold::Drift;
    else if (!(a.remainingBound <= st.band / 2) && !lineOnly)
        a.hold = ApproachHold::Remaining;
    else
        a.hold = ApproachHold::None;
    return a;
}

// stability_bench: how soon each stability rule calls a settling CO2 reading stable, and how
// often it does so too early, over a matrix of gas steps, time constants, measurement intervals,
// noise and drift. Simulated time: the transmitter measures every measurement interval (whole
// ppm, uniform noise), the program reads every poll interval and asks the rule after each
// reading, as brenta-cli verify --wait-stable does; the gas change marks the series, and the
// rule is asked from the first measurement of the new gas on. No sleeping; figures, not a
// test.
//
// Per case: t_stable / (t_phys + one measurement interval), where t_phys = tau * ln(2 * step /
// band) is when the noise-free reading enters the band around its final value for good. A
// "stable" is false when the reading the rule judged was still further than half the band from
// its final value, or when the reading drifts faster than the drift limit.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/reading_series.h"
#include "core/stability.h"

namespace
{
struct Case
{
    double step, tau, interval, noise, driftFactor;
};

struct Result
{
    double tStable = NAN;  // seconds after the gas step; NaN: never within the run
    bool falseStable = false;
};

constexpr double kFinal = 1000;  // ppm
double g_lead = 120;             // --lead: seconds of readings at the old value before the step
double g_noiseBefore = 1;        // --noise-before: the noise before the step, times the noise after
bool g_trace = false;            // --trace: every assessment of a single case

Result Run(const Case& c, const StabilitySettings& settings, int sign, unsigned seed)
{
    const double start = kFinal + sign * c.step;
    const double drift = c.driftFactor * settings.drift;  // ppm per minute
    auto truth = [&](double t)
    {
        const double approach = t < 0 ? start : kFinal + (start - kFinal) * std::exp(-t / c.tau);
        return approach + drift * (t + g_lead) / 60;
    };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-c.noise, c.noise);
    std::uniform_real_distribution<double> noiseBefore(-c.noise * g_noiseBefore,
                                                       c.noise * g_noiseBefore);
    std::uniform_real_distribution<double> phase(0, 1);
    const double measPhase = phase(rng) * c.interval, pollPhase = phase(rng) * settings.poll;
    const double tPhys = c.tau * std::log(std::max(1.0, 2 * c.step / settings.band));
    const double end = 3 * tPhys + 6 * c.interval + 400;

    ReadingSeries series;
    double measuredAt = -INFINITY, measTruth = start, measValue = start;
    double firstAfterStep = NAN;
    Result res;
    for (double t = -g_lead + pollPhase; t <= end; t += settings.poll)
    {
        // The newest measurement the transmitter has made by now.
        const double m = measPhase + std::floor((t - measPhase) / c.interval) * c.interval;
        if (m > measuredAt)
        {
            measuredAt = m;
            measTruth = truth(m);
            const double e = c.noise <= 0 ? 0 : m < 0 ? noiseBefore(rng) : noise(rng);
            measValue = std::round(measTruth + e);
            if (m >= 0 && std::isnan(firstAfterStep))
                firstAfterStep = t;
        }
        // The gas change marks the series (as the two-point sequence does): readings of the
        // old gas count for nothing after it.
        if (t >= 0 && series.LastChange() < 1000)
            series.MarkChange(1000);
        Reading r;
        r.monotonic = 1000 + t;
        r.wall = 1.7e9 + t;
        r.co2Avg = r.co2Raw = measValue;
        series.Add(r);
        // The rule is asked once the gas has reached the reading: before that a settled
        // reading of the old gas is indistinguishable from a settled new one.
        if (std::isnan(firstAfterStep))
            continue;
        const StabilityState st = AssessStability(series, settings, r.monotonic);
        if (g_trace)
            std::printf("t %6.1f value %7.1f true %8.2f kind %d hold %d final %8.2f bound %7.2f "
                        "tau %6.1f slope %6.2f drift %5.2f <= %5.2f noise %5.2f points %zu "
                        "since %6.1f before %5.2f\n",
                        t, measValue, measTruth, int(st.kind), int(st.approach.hold),
                        st.approach.finalValue, st.approach.remainingBound, st.approach.tau,
                        st.approach.slope, st.approach.driftShown, st.approach.driftBound,
                        st.approach.noise, st.approach.points, st.approach.segmentStart - 1000,
                        st.approach.noiseBefore);
        if (st.kind != StabilityKind::Stable)
            continue;
        res.tStable = t;
        res.falseStable =
            std::fabs(drift) > settings.drift ||
            std::fabs(measTruth - (kFinal + drift * (m + g_lead) / 60)) > settings.band / 2;
        break;
    }
    return res;
}

double TPhys(const Case& c, double band)
{
    return c.tau * std::log(std::max(1.0, 2 * c.step / band));
}

struct Tally
{
    std::vector<double> ratios;  // drift-free cases that became stable
    int never = 0;               // drift-free cases that never did
    int falseStable = 0;
    int runs = 0;
    void Add(const Case& c, const Result& r, double band)
    {
        ++runs;
        if (r.falseStable)
            ++falseStable;
        if (c.driftFactor > 0)
            return;
        if (std::isnan(r.tStable))
            ++never;
        else
            ratios.push_back(r.tStable / (TPhys(c, band) + c.interval));
    }
    double Median() const
    {
        if (ratios.empty())
            return NAN;
        std::vector<double> v = ratios;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double Worst() const
    {
        return ratios.empty() ? NAN : *std::max_element(ratios.begin(), ratios.end());
    }
};

// Calls run(k) for k in 0..count-1 on up to `threads` threads.
void RunAll(size_t count, int threads, const std::function<void(size_t)>& run)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(
            [&]
            {
                for (size_t k; (k = next++) < count;)
                    run(k);
            });
    for (std::thread& t : pool)
        t.join();
}

std::string Ratio(const Case& c, const Result& r, double band)
{
    char buf[32];
    if (std::isnan(r.tStable))
        return "never";
    std::snprintf(buf, sizeof buf, "%.2f%s", r.tStable / (TPhys(c, band) + c.interval),
                  r.falseStable ? "!" : "");
    return buf;
}
}  // namespace

int main(int argc, char** argv)
{
    int seeds = 1;
    bool perCase = false;
    double onlyInterval = 0;  // --interval S: only the cases of that measurement interval
    int threads = 1;          // --jobs J: runs on J threads at once
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc)
            seeds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--cases"))
            perCase = true;
        else if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--lead") && i + 1 < argc)
            g_lead = std::max(0.0, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--noise-before") && i + 1 < argc)
            g_noiseBefore = std::max(0.0, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--interval") && i + 1 < argc)
            onlyInterval = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--trace") && i + 6 < argc)
        {
            // --trace STEP TAU INTERVAL NOISE DRIFT SIGN [SEED]: one case, every assessment.
            g_trace = true;
            const Case c{std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3]),
                         std::atof(argv[i + 4]), std::atof(argv[i + 5])};
            StabilitySettings a;
            a.rule = StabilityRule::Approach;
            a = ResolveStabilitySettings(a, c.interval);
            const unsigned seed = i + 7 < argc ? unsigned(std::atol(argv[i + 7])) : 1234u;
            const Result r = Run(c, a, std::atoi(argv[i + 6]), seed);
            std::printf("t_stable %.1f false %d\n", r.tStable, r.falseStable);
            return 0;
        }
        else
        {
            std::fprintf(stderr,
                         "usage: stability_bench [--seeds N] [--cases] [--interval S] [--jobs J] "
                         "[--lead S] [--noise-before F]\n");
            return 2;
        }
    }
    StabilitySettings base;  // the defaults: band 15 ppm, drift 5 ppm/min, poll 2 s
    StabilitySettings approach = base, window = base;
    approach.rule = StabilityRule::Approach;
    window.rule = StabilityRule::Window;

    const double steps[] = {50, 150, 500, 1500};
    const double taus[] = {10, 20, 60, 120};
    const double intervals[] = {2, 15, 60};
    const double noises[] = {0, 2, 5};
    const double drifts[] = {0, 2, 5};

    // Every run of the matrix: its case, direction and noise seed (the same for both rules).
    struct Job
    {
        Case c;
        size_t ii, ni;
        int sign, seedIndex;
        unsigned seed;
        Result approach, window;
    };
    std::vector<Job> jobs;
    int n = 0;
    for (size_t ii = 0; ii < 3; ++ii)
        for (size_t ni = 0; ni < 3; ++ni)
            for (double step : steps)
                if (onlyInterval > 0 && intervals[ii] != onlyInterval)
                    n += 4 * 3 * seeds;  // the same seeds for the cases run
                else
                    for (double tau : taus)
                        for (double drift : drifts)
                            for (int s = 0; s < seeds; ++s)
                            {
                                const int sign = (n++ % 2) ? 1 : -1;
                                jobs.push_back({{step, tau, intervals[ii], noises[ni], drift},
                                                ii,
                                                ni,
                                                sign,
                                                s,
                                                1234u + 7919u * n,
                                                {},
                                                {}});
                            }
    RunAll(jobs.size(), threads,
           [&](size_t k)
           {
               Job& j = jobs[k];
               j.approach =
                   Run(j.c, ResolveStabilitySettings(approach, j.c.interval), j.sign, j.seed);
               j.window = Run(j.c, ResolveStabilitySettings(window, j.c.interval), j.sign, j.seed);
           });

    // Summaries per measurement interval and noise, per seed, and over all.
    Tally all[2], group[3][3][2];
    std::vector<Tally> perSeed(2 * seeds);
    if (perCase)
        std::printf("| step ppm | tau s | interval s | noise ppm | drift x | t_phys s | "
                    "approach | window | sign, seed |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const Job& j : jobs)
    {
        const double band = approach.band;
        all[0].Add(j.c, j.approach, band);
        all[1].Add(j.c, j.window, band);
        group[j.ii][j.ni][0].Add(j.c, j.approach, band);
        group[j.ii][j.ni][1].Add(j.c, j.window, band);
        perSeed[2 * j.seedIndex].Add(j.c, j.approach, band);
        perSeed[2 * j.seedIndex + 1].Add(j.c, j.window, band);
        if (perCase)
            std::printf("| %.0f | %.0f | %.0f | %.0f | %.0f | %.1f | %s | %s | %d %u |\n", j.c.step,
                        j.c.tau, j.c.interval, j.c.noise, j.c.driftFactor, TPhys(j.c, band),
                        Ratio(j.c, j.approach, band).c_str(), Ratio(j.c, j.window, band).c_str(),
                        j.sign, j.seed);
    }
    if (perCase)
        std::printf("\n(! marks a false \"stable\")\n\n");

    std::printf("t_stable / (t_phys + one measurement interval), drift-free cases; false "
                "\"stable\" over all cases (%d seed%s per case)\n\n",
                seeds, seeds > 1 ? "s" : "");
    std::printf("| interval s | noise ppm | approach median | approach worst | approach false | "
                "window median | window worst | window false |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (size_t ii = 0; ii < 3; ++ii)
        for (size_t ni = 0; ni < 3; ++ni)
        {
            const Tally& a = group[ii][ni][0];
            const Tally& w = group[ii][ni][1];
            std::printf("| %.0f | %.0f | %.2f | %.2f%s | %d | %.2f | %.2f%s | %d |\n",
                        intervals[ii], noises[ni], a.Median(), a.Worst(),
                        a.never ? " (never: some)" : "", a.falseStable, w.Median(), w.Worst(),
                        w.never ? " (never: some)" : "", w.falseStable);
        }
    std::printf("| all | all | %.2f | %.2f | %d | %.2f | %.2f | %d |\n", all[0].Median(),
                all[0].Worst(), all[0].falseStable, all[1].Median(), all[1].Worst(),
                all[1].falseStable);
    std::printf("\nPer seed (median / worst / false; approach, window):");
    for (int k = 0; k < seeds; ++k)
        std::printf("%s seed %d: %.2f / %.2f / %d, %.2f / %.2f / %d", k ? ";" : "", k + 1,
                    perSeed[2 * k].Median(), perSeed[2 * k].Worst(), perSeed[2 * k].falseStable,
                    perSeed[2 * k + 1].Median(), perSeed[2 * k + 1].Worst(),
                    perSeed[2 * k + 1].falseStable);
    std::printf("\n");
    std::printf("\nruns: %d per rule; drift-free runs never stable: approach %d, window %d\n",
                all[0].runs, all[0].never, all[1].never);
    return 0;
}

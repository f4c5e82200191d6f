#pragma once
// The readings of a session over time: every value read is appended with its monotonic and
// wall-clock time, and statistics over a trailing window of the averaged CO2 reading are taken
// from it. Bounded: when full, the oldest reading drops out. Window-free and pure (times are
// passed in), so the rule that builds on it is tested with made-up series.
//
// Thread: not synchronised; the thread that reads the values owns it.

#include <cmath>
#include <cstddef>
#include <vector>

struct MeasuredValues;

// One value read. A value the answer did not carry is NaN.
struct Reading
{
    double monotonic = 0;  // seconds on a steady clock (only differences count)
    double wall = 0;       // seconds since the epoch, for showing clock time and exporting
    double humidity = NAN;
    double temperature = NAN;
    double co2Raw = NAN;  // ppm, unaveraged
    double co2Avg = NAN;  // ppm, averaged: the reading the statistics and a calibration use
};

// Figures of the averaged CO2 reading over a trailing window; readings without it skipped.
struct WindowStatistics
{
    size_t count = 0;    // readings that carried the averaged CO2 value
    double first = NAN;  // monotonic time of the oldest and newest of them
    double last = NAN;
    double span = 0;    // last - first, seconds (0 for fewer than two)
    double mean = NAN;  // ppm
    double sd = NAN;    // ppm, sample standard deviation (0 for a single reading)
    double min = NAN, max = NAN;
    double slope = NAN;  // ppm per minute, least squares (NaN for fewer than two readings
                         // or when all lie at one instant)
    double maxGap = 0;   // longest time between two consecutive counted readings, seconds
};

class ReadingSeries
{
public:
    // 24 h at a reading every 0.5 s, with room to spare.
    static constexpr size_t kDefaultCapacity = 180000;

    explicit ReadingSeries(size_t capacity = kDefaultCapacity);

    void Add(const Reading& r);
    // A value read at the given times.
    void Add(double monotonic, double wall, const MeasuredValues& v);
    void Clear();

    // Marks that the readings taken so far no longer count for what follows (correction words
    // written, another port, another gas): statistics and the stability rule start after it.
    // The readings stay for plots of the history. monotonic: the time of the change (a reading
    // at that very time counts as after it).
    void MarkChange(double monotonic);
    // The same, and the readings before it are of another transmitter (another port, another
    // serial number): nothing of them says anything about the one read now.
    void MarkOtherTransmitter(double monotonic);
    // The time of the last mark; -infinity when there is none.
    double LastChange() const { return m_lastChange; }
    // The time from which the readings are of the transmitter read now; -infinity: all.
    double TransmitterFrom() const { return m_transmitterFrom; }

    size_t Size() const { return m_ring.size(); }
    size_t Capacity() const { return m_capacity; }
    // Bytes held for the readings now (grows with them up to the capacity).
    size_t MemoryBytes() const { return m_ring.capacity() * sizeof(Reading); }
    bool Empty() const { return m_ring.empty(); }
    // i = 0 is the oldest reading kept.
    const Reading& At(size_t i) const
    {
        // i < Size() <= capacity, so one subtraction wraps it (no division per reading).
        const size_t k = m_start + i;
        return m_ring[k < m_ring.size() ? k : k - m_ring.size()];
    }
    const Reading& Newest() const { return At(Size() - 1); }
    // Index of the first reading at or after the monotonic time t (Size() when none).
    size_t LowerBound(double t) const;

    // Over the readings with from <= monotonic <= to, none before the last change.
    WindowStatistics Statistics(double from, double to) const;

private:
    size_t m_capacity;
    std::vector<Reading> m_ring;  // fills up to m_capacity, then the oldest is overwritten
    size_t m_start = 0;           // where the oldest is (0 until the ring is full)
    double m_lastChange = -INFINITY;
    double m_transmitterFrom = -INFINITY;
};

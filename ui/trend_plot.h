#pragma once
// The trend of the CO2 readings over time, drawn by this program (no charting library is
// packaged for both platforms): the averaged and the unaveraged CO2 over the last 10 min,
// 1 h or 24 h, local clock time on the x axis, ppm autoscaled with round ticks, and the
// stability window with its band. A long series is drawn as one min/max pair per pixel column,
// so a full day costs about as much as a few minutes. GUI thread only.

#include <wx/window.h>

#include "core/reading_series.h"
#include "core/stability.h"

class wxDC;

class TrendPlot : public wxWindow
{
public:
    TrendPlot(wxWindow* parent, wxWindowID id, const wxSize& minSize);

    // Not owned; null draws an empty plot.
    void SetSeries(const ReadingSeries* series) { m_series = series; }
    // Seconds shown, up to the newest reading.
    void SetSpan(double seconds) { m_span = seconds; }
    double GetSpan() const { return m_span; }
    // The stability window and band to mark (window 0: none).
    void SetStability(const StabilitySettings& settings) { m_stability = settings; }
    // Only the averaged CO2 (the small strip of the calibration dialog).
    void SetCompact(bool compact) { m_compact = compact; }

    // Draws into any device context of the given size (the paint handler and the benchmark).
    void Draw(wxDC& dc, const wxSize& size) const;

private:
    void OnPaint(wxPaintEvent& event);

    const ReadingSeries* m_series = nullptr;
    double m_span = 600;
    StabilitySettings m_stability{};
    bool m_compact = false;
};

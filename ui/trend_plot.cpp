#include "ui/trend_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/settings.h>

#include "core/trend_columns.h"

TrendPlot::TrendPlot(wxWindow* parent, wxWindowID id, const wxSize& minSize)
    : wxWindow(parent, id, wxDefaultPosition, minSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_SUNKEN)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(minSize);
    Bind(wxEVT_PAINT, &TrendPlot::OnPaint, this);
}

void TrendPlot::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

namespace
{

// The plot area in pixels and the time and value scales that map onto it.
struct PlotArea
{
    int left = 0, right = 0, top = 0, bottom = 0, textH = 0;
    double from = 0, span = 1;  // monotonic seconds of the left edge, seconds across
    AxisTicks ticks;
    int Width() const { return right - left; }
    int YOf(double v) const
    {
        return bottom - static_cast<int>(
                            std::lround((v - ticks.lo) / (ticks.hi - ticks.lo) * (bottom - top)));
    }
    int XOf(double t) const
    {
        return left + static_cast<int>(std::lround((t - from) / span * Width()));
    }
};

void DrawNoReading(wxDC& dc, const PlotArea& a)
{
    dc.SetTextForeground(*wxLIGHT_GREY);
    dc.DrawText(_("Noch kein Messwert"), a.left + 4, a.top + 4);
}

// The lowest and highest value of the columns (infinite when none has a value).
void ExtendRange(const std::vector<ColumnRange>& cols, double* lo, double* hi)
{
    for (const ColumnRange& c : cols)
        if (!std::isnan(c.min))
        {
            *lo = std::min(*lo, c.min);
            *hi = std::max(*hi, c.max);
        }
}

// The stability window, shaded, with the band around its mean.
void DrawStabilityWindow(wxDC& dc, const PlotArea& a, double windowStart, double mean, double band)
{
    const int x0 = std::max(a.left, a.XOf(windowStart));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(232, 240, 255)));
    dc.DrawRectangle(x0, a.top, a.right - x0, a.bottom - a.top);
    dc.SetBrush(wxBrush(wxColour(200, 230, 200)));
    const int y0 = a.YOf(mean + band / 2);
    const int y1 = a.YOf(mean - band / 2);
    dc.DrawRectangle(x0, y0, a.right - x0, std::max(1, y1 - y0));
}

// Grid lines at the value ticks, labelled in ppm on the left unless compact.
void DrawValueGrid(wxDC& dc, const PlotArea& a, bool labels)
{
    dc.SetPen(wxPen(wxColour(220, 220, 220)));
    for (double v = a.ticks.lo; v <= a.ticks.hi + a.ticks.step / 2; v += a.ticks.step)
    {
        const int y = a.YOf(v);
        dc.DrawLine(a.left, y, a.right, y);
        if (labels)
        {
            const wxString label = wxString::Format(wxT("%g"), v);
            dc.DrawText(label, a.left - 4 - dc.GetTextExtent(label).x, y - a.textH / 2);
        }
    }
}

// A tick every 2 or 10 minutes or 3 hours, on whole local clock times, labelled below.
// toWall is the clock time of the right edge.
void DrawTimeAxis(wxDC& dc, const PlotArea& a, double toWall)
{
    const int tickMinutes = a.span <= 600 ? 2 : a.span <= 3600 ? 10 : 180;
    const double fromWall = toWall - a.span;
    const double to = a.from + a.span;
    // The first whole tick time, then every tickMinutes (a change of daylight saving inside the
    // span shifts the labels by that hour until the next draw).
    double first = std::ceil(fromWall / 60) * 60;
    for (int i = 0; i < tickMinutes; ++i, first += 60)
    {
        const wxDateTime::Tm tm = wxDateTime(static_cast<time_t>(first)).GetTm();
        if ((tm.hour * 60 + tm.min) % tickMinutes == 0)
            break;
    }
    for (double w = first; w <= toWall; w += tickMinutes * 60.0)
    {
        const wxDateTime::Tm tm = wxDateTime(static_cast<time_t>(w)).GetTm();
        const int x = a.XOf(w - toWall + to);
        dc.DrawLine(x, a.top, x, a.bottom);
        const wxString label = wxString::Format(wxT("%02d:%02d"), tm.hour, tm.min);
        const int tw = dc.GetTextExtent(label).x;
        dc.DrawText(label, std::clamp(x - tw / 2, a.left, a.right - tw), a.bottom + 4);
    }
}

// A trace: per column a vertical stroke from min to max, joined to the next column.
void DrawTrace(wxDC& dc, const PlotArea& a, const std::vector<ColumnRange>& cols,
               const wxColour& colour)
{
    std::vector<wxPoint> points;
    points.reserve(cols.size() * 2);
    dc.SetPen(wxPen(colour, 1));
    for (size_t i = 0; i < cols.size(); ++i)
    {
        if (std::isnan(cols[i].min))
            continue;
        const int x = a.left + static_cast<int>(i);
        points.emplace_back(x, a.YOf(cols[i].min));
        if (cols[i].max != cols[i].min)
            points.emplace_back(x, a.YOf(cols[i].max));
    }
    if (points.size() >= 2)
        dc.DrawLines(static_cast<int>(points.size()), points.data());
    else if (points.size() == 1)
        dc.DrawPoint(points[0]);
}

void DrawLegend(wxDC& dc, const PlotArea& a)
{
    const wxString avg = _("CO2 gemittelt");
    const wxString raw = _("CO2 ungemittelt");
    int x = a.left + 6;
    dc.SetTextForeground(wxColour(20, 60, 200));
    dc.DrawText(avg, x, a.top + 2);
    x += dc.GetTextExtent(avg).x + 12;
    dc.SetTextForeground(wxColour(240, 150, 60));
    dc.DrawText(raw, x, a.top + 2);
}

}  // namespace

void TrendPlot::Draw(wxDC& dc, const wxSize& size) const
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxBLACK);
    PlotArea a;
    a.textH = dc.GetCharHeight();
    a.left = m_compact ? 4 : dc.GetTextExtent(wxT("00000")).x + 8;
    a.right = size.x - 6;
    a.top = 4 + (m_compact ? 0 : a.textH / 2);
    a.bottom = size.y - (m_compact ? 4 : a.textH + 8);
    if (a.Width() < 10 || a.bottom - a.top < 10)
        return;
    if (!m_series || m_series->Empty())
        return DrawNoReading(dc, a);
    const Reading& newest = m_series->Newest();
    const double to = newest.monotonic;
    a.from = to - m_span;
    a.span = m_span;

    // Both traces in one pass over the series.
    std::vector<ColumnRange> avg, raw;
    ReduceToColumns(*m_series, a.from, to + 1e-6, a.Width(), &Reading::co2Avg, &avg,
                    &Reading::co2Raw, m_compact ? nullptr : &raw);
    double lo = INFINITY, hi = -INFINITY;
    ExtendRange(avg, &lo, &hi);
    ExtendRange(raw, &lo, &hi);
    // The band around the window's mean belongs on the scale too.
    WindowStatistics window;
    if (m_stability.window > 0)
    {
        window = m_series->Statistics(to - m_stability.window, to);
        if (window.count > 0)
        {
            lo = std::min(lo, window.mean - m_stability.band / 2);
            hi = std::max(hi, window.mean + m_stability.band / 2);
        }
    }
    if (!std::isfinite(lo))
        return DrawNoReading(dc, a);
    a.ticks = RoundTicks(lo, hi, m_compact ? 3 : std::max(3, (a.bottom - a.top) / (2 * a.textH)));

    if (m_stability.window > 0 && window.count > 0)
        DrawStabilityWindow(dc, a, to - m_stability.window, window.mean, m_stability.band);
    DrawValueGrid(dc, a, !m_compact);
    if (!m_compact)
        DrawTimeAxis(dc, a, newest.wall);
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(a.left, a.top, a.Width() + 1, a.bottom - a.top + 1);
    if (!m_compact)
        DrawTrace(dc, a, raw, wxColour(240, 150, 60));
    DrawTrace(dc, a, avg, wxColour(20, 60, 200));
    if (!m_compact)
        DrawLegend(dc, a);
}

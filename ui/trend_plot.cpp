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

void TrendPlot::Draw(wxDC& dc, const wxSize& size) const
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    dc.SetTextForeground(*wxBLACK);
    const int textH = dc.GetCharHeight();
    const int left = m_compact ? 4 : dc.GetTextExtent(wxT("00000")).x + 8;
    const int right = size.x - 6;
    const int top = 4 + (m_compact ? 0 : textH / 2);
    const int bottom = size.y - (m_compact ? 4 : textH + 8);
    const int width = right - left;
    if (width < 10 || bottom - top < 10)
        return;

    if (!m_series || m_series->Empty())
    {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText(_("Noch kein Messwert"), left + 4, top + 4);
        return;
    }
    const Reading& newest = m_series->Newest();
    const double to = newest.monotonic;
    const double from = to - m_span;
    const double toWall = newest.wall;  // clock time of the right edge

    // Both traces in one pass over the series.
    std::vector<ColumnRange> avg, raw;
    ReduceToColumns(*m_series, from, to + 1e-6, width, &Reading::co2Avg, &avg, &Reading::co2Raw,
                    m_compact ? nullptr : &raw);
    double lo = INFINITY, hi = -INFINITY;
    for (const std::vector<ColumnRange>* cols : {&avg, &raw})
        for (const ColumnRange& c : *cols)
            if (!std::isnan(c.min))
            {
                lo = std::min(lo, c.min);
                hi = std::max(hi, c.max);
            }

    // The band around the window's mean belongs on the scale too.
    const bool marks = m_stability.window > 0;
    WindowStatistics window;
    if (marks)
    {
        window = m_series->Statistics(to - m_stability.window, to);
        if (window.count > 0)
        {
            lo = std::min(lo, window.mean - m_stability.band / 2);
            hi = std::max(hi, window.mean + m_stability.band / 2);
        }
    }
    if (!std::isfinite(lo))
    {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText(_("Noch kein Messwert"), left + 4, top + 4);
        return;
    }
    const AxisTicks ticks =
        RoundTicks(lo, hi, m_compact ? 3 : std::max(3, (bottom - top) / (2 * textH)));
    auto yOf = [&](double v)
    {
        return bottom - static_cast<int>(
                            std::lround((v - ticks.lo) / (ticks.hi - ticks.lo) * (bottom - top)));
    };
    auto xOf = [&](double t)
    { return left + static_cast<int>(std::lround((t - from) / m_span * width)); };

    // The stability window, shaded, with the band around its mean.
    if (marks && window.count > 0)
    {
        const int x0 = std::max(left, xOf(to - m_stability.window));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(232, 240, 255)));
        dc.DrawRectangle(x0, top, right - x0, bottom - top);
        dc.SetBrush(wxBrush(wxColour(200, 230, 200)));
        const int y0 = yOf(window.mean + m_stability.band / 2);
        const int y1 = yOf(window.mean - m_stability.band / 2);
        dc.DrawRectangle(x0, y0, right - x0, std::max(1, y1 - y0));
    }

    // Grid and labels: ppm on the left, clock time below.
    dc.SetPen(wxPen(wxColour(220, 220, 220)));
    for (double v = ticks.lo; v <= ticks.hi + ticks.step / 2; v += ticks.step)
    {
        const int y = yOf(v);
        dc.DrawLine(left, y, right, y);
        if (!m_compact)
        {
            const wxString label = wxString::Format(wxT("%g"), v);
            dc.DrawText(label, left - 4 - dc.GetTextExtent(label).x, y - textH / 2);
        }
    }
    if (!m_compact)
    {
        // A tick every 2 or 10 minutes or 3 hours, on whole local clock times.
        const int tickMinutes = m_span <= 600 ? 2 : m_span <= 3600 ? 10 : 180;
        const double fromWall = toWall - m_span;
        // The first whole tick time, then every tickMinutes (a change of daylight saving
        // inside the span shifts the labels by that hour until the next draw).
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
            const int x = xOf(w - toWall + to);
            dc.DrawLine(x, top, x, bottom);
            const wxString label = wxString::Format(wxT("%02d:%02d"), tm.hour, tm.min);
            const int tw = dc.GetTextExtent(label).x;
            dc.DrawText(label, std::clamp(x - tw / 2, left, right - tw), bottom + 4);
        }
    }
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(left, top, width + 1, bottom - top + 1);

    // The traces: per column a vertical stroke from min to max, joined to the next column.
    auto trace = [&](const std::vector<ColumnRange>& cols, const wxColour& colour)
    {
        std::vector<wxPoint> points;
        points.reserve(cols.size() * 2);
        auto flush = [&]
        {
            if (points.size() >= 2)
                dc.DrawLines(static_cast<int>(points.size()), points.data());
            else if (points.size() == 1)
                dc.DrawPoint(points[0]);
            points.clear();
        };
        dc.SetPen(wxPen(colour, 1));
        for (size_t i = 0; i < cols.size(); ++i)
        {
            if (std::isnan(cols[i].min))
                continue;
            const int x = left + static_cast<int>(i);
            points.emplace_back(x, yOf(cols[i].min));
            if (cols[i].max != cols[i].min)
                points.emplace_back(x, yOf(cols[i].max));
        }
        flush();
    };
    if (!m_compact)
        trace(raw, wxColour(240, 150, 60));
    trace(avg, wxColour(20, 60, 200));

    if (!m_compact)
    {
        // Legend.
        const wxString a = _("CO2 gemittelt");
        const wxString r = _("CO2 ungemittelt");
        int x = left + 6;
        dc.SetTextForeground(wxColour(20, 60, 200));
        dc.DrawText(a, x, top + 2);
        x += dc.GetTextExtent(a).x + 12;
        dc.SetTextForeground(wxColour(240, 150, 60));
        dc.DrawText(r, x, top + 2);
    }
}

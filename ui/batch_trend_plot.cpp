/*
 * Plots several series on one common scale. Draw() takes the newest reading of all lines as the
 * right edge, reduces each series to one lowest and highest value per pixel column, and fits the
 * value axis to these before it draws grid, curves and legend. The series are read through plain
 * pointers at each repaint, so they must live as long as they are set.
 */
#include "ui/batch_trend_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/dcbuffer.h>
#include <wx/intl.h>
#include <wx/settings.h>

#include "core/trend_columns.h"

BatchTrendPlot::BatchTrendPlot(wxWindow* parent, wxWindowID id, const wxSize& minSize)
    : wxWindow(parent, id, wxDefaultPosition, minSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_SUNKEN)
{
    // wxAutoBufferedPaintDC requires this style; it also keeps the system from erasing the
    // background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(minSize);
    Bind(wxEVT_PAINT, &BatchTrendPlot::OnPaint, this);
}

void BatchTrendPlot::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

wxColour BatchTrendPlot::LineColour(size_t i)
{
    static const unsigned char rgb[][3] = {{31, 119, 180},  {214, 39, 40},   {44, 160, 44},
                                           {255, 127, 14},  {148, 103, 189}, {140, 86, 75},
                                           {227, 119, 194}, {23, 190, 207}};
    const unsigned char* c = rgb[i % (sizeof rgb / sizeof rgb[0])];
    return wxColour(c[0], c[1], c[2]);
}

namespace
{
struct Scale
{
    int left, right, top, bottom;
    double from, span;
    AxisTicks ticks;
    int X(double t) const { return left + int(std::lround((t - from) / span * (right - left))); }
    int Y(double v) const
    {
        // Pixels count downwards, so the value is taken off the bottom: with top 0, bottom 200 and
        // ticks from 400 to 800, 600 lands on 100. Ticks with hi equal to lo would divide by zero.
        return bottom - int(std::lround((v - ticks.lo) / (ticks.hi - ticks.lo) * (bottom - top)));
    }
};

void DrawLine(wxDC& dc, const Scale& s, const std::vector<ColumnRange>& cols, const wxColour& c)
{
    dc.SetPen(wxPen(c, 2));
    bool have = false;
    wxPoint last;
    for (size_t x = 0; x < cols.size(); ++x)
    {
        // NaN marks a column without readings. It is skipped and last is kept, so the curve
        // bridges the gap with a straight line.
        if (std::isnan(cols[x].min))
            continue;
        const wxPoint top(s.left + int(x), s.Y(cols[x].max));
        const wxPoint bottom(s.left + int(x), s.Y(cols[x].min));
        if (have)
            dc.DrawLine(last, bottom);
        dc.DrawLine(top, bottom);
        last = top;
        have = true;
    }
}
}  // namespace

void BatchTrendPlot::Draw(wxDC& dc, const wxSize& size) const
{
    dc.SetBackground(wxBrush(*wxWHITE));
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int textH = dc.GetCharHeight();
    // Stays at minus infinity when no line has a reading, which the test below turns into the
    // placeholder text.
    double to = -std::numeric_limits<double>::infinity();
    for (const Line& l : m_lines)
        if (l.series && !l.series->Empty())
            to = std::max(to, l.series->Newest().monotonic);
    Scale s{textH * 4, size.x - 8, textH, size.y - textH * 2, 0, m_span, {}};
    if (!std::isfinite(to) || s.right - s.left < 10 || s.bottom - s.top < 10)
    {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText(_("Noch kein Messwert"), 8, 8);
        return;
    }
    s.from = to - m_span;
    const int columns = s.right - s.left;
    std::vector<std::vector<ColumnRange>> cols;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Line& l : m_lines)
    {
        // A line without a series still gets an empty entry, so that cols[i] belongs to
        // m_lines[i]. The tiny addition puts the end of the range just past the newest reading.
        cols.push_back(
            l.series ? ReduceToColumns(*l.series, s.from, to + 1e-9, columns, &Reading::co2Avg)
                     : std::vector<ColumnRange>());
        for (const ColumnRange& c : cols.back())
            if (!std::isnan(c.min))
                lo = std::min(lo, c.min), hi = std::max(hi, c.max);
    }
    // Readings may exist without one usable value; the axis then starts from zero instead of
    // infinities.
    if (!std::isfinite(lo))
        lo = hi = 0;
    s.ticks = RoundTicks(lo, hi, std::max(2, (s.bottom - s.top) / (textH * 2)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetPen(wxPen(wxColour(220, 220, 220)));
    // Half a step of slack keeps the top grid line when repeated adding of step overshoots hi by a
    // rounding error.
    for (double v = s.ticks.lo; v <= s.ticks.hi + s.ticks.step / 2; v += s.ticks.step)
    {
        const int y = s.Y(v);
        dc.DrawLine(s.left, y, s.right, y);
        const wxString label = wxString::Format(wxT("%g"), v);
        dc.DrawText(label, s.left - 4 - dc.GetTextExtent(label).x, y - textH / 2);
    }
    int legendX = s.left;
    for (size_t i = 0; i < m_lines.size(); ++i)
    {
        DrawLine(dc, s, cols[i], LineColour(i));
        dc.SetTextForeground(LineColour(i));
        dc.DrawText(m_lines[i].label, legendX, s.bottom + textH / 2);
        legendX += dc.GetTextExtent(m_lines[i].label).x + textH;
    }
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(wxT("ppm"), 2, 0);
}

#pragma once
// The shared trend of the window for several transmitters: the averaged CO2 of every row over
// the last minutes, one line and one colour per transmitter, its port in the legend. The series
// are the window's own copies of each row's readings (the rows' sessions live on their worker
// threads). GUI thread only.

#include <vector>

#include <wx/string.h>
#include <wx/window.h>

#include "core/reading_series.h"

class wxDC;

class BatchTrendPlot : public wxWindow
{
public:
    BatchTrendPlot(wxWindow* parent, wxWindowID id, const wxSize& minSize);

    struct Line
    {
        wxString label;
        const ReadingSeries* series = nullptr;  // not owned
    };
    void SetLines(std::vector<Line> lines) { m_lines = std::move(lines); }
    // Seconds shown, up to the newest reading of any line.
    void SetSpan(double seconds) { m_span = seconds; }

    // The colour of line i (also the row's mark in the table).
    static wxColour LineColour(size_t i);

    // Draws into any device context of the given size (the paint handler and the benchmark).
    void Draw(wxDC& dc, const wxSize& size) const;

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<Line> m_lines;
    double m_span = 600;
};

#pragma once
// The window that ends a calibration or verification: a headline with the verdict, a table of
// as found and as left against the tolerance, the correction words written, the report's
// number and "Bericht oeffnen", which opens the report in the desktop's browser. Modeless: the
// technician may keep it open while working on. GUI thread only.

#include <functional>
#include <vector>

#include <wx/dialog.h>

#include "core/operation_outcome.h"
#include "record/service_store.h"

class wxSizer;
class wxStaticText;

class CalibrationResultDlg : public wxDialog
{
public:
    enum
    {
        ID_OPEN_REPORT = 10300,
        ID_HEADLINE = 10301,
    };

    // One row of the table: a label and its cells. A judged row has four cells (reading,
    // deviation, permitted error, verdict); any other row one value.
    struct Row
    {
        wxString label;
        std::vector<wxString> cells;
        bool judged = false;
    };

    // opener opens a file in the desktop's browser; true when it could.
    CalibrationResultDlg(wxWindow* parent, const OperationOutcome& outcome,
                         const ServiceRecordResult& record,
                         std::function<bool(const wxString&)> opener);

    // "Kalibration bestanden", "Pruefung nicht bestanden" ...: the verdict of the operation
    // (a calibration by its as-left readings, a check by its as-found reading).
    static wxString Headline(const OperationOutcome& outcome);
    static std::vector<Row> Rows(const OperationOutcome& outcome,
                                 const ServiceRecordResult& record);

    // The headline and the table as text, one row a line and its cells after tabs (tests).
    wxString GetSummary() const { return m_summary; }
    wxString GetHeadline() const { return m_headline; }
    // The table's cells in the order they were laid out (tests).
    const std::vector<wxStaticText*>& GetCells() const { return m_cells; }

private:
    static Row JudgedRow(const wxString& label, double reading, double reference, double permitted,
                         CheckVerdict verdict, const wxString& note);
    wxSizer* BuildTable();
    void OnOpenReport(wxCommandEvent& event);

    wxString m_headline;
    wxString m_summary;
    std::vector<Row> m_rows;
    std::vector<wxStaticText*> m_cells;
    wxStaticText* m_headlineCtrl = nullptr;
    wxString m_reportPath;
    std::function<bool(const wxString&)> m_opener;
};

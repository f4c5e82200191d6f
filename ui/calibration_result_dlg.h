#pragma once
// The window that ends a calibration or verification: as found and as left against the
// tolerance, the correction words written, the report's number and "Bericht oeffnen", which
// opens the report in the desktop's browser. Modeless: the technician may keep it open while
// working on. GUI thread only.

#include <functional>

#include <wx/dialog.h>

#include "core/operation_outcome.h"
#include "core/service_log.h"

class CalibrationResultDlg : public wxDialog
{
public:
    enum
    {
        ID_OPEN_REPORT = 10300,
        ID_SUMMARY = 10301,
    };

    // opener opens a file in the desktop's browser; true when it could.
    CalibrationResultDlg(wxWindow* parent, const OperationOutcome& outcome,
                         const ServiceRecordResult& record,
                         std::function<bool(const wxString&)> opener);

    // The text the window shows (for the tests).
    wxString GetSummary() const { return m_summary; }

private:
    void OnOpenReport(wxCommandEvent& event);

    wxString m_summary;
    wxString m_reportPath;
    std::function<bool(const wxString&)> m_opener;
};

#pragma once
// The third step of the two-point calibration: the planned correction before anything is
// written. Reading and corrected value at both gases, offset and gain before and after, the
// verdicts as found; "&Speichern" (wxID_OK) writes, "&Abbrechen" (the default) writes nothing.
// GUI thread only.

#include <wx/dialog.h>

#include "core/transmitter_ui.h"

class TwoPointPlanDlg : public wxDialog
{
public:
    // Window identifiers of the figures (for tests and screen readers).
    enum
    {
        ID_FIGURES = 10090,
    };

    TwoPointPlanDlg(wxWindow* parent, const TwoPointPlan& plan);

    // The figures as shown, one "label\tvalue" line each.
    static wxString FiguresText(const TwoPointPlan& plan);
};

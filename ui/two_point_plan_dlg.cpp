#include "ui/two_point_plan_dlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{

// One gas: its reference, the reading as found with its verdict, and the corrected value.
wxString PointLine(int gas, const TwoPointReading& point, double corrected, CheckVerdict found)
{
    // TRANSLATORS: two-point calibration plan: gas number, reference, reading as found, its
    // verdict, the reading under the new correction (ppm).
    return wxString::Format(_("Pruefgas %d (%.1f ppm):\tgemessen %.1f ppm (%s), korrigiert "
                              "%.1f ppm"),
                            gas, point.reference, point.measured, CheckVerdictText(found),
                            corrected);
}
}  // namespace

wxString TwoPointPlanDlg::FiguresText(const TwoPointPlan& plan)
{
    wxString text = PointLine(1, plan.low, plan.lowCorrected, plan.lowFound) + wxT("\n") +
                    PointLine(2, plan.high, plan.highCorrected, plan.highFound) + wxT("\n");
    // TRANSLATORS: two-point calibration plan: the word before and after.
    text += wxString::Format(_("Offset:\t%d ppm -> %d ppm"), plan.oldOffset, plan.newOffset) +
            wxT("\n");
    text +=
        wxString::Format(_("Verstaerkung:\t%d -> %d (32768 = 1,0)"), plan.oldGain, plan.newGain);
    return text;
}

TwoPointPlanDlg::TwoPointPlanDlg(wxWindow* parent, const TwoPointPlan& plan)
    : wxDialog(parent, wxID_ANY, _("Zweipunkt-Kalibration") + wxT(": ") + _("Korrektur"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(
        new wxStaticText(this, wxID_ANY, _("Diese Korrektur wird in den Transmitter geschrieben:")),
        0, wxALL, 10);
    wxString figures = FiguresText(plan);
    figures.Replace(wxT("\t"), wxT("  "));
    top->Add(new wxStaticText(this, ID_FIGURES, figures), 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, _("&Speichern")), 0, wxALL, 5);
    auto* cancel = new wxButton(this, wxID_CANCEL, _("&Abbrechen"));
    buttons->Add(cancel, 0, wxALL, 5);
    // A stray Enter never writes.
    cancel->SetDefault();
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

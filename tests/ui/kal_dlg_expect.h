#pragma once
// Dialog expectation for the calibration dialog (wx/testing.h): records what the dialog showed,
// types a reference text and presses "&Speichern" (the dialog's own OnOk and OK handling run)
// or "&Abbrechen". Include after tests/support/gui_test.h.
//
//   guitest::KalDlgSeen seen;
//   wxTEST_DIALOG(app.GetSession().CalibrateCustomer(), wxExpectModal<KalDlg>("1000", wxID_OK, &seen));

#include <string>

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/kal_dlg.h"

namespace guitest
{
// What the calibration dialog looked like when it was shown.
struct KalDlgSeen
{
    bool shown = false;
    wxString title;
    int id = 0;
    bool hasParent = false;
    wxWindow* parent = nullptr;
    int isCO2 = 0;
    int isHumidity = 0;
    int isCelsius = 0;
    double measured = 0;
    wxString boxLabel;
    wxString measuredText;   // field 10000
    wxString measuredUnit;   // label 10001
    wxString referenceText;  // field 10002 before typing
    wxString referenceUnit;  // label 10003
    bool measuredEnabled = true;
};
}  // namespace guitest

template <> class wxExpectModal<KalDlg> : public wxExpectModalBase<KalDlg>
{
public:
    // referenceText null: leave the field as preset. result wxID_OK presses "&Speichern",
    // KalDlg::ID_CHECK_ONLY "Nur pruefen" (ShowModal returns wxID_OK), anything else
    // "&Abbrechen"; ShowModal returns result.
    explicit wxExpectModal(const char* referenceText, int result = wxID_OK,
                           guitest::KalDlgSeen* seen = nullptr)
        : m_text(referenceText ? referenceText : ""), m_type(referenceText != nullptr),
          m_result(result), m_seen(seen)
    {
    }

protected:
    int OnInvoked(KalDlg* dlg) const override
    {
        if (m_seen)
        {
            m_seen->shown = true;
            m_seen->title = dlg->GetTitle();
            m_seen->id = dlg->GetId();
            m_seen->parent = dlg->GetParent();
            m_seen->hasParent = dlg->GetParent() != nullptr;
            m_seen->isCO2 = dlg->m_isCO2;
            m_seen->isHumidity = dlg->m_isHumidity;
            m_seen->isCelsius = dlg->m_isCelsius;
            m_seen->measured = dlg->m_measured;
            m_seen->boxLabel = dlg->m_box ? dlg->m_box->GetLabel() : wxString();
            m_seen->measuredText =
                dlg->m_measuredCtrl ? dlg->m_measuredCtrl->GetValue() : wxString();
            m_seen->measuredUnit =
                dlg->m_measuredUnit ? dlg->m_measuredUnit->GetLabel() : wxString();
            m_seen->referenceText =
                dlg->m_referenceCtrl ? dlg->m_referenceCtrl->GetValue() : wxString();
            m_seen->referenceUnit =
                dlg->m_referenceUnit ? dlg->m_referenceUnit->GetLabel() : wxString();
            m_seen->measuredEnabled = dlg->m_measuredCtrl && dlg->m_measuredCtrl->IsEnabled();
        }
        if (m_type && dlg->m_referenceCtrl)
            dlg->m_referenceCtrl->ChangeValue(wxString::FromUTF8(m_text.c_str()));
        const int button =
            m_result == wxID_OK || m_result == KalDlg::ID_CHECK_ONLY ? m_result : wxID_CANCEL;
        // A click as the button sends it: the dialog's handlers decide what happens.
        wxWindow* control = dlg->FindWindow(button);
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(control ? control : dlg);
        (control ? control : static_cast<wxWindow*>(dlg))->ProcessWindowEvent(click);
        return m_result == KalDlg::ID_CHECK_ONLY ? wxID_OK : m_result;
    }

private:
    std::string m_text;
    bool m_type;
    int m_result;
    guitest::KalDlgSeen* m_seen;
};

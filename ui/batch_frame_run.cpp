// The window for several transmitters at work: the poll round, the batch's one gas, "Alle
// kalibrieren", "Alle pruefen", "Trotzdem kalibrieren" and the summary at the end.

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "record/batch_report.h"
#include "record/service_log.h"
#include "record/service_record.h"
#include "ui/batch_frame.h"

void BatchFrame::OnTimer(wxTimerEvent&)
{
    PollRows();
}

void BatchFrame::PollRows()
{
    for (const auto& row : m_rows)
        row->PostPoll();
    RefreshTrend();
}

bool BatchFrame::BatchRunning() const
{
    for (const auto& row : m_rows)
        if (row->phase == BatchRowPhase::Running)
            return true;
    return false;
}

void BatchFrame::UpdateButtons()
{
    bool ready = false, force = false;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        const BatchRow& row = *m_rows[i];
        ready = ready || row.phase == BatchRowPhase::Ready || row.phase == BatchRowPhase::Ended;
        const bool selected =
            m_table->GetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED) != 0;
        force = force || (selected && row.unsettled && row.phase == BatchRowPhase::Ended);
    }
    const bool running = BatchRunning();
    m_calibrateButton->Enable(ready && !running);
    m_checkButton->Enable(ready && !running);
    m_forceButton->Enable(force);
    m_summaryButton->Enable(!m_summaryPath.empty() && !running);
    // The ports stay as they are while a batch runs.
    m_portList->Enable(!running);
}

void BatchFrame::OnSelection(wxListEvent&)
{
    UpdateButtons();
}

// The batch's gas from the fields, through the core's validator (the measuring range is each
// transmitter's own and is checked by its operation); a problem is told and its field focused.
bool BatchFrame::ReadGas(CalibrationPoint* point)
{
    CalibrationPointText text;
    text.reference = m_referenceCtrl->GetValue();
    text.gasId = m_gasIdCtrl->GetValue();
    text.uncertainty = m_uncertaintyCtrl->GetValue();
    text.expiry = m_expiryCtrl->GetValue();
    text.pressure = m_pressureCtrl->GetValue();
    text.temperature = m_temperatureCtrl->GetValue();
    std::vector<RequestProblem> problems;
    if (ReadCalibrationPointText(text, NAN, NAN, point, &problems))
        return true;
    wxMessageDialog message(this, problems.front().text, GetTitle(), wxOK | wxICON_ERROR);
    message.ShowModal();
    wxTextCtrl* field = m_referenceCtrl;
    switch (problems.front().field)
    {
    case RequestField::GasUncertainty:
        field = m_uncertaintyCtrl;
        break;
    case RequestField::GasExpiry:
        field = m_expiryCtrl;
        break;
    case RequestField::Pressure:
        field = m_pressureCtrl;
        break;
    case RequestField::Temperature:
        field = m_temperatureCtrl;
        break;
    case RequestField::Points:
    case RequestField::Reference:
        break;
    }
    field->SetFocus();
    field->SelectAll();
    return false;
}

void BatchFrame::OnCalibrateAll(wxCommandEvent&)
{
    CalibrateAll();
}

void BatchFrame::OnCheckAll(wxCommandEvent&)
{
    CheckAll();
}

void BatchFrame::CalibrateAll()
{
    StartBatch(false);
}

void BatchFrame::CheckAll()
{
    StartBatch(true);
}

void BatchFrame::StartBatch(bool checkOnly)
{
    if (BatchRunning())
        return;
    CalibrationPoint point;
    if (!ReadGas(&point))
        return;
    BatchRequest request;
    request.checkOnly = checkOnly;
    request.reference = point.referencePpm;
    request.gas = point.gas;
    // An expired certificate: asked once for the whole batch, as the operation would ask.
    if (IsGasExpired(point.gas, wxDateTime::Today()))
    {
        wxMessageDialog ask(this,
                            _("Das Zertifikat des Pruefgases ist abgelaufen. Trotzdem fortfahren?"),
                            GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES)
            return;
        request.answerYes = true;
    }
    m_context.settings.RememberGas(point.gas);
    m_request = request;
    m_summaryPath.clear();
    m_summaryError.clear();
    const double timeout = m_context.settings.BatchTimeout();
    for (const auto& row : m_rows)
    {
        if (row->phase == BatchRowPhase::Ready || row->phase == BatchRowPhase::Ended)
        {
            row->PostOperation(request, false, timeout);
            continue;
        }
        // A port that failed is in the summary with why; the others do not wait for it.
        row->inBatch = true;
        row->report = BatchReportRow();
        row->report.port = row->Port();
        row->report.note = row->note;
    }
    ShowStatus(checkOnly ? _("Pruefung laeuft...") : _("Kundenkalibration laeuft..."));
    UpdateButtons();
    // Nothing could start (every port failed): the summary says so at once.
    if (!BatchRunning())
        WriteSummary();
}

void BatchFrame::OnForce(wxCommandEvent&)
{
    ForceSelected();
}

void BatchFrame::ForceSelected()
{
    const double timeout = m_context.settings.BatchTimeout();
    BatchRequest request = m_request;
    request.checkOnly = false;
    bool started = false;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        BatchRow& row = *m_rows[i];
        const bool selected =
            m_table->GetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED) != 0;
        if (selected && row.unsettled && row.phase == BatchRowPhase::Ended)
        {
            row.PostOperation(request, true, timeout);
            started = true;
        }
    }
    if (started)
    {
        m_summaryPath.clear();
        ShowStatus(_("Kundenkalibration laeuft..."));
    }
    UpdateButtons();
}

void BatchFrame::OnRowEnded(BatchRow&)
{
    if (!BatchRunning())
        WriteSummary();
    UpdateButtons();
}

void BatchFrame::WriteSummary()
{
    std::vector<BatchReportRow> rows;
    for (const auto& row : m_rows)
        if (row->inBatch)
        {
            BatchReportRow line = row->report;
            if (!line.ended && line.note.empty())
                line.note = row->note;
            rows.push_back(line);
        }
    if (rows.empty())
        return;
    const ServiceContext context = MakeServiceContext(m_context.programVersion, m_context.settings);
    if (WriteBatchReport(ServiceReportsFolder(m_context.serviceFolder), rows, context,
                         &m_summaryPath, &m_summaryError))
        // TRANSLATORS: %s: the path of the batch's summary page.
        ShowStatus(wxString::Format(_("Zusammenfassung geschrieben: %s"), m_summaryPath));
    else
    {
        m_summaryPath.clear();
        // TRANSLATORS: %s: the file and why it could not be written.
        ShowStatus(wxString::Format(_("Die Zusammenfassung kann nicht geschrieben werden: %s"),
                                    m_summaryError));
    }
    UpdateButtons();
}

void BatchFrame::OnOpenSummary(wxCommandEvent&)
{
    if (m_summaryPath.empty())
        return;
    const bool opened =
        m_context.open ? m_context.open(m_summaryPath) : wxLaunchDefaultApplication(m_summaryPath);
    if (!opened)
        ShowStatus(wxString::Format(_("%s kann nicht geoeffnet werden!"), m_summaryPath));
}

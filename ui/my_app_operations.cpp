// The service log of MyApp: the core's operations (GetSession) speak through the window
// program's windows (WindowTransmitterUi), and every outcome is recorded. GUI thread only.
//
// Re-entrance: the main window's display operations and the modal dialogs let pending events
// run, and a close of the main window among them runs CleanUp, which abandons the core's
// running operation (it then stops quietly: no message box without a window, no further bus
// traffic) and deletes the protocol object.

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "record/service_log.h"
#include "framework/app_paths.h"
#include "ui/calibration_result_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"
#include "ui/window_fleet.h"

bool MyApp::ReadTransmitter()
{
    const bool ok = GetSession().ReadTransmitter();
    // The transmitter's last operation never completed (a kill, a power cut in the middle):
    // the technician hears of it with what was planned, before working on it again.
    if (ok && !m_cleanedUp && m_frame && m_journal)
    {
        const wxString notice = m_journal->InterruptedOperation(GetSession().GetSerialNumber());
        if (!notice.empty())
            ShowMessage(notice, wxICON_WARNING);
    }
    if (ok && !m_cleanedUp && m_frame)
        AskFleetAfterRead();
    return ok;
}

void MyApp::SetOperationObserver(OperationObserver* observer)
{
    m_operationObserver = observer;
    if (m_serviceLog)
        m_serviceLog->SetNext(observer);
    else if (m_connection)
        GetSession().SetOperationObserver(observer);
}

// ---------------------------------------------------------------------------------------------
// Service log

void MyApp::InstallServiceLog()
{
    // Beside the settings file, wherever that lives.
    m_journal = std::make_unique<CsvServiceJournal>(ServiceFolderFor(GetIniFileName()));
    m_serviceLog =
        std::make_unique<ServiceRecorder>(m_journal.get(), GetVersionInfo().GetVersionText(true));
    m_serviceLog->SetResultHandler(
        [this](const OperationOutcome& outcome, const ServiceRecordResult& record)
        {
            // The record is on disk: the fleet gets it in the background.
            if (m_fleet && !m_cleanedUp)
                m_fleet->Sync();
            // Not while the program closes in the middle of an operation: no window left. A
            // refusal for want of a record was the technician's own answer to the question:
            // no box.
            const wxString warning = ServiceRecordWarning(record);
            if (!warning.empty() && !record.startRefused && !m_cleanedUp && m_frame)
                ShowMessage(warning, wxICON_WARNING);
            // Correction words written: the fields show what the transmitter reads now, not
            // the last poll from before the write.
            if (!m_cleanedUp && m_frame && !outcome.writes.empty())
                m_frame->ShowNewestReading(GetSession().GetReadings());
            const bool onReading = WorksOnReading(outcome.kind);
            if (m_cleanedUp || !m_frame || !onReading || outcome.result != OperationResult::Done)
                return;
            // Modeless: the calibration is over; the window stays until it is closed.
            // The report opens as the service folder does: in the desktop's own program.
            auto open = [this](const wxString& path)
            { return m_folderOpener ? m_folderOpener(path) : wxLaunchDefaultApplication(path); };
            (new CalibrationResultDlg(m_frame, outcome, record, open))->Show();
        });
    m_serviceLog->SetNext(m_operationObserver);
    GetSession().SetOperationObserver(m_serviceLog.get());
}

wxString MyApp::GetServiceFolder() const
{
    return m_journal ? m_journal->Folder() : ServiceFolderFor(GetIniFileName());
}

void MyApp::OpenServiceFolder()
{
    const wxString folder = GetServiceFolder();
    wxString error;
    if (!MakeFolder(folder, &error))
    {
        ShowMessage(_("Der Serviceordner kann nicht angelegt werden!") + wxT("\n") + error,
                    wxICON_ERROR);
        return;
    }
    const bool opened =
        m_folderOpener ? m_folderOpener(folder) : wxLaunchDefaultApplication(folder);
    if (!opened)
        ShowMessage(
            wxString::Format(_("Der Serviceordner %s kann nicht geoeffnet werden!"), folder),
            wxICON_ERROR);
}

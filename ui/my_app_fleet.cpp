// The fleet database's part of MyApp: the background sync and its status, the Information
// page's fleet lines after a read, the history window. The network work runs on the fleet's
// own thread (WindowFleet); everything here runs on the GUI thread. GUI thread only.

#include <wx/filename.h>
#include <wx/utils.h>

#include "ui/history_dlg.h"
#include "ui/main_frame.h"
#include "ui/my_app.h"
#include "ui/window_fleet.h"

void MyApp::InstallFleet()
{
    m_fleet = WindowFleet::Create(m_settings.FleetDatabase(), GetServiceFolder(),
                                  [this](const wxString& text)
                                  {
                                      if (m_frame && !m_cleanedUp)
                                          m_frame->ShowFleetStatus(text);
                                  });
    if (m_fleet)
        m_fleet->Sync();
}

void MyApp::AskFleetAfterRead()
{
    const uint64_t read = ++m_reads;
    if (!m_fleet)
        return;
    m_frame->ShowFleetInfo(WindowFleet::AskingLine());
    m_fleet->LastCalibration(GetSession().GetSerialNumber(), m_settings.CalibrationInterval(),
                             [this, read](const wxString& lines)
                             {
                                 // Only for the read still on screen.
                                 if (read == m_reads && m_frame && !m_cleanedUp)
                                     m_frame->ShowFleetInfo(lines);
                             });
}

bool MyApp::OpenReport(const wxString& path)
{
    if (m_folderOpener)
        return m_folderOpener(path);
    return wxLaunchDefaultBrowser(wxFileName::FileNameToURL(wxFileName(path)));
}

void MyApp::ShowHistory()
{
    if (!m_frame)
        return;
    if (m_historyDlg)
    {
        m_historyDlg->Raise();
        return;
    }
    auto* dlg = new HistoryDlg(
        m_frame, m_journal.get(), GetServiceFolder(),
        [this](const wxString& path) { return OpenReport(path); }, GetSession().GetSerialNumber());
    m_historyDlg = dlg;
    dlg->Bind(wxEVT_DESTROY,
              [this, dlg](wxWindowDestroyEvent& event)
              {
                  event.Skip();
                  if (event.GetEventObject() == dlg)
                      m_historyDlg = nullptr;
              });
    dlg->Show();
}

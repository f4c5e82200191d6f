#pragma once
// "Historie...": a transmitter's records, from the laptop's journal (ServiceStore) and, with
// [Fleet] Database, from the fleet database (asked in the background), each marked where it
// is kept, with its verdicts; opens a record's report: the local file, or the fleet's copy
// written to a file of its own in the temporary folder. Modeless. GUI thread only.

#include <functional>
#include <vector>

#include <wx/dialog.h>

#include "record/history_merge.h"

class ServiceStore;
class wxButton;
class wxComboBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class HistoryDlg : public wxDialog
{
public:
    // open: opens a report file. serial: the transmitter shown first ("" : none yet).
    HistoryDlg(wxWindow* parent, ServiceStore* store, const wxString& serviceFolder,
               std::function<bool(const wxString& path)> open, const wxString& serial);

    // Shows the records of serial: the local ones at once, the fleet's when they come.
    void ShowSerial(const wxString& serial);
    // Opens the report of row index; false (and the note says why) when there is none or it
    // cannot be had. A report of the fleet opens when it has come.
    bool OpenReport(size_t index);

    const std::vector<MergedRecord>& Records() const { return m_records; }
    // What the window says below the list (the fleet's state, a report that failed).
    wxString Note() const;
    // True while the fleet has not answered yet.
    bool FleetPending() const { return m_fleetPending; }

    // The file a fleet report is written to, in folder, named after the record (only letters,
    // digits and '-' of recordId are kept).
    static bool WriteReportCopy(const wxString& folder, const wxString& recordId,
                                const std::string& html, wxString* path, wxString* error);

    enum
    {
        ID_SERIAL = 10100,
        ID_SHOW,
        ID_LIST,
        ID_OPEN_REPORT,
    };

private:
    void BuildControls(const wxString& serial);
    std::vector<wxString> LocalSerials() const;
    ServiceLogTable ReadLocal(const wxString& serial);
    void Fill();
    void SetNote(const wxString& text);
    void OpenFleetReport(const MergedRecord& record);
    void OnShow(wxCommandEvent& event);
    void OnOpenReport(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);

    ServiceStore* m_store;
    wxString m_serviceFolder;
    std::function<bool(const wxString&)> m_open;
    ServiceLogTable m_local;
    ServiceLogTable m_fleet;
    std::vector<MergedRecord> m_records;
    unsigned m_query = 0;  // the answer of an older question is dropped
    bool m_fleetPending = false;

    wxComboBox* m_serial = nullptr;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_note = nullptr;
    wxButton* m_openButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

#pragma once
// "Mehrere Transmitter...": the window for several transmitters in one gas. The ports are
// chosen with check boxes (the [Ports] names and the serial devices present; the choice is
// remembered in [Batch] Ports); each chosen port is a row of the table (port, serial number,
// type, live reading, stability, as found, result, verdict, note) with its own worker thread
// (BatchRow), and one line in the shared trend. One reference gas for all, checked by the
// core's validator. "Alle kalibrieren" calibrates each transmitter as soon as its own reading
// is stable (one that does not settle in [Batch] Timeout is left unwritten and marked; "Trotzdem
// kalibrieren" calibrates the selected one on its reading as it is); "Alle pruefen" checks
// each without writing. When the last row of a batch has ended, the summary page is written
// (BATCH_<date>_<time>.html beside the reports) and offered to open. A port that fails shows
// why in its row and holds up no other.
//
// Closing the window stops every worker (a running operation ends, a started record is
// completed as interrupted) and waits for their threads. GUI thread only; results reach it
// through CallAfter.

#include <functional>
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "core/calibration_request.h"
#include "core/settings.h"
#include "ui/batch_row.h"

class wxButton;
class wxCheckListBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;
class BatchTrendPlot;

class BatchFrame : public wxFrame
{
public:
    enum
    {
        ID_PORTS = 10100,
        ID_TABLE,
        ID_TREND,
        ID_REFERENCE,
        ID_GAS_ID,
        ID_GAS_UNCERTAINTY,
        ID_GAS_EXPIRY,
        ID_PRESSURE,
        ID_TEMPERATURE,
        ID_CALIBRATE_ALL,
        ID_CHECK_ALL,
        ID_FORCE,
        ID_OPEN_SUMMARY,
        ID_STATUS,
    };
    // The table's columns.
    enum Column
    {
        COL_PORT,
        COL_SERIAL,
        COL_TYPE,
        COL_READING,
        COL_STABILITY,
        COL_AS_FOUND,
        COL_RESULT,
        COL_VERDICT,
        COL_NOTE,
        COL_COUNT
    };

    // What the window needs of the program: the run's settings, the service folder (records
    // and reports), the program's version for the records, and how a file is opened in the
    // desktop's program. devRoot: where the serial devices are listed.
    struct Context
    {
        Settings settings;
        wxString serviceFolder;
        wxString programVersion;
        std::function<bool(const wxString&)> open;
        wxString devRoot = wxT("/dev");
    };

    BatchFrame(wxWindow* parent, Context context);
    ~BatchFrame() override;

    // A port to choose: what [Batch] Ports keeps and Open takes, and its line in the list.
    struct PortChoice
    {
        wxString name;
        wxString label;
    };
    // The [Ports] names, then the devices present that no name stands for, then remembered
    // ones that are neither.
    static std::vector<PortChoice> ListPortChoices(const Settings& settings,
                                                   const wxString& devRoot);

    // For the tests and the screenshots.
    const std::vector<std::unique_ptr<BatchRow>>& Rows() const { return m_rows; }
    BatchRow* FindRow(int id) const;
    wxListCtrl* Table() const { return m_table; }
    wxCheckListBox* PortList() const { return m_portList; }
    const std::vector<PortChoice>& Choices() const { return m_choices; }
    wxString CellText(size_t row, Column column) const;
    // Checks or unchecks a port's box as a click does (a row comes or goes, the choice is
    // remembered). False when the port is not in the list.
    bool ChoosePort(const wxString& name, bool chosen);
    // "Alle kalibrieren" / "Alle pruefen" / "Trotzdem kalibrieren" (the selected rows).
    void CalibrateAll();
    void CheckAll();
    void ForceSelected();
    // A batch is running: some row of it has not ended yet.
    bool BatchRunning() const;
    // The summary of the last batch (empty before one was written) and why it failed.
    const wxString& SummaryPath() const { return m_summaryPath; }
    const wxString& SummaryError() const { return m_summaryError; }
    // The gas fields (for the tests): the text control of a field.
    wxTextCtrl* Field(int id) const;
    // One poll round now (the timer's work).
    void PollRows();

private:
    void BuildControls();
    wxSizer* BuildPortsAndGas(wxWindow* parent);
    wxSizer* BuildButtons(wxWindow* parent);
    void BuildTable(wxWindow* parent);
    void AddRow(const wxString& port);
    void RemoveRow(const wxString& port);
    void RememberChoice();
    void ShowRow(const BatchRow& row);
    void RefreshTrend();
    void UpdateButtons();
    void ShowStatus(const wxString& text);
    bool ReadGas(CalibrationPoint* point);
    void StartBatch(bool checkOnly);
    void OnRowEnded(BatchRow& row);
    void WriteSummary();

    void OnPortToggled(wxCommandEvent& event);
    void OnCalibrateAll(wxCommandEvent& event);
    void OnCheckAll(wxCommandEvent& event);
    void OnForce(wxCommandEvent& event);
    void OnOpenSummary(wxCommandEvent& event);
    void OnSelection(wxListEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void StopAll();

    Context m_context;
    std::vector<PortChoice> m_choices;
    std::vector<std::unique_ptr<BatchRow>> m_rows;
    int m_nextId = 1;
    BatchRequest m_request;  // the gas of the last batch started
    wxString m_summaryPath, m_summaryError;
    wxTimer m_pollTimer;

    wxCheckListBox* m_portList = nullptr;
    wxListCtrl* m_table = nullptr;
    BatchTrendPlot* m_trend = nullptr;
    wxTextCtrl* m_referenceCtrl = nullptr;
    wxTextCtrl* m_gasIdCtrl = nullptr;
    wxTextCtrl* m_uncertaintyCtrl = nullptr;
    wxTextCtrl* m_expiryCtrl = nullptr;
    wxTextCtrl* m_pressureCtrl = nullptr;
    wxTextCtrl* m_temperatureCtrl = nullptr;
    wxButton* m_calibrateButton = nullptr;
    wxButton* m_checkButton = nullptr;
    wxButton* m_forceButton = nullptr;
    wxButton* m_summaryButton = nullptr;
    wxStaticText* m_status = nullptr;
};

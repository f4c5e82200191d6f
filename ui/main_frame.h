#pragma once
// The main window: menus, five notebook pages, status bar and the display operations
// through which the transmitter operations put their results on screen.
// Layout and display: main_frame.cpp. Event table and command handlers: main_frame_events.cpp.
// GUI thread only.

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/icon.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/reading_series.h"
#include "core/stability.h"
#include "framework/my_app.h"

class TrendPlot;
class wxChoice;

class MyFrame : public wxMyFrame
{
public:
    MyFrame();
    MyFrame(wxWindow* parent, wxWindowID id, const wxString& title,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    ~MyFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    void BuildControls();
    // Sets the nineteen control pointers to null.
    void InitMembers();
    // The window icon: for "images/wxApp32x32.xpm" the program's built-in 32x32 picture,
    // otherwise an empty icon.
    static wxIcon LoadFrameIcon(const wxString& name);

    // Window identifiers of the window and its controls.
    enum
    {
        ID_FRAME = 10000,
        ID_STATUSBAR = 10002,
        ID_PANEL = 10003,
        ID_CHOOSE_COM_PORT = 10004,
        ID_NOTEBOOK = 10005,
        ID_PAGE_CALIBRATION = 10006,
        ID_PAGE_START = 10007,
        ID_CALIBRATE_HUMIDITY = 10008,
        ID_CALIBRATE_TEMPERATURE = 10009,
        ID_FACTORY_CALIBRATION = 10010,
        ID_PAGE_VALUES = 10011,
        ID_POLL_CHECK = 10012,
        ID_INTERVAL_LABEL = 10013,
        ID_INTERVAL = 10014,
        ID_INTERVAL_UNIT = 10015,
        ID_HUMIDITY = 10016,
        ID_SERIAL_NUMBER = 10017,
        ID_READ = 10018,
        ID_WRITE = 10019,
        ID_IMAGE = 10020,
        ID_HINT = 10021,
        ID_HUMIDITY_UNIT = 10022,
        ID_PAGE_CONFIGURATION = 10024,
        ID_TEMPERATURE = 10025,
        ID_TEMPERATURE_UNIT = 10026,
        ID_PAGE_INFORMATION = 10027,
        ID_INFO = 10028,
        ID_RATE = 10029,
        ID_RATE_UNIT = 10030,
        ID_APPLY_RATE = 10031,
        ID_CALIBRATE_CO2 = 10032,
        ID_CO2_AVG = 10033,
        ID_CO2_RAW = 10034,
        ID_CO2_AVG_UNIT = 10035,
        ID_CO2_RAW_UNIT = 10036,
        ID_AUTO_CALIBRATE = 10037,
        ID_RATE_INFO = 10038,
        ID_OPEN_SERVICE_FOLDER = 10039,
        ID_TREND = 10040,
        ID_TREND_SPAN = 10041,
        ID_TREND_EXPORT = 10042,
        ID_CALIBRATE_TWO_POINT = 10043,
        ID_BATCH = 10044,
        ID_HISTORY = 10045,
    };

    // Display operations (never fail). ShowHint lets pending events run.
    void ShowHint(const wxString& text, const wxString& heading);
    void ShowSerialNumber(const wxString& text);
    // text: one "name\tvalue" line per item; shown with the values in one column.
    void ShowTransmitterInfo(const wxString& text, int rateTenths);
    // The lines of a summary with the blanks that put every value (what follows the first tab
    // of a line) in one column of a font of one width; lines without a tab stay as they are.
    static wxString AlignInfoColumns(const wxString& text);
    // The four values as the transmitter delivers them: CO2 in whole ppm, humidity and
    // temperature with two decimals only when they carry a fraction.
    void ShowValues(double humidity, double temperature, double co2Raw, double co2Avg);
    // After correction words were written: the newest reading taken after the last mark of
    // the series; without one the fields are emptied (an older reading is no longer what the
    // transmitter shows).
    void ShowNewestReading(const ReadingSeries& series);
    void FocusReadButton();
    // The fleet database's state in the status bar's second field (made when first shown).
    void ShowFleetStatus(const wxString& text);
    // The Information page's lines on the transmitter in the fleet, below the read's summary
    // (cleared by the next ShowTransmitterInfo).
    void ShowFleetInfo(const wxString& lines);
    // Another port was chosen: the transmitter on screen (serial number, summary, rate,
    // readings) may not be the one behind it, so all of it goes and the hint asks for a read.
    void ClearTransmitter();
    // Empties the four reading fields of the Messwerte page.
    void ClearValues();
    // The trend plot of the Messwerte page: the session's readings (not owned) and the
    // stability window and band it marks; RefreshTrend redraws it after a new reading.
    void SetTrendSeries(const ReadingSeries* series, const StabilitySettings& stability);
    void RefreshTrend(const StabilitySettings& stability);
    // "Export...": the readings as CSV into a file the user chooses; ExportTrend appends them
    // to path through the writer of `values --csv` (readings_csv_file.h), which refuses the
    // service record and the settings file.
    void OnTrendExport(wxCommandEvent& event);
    bool ExportTrend(const wxString& path);
    // The file name "Export..." proposes: "SN123456_2026-12-16_co2.csv" (without a serial
    // number only the date); the dialog opens in the user's documents folder.
    static wxString TrendExportName(const wxString& serial, const wxDateTime& day);
    void OnTrendSpan(wxCommandEvent& event);

    // Command handlers (main_frame_events.cpp).
    void OnClose(wxCloseEvent& event);
    void OnChooseComPort(wxCommandEvent& event);
    void OnOpenServiceFolder(wxCommandEvent& event);
    // "Mehrere Transmitter...": the window for several transmitters (one at a time; raised
    // when open).
    void OnBatch(wxCommandEvent& event);
    void OnHistory(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnRead(wxCommandEvent& event);
    void OnCalibrateCO2(wxCommandEvent& event);
    void OnCalibrateTwoPoint(wxCommandEvent& event);
    void OnCalibrateHumidity(wxCommandEvent& event);
    void OnCalibrateTemperature(wxCommandEvent& event);
    void OnFactoryCalibration(wxCommandEvent& event);
    void OnApplyRate(wxCommandEvent& event);
    void OnAutoCalibrate(wxCommandEvent& event);
    void OnPollingToggled(wxCommandEvent& event);
    void OnIntervalChanged(wxCommandEvent& event);
    void PresetPollingControls();
    // Entries of the event table that only pass the event on.
    void OnIdleSkip(wxIdleEvent& event);
    void OnUpdateUISkip(wxUpdateUIEvent& event);
    void OnButtonSkip(wxCommandEvent& event);
    // True while OnRead runs (one guard for the whole program).
    static bool IsReadRunning();
    // The text of the About box (also used by tests).
    wxString BuildAboutText() const;

    // Controls (not owned; the toolkit destroys child windows with their parent).
    wxNotebook* m_notebook = nullptr;
    wxButton* m_readButton = nullptr;
    wxButton* m_writeButton = nullptr;
    wxBitmapButton* m_imageButton = nullptr;
    wxTextCtrl* m_hintCtrl = nullptr;
    wxTextCtrl* m_rateCtrl = nullptr;
    wxStaticText* m_rateUnitLabel = nullptr;
    wxCheckBox* m_pollCheck = nullptr;
    wxTextCtrl* m_intervalCtrl = nullptr;
    wxStaticText* m_rateInfoLabel = nullptr;
    wxTextCtrl* m_co2AvgCtrl = nullptr;
    wxStaticText* m_co2AvgUnit = nullptr;
    wxTextCtrl* m_co2RawCtrl = nullptr;
    wxStaticText* m_co2RawUnit = nullptr;
    wxTextCtrl* m_humidityCtrl = nullptr;
    wxStaticText* m_humidityUnit = nullptr;
    wxTextCtrl* m_temperatureCtrl = nullptr;
    wxStaticText* m_temperatureUnit = nullptr;
    wxTextCtrl* m_infoCtrl = nullptr;
    TrendPlot* m_trendPlot = nullptr;
    wxChoice* m_trendSpan = nullptr;
    const ReadingSeries* m_trendSeries = nullptr;

    // The three strings bound to controls by validators, and the summary as it was given
    // (with its tabs; the Information page shows it aligned).
    wxString m_serialText;
    wxString m_hintText;
    wxString m_infoText;
    wxString m_fleetInfoText;
    wxString m_rateInfoText;

private:
    // The parts of BuildControls: the menu bar, then one builder per notebook page (each adds
    // its page to m_notebook), the values page in three groups onto its sizer m.
    void BuildMenus();
    void BuildStartPage();
    void BuildCalibrationPage();
    void BuildConfigurationPage();
    void BuildValuesPage();
    void AddPollingGroup(wxWindow* page, wxSizer* m);
    void AddValuesGroup(wxWindow* page, wxSizer* m);
    void AddTrendGroup(wxWindow* page, wxSizer* m);
    void BuildInformationPage();

    wxDECLARE_CLASS(MyFrame);
    wxDECLARE_EVENT_TABLE();
};

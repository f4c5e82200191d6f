#pragma once
// The main window: menus, five notebook pages, status bar and the display operations
// through which the transmitter operations put their results on screen.
// Layout and display: main_frame.cpp. Event table and command handlers: main_frame_events.cpp.
// GUI thread only.

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/my_app.h"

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

    // Display operations (never fail). ShowHint lets pending events run.
    void ShowHint(const wxString& text, const wxString& heading);
    void ShowSerialNumber(const wxString& text);
    void ShowTransmitterInfo(const wxString& text, int rateTenths);
    void ShowValues(double humidity, double temperature, double co2Raw, double co2Avg);
    void FocusReadButton();

    // Command handlers (main_frame_events.cpp).
    void OnClose(wxCloseEvent& event);
    void OnChooseComPort(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnRead(wxCommandEvent& event);
    void OnCalibrateCO2(wxCommandEvent& event);
    void OnCalibrateHumidity(wxCommandEvent& event);
    void OnCalibrateTemperature(wxCommandEvent& event);
    void OnFactoryCalibration(wxCommandEvent& event);
    void OnApplyRate(wxCommandEvent& event);
    void OnAutoCalibrate(wxCommandEvent& event);
    void OnPollingToggled(wxCommandEvent& event);
    void OnIntervalChanged(wxCommandEvent& event);
    void PresetPollingControls();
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

    // The four strings bound to controls by validators.
    wxString m_serialText;
    wxString m_hintText;
    wxString m_infoText;
    wxString m_rateInfoText;

private:
    wxDECLARE_CLASS(MyFrame);
    wxDECLARE_EVENT_TABLE();
};

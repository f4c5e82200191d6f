#pragma once
// Application and main-window base of the wxMy layer.
//
// wxMyApp owns what every application of the framework needs before its main window exists:
// the INI store (installed as the process-wide wxConfigBase), the working directory (the
// application directory), the optional log file, the user-interface language with its
// translation catalogue, and the version information of the program file. wxMyFrame is the
// base of the application's main window.
//
// Everything here runs on the GUI thread.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "framework/log_stderr.h"
#include "framework/version_info.h"

#include <algorithm>

class wxCheckBox;
class wxListBox;
class wxTextCtrl;

class wxMyApp : public wxApp, public MyLogSettingsProvider
{
public:
    wxMyApp();
    ~wxMyApp() override;

    // Start-up: INI store, working directory, log target, language (possibly with the language
    // dialog), version information. Reports nothing and returns true. The derived application
    // sets vendor and application name before calling it.
    bool OnInit() override;
    // Deletes the installed configuration object (through wxApp), which writes pending settings.
    int OnExit() override;

    // Runs pending events unless a Yield is already running, in which case it returns true at
    // once: nested event processing never reaches the toolkit's re-entrance complaint.
    // (wxApp::Yield is not virtual; call it through wxMyApp or a derived class.)
    bool Yield(bool onlyIfNeeded = false);

    // Texts naming the product and its maker. The first two come from the application.
    virtual wxString GetProductName() = 0;
    virtual wxString GetCopyright() = 0;
    virtual wxString GetCompanyName();
    virtual wxString GetCompanyStreet();
    virtual wxString GetCompanyAddress2();
    virtual wxString GetCompanyPostcode();
    virtual wxString GetCompanyTown();
    virtual wxString GetCompanyCountry();
    virtual wxString GetCompanyPhone();
    virtual wxString GetCompanyFax();
    virtual wxString GetCompanyEmail();
    virtual wxString GetCompanyWeb();
    virtual wxString GetCompanyExtra1();
    virtual wxString GetCompanyExtra2();
    virtual wxString GetCompanyExtra3();

    // Flags of BuildVersionTitle.
    enum
    {
        TitleProduct = 1,    // the product name
        TitleVersion = 2,    // the version text
        TitleBuild = 4,      // the version text in its build form "V1.00.000 (Build 0001)"
        TitleCopyright = 8,  // the copyright line, on a line of its own
    };
    // Product name and version (flags 1+2), plus the build form and/or the copyright line.
    wxString GetVersionTitle(bool withBuild, bool withCopyright);
    wxString BuildVersionTitle(int flags);

    // A modal message box without parent, caption = application name, always on top. style 0
    // means wxOK. Returns wxID_OK, wxID_YES or wxID_NO.
    int ShowMessage(const wxString& text, long style);

    // Points added to the default font size of windows and dialogs (General/FontSize); 0 keeps
    // the default font.
    int GetFontSize() const { return m_fontSize; }
    // Changes the increment for windows built from now on (start-up reads General/FontSize).
    // Kept within kMinFontSize..kMaxFontSize: beyond them the windows no longer fit on a
    // screen or cannot be read, and the setting could only be repaired in the file.
    void SetFontSize(int points) { m_fontSize = std::clamp(points, kMinFontSize, kMaxFontSize); }
    static constexpr int kMinFontSize = -4;  // points
    static constexpr int kMaxFontSize = 12;  // points
    // Makes the font of win (and so of the controls created in it afterwards) GetFontSize()
    // points larger; does nothing when the setting is 0.
    void ApplyFontSize(wxWindow* win) const;

    // Log settings, read by MyLogStderr on every line (any thread: copies of the members,
    // which are set before start-up and not changed afterwards).
    MyLogSettings GetLogSettings() const override;
    wxString GetLogFileName() const { return m_logFileName; }
    bool GetLogToFile() const { return m_logToFile != 0; }
    bool GetLogToDebugger() const { return m_logToDebugger != 0; }
    wxString GetTimestampFormat() const { return m_timestampFormat; }
    // The log chain that passes every message on to the target that was active before it;
    // created (and made the active target) at the first call.
    wxLogChain* GetLogChain();

    wxLocale* GetLocale() { return &m_locale; }
    wxMyVersionInfo& GetVersionInfo() { return m_versionInfo; }
    // A wxLanguage's name in that language ("Deutsch", "English"); the English name where the
    // toolkit knows no other, empty for an unknown language.
    static wxString NativeLanguageName(int language);

protected:
    // Chooses the user-interface language from the Language setting or, when it is empty and
    // the language folder exists, with the language dialog. Returns a wxLanguage value.
    int ChooseLanguage(const wxString& setting, bool langDirExists);

    wxLocale m_locale;
    wxMyVersionInfo m_versionInfo;
    int m_fontSize = 0;      // points
    wxString m_logFileName;  // empty: no log file
    int m_logToFile = 1;
    int m_logToDebugger = 0;
    wxLogChain* m_logChain = nullptr;  // not owned: the active log target while it is active
    wxString m_timestampFormat = "%Y-%m-%d %H:%M:%S";

private:
    bool m_inYield = false;

    wxDECLARE_ABSTRACT_CLASS(wxMyApp);
};

// The framework's application object; valid while an application derived from wxMyApp runs.
inline wxMyApp* wxMyGetApp()
{
    return static_cast<wxMyApp*>(wxApp::GetInstance());
}

class wxMyFrame : public wxFrame
{
public:
    wxMyFrame() = default;
    ~wxMyFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_FRAME_STYLE);

    // If m_logTextCtrl is set: log messages are also appended to it (the earlier target keeps
    // receiving them through the application's log chain). Does nothing otherwise.
    void AttachLogWindow();

    wxLocale* m_locale = nullptr;         // not owned: the application's locale
    wxTextCtrl* m_logTextCtrl = nullptr;  // not owned: a child control of this window

private:
    wxDECLARE_DYNAMIC_CLASS(wxMyFrame);
};

// The dialog behind wxMyGetSingleChoiceIndex: a message, a single-selection list and an
// optional check box, with OK and Cancel. Public so that tests can drive it.
class wxMySingleChoiceDialog : public wxDialog
{
public:
    wxMySingleChoiceDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                           const wxArrayString& choices, int initialSelection,
                           const wxString& checkLabel, bool checkValue, bool showCheck);

    int GetSelection() const;
    void SetSelection(int index);
    bool HasCheckBox() const { return m_check != nullptr; }
    bool GetCheckValue() const { return m_checkValue; }
    void SetCheckValue(bool value);
    wxListBox* GetListBox() const { return m_list; }
    wxCheckBox* GetCheckBox() const { return m_check; }

private:
    void OnCheck(wxCommandEvent& event);
    void OnDoubleClick(wxCommandEvent& event);

    wxListBox* m_list = nullptr;
    wxCheckBox* m_check = nullptr;
    bool m_checkValue = false;

    wxDECLARE_CLASS(wxMySingleChoiceDialog);
};

// Shows a modal single-choice dialog with an extra check box (shown when checkLabel is not
// empty and checkValue is given). Returns the chosen index, or -1 for Cancel/close. When the
// check box was shown, *checkValue receives its last state in either case.
int wxMyGetSingleChoiceIndex(const wxString& message, const wxString& caption,
                             const wxArrayString& choices, int initialSelection,
                             const wxString& checkLabel, bool* checkValue,
                             wxWindow* parent = nullptr);

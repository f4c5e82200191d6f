// Application and main-window base of the wxMy layer. GUI thread only.

#include "framework/my_app.h"

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/imagbmp.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/app_paths.h"
#include "framework/assert_handler.h"
#include "framework/ini_config.h"
#include "framework/log_stderr.h"
#include "framework/mo_catalogue.h"
#include "framework/my_string.h"

wxIMPLEMENT_ABSTRACT_CLASS(wxMyApp, wxApp);
wxIMPLEMENT_DYNAMIC_CLASS(wxMyFrame, wxFrame);
wxIMPLEMENT_CLASS(wxMySingleChoiceDialog, wxDialog);

namespace
{
// Keeps the warnings and errors logged while it is the active target (the INI parser's
// complaints about lines it cannot read), so they can be shown once the language is known.
class CollectingLog : public wxLog
{
public:
    const wxArrayString& Lines() const { return m_lines; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            m_lines.Add(msg);
    }

private:
    wxArrayString m_lines;
};

// Reads one setting of the installed INI store as text; the default when the store or the key
// is missing.
wxString ReadSetting(const wxString& group, const wxString& key, const wxString& def)
{
    wxString value = def;
    if (auto* ini = dynamic_cast<wxMyINIConfig*>(wxConfigBase::Get(false)))
        ini->ReadString(&value, group, key, def);
    return value;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// wxMyApp

wxMyApp::wxMyApp() = default;

wxMyApp::~wxMyApp()
{
    // Whatever target is active now (our log file sink, the log chain, or the toolkit's own)
    // was created for this application; it must not outlive it.
    delete wxLog::SetActiveTarget(nullptr);
    m_logChain = nullptr;
}

bool wxMyApp::OnInit()
{
    QuietToolkitAssertionsInRelease();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxImage::AddHandler(new wxICOHandler);

    // An installed program keeps its settings in the user's folder, which may have to be made
    // (and started from the file beside the program) before the store reads it.
    PrepareSettingsDir();
    // The store reads its file now; settings written later reach it on Flush or at exit. What
    // its parser says about lines it cannot read waits until the language is set, so that it
    // is shown in the program's language rather than in English at start-up.
    CollectingLog iniComplaints;
    {
        wxLog* previous = wxLog::SetActiveTarget(&iniComplaints);
        wxConfigBase::Set(
            new wxMyINIConfig(GetAppName(), GetVendorName(), GetIniFileName(), wxEmptyString,
                              wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS));
        wxLog::SetActiveTarget(previous);
    }

    // Relative paths (the language folder among them) are resolved against the application
    // directory from here on.
    wxSetWorkingDirectory(GetAppDir(true));

    if (!m_timestampFormat.empty())
        wxLog::SetTimestamp(m_timestampFormat);

    if (!m_logFileName.empty())
    {
        const bool wasEnabled = wxLog::EnableLogging(false);
        delete wxLog::SetActiveTarget(new MyLogStderr);
        wxLog::EnableLogging(wasEnabled);
    }

    const bool langDirExists = wxDirExists(GetAppDir(true) + "/lang");

    SetFontSize(static_cast<int>(
        std::clamp(std::atol(ReadSetting("General", "FontSize", "0").mb_str()),
                   static_cast<long>(kMinFontSize), static_cast<long>(kMaxFontSize))));

    const wxString languageSetting = ReadSetting("General", "Language", wxEmptyString);
    const int language = ChooseLanguage(languageSetting, langDirExists);

    {
        // A language whose C locale is not installed makes Init fail and complain in a message
        // box. The program goes on with that language's catalogue and the C number format, so
        // the complaint is not shown.
        wxLogNull noLog;
        m_locale.Init(language, wxLOCALE_LOAD_DEFAULT);
    }
    if (langDirExists)
        wxLocale::AddCatalogLookupPathPrefix("lang");
    // Catalogues of the language folder are checked before the toolkit parses them: a damaged
    // file would crash its parser at every start.
    if (wxTranslations* translations = wxTranslations::Get())
        translations->SetLoader(new MyCheckedTranslationsLoader(GetAppDir(true) + "/lang"));
    {
        // A missing or damaged catalogue only leaves the texts untranslated.
        wxLogNull noLog;
        wxMyString catalogue = GetAppName();
        catalogue.Lower();
        m_locale.AddCatalog(catalogue);
    }

    if (!iniComplaints.Lines().empty())
    {
        // Said in the program's language where the lines are known; the toolkit's own words
        // (English) only for what they alone name.
        wxString lines = wxMyINIConfig::DescribeProblems(GetIniFileName(), nullptr);
        if (lines.empty())
            lines = wxJoin(iniComplaints.Lines(), '\n', '\0');
        // TRANSLATORS: %s is the settings file; the lines the toolkit could not read follow.
        wxLogWarning(_("Die Einstellungsdatei %s enthaelt Zeilen, die nicht gelesen werden "
                       "konnten; sie werden nicht beachtet:\n%s"),
                     GetIniFileName(), lines);
    }

    m_versionInfo.Load(GetExePath());
    return true;
}

int wxMyApp::ChooseLanguage(const wxString& setting, bool langDirExists)
{
    if (!setting.empty())
    {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(setting);
        return info ? info->Language : wxLANGUAGE_DEFAULT;
    }
    if (!langDirExists)
        return wxLANGUAGE_DEFAULT;

    wxMyString systemName;
    {
        wxLogNull noLog;
        const int systemLanguage = wxLocale::GetSystemLanguage();
        if (systemLanguage != wxLANGUAGE_UNKNOWN)
            systemName = wxLocale::GetLanguageCanonicalName(systemLanguage);
    }
    systemName.Lower();

    wxArrayString choices;
    wxArrayInt languages;
    int defaultIndex = 0;
    bool exactFound = false;
    bool partialFound = false;
    wxDir dir(GetAppDir(true) + "/lang");
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); more;
         more = dir.GetNext(&name))
    {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name);
        if (!info)
            continue;
        const int index = static_cast<int>(choices.size());
        // Each language in its own name ("Deutsch", "English"): whoever cannot read the other
        // languages still finds their own.
        choices.Add(NativeLanguageName(info->Language));
        languages.Add(info->Language);

        wxMyString lowered = name;
        lowered.Lower();
        if (lowered == systemName)
        {
            // An exact match wins wherever it stands in the list.
            defaultIndex = index;
            exactFound = true;
        }
        else if (!exactFound && !partialFound && lowered.Left(2) == systemName.Left(2))
        {
            defaultIndex = index;
            partialFound = true;
        }
    }
    if (choices.empty())
        return wxLANGUAGE_DEFAULT;

    bool remember = true;
    const int chosen =
        wxMyGetSingleChoiceIndex("Please choose language:", "Language", choices, defaultIndex,
                                 "Remember for next time", &remember, nullptr);
    if (chosen < 0)
        return wxLANGUAGE_DEFAULT;

    const int language = languages[chosen];
    if (remember)
    {
        if (auto* ini = dynamic_cast<wxMyINIConfig*>(wxConfigBase::Get(false)))
        {
            ini->WriteString(wxLocale::GetLanguageCanonicalName(language), "General", "Language");
            ini->Flush(false);
        }
    }
    return language;
}

wxString wxMyApp::NativeLanguageName(int language)
{
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    if (!info)
        return wxString();
    return info->DescriptionNative.empty() ? info->Description : info->DescriptionNative;
}

int wxMyApp::OnExit()
{
    return wxApp::OnExit();
}

bool wxMyApp::Yield(bool onlyIfNeeded)
{
    if (m_inYield)
        return true;
    m_inYield = true;
    const bool result = wxApp::Yield(onlyIfNeeded);
    m_inYield = false;
    return result;
}

// The maker's details; applications of the framework may override them.
wxString wxMyApp::GetCompanyName()
{
    return "Halvor Elektronik GmbH";
}
wxString wxMyApp::GetCompanyStreet()
{
    return "Am Messfeld 7";
}
wxString wxMyApp::GetCompanyAddress2()
{
    return wxEmptyString;
}
wxString wxMyApp::GetCompanyPostcode()
{
    return "4020";
}
wxString wxMyApp::GetCompanyTown()
{
    return "Linz";
}
wxString wxMyApp::GetCompanyCountry()
{
    return "Austria";
}
wxString wxMyApp::GetCompanyPhone()
{
    return "+43 732 000000";
}
wxString wxMyApp::GetCompanyFax()
{
    return "+43 732 000001";
}
wxString wxMyApp::GetCompanyEmail()
{
    return "service@halvor.example";
}
wxString wxMyApp::GetCompanyWeb()
{
    return "www.halvor.example";
}
wxString wxMyApp::GetCompanyExtra1()
{
    return wxEmptyString;
}
wxString wxMyApp::GetCompanyExtra2()
{
    return wxEmptyString;
}
wxString wxMyApp::GetCompanyExtra3()
{
    return wxEmptyString;
}

wxString wxMyApp::GetVersionTitle(bool withBuild, bool withCopyright)
{
    return BuildVersionTitle(TitleProduct | TitleVersion | (withBuild ? TitleBuild : 0) |
                             (withCopyright ? TitleCopyright : 0));
}

wxString wxMyApp::BuildVersionTitle(int flags)
{
    wxString text;
    if (flags & TitleProduct)
        text = GetProductName();
    if (flags & TitleVersion)
    {
        const wxString version = (flags & TitleBuild) ? m_versionInfo.GetBuildText()
                                                      : m_versionInfo.GetVersionText(false);
        if (!text.empty())
            text += " ";
        text += version;
    }
    if (flags & TitleCopyright)
    {
        if (!text.empty())
            text += "\n";
        text += GetCopyright();
    }
    return text;
}

int wxMyApp::ShowMessage(const wxString& text, long style)
{
    wxMessageDialog dialog(nullptr, text, GetAppName(), (style ? style : wxOK) | wxSTAY_ON_TOP,
                           wxDefaultPosition);
    return dialog.ShowModal();
}

void wxMyApp::ApplyFontSize(wxWindow* win) const
{
    if (!win || m_fontSize == 0)
        return;
    wxFont font = win->GetFont();
    font.SetPointSize(font.GetPointSize() + m_fontSize);
    win->SetFont(font);
}

MyLogSettings wxMyApp::GetLogSettings() const
{
    MyLogSettings settings;
    settings.fileName = m_logFileName;
    settings.toFile = m_logToFile != 0;
    settings.toDebugger = m_logToDebugger != 0;
    return settings;
}

wxLogChain* wxMyApp::GetLogChain()
{
    // Creating the chain makes it the active target; it passes messages on to the old one.
    if (!m_logChain)
        m_logChain = new wxLogChain(nullptr);
    return m_logChain;
}

// ---------------------------------------------------------------------------------------------
// wxMyFrame

wxMyFrame::~wxMyFrame() = default;

bool wxMyFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
{
    return wxFrame::Create(parent, id, title, pos, size, style, "frame");
}

void wxMyFrame::AttachLogWindow()
{
    if (!m_logTextCtrl)
        return;
    wxMyApp* app = wxMyGetApp();
    if (!app)
        return;
    // The chain is the active target: every message goes on to the target that was active
    // before it and also to the text control.
    wxLogChain* chain = app->GetLogChain();
    chain->SetLog(new wxLogTextCtrl(m_logTextCtrl));
}

// ---------------------------------------------------------------------------------------------
// wxMySingleChoiceDialog / wxMyGetSingleChoiceIndex

wxMySingleChoiceDialog::wxMySingleChoiceDialog(wxWindow* parent, const wxString& message,
                                               const wxString& caption,
                                               const wxArrayString& choices, int initialSelection,
                                               const wxString& checkLabel, bool checkValue,
                                               bool showCheck)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_checkValue(checkValue)
{
    if (wxMyApp* app = wxMyGetApp())
        app->ApplyFontSize(this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_STATIC, message), 0, wxEXPAND | wxALL, 15);
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices,
                           wxLB_SINGLE | wxLB_ALWAYS_SB);
    // A few entries high and not too narrow: a list fitted to two short entries leaves GTK's
    // always-visible scroll bar too little room.
    const wxSize charSize = m_list->GetTextExtent("M");
    m_list->SetMinSize(wxSize(std::max(m_list->GetBestSize().x, 20 * charSize.x),
                              std::max(m_list->GetBestSize().y, 8 * charSize.y)));
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
    if (showCheck)
    {
        m_check = new wxCheckBox(this, wxID_ANY, checkLabel);
        m_check->SetValue(checkValue);
        top->Add(m_check, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 15);
        m_check->Bind(wxEVT_CHECKBOX, &wxMySingleChoiceDialog::OnCheck, this);
    }
    if (wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL))
        top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    if (!choices.empty())
    {
        m_list->SetSelection(0);
        if (initialSelection >= 0 && initialSelection < static_cast<int>(choices.size()))
            m_list->SetSelection(initialSelection);
    }
    m_list->Bind(wxEVT_LISTBOX_DCLICK, &wxMySingleChoiceDialog::OnDoubleClick, this);
    Centre(wxBOTH | wxCENTRE_ON_SCREEN);
}

int wxMySingleChoiceDialog::GetSelection() const
{
    return m_list->GetSelection();
}

void wxMySingleChoiceDialog::SetSelection(int index)
{
    m_list->SetSelection(index);
}

void wxMySingleChoiceDialog::SetCheckValue(bool value)
{
    if (!m_check)
        return;
    m_check->SetValue(value);
    m_checkValue = value;
}

void wxMySingleChoiceDialog::OnCheck(wxCommandEvent& event)
{
    m_checkValue = event.IsChecked();
}

void wxMySingleChoiceDialog::OnDoubleClick(wxCommandEvent&)
{
    // As in the toolkit's choice dialog: a double click chooses the entry.
    EndDialog(wxID_OK);
}

int wxMyGetSingleChoiceIndex(const wxString& message, const wxString& caption,
                             const wxArrayString& choices, int initialSelection,
                             const wxString& checkLabel, bool* checkValue, wxWindow* parent)
{
    const bool showCheck = !checkLabel.empty() && checkValue != nullptr;
    wxMySingleChoiceDialog dialog(parent, message, caption, choices, initialSelection, checkLabel,
                                  showCheck ? *checkValue : false, showCheck);
    const int result = dialog.ShowModal();
    if (showCheck)
        *checkValue = dialog.GetCheckValue();
    return result == wxID_OK ? dialog.GetSelection() : -1;
}

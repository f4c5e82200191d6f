#pragma once
// What the GUI tests share: a private application directory per test, a real MyApp started
// in-process, event pumping with a bounded wait, toolkit assertions and unexpected or missing
// modal dialogs turned into test failures, and dialog expectations for the program's own
// dialogs. See tests/support/README.md.
//
// Include this header before <wx/testing.h> (it includes it itself with the failure-reporting
// hook class configured).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

// ---------------------------------------------------------------------------------------------
// Dialog expectations (wx/testing.h) with failures reported to GoogleTest.

class wxDialog;

namespace guitest
{
// The hook behind wxTEST_DIALOG: reports failures as GoogleTest failures at the test's line,
// and answers a dialog that nobody expected with wxID_CANCEL instead of showing it (a real
// modal dialog would wait for a user who is not there).
class TestModalHook;
}  // namespace guitest

#define wxTEST_DIALOG_HOOK_CLASS ::guitest::TestModalHook
#include <wx/testing.h>

#include "framework/my_app.h"
#include "ui/sel_com_port_dlg.h"

namespace guitest
{
// Exit status of a test process whose display refused the connection (the runner retries it).
constexpr int kDisplayRefusedExit = 75;

// wxEntryStart for a test. When the display refuses the connection in a test process of its
// own, the process ends with kDisplayRefusedExit so that the runner starts the test again.
bool StartToolkit(int& argc, char** argv);

// Number of wxTEST_DIALOG hooks alive; while there is one, the program-wide strict hook
// leaves every dialog to it.
int& LiveTestHooks();

class TestModalHook : public wxTestingModalHook
{
public:
    TestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func), m_file(file), m_line(line)
    {
        ++LiveTestHooks();
    }
    ~TestModalHook() override { --LiveTestHooks(); }

protected:
    int Enter(wxDialog* dlg) override;
    void ReportFailure(const wxString& msg) override;

private:
    const char* m_file;
    int m_line;
};

// Describes a dialog for failure messages (message boxes with their text).
wxString DescribeDialog(wxDialog* dlg);

// An expectation that hands the dialog to a function; the function's result is what
// ShowModal returns. The generic tool for dialogs without a specialisation of their own
// (e.g. ExpectDialog<KalDlg>([](KalDlg* d) { ...; return wxID_OK; })).
template <class T> class ExpectDialogFn : public wxExpectModalBase<T, ExpectDialogFn<T>>
{
public:
    explicit ExpectDialogFn(std::function<int(T*)> fn) : m_fn(std::move(fn)) {}

protected:
    int OnInvoked(T* dlg) const override { return m_fn(dlg); }

private:
    std::function<int(T*)> m_fn;
};

template <class T> ExpectDialogFn<T> ExpectDialog(std::function<int(T*)> fn)
{
    return ExpectDialogFn<T>(std::move(fn));
}

// Emulates a click on the dialog's button id: the dialog's own handlers (validation, data
// transfer, OnOk) run; a dialog that is not really modal is only hidden by them. Returns id.
int PressButton(wxDialog* dlg, int id);
// Runs the dialog's initialisation (wxEVT_INIT_DIALOG: validators fill the controls), as
// ShowModal would before the dialog appears.
void InitDialog(wxDialog* dlg);

// What a message box looked like.
struct MessageBoxSeen
{
    bool shown = false;
    wxString message;
    wxString caption;
    long style = 0;
    bool hasParent = false;
};

// Expects a message box whose text contains `text` (empty: any text) and whose style has all
// bits of `styleBits`; answers it with `answer` (wxID_OK, wxID_YES, wxID_NO). `seen` (optional,
// owned by the caller, must outlive the wxTEST_DIALOG) receives what was shown.
ExpectDialogFn<wxMessageDialog> ExpectMessage(const wxString& text, long styleBits = 0,
                                              int answer = wxID_OK, MessageBoxSeen* seen = nullptr);

// What the COM port dialog looked like when it started.
struct ComPortDialogSeen
{
    bool shown = false;
    wxString fieldText;     // the port number field after the dialog's initialisation
    bool remember = false;  // the check box after initialisation
    bool hasParent = false;
    wxString title;
    int id = 0;
};

// What wxExpectModal<SelComPortDlg> does, for use inside ExpectDialog<SelComPortDlg>: runs
// the dialog's initialisation, records what it shows, types fieldText (unless null), sets the
// remember box and answers with result (wxID_OK presses "&OK").
int AnswerComPortDialog(SelComPortDlg* dlg, int result, const char* fieldText, bool remember,
                        ComPortDialogSeen* seen);

// Expects the language dialog (wxMyGetSingleChoiceIndex).
struct ChoiceDialogSeen
{
    bool shown = false;
    wxArrayString choices;
    int selection = -1;  // preselected entry
    bool hasCheckBox = false;
    bool checked = false;  // check box state when shown
    wxString title;
    int fontPointSize = 0;
};

}  // namespace guitest

// The COM port dialog: types `fieldText` into the number field (unless it is null), sets the
// remember box and ends with `result` (wxID_OK presses "&OK", so the dialog's own transfer
// runs; wxID_CANCEL leaves the members alone).
template <> class wxExpectModal<SelComPortDlg> : public wxExpectModalBase<SelComPortDlg>
{
public:
    explicit wxExpectModal(int result = wxID_OK, const char* fieldText = nullptr,
                           bool remember = false, guitest::ComPortDialogSeen* seen = nullptr)
        : m_result(result), m_fieldText(fieldText ? fieldText : ""), m_type(fieldText != nullptr),
          m_remember(remember), m_seen(seen)
    {
    }

protected:
    int OnInvoked(SelComPortDlg* dlg) const override;

private:
    int m_result;
    std::string m_fieldText;
    bool m_type;
    bool m_remember;
    guitest::ComPortDialogSeen* m_seen;
};

// The language dialog: chooses entry `index` (-1: Cancel), sets the check box to `remember`.
template <>
class wxExpectModal<wxMySingleChoiceDialog> : public wxExpectModalBase<wxMySingleChoiceDialog>
{
public:
    explicit wxExpectModal(int index, bool remember = true,
                           guitest::ChoiceDialogSeen* seen = nullptr)
        : m_index(index), m_remember(remember), m_seen(seen)
    {
    }

protected:
    int OnInvoked(wxMySingleChoiceDialog* dlg) const override;

private:
    int m_index;
    bool m_remember;
    guitest::ChoiceDialogSeen* m_seen;
};

class MyApp;
class MyFrame;

namespace guitest
{
// ---------------------------------------------------------------------------------------------
// The test's private application directory.
//
// Every GUI test runs in a process of its own, started from a copy (hard link) of the test
// program inside a fresh temporary directory (see the README). That directory is the
// application directory: the INI file, the "lang" folder and the simulator's link live there,
// and HOME points to its "home" sub-folder (the single-instance lock).

// The application directory of this test (GetAppDir(true)).
std::string AppDir();
// The INI file that the program under test uses (GetIniFileName()).
std::string IniPath();
// Writes / reads the INI file as plain text.
void WriteIni(const std::string& text);
std::string ReadIni();
// The value of key in [group] of the INI file as it is on disk, or "<missing>".
std::string IniValue(const std::string& group, const std::string& key);
// The folder with the build's compiled catalogues (<build>/lang).
std::string BuildLangDir();
// Makes lang/<name> in the application directory; with a catalogue of the build for that
// language (lang/<language>/brenta.mo) when the build has one and withCatalogue is set.
void MakeLangFolder(const std::string& name, bool withCatalogue = true);
// Runs the listing of the language folder as the program does (readdir order).
std::vector<std::string> ListLangFolders();

// ---------------------------------------------------------------------------------------------
// Pumping events.

// One round of event processing: toolkit events (timers, repaints), pending events, idle
// events (also deletes windows whose destruction is pending).
void Pump();
// Pumps until cond() is true or timeoutMs have passed; returns cond(). Pauses a few ms between
// rounds (no fixed sleeps in tests: wait for the condition).
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
// Runs pending events for about ms milliseconds (for "nothing happens" checks).
void PumpFor(int ms);

// ---------------------------------------------------------------------------------------------
// A real MyApp in this process.
//
// Start() creates the application object, initialises the toolkit (this is the first time the
// test touches the display) and runs OnInit. Wrap it in wxTEST_DIALOG when start-up is expected
// to show a dialog; any other dialog fails the test. Stop() (also run by the destructor) closes
// the main window like the close box, then runs OnExit and the toolkit's clean-up, like the end
// of the program.
class AppRunner
{
public:
    AppRunner();
    // With an application object of a class derived from MyApp (created by Start).
    explicit AppRunner(std::function<MyApp*()> factory);
    ~AppRunner();
    AppRunner(const AppRunner&) = delete;
    AppRunner& operator=(const AppRunner&) = delete;

    // True when OnInit returned true.
    bool Start();
    bool Started() const { return m_started; }
    bool InitResult() const { return m_initResult; }

    MyApp& App() const;
    // The main window (null before it exists or after CleanUp).
    MyFrame* Frame() const;

    // Pumps until the idle-time connection has been attempted (status left "Bereit" or an open
    // error) and no modal dialog is pending.
    bool WaitForConnection(int timeoutMs = 20000);

    // Closes the main window (the close box), lets the toolkit destroy it, runs OnExit and the
    // toolkit's clean-up. Returns OnExit's result (-1 when the app never started).
    int Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_started = false;
    bool m_initResult = false;
    bool m_stopped = false;
};

// The text of status-bar field 0 of the main window ("" without a window).
wxString StatusText(MyFrame* frame);

// Sets an environment variable for this process (the test process is private).
void SetEnv(const char* name, const char* value);

}  // namespace guitest

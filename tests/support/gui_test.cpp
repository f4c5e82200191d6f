// The GUI test harness: application runner, event pumping, dialog expectations.

#include "tests/support/gui_test.h"

#include "tests/support/file_text.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "ui/my_app.h"
#include "framework/app_paths.h"
#include "ui/main_frame.h"

namespace guitest
{
bool StartToolkit(int& argc, char** argv)
{
    if (wxEntryStart(argc, argv))
        return true;
    // A loaded virtual X server now and then refuses a connection. In a test process of its
    // own, say so with an exit status of its own, so that the runner starts the test again
    // instead of failing it for the machine's sake.
    if (std::getenv("BRENTA_TEST_SANDBOX"))
    {
        std::cerr << "the toolkit could not be initialised (display refused); test to be retried\n";
        // Ends the process at once, without static destructors or exit handlers, which could trip
        // over a half-initialised toolkit. The distinct status is all the runner needs to tell
        // this from a failed test.
        std::_Exit(kDisplayRefusedExit);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Dialog hooks

int& LiveTestHooks()
{
    // A local static, so there is one counter for the whole program, set up on first use. The
    // returned reference lets callers change it.
    static int count = 0;
    return count;
}

int TestModalHook::Enter(wxDialog* dlg)
{
    // The base class looks for a matching expectation. wxID_NONE would tell the toolkit to show
    // the dialog after all, and its modal loop would then wait for a user who is not there; hence
    // the cancel below.
    const int result = wxTestingModalHook::Enter(dlg);
    // An unexpected dialog has been reported; answer it instead of showing it.
    return result == wxID_NONE ? wxID_CANCEL : result;
}

void TestModalHook::ReportFailure(const wxString& msg)
{
    // Reports the failure at the position held in m_file and m_line, falling back to this file's
    // name if none was given. The failure is not fatal, so the test goes on.
    ADD_FAILURE_AT(m_file ? m_file : __FILE__, m_line) << msg.utf8_string();
}

wxString DescribeDialog(wxDialog* dlg)
{
    // For a message box the text and caption say more than the class name, which is what other
    // dialogs are described by.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dlg))
        return wxString::Format("a message box \"%s\" (caption \"%s\")", box->GetMessage(),
                                box->GetCaption());
    return wxString::Format("a %s with title \"%s\"", dlg->GetClassInfo()->GetClassName(),
                            dlg->GetTitle());
}

int PressButton(wxDialog* dlg, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    // The button itself is named as the sender, as in a real click; a dialog without a button of
    // this id stands in for it.
    click.SetEventObject(dlg->FindWindow(id) ? dlg->FindWindow(id) : dlg);
    // Runs the handler synchronously, before this function returns. The id is returned whatever
    // the handler did, and serves as the dialog's modal result.
    dlg->ProcessWindowEvent(click);
    return id;
}

void InitDialog(wxDialog* dlg)
{
    // ShowModal() would normally trigger this, but the hook answers before the dialog is shown, so
    // controls filled by the init event would otherwise still be empty.
    dlg->InitDialog();
}

ExpectDialogFn<wxMessageDialog> ExpectMessage(const wxString& text, long styleBits, int answer,
                                              MessageBoxSeen* seen)
{
    // The lambda runs only when the box appears, long after this function has returned, so it
    // copies its arguments. Only the pointer seen is copied, not its target, which must therefore
    // outlive the expectation.
    return ExpectDialogFn<wxMessageDialog>(
               [=](wxMessageDialog* box)
               {
                   // Recorded before the checks, so the caller can inspect the box even if its
                   // text or style does not match.
                   if (seen)
                   {
                       seen->shown = true;
                       seen->message = box->GetMessage();
                       seen->caption = box->GetCaption();
                       seen->style = box->GetMessageDialogStyle();
                       seen->hasParent = box->GetParent() != nullptr;
                   }
                   // An empty text accepts any message; otherwise a part of the message is enough.
                   if (!text.empty())
                   {
                       EXPECT_NE(box->GetMessage().Find(text), wxNOT_FOUND)
                           << "message box text \"" << box->GetMessage().utf8_string()
                           << "\" does not contain \"" << text.utf8_string() << "\"";
                   }
                   // Each requested bit must be set, but further bits are allowed; with styleBits
                   // 0 any style passes.
                   EXPECT_EQ(box->GetMessageDialogStyle() & styleBits, styleBits)
                       << "message box \"" << box->GetMessage().utf8_string() << "\" style "
                       << box->GetMessageDialogStyle();
                   return answer;
               })
        .Describe(wxString::Format("a message box with \"%s\"", text));
}

// ---------------------------------------------------------------------------------------------
// Application directory and INI file

std::string AppDir()
{
    return GetAppDir(true).utf8_string();
}

std::string IniPath()
{
    return GetIniFileName().utf8_string();
}

void WriteIni(const std::string& text)
{
    std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
    out << text;
    // ASSERT_ leaves only this function; the calling test continues unless it checks for a fatal
    // failure itself.
    ASSERT_TRUE(out.good()) << "cannot write " << IniPath();
}

std::string ReadIni()
{
    return testutil::ReadFile(IniPath());
}

std::string IniValue(const std::string& group, const std::string& key)
{
    // Reads the file again on each call, so a value the program has just saved is seen.
    std::istringstream in(ReadIni());
    std::string line;
    std::string current;
    while (std::getline(in, line))
    {
        // Files with Windows line ends leave a carriage return, which would hide the closing
        // bracket of a group and stick to values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        // Lines of other groups are passed over. Before the first header the current group is
        // empty, so group "" finds keys at the top of the file.
        if (current == group && eq != std::string::npos)
        {
            std::string k = line.substr(0, eq);
            while (!k.empty() && k.back() == ' ')
                k.pop_back();
            if (k == key)
            {
                // Everything after the first equals sign, so a value may contain more of them:
                // "Key = a=b" gives "a=b". Leading blanks go, trailing ones stay.
                std::string v = line.substr(eq + 1);
                while (!v.empty() && v.front() == ' ')
                    v.erase(v.begin());
                return v;
            }
        }
    }
    // Distinguishes a key that is absent from one that is present with an empty value.
    return "<missing>";
}

std::string BuildLangDir()
{
    const char* dir = std::getenv("BRENTA_TEST_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/lang";
}

void MakeLangFolder(const std::string& name, bool withCatalogue)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::u8path(AppDir()) / "lang" / fs::u8path(name);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Asks for the folder itself instead of the error code: a folder that already existed is fine
    // too.
    ASSERT_TRUE(fs::is_directory(dir)) << dir.u8string();
    if (!withCatalogue)
        return;
    const fs::path mo = fs::u8path(BuildLangDir()) / fs::u8path(name) / "brenta.mo";
    if (fs::is_regular_file(mo, ec))
    {
        // A link where the system allows one, else a copy.
        fs::create_symlink(mo, dir / "brenta.mo", ec);
        // Neither the link nor the copy replaces an existing file, so the folder must not hold a
        // catalogue yet.
        if (ec)
            fs::copy_file(mo, dir / "brenta.mo", ec);
        ASSERT_FALSE(ec) << mo.u8string();
    }
}

std::vector<std::string> ListLangFolders()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a missing lang folder yields an empty list instead of an
    // exception. The order of the names is up to the file system, so sort them before comparing.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::u8path(AppDir()) / "lang", ec))
        if (e.is_directory(ec))
            names.push_back(e.path().filename().u8string());
    return names;
}

void SetEnv(const char* name, const char* value)
{
    // A null value removes the variable, which differs from setting it to an empty text.
    if (value)
        wxSetEnv(wxString::FromUTF8(name), wxString::FromUTF8(value));
    else
        wxUnsetEnv(wxString::FromUTF8(name));
}

// ---------------------------------------------------------------------------------------------
// Pumping

void Pump()
{
    if (!wxTheApp)
        return;
    // With true, a call from inside a running Yield() returns quietly instead of raising an
    // assertion, so Pump() may be reached from an event handler.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->Yield(true);
    wxTheApp->ProcessPendingEvents();
    // Idle time is also when the toolkit deletes windows scheduled for destruction; waiting for a
    // window to disappear depends on this step.
    wxTheApp->ProcessIdle();
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Pumps before asking, so even a time-out of 0 handles the events already waiting. The
        // condition is asked repeatedly and should have no side effects.
        Pump();
        if (cond())
            return true;
        // Asked once more after the deadline, in case another thread met the condition in the
        // meantime.
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        wxMilliSleep(2);
    }
}

void PumpFor(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Runs its full time whatever happens, which suits checks that something does not occur. With
    // 0 or less nothing is pumped.
    while (std::chrono::steady_clock::now() < until)
    {
        Pump();
        wxMilliSleep(2);
    }
}

wxString StatusText(MyFrame* frame)
{
    if (!frame || !frame->GetStatusBar())
        return wxEmptyString;
    return frame->GetStatusBar()->GetStatusText(0);
}

// ---------------------------------------------------------------------------------------------
// AppRunner

struct AppRunner::Impl
{
    MyApp* app = nullptr;  // owned by the toolkit from wxEntryStart on
    // Declared before the activator, so that it is destroyed after it: the activator refers to the
    // loop.
    std::unique_ptr<wxGUIEventLoop> loop;
    std::unique_ptr<wxEventLoopActivator> activator;
    std::function<MyApp*()> factory;
    std::string exePath;
    // The second entry stays null, as C programs expect at the end of argv. The first points into
    // exePath, which must not change afterwards.
    char* argv[2] = {nullptr, nullptr};
    int argc = 1;
};

AppRunner::AppRunner() : m_impl(new Impl)
{
    m_impl->exePath = GetExePath().utf8_string();
    m_impl->argv[0] = m_impl->exePath.data();
}

AppRunner::AppRunner(std::function<MyApp*()> factory) : AppRunner()
{
    m_impl->factory = std::move(factory);
}

AppRunner::~AppRunner()
{
    Stop();
}

bool AppRunner::Start()
{
    // A second call does not start anything again but repeats the first result, even after Stop().
    if (m_started)
        return m_initResult;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        ADD_FAILURE() << "GUI tests need an X server: run them under xvfb-run";
        return false;
    }
    m_impl->app = m_impl->factory ? m_impl->factory() : new MyApp;
    // Must come before the toolkit starts, which otherwise creates an application object of its
    // own.
    wxApp::SetInstance(m_impl->app);
    if (!StartToolkit(m_impl->argc, m_impl->argv))
    {
        ADD_FAILURE() << "the toolkit could not be initialised";
        // The toolkit has taken over the object, so it is only forgotten here, not deleted.
        // m_started is still false, and Stop() will do nothing.
        m_impl->app = nullptr;
        return false;
    }
    // Set before OnInit runs, so that Stop() cleans up the toolkit even if OnInit returns false.
    m_started = true;
    m_initResult = wxTheApp->CallOnInit();
    // As in the real program, the event loop runs from here on.
    m_impl->loop.reset(new wxGUIEventLoop);
    // Makes the loop the active one without running it; Pump() finds it through GetActive() and
    // drives it step by step.
    m_impl->activator.reset(new wxEventLoopActivator(m_impl->loop.get()));
    return m_initResult;
}

MyApp& AppRunner::App() const
{
    // Valid only between a successful toolkit start and Stop(); Frame() returns null outside that
    // span, this would dereference null.
    return *m_impl->app;
}

MyFrame* AppRunner::Frame() const
{
    return m_impl->app ? m_impl->app->GetFrame() : nullptr;
}

bool AppRunner::WaitForConnection(int timeoutMs)
{
    return WaitUntil([this] { return m_impl->app && m_impl->app->ConnectTried(); }, timeoutMs);
}

int AppRunner::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop(). The result
    // -1 also stands for a start whose OnInit failed, as OnExit is not run then.
    if (!m_started || m_stopped)
        return -1;
    m_stopped = true;
    int result = -1;
    if (m_initResult)
    {
        // The close box: OnClose runs CleanUp and lets the toolkit destroy the window.
        for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node;
             node = node->GetNext())
        {
            if (auto* frame = dynamic_cast<MyFrame*>(node->GetData()))
                if (!wxTheApp->IsScheduledForDestruction(frame))
                    frame->Close(true);
        }
        // Closing only schedules the destruction; pumping carries it out. OnExit thus follows once
        // the windows are gone or five seconds have passed.
        WaitUntil([] { return wxTopLevelWindows.IsEmpty(); }, 5000);
        result = wxTheApp->OnExit();
    }
    // Order matters: the activator lets go of the loop before the loop is deleted, and both go
    // before the toolkit, whose cleanup also deletes the application object.
    m_impl->activator.reset();
    m_impl->loop.reset();
    wxEntryCleanup();
    m_impl->app = nullptr;
    return result;
}

}  // namespace guitest

// ---------------------------------------------------------------------------------------------
// Expectations of the program's own dialogs

int guitest::AnswerComPortDialog(SelComPortDlg* dlg, int result, const char* fieldText,
                                 bool remember, ComPortDialogSeen* seen)
{
    InitDialog(dlg);
    auto* field = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(SelComPortDlg::ID_PORT_NUMBER));
    auto* check = dynamic_cast<wxCheckBox*>(dlg->FindWindow(SelComPortDlg::ID_REMEMBER));
    EXPECT_TRUE(field && check) << "the COM port dialog lacks its field or check box";
    if (!field || !check)
        return wxID_CANCEL;
    // Taken before anything is typed, so it shows what the dialog itself had filled in.
    if (seen)
    {
        seen->shown = true;
        seen->fieldText = field->GetValue();
        seen->remember = check->GetValue();
        seen->hasParent = dlg->GetParent() != nullptr;
        seen->title = dlg->GetTitle();
        seen->id = dlg->GetId();
    }
    // Null leaves the proposed port as it is, while an empty string clears the field.
    if (fieldText)
        field->SetValue(wxString::FromUTF8(fieldText));
    check->SetValue(remember);
    // Only OK goes through the dialog's own handler, which reads the field and the box. Any other
    // result is returned directly.
    if (result == wxID_OK)
        return PressButton(dlg, wxID_OK);
    return result;
}

int wxExpectModal<SelComPortDlg>::OnInvoked(SelComPortDlg* dlg) const
{
    return guitest::AnswerComPortDialog(dlg, m_result, m_type ? m_fieldText.c_str() : nullptr,
                                        m_remember, m_seen);
}

int wxExpectModal<wxMySingleChoiceDialog>::OnInvoked(wxMySingleChoiceDialog* dlg) const
{
    if (m_seen)
    {
        m_seen->shown = true;
        m_seen->choices = dlg->GetListBox()->GetStrings();
        m_seen->selection = dlg->GetSelection();
        m_seen->hasCheckBox = dlg->HasCheckBox();
        // The check box is asked for its value only if there is one; without it, checked is false.
        m_seen->checked = dlg->HasCheckBox() && dlg->GetCheckBox()->GetValue();
        m_seen->title = dlg->GetTitle();
        m_seen->fontPointSize = dlg->GetFont().GetPointSize();
    }
    if (dlg->HasCheckBox())
    {
        // As a click does: the box changes and tells the dialog.
        dlg->GetCheckBox()->SetValue(m_remember);
        // SetValue() changes the box without sending an event, so the click is made up here and
        // sent through the box itself.
        wxCommandEvent click(wxEVT_CHECKBOX, dlg->GetCheckBox()->GetId());
        click.SetEventObject(dlg->GetCheckBox());
        click.SetInt(m_remember ? 1 : 0);
        dlg->GetCheckBox()->ProcessWindowEvent(click);
    }
    // A negative index stands for cancelling; by then the check box has already been set.
    if (m_index < 0)
        return wxID_CANCEL;
    dlg->SetSelection(m_index);
    return wxID_OK;
}

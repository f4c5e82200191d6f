// The COM port dialog: layout, preset, the atoi rule of the number field, remembering and
// cancelling.

#include "tests/support/gui_test.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include "ui/my_app.h"

using namespace guitest;

namespace
{
// Exercises the dialog in two ways: built directly by NewDialog and run with ShowModal, or opened
// by the running application through ChooseComPort. SetUp starts the application on an ini file
// with COM7 as its port before each test. The modal runs are answered by an expectation that gives
// the button, the typed text and the tick. A ComPortDialogSeen carries out what the dialog showed,
// and the getters tell what it took over.
class SelComPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteIni("[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=/nonexistent/com7\n");
        ASSERT_TRUE(app.Start());
    }

    // A dialog as ChooseComPort creates it, preset to number.
    SelComPortDlg* NewDialog(int number)
    {
        // Two-step creation: the default constructor makes no window yet, so the number can be set
        // before Create builds it. There is no parent to delete the dialog, so the caller must
        // call Destroy().
        auto* dlg = new SelComPortDlg;
        dlg->SetPortNumber(number);
        EXPECT_TRUE(dlg->Create(nullptr, SelComPortDlg::ID_DIALOG, "COM Port waehlen"));
        return dlg;
    }

    AppRunner app;
};
}  // namespace

TEST_F(SelComPortTest, LayoutAndPreset)
{
    SelComPortDlg* dlg = NewDialog(3);
    EXPECT_EQ(dlg->GetId(), 10086);
    EXPECT_EQ(dlg->GetTitle(), "COM Port waehlen");
    EXPECT_EQ(dlg->GetName(), "dialog");
    EXPECT_TRUE(dlg->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
    auto* field = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(10087));
    auto* check = dynamic_cast<wxCheckBox*>(dlg->FindWindow(10088));
    auto* ok = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
    auto* cancel = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_CANCEL));
    // The cast gives null for a missing control as well as for one of another type; stop here, as
    // the pointers are used below.
    ASSERT_TRUE(field && check && ok && cancel);
    EXPECT_EQ(check->GetLabel(), "&Merken fuers naechste Mal");
    EXPECT_EQ(ok->GetLabel(), "&OK");
    EXPECT_EQ(cancel->GetLabel(), "&Abbrechen");
    EXPECT_EQ(dlg->GetDefaultItem(), ok);
    bool hasBox = false;
    bool hasLine = false;
    for (wxWindow* child : dlg->GetChildren())
    {
        if (auto* box = dynamic_cast<wxStaticBox*>(child))
            hasBox = box->GetLabel() == "COM Port waehlen";
        hasLine = hasLine || dynamic_cast<wxStaticLine*>(child) != nullptr;
    }
    EXPECT_TRUE(hasBox);
    EXPECT_TRUE(hasLine);
    // Fitted to its content, which is also its minimum size.
    EXPECT_EQ(dlg->GetMinSize(), dlg->GetSize());
    EXPECT_NE(dlg->GetSize(), wxSize(400, 300));

    // Preset 3: the field shows 3, the box is unticked.
    ComPortDialogSeen seen;
    int rc = 0;
    wxTEST_DIALOG(rc = dlg->ShowModal(),
                  wxExpectModal<SelComPortDlg>(wxID_CANCEL, nullptr, false, &seen));
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_EQ(seen.fieldText, "3");
    EXPECT_FALSE(seen.remember);
    dlg->Destroy();
}

TEST_F(SelComPortTest, NumberFieldFollowsTheAtoiRule)
{
    struct Case
    {
        const char* typed;
        int number;
    };
    // Reading stops at the first character that is no digit, so "7x" gives 7 and "3.9" gives 3.
    // Leading blanks and a sign are accepted; text without a leading number gives 0.
    const Case cases[] = {{"12", 12}, {"7x", 7},  {"x7", 0}, {"", 0},
                          {"-2", -2}, {"  5", 5}, {"+4", 4}, {"3.9", 3}};
    for (const Case& c : cases)
    {
        // Names the typed text in a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.typed);
        SelComPortDlg* dlg = NewDialog(3);
        int rc = 0;
        wxTEST_DIALOG(rc = dlg->ShowModal(), wxExpectModal<SelComPortDlg>(wxID_OK, c.typed));
        EXPECT_EQ(rc, wxID_OK);
        // The end of ShowModal only hides the dialog, so its getters stay readable until
        // Destroy().
        EXPECT_EQ(dlg->GetPortNumber(), c.number);
        EXPECT_FALSE(dlg->GetRemember());
        dlg->Destroy();
    }
}

TEST_F(SelComPortTest, RememberIsTakenOnlyWithOk)
{
    SelComPortDlg* dlg = NewDialog(3);
    int rc = 0;
    // Ticked and cancelled: the members keep their values.
    wxTEST_DIALOG(rc = dlg->ShowModal(), wxExpectModal<SelComPortDlg>(wxID_CANCEL, "9", true));
    EXPECT_EQ(rc, wxID_CANCEL);
    // Still the preset 3, although 9 was typed.
    EXPECT_EQ(dlg->GetPortNumber(), 3);
    EXPECT_FALSE(dlg->GetRemember());
    // Ticked and OK.
    wxTEST_DIALOG(rc = dlg->ShowModal(), wxExpectModal<SelComPortDlg>(wxID_OK, "9", true));
    EXPECT_EQ(rc, wxID_OK);
    EXPECT_EQ(dlg->GetPortNumber(), 9);
    EXPECT_TRUE(dlg->GetRemember());
    dlg->Destroy();
}

TEST_F(SelComPortTest, ChoosingZeroOrANegativeNumberFormsThatName)
{
    // No input is rejected: the application forms COM0 (which opens nothing) and the next
    // dialog offers port 1 again.
    wxTEST_DIALOG(app.App().ChooseComPort(), wxExpectModal<SelComPortDlg>(wxID_OK, "0"));
    EXPECT_EQ(app.App().GetComPort(), "COM0");
    ComPortDialogSeen seen;
    wxTEST_DIALOG(app.App().ChooseComPort(),
                  wxExpectModal<SelComPortDlg>(wxID_OK, "-2", false, &seen));
    // Taken before "-2" is typed: this is the preset that followed from COM0.
    EXPECT_EQ(seen.fieldText, "1");
    EXPECT_EQ(app.App().GetComPort(), "COM-2");
}

#pragma once
// The wait between a calibration's writes and the reading after it: a countdown with
// "Ueberspringen". Modeless; the transmitter core's wait loop updates it and lets its events
// run. GUI thread only.

#include <wx/dialog.h>

class wxStaticText;

class AsLeftCountdownDlg : public wxDialog
{
public:
    enum
    {
        ID_SKIP = 10310,
    };

    explicit AsLeftCountdownDlg(wxWindow* parent);
    void SetSecondsLeft(int seconds);
    bool Skipped() const { return m_skipped; }

private:
    wxStaticText* m_text = nullptr;
    bool m_skipped = false;
};

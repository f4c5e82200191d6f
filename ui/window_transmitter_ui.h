#pragma once
// The window program's answer to the transmitter core: progress in the status line, the read's
// results on the main window, the reference value from the calibration dialog, questions and
// messages in message boxes. GUI thread only.

#include "core/transmitter_ui.h"

class MyApp;

class WindowTransmitterUi : public TransmitterUi
{
public:
    explicit WindowTransmitterUi(MyApp& app) : m_app(app) {}

    void ShowProgress(const wxString& text) override;
    void BeginBusy() override;
    void EndBusy() override;
    void ReadCleared() override;
    void ShowReadHint(const wxString& text) override;
    void ShowSerialNumber(const wxString& text) override;
    void ShowReadResult(const wxString& summary, int rateTenths) override;
    bool AskReference(double measured, double* reference) override;
    bool AskYesNo(const wxString& question) override;
    void ShowFailure(const wxString& text) override;
    void ShowNotice(const wxString& text) override;

private:
    MyApp& m_app;  // owns this object
};

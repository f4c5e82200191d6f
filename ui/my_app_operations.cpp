// The transmitter operations of MyApp: the transmitter core carries them out and speaks
// through the window program's windows (WindowTransmitterUi). GUI thread only.
//
// Re-entrance: the main window's display operations and the modal dialogs let pending events
// run, and a close of the main window among them runs CleanUp, which abandons the core's
// running operation (it then stops quietly: no message box without a window, no further bus
// traffic) and deletes the protocol object.

#include "ui/my_app.h"

bool MyApp::ReadTransmitter()
{
    return m_session.ReadTransmitter();
}

void MyApp::CalibrateCustomer()
{
    m_session.CalibrateCustomer();
}

void MyApp::ResetToFactory()
{
    m_session.ResetToFactory();
}

void MyApp::SetMeasurementRate(const wxString& text)
{
    m_session.SetMeasurementRate(text);
}

void MyApp::StartAutoCalibration()
{
    m_session.StartAutoCalibration();
}

void MyApp::SetWriteObserver(TransmitterWriteObserver* observer)
{
    m_session.SetWriteObserver(observer);
}

void MyApp::SetOperationObserver(OperationObserver* observer)
{
    m_session.SetOperationObserver(observer);
}

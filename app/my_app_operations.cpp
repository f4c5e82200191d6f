// TEMPORARY placeholder so that the program links until the transmitter operations are
// committed; replaced as a whole by the real file.

#include "app/my_app.h"

bool MyApp::ReadTransmitter()
{
    return false;
}

void MyApp::CalibrateCustomer() {}

void MyApp::ResetToFactory() {}

void MyApp::SetMeasurementRate(const wxString&) {}

void MyApp::StartAutoCalibration() {}

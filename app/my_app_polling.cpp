// TEMPORARY placeholder so that the program links until live polling is committed; replaced
// as a whole by the real file.

#include "app/my_app.h"

void MyApp::GetPolling(int* enabled, int* intervalMs) const
{
    if (enabled)
        *enabled = m_pollEnabled ? 1 : 0;
    if (intervalMs)
        *intervalMs = m_pollInterval;
}

void MyApp::SetPolling(int enabled, int intervalMs)
{
    m_pollCountdown = 0;
    m_pollEnabled = enabled != 0;
    m_pollInterval = intervalMs;
}

void MyApp::OnTimer(wxTimerEvent&) {}

// Live measurement polling: on every tick of the 100 ms poll timer a countdown runs down;
// when it has run out, the four measured values are read and shown, and the countdown starts
// again from the interval. GUI thread only.

#include "ui/my_app.h"
#include "ui/main_frame.h"

void MyApp::GetPolling(int* enabled, int* intervalMs) const
{
    if (enabled)
        *enabled = m_pollEnabled ? 1 : 0;
    if (intervalMs)
        *intervalMs = m_pollInterval;
}

void MyApp::SetPolling(int enabled, int intervalMs)
{
    // With the switch on, the next tick polls at once.
    m_pollCountdown = 0;
    m_pollEnabled = enabled != 0;
    m_pollInterval = intervalMs;
}

void MyApp::OnTimer(wxTimerEvent& event)
{
    // The event is consumed in every case.
    if (&event.GetTimer() != &m_pollTimer)
        return;
    if (!m_pollEnabled)
        return;
    if (m_pollCountdown > 0)
    {
        --m_pollCountdown;
        return;
    }
    // A read is running (its display calls let timer events through): the countdown stays at
    // 0, so the poll follows at the first tick after the read.
    if (!m_connection || m_connection->IsReleased() || GetSession().IsBusy())
        return;

    PollValues();
    // Ticks of 100 ms; after a poll the next one comes on tick interval/100 + 1.
    m_pollCountdown = m_pollInterval / 100;
}

bool MyApp::PollValues()
{
    if (!m_connection || m_connection->IsReleased() || GetSession().IsBusy())
        return false;
    // Relative humidity, temperature, CO2 unaveraged, CO2 averaged: raw values; one that the
    // answer did not carry is NaN and shows as unknown. A failed read leaves the previous
    // values on screen, without a message.
    MeasuredValues values;
    if (!GetSession().ReadValues(&values))
    {
        ReportLostPortOnce();
        return false;
    }
    if (MyFrame* frame = GetFrame())
    {
        frame->ShowValues(values.humidity, values.temperature, values.co2Raw, values.co2Avg);
        frame->RefreshTrend(GetSession().GetStabilitySettings());
    }
    return true;
}

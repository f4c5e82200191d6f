#pragma once
// The scopes every operation of TransmitterSession runs in (shared by the files that define its
// operations). Private to the core.

#include "core/transmitter_session.h"

// Counts the operations that run (a calibration reads inside); when the outermost one ends,
// an abandonment is over: an operation started afterwards behaves normally again.
class TransmitterSession::OperationScope
{
public:
    explicit OperationScope(TransmitterSession& s) : m_s(s) { ++m_s.m_running; }
    ~OperationScope()
    {
        if (--m_s.m_running == 0)
            m_s.m_abandoned = false;
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    TransmitterSession& m_s;
};

// Every way out of an operation ends the busy indication.
class TransmitterSession::BusyScope
{
public:
    explicit BusyScope(TransmitterUi* ui) : m_ui(ui)
    {
        if (m_ui)
            m_ui->BeginBusy();
    }
    ~BusyScope()
    {
        if (m_ui)
            m_ui->EndBusy();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TransmitterUi* m_ui;
};

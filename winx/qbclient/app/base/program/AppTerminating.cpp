#include "qbclient/app/base/program/AppTerminating.h"

CAppTerminating::CAppTerminating() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CAppTerminating::~CAppTerminating()
{
    if (m_event)
        CloseHandle(m_event);
}

void CAppTerminating::Set()
{
    SetEvent(m_event);
}

void CAppTerminating::SetSessionEnding()
{
    m_sessionEnding.exchange(1);
    SetEvent(m_event);
}

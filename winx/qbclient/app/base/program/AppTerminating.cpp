#include "qbclient/app/base/program/AppTerminating.h"

CAppTerminating::CAppTerminating() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CAppTerminating::~CAppTerminating() = default;

void CAppTerminating::Set()
{
    SetEvent(m_event.Get());
}

void CAppTerminating::SetSessionEnding()
{
    m_sessionEnding.exchange(1);
    SetEvent(m_event.Get());
}

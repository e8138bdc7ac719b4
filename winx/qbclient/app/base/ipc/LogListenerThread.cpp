#include "qbclient/app/base/ipc/LogListenerThread.h"

#include "platform/Error.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/MessageText.h"

#include <string>

CLogListenerThread::CLogListenerThread()
    : m_stopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_server(*this)
{
    SetName(u"logListenerThread");
}

CLogListenerThread::~CLogListenerThread()
{
    Stop();
}

bool CLogListenerThread::Start()
{
    QB_LOG_DEBUG(u"CLogListenerThread::Start: \n");
    Stop();
    m_stop.store(false);
    m_server.ClearStop();
    if (CQBThread::Start(&ThreadProc, this))
        return true;
    CString error;
    GetErrorText(error, GetLastError());
    qb::ProcessLogger().Error(u"CLogListenerThread::Start: can't create thread, error: %s\n", error.GetString());
    return false;
}

void CLogListenerThread::RequestStop()
{
    // The channel first: a round waiting for lines ends at once.
    m_server.Stop();
    m_stop.store(true);
    if (m_stopEvent.IsValid())
        SetEvent(m_stopEvent.Get());
}

bool CLogListenerThread::IsTerminating() const
{
    return Global::Instance().GetTerminating().IsSet();
}

DWORD CLogListenerThread::ThreadProc(void* self)
{
    return static_cast<CLogListenerThread*>(self)->Run();
}

DWORD CLogListenerThread::Run()
{
    const DWORD threadId = GetCurrentThreadId();
    QB_LOG_DEBUG(u"CLogListenerThread::Run: STARTING tid=%04x\n", threadId);
    winx::SetCurrentThreadName(u"LogListenerThread");
    while (!m_stop.load()) {
        if (IsTerminating())
            break;
        m_server.RunOnce();
        if (m_stop.load() || IsTerminating())
            break;
        WaitForSingleObject(m_stopEvent.Get(), kRetryPauseMs);
    }
    QB_LOG_DEBUG(u"CLogListenerThread::Run: FINISHED tid=%04x\n", threadId);
    return 0;
}

void CLogListenerThread::OnLogListenerData(CLogListenerServer&, int level, const std::string& bytes)
{
    // UTF-16LE: a message of an odd length is not a line of this protocol.
    if (bytes.size() % 2 != 0)
        return;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == u'\0')
            break;  // the line ends at its terminator
        text.push_back(unit);
    }
    qb::ProcessLogger().Write(level, text.c_str());
}

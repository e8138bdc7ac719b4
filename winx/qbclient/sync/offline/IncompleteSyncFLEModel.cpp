#include "qbclient/sync/offline/IncompleteSyncFLEModel.h"

#include "qbclient/sync/offline/OfflineCacheHooks.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Clock.h"

namespace qbsync {

void CIncompleteSyncFLEModel::ShowPage(int page)
{
    m_page = page & 1;
}

void CIncompleteSyncFLEModel::RestartTimer()
{
    m_due = winx::Clock().TickCount64() + kRotationMs;
}

void CIncompleteSyncFLEModel::Start()
{
    ShowPage(0);
    RestartTimer();
}

void CIncompleteSyncFLEModel::OnTimer()
{
    if (m_result != Open || winx::Clock().TickCount64() < m_due)
        return;
    ShowPage(m_page + 1);
    RestartTimer();
}

void CIncompleteSyncFLEModel::OnArrowClicked()
{
    if (m_result != Open)
        return;
    ShowPage(m_page + 1);
    RestartTimer();
}

void CIncompleteSyncFLEModel::OnSetUpNow()
{
    if (m_result != Open)
        return;
    OfflineCacheHooks().QueueAnalyticsEvent({{u"ec", u"sync_set"}, {u"ea", u"guide_set"}, {u"el", u"click_set"}});
    // Opened once the view's modal loop has ended, not from its click.
    CSingletonT<COnIdleHandler>::Instance()->QueueDPC(
        new COnIdleLambda([] { OfflineCacheHooks().OpenOptionsDialog(u"OptionsSync"); }));
    m_result = Ok;
}

void CIncompleteSyncFLEModel::OnClose()
{
    if (m_result == Open)
        m_result = Cancel;
}

}  // namespace qbsync

#pragma once
// CCloudCtrlController: keeps the remote feature configuration fresh while
// the client is connected to the local-edition service.
//
// The main frame asks for a refresh after start-up and after every
// synchronisation; a request goes out only when none runs and none
// succeeded in the last hour (the first chance after start-up always
// fetches). The document is applied on the user-interface thread, through
// an idle-time call, and its changes reach the listeners there.
//
// The store layer tells the controller when the local database closes
// (OnBaseClosing), which stops a request in flight.

#include "qbclient/app/base/options/CloudConfigInfo.h"
#include "qbclient/app/base/options/CloudConfigRequestThread.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"

#include <atomic>

class CCloudCtrlController : public ICloudConfigRequestDelegate {
public:
    // Successful fetches are at least this far apart.
    static constexpr DWORD kRefreshIntervalMs = 3600000;

    CCloudCtrlController();
    virtual ~CCloudCtrlController();
    CCloudCtrlController(const CCloudCtrlController&) = delete;
    CCloudCtrlController& operator=(const CCloudCtrlController&) = delete;

    // Seeds the cache from the program's own switches. Returns false.
    bool LoadConfig(const CCloudConfigSeed& seed = {});
    // Starts a request when one is due; true only when a thread started.
    bool RequestApolloConfig();
    // Waits for a request in flight; true when one was running.
    bool Stop();
    bool IsRequestRunning() const;

    // The local database is about to close.
    void OnBaseClosing() { Stop(); }

    CCloudConfigInfo& GetConfigInfo() { return m_info; }

    // ICloudConfigRequestDelegate (on the request thread)
    void OnRequestStart() override {}
    void OnRequestFinished(int code) override;
    void OnSetRequestResultData(int status, const CString& text) override;

private:
    CCloudConfigInfo m_info;
    CRefCountPtr<CCloudConfigRequestThread> m_thread;
    std::atomic<bool> m_stopThread{false};
    std::atomic<bool> m_hasSucceeded{false};  // "never fetched" is not "fetched at tick 0"
    std::atomic<DWORD> m_lastSuccess{0};
};

// The idle-time call that carries a fetched document to the user-interface
// thread and applies it there.
class NotifyUpdateCloudConfig : public COnIdleDPC {
public:
    explicit NotifyUpdateCloudConfig(CString text) : COnIdleDPC(u"NotifyUpdateCloudConfig"), m_text(std::move(text))
    {
    }
    void Execute() override;

private:
    CString m_text;
};

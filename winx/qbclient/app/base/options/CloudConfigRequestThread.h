#pragma once
// CCloudConfigRequestThread: one background GET of the remote feature
// configuration document, reported to a delegate. The object is shared by
// its owner and its running thread (reference-counted).

#include "platform/String.h"
#include "qbclient/core/threads/QBThread.h"

// The client's application id at the remote configuration service; the
// document's URL is "<service>/configfiles/json/<id>/default/application".
inline constexpr const char16_t* kCloudConfigAppId = u"coralink-desktop";

class ICloudConfigRequestDelegate {
public:
    virtual void OnRequestStart() = 0;
    // 0 a response arrived, 1 no request went out, 2 the request ended
    // (after 0 as well) or could not be sent.
    virtual void OnRequestFinished(int code) = 0;
    virtual void OnSetRequestResultData(int status, const CString& text) = 0;

protected:
    ~ICloudConfigRequestDelegate() = default;
};

class CCloudConfigRequestThread : public CQBThreadRefCnt<CCloudConfigRequestThread> {
public:
    // The delegate is not owned; it outlives every run.
    explicit CCloudConfigRequestThread(ICloudConfigRequestDelegate* delegate);
    ~CCloudConfigRequestThread() override;

    // Starts one request on a new thread; false when it could not start.
    bool StartRequestCloudConfig();

    // The document's URL at the connected service; empty when no service is
    // known.
    static CString GetConfigUrl();

    // The thread function: 0 when a response was received, 1 otherwise.
    DWORD Run();

private:
    static DWORD ThreadProc(void* self);

    ICloudConfigRequestDelegate* m_delegate;
};

#pragma once
// The object that performs a request while the loading pop-up shows
// (CHttpRequestLoadingController): it starts the request when the pop-up is
// on screen and later reports the outcome through ShowResult.

#include "platform/String.h"

class ILoadingViewNotificationListener {
public:
    // Starts the request (on a worker thread of the listener's own).
    virtual void OnLoadingViewStart(const CString& startArgument) = 0;

protected:
    ~ILoadingViewNotificationListener() = default;
};

// A plain listener that runs a function.
class CLoadingViewNotificationListener : public ILoadingViewNotificationListener {
public:
    using StartFunction = void (*)(void* context, const CString& startArgument);

    CLoadingViewNotificationListener(StartFunction start, void* context) : m_start(start), m_context(context) {}
    virtual ~CLoadingViewNotificationListener();
    CLoadingViewNotificationListener(const CLoadingViewNotificationListener&) = delete;
    CLoadingViewNotificationListener& operator=(const CLoadingViewNotificationListener&) = delete;

    void OnLoadingViewStart(const CString& startArgument) override
    {
        if (m_start)
            m_start(m_context, startArgument);
    }

private:
    StartFunction m_start;
    void* m_context;
};

#pragma once
// What starts and stops a push channel's thread with the note database:
// started when the database opens, stopped when it is closing, and started
// again by the first chat activity (threads, messages or identities created)
// when it is not running. Each channel's controller says when it is allowed.

#include "qbclient/store/items/BaseNotificationListener.h"

#include "platform/Types.h"

#include <functional>

class CBaseController;

namespace qbsync {

// The thread a controller runs.
class IPushChannelThread {
public:
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;

protected:
    ~IPushChannelThread() = default;
};

class CPushChannelController : public IBaseNotificationListener {
public:
    // Base opened, base closing, threads, messages and identities created.
    static constexpr DWORD kInterestMask = 0x16003;

    // Registers with `controller` under `name`; none is owned.
    CPushChannelController(CBaseController& controller, const char16_t* name, IPushChannelThread& thread,
                           std::function<bool()> allowed);
    ~CPushChannelController();
    CPushChannelController(const CPushChannelController&) = delete;
    CPushChannelController& operator=(const CPushChannelController&) = delete;

    // (Re)starts the thread when the channel is allowed.
    void Restart();

    void OnBaseOpened() override;
    void OnBaseClosing() override;
    void OnThreadsCreated(const CUidVector& uids, DWORD commitFlags) override;
    void OnMessagesCreated(const CUidVector& uids, DWORD commitFlags) override;
    void OnIdentitiesCreated(const CUidVector& uids, DWORD commitFlags) override;

private:
    void StartIfIdle();

    CBaseController& m_controller;
    IPushChannelThread& m_thread;
    std::function<bool()> m_allowed;
};

}  // namespace qbsync

#pragma once
// What a thread does instead of sleeping while it waits for its messages,
// for a sent message's answer or for kernel objects: a thread that serves a
// screen runs the screen's event loop meanwhile, so that its windows (and
// other threads' windows) stay live while it waits.
//
// Shared by the waits of the platform and the display that installs a pump;
// nothing else uses it.

#include <chrono>
#include <memory>
#include <optional>

namespace winx {

class IWaitPump {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IWaitPump() = default;

    // Runs the event loop on the calling (the pump's) thread until Wake was
    // called since the last Pump returned, an event was handled or `until`
    // passed; it may return early. The waiter looks at what it waits for
    // again after each call.
    virtual void Pump(std::optional<TimePoint> until) = 0;
    // Any thread: a waiter should look again.
    virtual void Wake() = 0;
};

// The pump of the calling thread (null: it sleeps as usual).
std::shared_ptr<IWaitPump> ThreadWaitPump();
// Installs a pump on the calling thread (null removes it); the thread's
// waits use it from their next sleep on.
void SetThreadWaitPump(std::shared_ptr<IWaitPump> pump);

}  // namespace winx

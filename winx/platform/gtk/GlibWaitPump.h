#pragma once
// The user-interface thread's waits run GLib's main context (GTK's events):
// the thread's queue wakes it through an eventfd watched as a source, and a
// wait's deadline becomes a time-out source.

#include "platform/threads/WaitPump.h"

#include <glib.h>

namespace winx {

class CGlibWaitPump final : public IWaitPump {
public:
    CGlibWaitPump();
    ~CGlibWaitPump() override;
    CGlibWaitPump(const CGlibWaitPump&) = delete;
    CGlibWaitPump& operator=(const CGlibWaitPump&) = delete;

    void Pump(std::optional<TimePoint> until) override;
    void Wake() override;

private:
    static gboolean OnWake(gint fd, GIOCondition condition, gpointer self);

    int m_eventFd;
    GSource* m_source;
};

}  // namespace winx

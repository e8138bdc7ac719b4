#include "platform/gtk/GlibWaitPump.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace winx {

CGlibWaitPump::CGlibWaitPump() : m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_eventFd < 0)
        throw std::runtime_error("no eventfd for the user-interface thread's waits");
    m_source = g_unix_fd_source_new(m_eventFd, G_IO_IN);
    g_source_set_callback(m_source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(OnWake)), this,
                          nullptr);
    g_source_attach(m_source, nullptr);
}

CGlibWaitPump::~CGlibWaitPump()
{
    g_source_destroy(m_source);
    g_source_unref(m_source);
    close(m_eventFd);
}

void CGlibWaitPump::Pump(std::optional<TimePoint> until)
{
    if (!until) {
        g_main_context_iteration(nullptr, TRUE);
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        g_main_context_iteration(nullptr, FALSE);
        return;
    }
    // Ends the iteration at the deadline when nothing else does.
    GSource* timeout = g_timeout_source_new(static_cast<guint>(left.count()));
    g_source_set_callback(timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
}

void CGlibWaitPump::Wake()
{
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    [[maybe_unused]] const ssize_t written = write(m_eventFd, &one, sizeof one);
}

gboolean CGlibWaitPump::OnWake(gint fd, GIOCondition, gpointer)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    return G_SOURCE_CONTINUE;
}

}  // namespace winx

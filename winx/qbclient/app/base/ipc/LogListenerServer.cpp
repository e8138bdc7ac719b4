#include "qbclient/app/base/ipc/LogListenerServer.h"

#include "qbclient/core/diagnostics/LogListenerClient.h"

bool CLogListenerServer::RunOnce()
{
    if (m_channel.IsStopped() || !m_channel.Listen(kLogListenerChannelName))
        return false;
    bool stopped = false;
    for (;;) {
        std::string message;
        const auto result = m_channel.Receive(message);
        if (result != winx::CLocalMessageServer::Result::Message) {
            stopped = result == winx::CLocalMessageServer::Result::Stopped;
            break;
        }
        m_callback.OnLogListenerData(*this, kLineLevel, message);
    }
    m_channel.Close();
    return stopped;
}

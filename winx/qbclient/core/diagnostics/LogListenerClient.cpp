#include "qbclient/core/diagnostics/LogListenerClient.h"

#include "platform/Clock.h"

#include <string>

bool CLogListenerClient::SendLine(const CString& line)
{
    if (line.IsEmpty())
        return false;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(line.GetLength()) * 2);
    for (const char16_t unit : line.View()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (bytes.size() > winx::CLocalMessageServer::kMaxMessageBytes)
        return false;

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            Sleep(kRetryPauseMs);
        if (!m_channel.IsConnected() && !m_channel.Connect(kLogListenerChannelName))
            continue;
        if (m_channel.Send(bytes.data(), bytes.size()))
            return true;
        m_channel.Close();
    }
    return false;
}

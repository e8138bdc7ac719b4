#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/core/lifetime/Singleton.h"

#include <algorithm>
#include <stdexcept>

namespace qbsync {

void CSyncContext::SetHost(const std::string& hostAndPort)
{
    std::string host = hostAndPort;
    int port = 0;
    const size_t colon = hostAndPort.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = hostAndPort.substr(colon + 1);
        if (digits.empty()) {
            host = hostAndPort.substr(0, colon);
        } else if (digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            host = hostAndPort.substr(0, colon);
            port = std::stoi(digits);
        }
    }
    std::lock_guard<std::mutex> lock(m_textLock);
    m_host = host;
    m_port.store(port);
}

std::string CSyncContext::GetHost() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_host;
}

void CSyncContext::SetUserAgent(const std::string& userAgent)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_userAgent = userAgent;
}

std::string CSyncContext::GetUserAgent() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_userAgent;
}

void CSyncContext::SetConsumerCredentials(const std::string& storedKey, const std::string& storedSecret)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_consumerKey = storedKey;
    m_consumerSecret = storedSecret;
}

std::string CSyncContext::GetStoredConsumerKey() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_consumerKey;
}

std::string CSyncContext::GetStoredConsumerSecret() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_consumerSecret;
}

void CSyncContext::SetDeviceIdentity(const std::string& identifier, const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_deviceIdentifier = identifier.substr(0, 32);
    m_deviceDescription = description.substr(0, 64);
}

std::string CSyncContext::GetDeviceIdentifier() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_deviceIdentifier;
}

std::string CSyncContext::GetDeviceDescription() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_deviceDescription;
}

void CSyncContext::TransformConsumerCredential(std::string& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ static_cast<unsigned char>((n - i) & 0xFF));
}

CSyncContext& SyncContext()
{
    CSyncContext* context = CSingletonT<CSyncContext>::Instance();
    if (!context)
        throw std::runtime_error("the sync context is gone: the program is shutting down");
    return *context;
}

}  // namespace qbsync

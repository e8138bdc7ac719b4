#include "qbaudio/voice/WSVoiceToTextConnection.h"

#include "platform/Clock.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbclient/media/audio/AudioResampler.h"

#include <cstring>

namespace qbaudio {

namespace {

constexpr ULONGLONG kKeepAliveMs = 1000;
// A result window that does not take a result within this time loses it,
// so that a stuck receiver never stops the stream.
constexpr UINT kResultSendLimitMs = 2000;
constexpr int kSampleFormatS16 = 1;

}  // namespace

CWSVoiceToTextConnection::CWSVoiceToTextConnection(std::string sessionId, std::string extraHeaders,
                                                   HWND resultWindow, const WAVEFORMATEX& inputFormat)
    : m_sessionId(std::move(sessionId)), m_extraHeaders(std::move(extraHeaders)), m_resultWindow(resultWindow),
      m_format(inputFormat), m_lastReceived(GetTickCount64()),
      m_keepAlive(MakeSendBuffer(reinterpret_cast<const BYTE*>("Ping"), 4))
{
}

CWSVoiceToTextConnection::~CWSVoiceToTextConnection() = default;

CWSVoiceToTextConnection::SendBuffer CWSVoiceToTextConnection::MakeSendBuffer(const BYTE* data, size_t length)
{
    auto buffer = std::make_shared<std::vector<unsigned char>>(kPreBytes + length + kPostBytes, 0);
    std::memcpy(buffer->data() + kPreBytes, data, length);
    return buffer;
}

size_t CWSVoiceToTextConnection::QueuedFrames()
{
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

std::vector<BYTE> CWSVoiceToTextConnection::QueuedMessage(size_t index)
{
    std::lock_guard lock(m_queueLock);
    if (index >= m_queue.size())
        return {};
    const std::vector<unsigned char>& buffer = *m_queue[index];
    return {buffer.begin() + kPreBytes, buffer.end() - kPostBytes};
}

void CWSVoiceToTextConnection::AppendToRing(const BYTE* data, size_t bytes)
{
    std::lock_guard lock(m_ringLock);
    // A ring already holding two seconds loses its oldest audio.
    if (m_fill >= kRingLimit) {
        const size_t dropped = std::min(bytes, m_fill);
        m_read = (m_read + dropped) % m_ring.size();
        m_fill -= dropped;
    }
    if (m_fill + bytes > m_ring.size()) {
        std::vector<BYTE> grown(std::max(m_ring.size() * 2, m_fill + bytes));
        for (size_t i = 0; i < m_fill; ++i)
            grown[i] = m_ring[(m_read + i) % m_ring.size()];
        m_ring = std::move(grown);
        m_read = 0;
        m_write = m_fill;
    }
    for (size_t i = 0; i < bytes; ++i) {
        m_ring[m_write] = data[i];
        m_write = (m_write + 1) % m_ring.size();
    }
    m_fill += bytes;
}

void CWSVoiceToTextConnection::QueueAudio(const BYTE* data, size_t bytes, int frames)
{
    if (m_finishing || !data || bytes == 0 || frames <= 0)
        return;
    const int channels = m_format.nChannels;
    const int rate = static_cast<int>(m_format.nSamplesPerSec);
    if (channels == 1 && rate == 16000) {
        AppendToRing(data, bytes);
    } else {
        if (!m_resampler || !m_resampler->IsSameFormat(channels, rate, kSampleFormatS16, 1, 16000, kSampleFormatS16)) {
            m_resampler = std::make_shared<CAudioResampler>();
            if (!m_resampler->Init(channels, rate, kSampleFormatS16, 1, 16000, kSampleFormatS16)) {
                m_resampler.reset();
                return;
            }
        }
        uint8_t** out = nullptr;
        int converted = 0;
        int64_t delay = 0;
        const uint8_t* planes[] = {data};
        if (!m_resampler->Convert(&out, &converted, &delay, planes, frames))
            return;
        AppendToRing(out[0], static_cast<size_t>(converted) * 2);
    }

    for (;;) {
        BYTE pcm[kVoicePcmBytes];
        {
            std::lock_guard lock(m_ringLock);
            if (m_fill < kVoicePcmBytes)
                return;
            for (size_t i = 0; i < kVoicePcmBytes; ++i)
                pcm[i] = m_ring[(m_read + i) % m_ring.size()];
            m_read = (m_read + kVoicePcmBytes) % m_ring.size();
            m_fill -= kVoicePcmBytes;
            if (m_fill == 0)
                m_read = m_write = 0;
        }
        const std::vector<BYTE> frame = BuildVoiceAudioFrame(m_sessionId, pcm);
        SendBuffer buffer = MakeSendBuffer(frame.data(), frame.size());
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(std::move(buffer));
        if (m_queue.size() > kMaxQueued)
            m_queue.pop_front();
    }
}

void CWSVoiceToTextConnection::QueueEndFrame()
{
    const std::vector<BYTE> frame = BuildVoiceEndFrame(m_sessionId);
    SendBuffer buffer = MakeSendBuffer(frame.data(), frame.size());
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
        m_queue.push_back(std::move(buffer));
    }
    m_finishing = true;
}

int CWSVoiceToTextConnection::OnConnectionError(void*, size_t)
{
    m_state = WSState::Failed;
    m_closing = true;
    return 0;
}

int CWSVoiceToTextConnection::OnClientEstablished()
{
    m_state = WSState::Established;
    m_closing = false;
    return 0;
}

int CWSVoiceToTextConnection::OnClosed()
{
    m_state = WSState::Closed;
    m_closing = true;
    return 0;
}

int CWSVoiceToTextConnection::OnWsiDestroy()
{
    m_state = WSState::Failed;
    m_closing = true;
    m_wsi = nullptr;
    return 0;
}

int CWSVoiceToTextConnection::OnClientReceive(const void* in, size_t length)
{
    m_lastReceived = GetTickCount64();
    if ((length >= 4 && std::memcmp(in, "Pong", 4) == 0) || m_state != WSState::Streaming)
        return 0;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(length);
    data.lpData = const_cast<void*>(in);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(m_resultWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                        SMTO_BLOCK | SMTO_ABORTIFHUNG, kResultSendLimitMs, &answer);
    return 0;
}

int CWSVoiceToTextConnection::Send(const SendBuffer& buffer, size_t length, lws_write_protocol kind)
{
    const int written = lws_write(m_wsi, buffer->data() + kPreBytes, length, kind);
    return written < 0 || static_cast<size_t>(written) < length ? -1 : 0;
}

int CWSVoiceToTextConnection::OnClientWriteable()
{
    if (m_state == WSState::Established) {
        m_state = WSState::Streaming;
        return 0;
    }
    if (m_state != WSState::Streaming)
        return 0;
    const ULONGLONG now = GetTickCount64();
    if (now - m_lastKeepAlive > kKeepAliveMs) {
        m_lastKeepAlive = now;
        // The library masks a client's message in place: the shared
        // keep-alive goes out as a copy, so that it stays "Ping".
        return Send(std::make_shared<std::vector<unsigned char>>(*m_keepAlive), 4, LWS_WRITE_TEXT);
    }
    SendBuffer next;
    {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty())
            return 0;
        next = std::move(m_queue.front());
        m_queue.pop_front();
    }
    const size_t length = next->size() - kPreBytes - kPostBytes;
    // Told before sending: the library masks the message in place.
    const bool endFrame = IsVoiceEndFrame(next->data() + kPreBytes, length);
    if (Send(next, length, LWS_WRITE_BINARY) != 0)
        return -1;
    // The end frame is the last message: closing follows it.
    return endFrame ? -1 : 0;
}

int CWSVoiceToTextConnection::OnAppendHandshakeHeader(char** position, size_t length)
{
    if (m_extraHeaders.empty() || !position || !*position || length <= m_extraHeaders.size())
        return 0;
    std::memcpy(*position, m_extraHeaders.data(), m_extraHeaders.size());
    *position += m_extraHeaders.size();
    return 0;
}

}  // namespace qbaudio

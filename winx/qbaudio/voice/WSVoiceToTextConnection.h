#pragma once
// One voice-to-text connection: converts the audio to 16 kHz mono, cuts it
// into frames, keeps the bounded send queue, sends keep-alives and hands
// the service's results to the result window.

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/voice/LwsNotify.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAudioResampler;

namespace qbaudio {

class CWSVoiceToTextConnection final : public CWSConnection {
public:
    static constexpr size_t kMaxQueued = 50;
    static constexpr size_t kRingLimit = 64000;
    // Room the library needs around each message for its framing.
    static constexpr size_t kPreBytes = LWS_PRE;
    static constexpr size_t kPostBytes = 4;

    CWSVoiceToTextConnection(std::string sessionId, std::string extraHeaders, HWND resultWindow,
                             const WAVEFORMATEX& inputFormat);
    ~CWSVoiceToTextConnection() override;

    // From the graph's streaming thread: 16-bit PCM of the input format.
    void QueueAudio(const BYTE* data, size_t bytes, int frames);
    // Drops what waits to be sent and queues the end frame alone.
    void QueueEndFrame();
    ULONGLONG LastReceived() const { return m_lastReceived; }
    size_t QueuedFrames();
    // The message waiting at `index` of the send queue (empty past its end).
    std::vector<BYTE> QueuedMessage(size_t index);

    int OnConnectionError(void* in, size_t length) override;
    int OnClientEstablished() override;
    int OnClosed() override;
    int OnClientReceive(const void* in, size_t length) override;
    int OnClientWriteable() override;
    int OnAppendHandshakeHeader(char** position, size_t length) override;
    int OnWsiDestroy() override;

private:
    // A message with the library's room before and after it.
    using SendBuffer = std::shared_ptr<std::vector<unsigned char>>;
    static SendBuffer MakeSendBuffer(const BYTE* data, size_t length);
    int Send(const SendBuffer& buffer, size_t length, lws_write_protocol kind);
    void AppendToRing(const BYTE* data, size_t bytes);

    const std::string m_sessionId;
    const std::string m_extraHeaders;
    const HWND m_resultWindow;
    const WAVEFORMATEX m_format;
    std::atomic<bool> m_finishing{false};
    std::atomic<ULONGLONG> m_lastKeepAlive{0};
    std::atomic<ULONGLONG> m_lastReceived;

    std::mutex m_queueLock;
    std::deque<SendBuffer> m_queue;

    std::mutex m_ringLock;
    std::vector<BYTE> m_ring;
    size_t m_fill = 0;
    size_t m_read = 0;
    size_t m_write = 0;

    std::shared_ptr<CAudioResampler> m_resampler;
    SendBuffer m_keepAlive;
};

}  // namespace qbaudio

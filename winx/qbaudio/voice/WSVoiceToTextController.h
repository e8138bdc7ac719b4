#pragma once
// The process's one voice-to-text session: the WebSocket context, the
// current connection and the service thread that runs it.

#include "qbaudio/voice/LwsNotify.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbaudio/voice/WSVoiceToTextConnection.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qbaudio {

class CWSVoiceToTextController final : public ILwsContextNotify {
public:
    CWSVoiceToTextController();
    ~CWSVoiceToTextController() override;
    CWSVoiceToTextController(const CWSVoiceToTextController&) = delete;
    CWSVoiceToTextController& operator=(const CWSVoiceToTextController&) = delete;

    static CWSVoiceToTextController& Instance();

    // Ends the session before and opens a new one; true when the
    // connection was opened and the service thread started.
    bool Connect(const VoiceEndpoint& endpoint, const std::string& extraHeaders, const std::string& sessionId,
                 HWND resultWindow, const WAVEFORMATEX& inputFormat);
    void PushAudio(const BYTE* data, size_t bytes, int frames);
    void Finish();
    void Disconnect();
    bool IsRunning() const { return m_running; }

    int OnLoadExtraClientVerifyCerts(void* sslContext) override;

    // The library's callback for the one protocol.
    static int Dispatch(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length);

private:
    void ServiceLoop();
    // Tells the window, from a thread of its own, that the stream ended.
    void SendEndNotice(HWND window);
    int DispatchToConnection(lws* wsi, lws_callback_reasons reason, void* in, size_t length);

    std::recursive_mutex m_controllerLock;
    std::recursive_mutex m_connectionLock;
    lws_protocols m_protocols[2];
    lws_context* m_context = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    HWND m_window = nullptr;
    std::thread m_service;
    std::shared_ptr<CWSVoiceToTextConnection> m_connection;
    // Tells a connection's events from those of connections ended before.
    uintptr_t m_generation = 0;
    std::atomic<uintptr_t> m_currentGeneration{0};

    // The end-notice threads, each bounded by its send's time limit.
    struct Notice {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_noticeLock;
    std::list<Notice> m_notices;
};

}  // namespace qbaudio

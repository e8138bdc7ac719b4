#include "qbaudio/voice/WSVoiceToTextController.h"

#include "platform/Clock.h"

#include <openssl/ssl.h>

namespace qbaudio {

namespace {

constexpr DWORD kStartDelayMs = 500;
constexpr ULONGLONG kSilenceLimitMs = 4999;
constexpr UINT kEndNoticeLimitMs = 5000;
// Connection attempts give up on their own after this long.
constexpr unsigned kConnectTimeoutSeconds = 5;

void DiscardLog(int, const char*) {}

}  // namespace

CWSVoiceToTextController::CWSVoiceToTextController()
{
    m_protocols[0] = {};
    m_protocols[0].name = "default";
    m_protocols[0].callback = &CWSVoiceToTextController::Dispatch;
    m_protocols[0].rx_buffer_size = 4096;
    m_protocols[0].user = this;
    m_protocols[1] = {};

    lws_set_log_level(LLL_ERR | LLL_WARN, &DiscardLog);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = m_protocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.timeout_secs = kConnectTimeoutSeconds;
    info.user = this;
    m_context = lws_create_context(&info);
}

CWSVoiceToTextController::~CWSVoiceToTextController()
{
    Disconnect();
    if (m_context)
        lws_context_destroy(m_context);
    std::lock_guard lock(m_noticeLock);
    for (Notice& notice : m_notices)
        notice.thread.join();
}

CWSVoiceToTextController& CWSVoiceToTextController::Instance()
{
    static CWSVoiceToTextController controller;
    return controller;
}

int CWSVoiceToTextController::OnLoadExtraClientVerifyCerts(void* sslContext)
{
    // The system's trusted roots; the peer must chain to one of them and
    // carry the host's name, and nothing can turn that off.
    if (sslContext)
        SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(sslContext));
    return 0;
}

int CWSVoiceToTextController::Dispatch(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    const lws_protocols* protocol = wsi ? lws_get_protocol(wsi) : nullptr;
    auto* self = protocol ? static_cast<CWSVoiceToTextController*>(protocol->user) : nullptr;
    if (!self && wsi)
        self = static_cast<CWSVoiceToTextController*>(lws_context_user(lws_get_context(wsi)));
    if (!self)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS:
        return self->OnLoadExtraClientVerifyCerts(user);
    case LWS_CALLBACK_PROTOCOL_INIT:
        return self->OnProtocolInit();
    case LWS_CALLBACK_PROTOCOL_DESTROY:
        return self->OnProtocolDestroy();
    case LWS_CALLBACK_GET_THREAD_ID:
    case LWS_CALLBACK_ADD_POLL_FD:
    case LWS_CALLBACK_DEL_POLL_FD:
    case LWS_CALLBACK_CHANGE_MODE_POLL_FD:
    case LWS_CALLBACK_LOCK_POLL:
    case LWS_CALLBACK_UNLOCK_POLL:
        return 0;
    default:
        return self->DispatchToConnection(wsi, reason, in, length);
    }
}

int CWSVoiceToTextController::DispatchToConnection(lws* wsi, lws_callback_reasons reason, void* in, size_t length)
{
    std::shared_ptr<CWSVoiceToTextConnection> connection;
    {
        std::lock_guard lock(m_connectionLock);
        connection = m_connection;
    }
    if (!connection || !wsi)
        return 0;
    if (!connection->Handle() &&
        reinterpret_cast<uintptr_t>(lws_get_opaque_user_data(wsi)) == m_currentGeneration.load())
        connection->SetHandle(wsi);
    if (connection->Handle() != wsi)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
        return connection->OnEstablished();
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        return connection->OnConnectionError(in, length);
    case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH:
        return connection->OnFilterPreEstablish();
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        return connection->OnClientEstablished();
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:  // a client's close, reported apart from a server's
        return connection->OnClosed();
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        return connection->OnFilterProtocolConnection();
    case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_SERVER_VERIFY_CERTS:
        return connection->OnLoadExtraServerVerifyCerts();
    case LWS_CALLBACK_OPENSSL_PERFORM_CLIENT_CERT_VERIFICATION:
        return connection->OnPerformClientCertVerification();
    case LWS_CALLBACK_CONFIRM_EXTENSION_OKAY:
        return connection->OnConfirmExtensionOkay();
    case LWS_CALLBACK_CLIENT_CONFIRM_EXTENSION_SUPPORTED:
        return connection->OnClientConfirmExtensionSupported();
    case LWS_CALLBACK_WSI_CREATE:
        return connection->OnWsiCreate();
    case LWS_CALLBACK_CLIENT_RECEIVE:
        return connection->OnClientReceive(in, length);
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        return connection->OnClientWriteable();
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER:
        return connection->OnAppendHandshakeHeader(static_cast<char**>(in), length);
    case LWS_CALLBACK_WSI_DESTROY:
        return connection->OnWsiDestroy();
    default:
        return 0;
    }
}

bool CWSVoiceToTextController::Connect(const VoiceEndpoint& endpoint, const std::string& extraHeaders,
                                       const std::string& sessionId, HWND resultWindow,
                                       const WAVEFORMATEX& inputFormat)
{
    Disconnect();
    std::lock_guard controller(m_controllerLock);
    if (!m_context)
        return false;
    auto connection = std::make_shared<CWSVoiceToTextConnection>(sessionId, extraHeaders, resultWindow, inputFormat);
    {
        std::lock_guard lock(m_connectionLock);
        m_connection = connection;
    }
    lws_client_connect_info info{};
    info.context = m_context;
    info.address = endpoint.host.c_str();
    info.port = endpoint.port;
    info.ssl_connection = endpoint.tls ? LCCSCF_USE_SSL : 0;
    info.path = endpoint.path.c_str();
    info.host = endpoint.host.c_str();
    info.origin = lws_canonical_hostname(m_context);
    info.protocol = "default";
    info.ietf_version_or_minus_one = -1;
    m_currentGeneration = ++m_generation;
    info.opaque_user_data = reinterpret_cast<void*>(m_currentGeneration.load());
    lws* wsi = lws_client_connect_via_info(&info);
    if (wsi && !connection->Handle() && !connection->IsClosing())
        connection->SetHandle(wsi);
    if (!wsi || connection->IsClosing()) {
        {
            std::lock_guard lock(m_connectionLock);
            m_connection.reset();
        }
        SendEndNotice(resultWindow);
        return false;
    }
    m_window = resultWindow;
    m_stop = false;
    m_service = std::thread([this] { ServiceLoop(); });
    return true;
}

void CWSVoiceToTextController::ServiceLoop()
{
    // Audio of the first half second is not taken: the microphone settles.
    for (DWORD slept = 0; slept < kStartDelayMs && !m_stop; slept += 10)
        Sleep(10);
    m_running = true;
    while (!m_stop) {
        {
            std::lock_guard controller(m_controllerLock);
            if (lws_service(m_context, 0) < 0)
                break;
        }
        std::lock_guard lock(m_connectionLock);
        if (!m_connection || m_connection->IsClosing() || !m_connection->Handle())
            break;
        {
            std::lock_guard controller(m_controllerLock);
            if (lws_callback_on_writable(m_connection->Handle()) < 0)
                break;
        }
        if (GetTickCount64() - m_connection->LastReceived() > kSilenceLimitMs)
            break;
        Sleep(1);
    }
    m_running = false;
    SendEndNotice(m_window);
}

void CWSVoiceToTextController::SendEndNotice(HWND window)
{
    std::lock_guard lock(m_noticeLock);
    // Notices that have been delivered are joined as new ones come.
    for (auto it = m_notices.begin(); it != m_notices.end();) {
        if (*it->done) {
            it->thread.join();
            it = m_notices.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_notices.push_back({std::thread([window, done] {
                             COPYDATASTRUCT data{};
                             data.dwData = 1;
                             DWORD_PTR answer = 0;
                             SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                                 SMTO_BLOCK | SMTO_ABORTIFHUNG, kEndNoticeLimitMs, &answer);
                             *done = true;
                         }),
                         done});
}

void CWSVoiceToTextController::PushAudio(const BYTE* data, size_t bytes, int frames)
{
    if (!m_running)
        return;
    std::lock_guard lock(m_connectionLock);
    if (m_connection)
        m_connection->QueueAudio(data, bytes, frames);
}

void CWSVoiceToTextController::Finish()
{
    std::lock_guard lock(m_connectionLock);
    if (m_connection)
        m_connection->QueueEndFrame();
}

void CWSVoiceToTextController::Disconnect()
{
    m_stop = true;
    if (m_context)
        lws_cancel_service(m_context);
    if (m_service.joinable() && m_service.get_id() != std::this_thread::get_id())
        m_service.join();
    std::shared_ptr<CWSVoiceToTextConnection> ended;
    {
        std::lock_guard lock(m_connectionLock);
        ended = std::move(m_connection);
    }
    // A connection still open is closed by the library; its handle is gone
    // after the next service round, which the next session runs.
    if (ended && ended->Handle() && m_context) {
        std::lock_guard controller(m_controllerLock);
        lws_set_timeout(ended->Handle(), PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    }
}

}  // namespace qbaudio

#include "testing/service/StandInWebSocket.h"

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/api/wire/StructBuffer.h"

#include <libwebsockets.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace coralink::testing {

using quillbox::orbis::RealTimeAuthenticationResult;
using quillbox::orbis::RealTimeNotification;
using quillbox::orbis::RealTimeRequest;

struct CStandInWebSocket::Impl {
    CStandInWebSocket* owner = nullptr;
    mutable std::mutex lock;
    Script script;
    std::vector<StandInWebSocketConnection> connections;
    std::vector<std::string> frames;
    struct Outgoing {
        std::string bytes;
        bool text = false;
    };
    std::deque<Outgoing> pushes;
    std::map<lws*, std::string> paths;
    std::set<lws*> open;
    std::map<lws*, std::deque<Outgoing>> outgoing;
    std::map<lws*, std::string> partial;
    lws_protocols protocols[2]{};
    TestCertificate certificate;
    lws_context* context = nullptr;
    std::atomic<bool> stop{false};
    std::thread thread;
    // Guarded by `lock`: once set, held handshakes go on.
    bool released = false;
    std::condition_variable releasedChanged;

    static std::string Header(lws* connection, lws_token_indexes token)
    {
        const int length = lws_hdr_total_length(connection, token);
        if (length <= 0)
            return {};
        std::string value(static_cast<size_t>(length) + 1, '\0');
        lws_hdr_copy(connection, value.data(), length + 1, token);
        value.resize(static_cast<size_t>(length));
        return value;
    }

    static std::string CustomHeader(lws* connection, const char* name)
    {
        const int length = lws_hdr_custom_length(connection, name, static_cast<int>(std::strlen(name)));
        if (length <= 0)
            return {};
        std::string value(static_cast<size_t>(length) + 1, '\0');
        lws_hdr_custom_copy(connection, value.data(), length + 1, name, static_cast<int>(std::strlen(name)));
        value.resize(static_cast<size_t>(length));
        return value;
    }

    std::string AuthenticationReply(const RealTimeRequest& request)
    {
        RealTimeNotification reply;
        if (script.answerAuthentication &&
            request.realTimeAuthentication.authenticationToken == script.expectedToken) {
            RealTimeAuthenticationResult result;
            if (script.pingFrequencySeconds)
                result.__set_pingFrequencySeconds(*script.pingFrequencySeconds);
            if (script.maxMessageEventId)
                result.__set_maxMessageEventId(*script.maxMessageEventId);
            reply.__set_authenticationResult(result);
        } else {
            reply.__set_ping(quillbox::orbis::RealTimePing());
        }
        CBuffer buffer;
        qbsync::WriteStructToBuffer(reply, buffer);
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }

    void Receive(lws* connection, const std::string& frame)
    {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back(frame);
        if (paths[connection] == "/ws")
            return;
        CBuffer buffer;
        buffer.Append(frame.data(), static_cast<UINT>(frame.size()));
        RealTimeRequest request;
        if (!qbsync::ReadStructFromBuffer(request, buffer))
            return;
        if (request.__isset.realTimePing)
            ++owner->m_pings;
        if (request.__isset.realTimeAuthentication) {
            outgoing[connection].push_back({AuthenticationReply(request), false});
            lws_callback_on_writable(connection);
        }
    }

    // Blocks the endpoint's only service thread while the handshake on the
    // script's held path waits: the whole endpoint goes quiet, as a stalled
    // service would.
    void HoldHandshake(lws* connection)
    {
        const std::string path = Header(connection, WSI_TOKEN_GET_URI);
        std::unique_lock<std::mutex> guard(lock);
        if (!script.heldPath || *script.heldPath != path || released)
            return;
        owner->m_holding = true;
        releasedChanged.wait(guard, [this] { return released; });
    }

    int Callback(lws* connection, lws_callback_reasons reason, void* in, size_t length)
    {
        switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            HoldHandshake(connection);
            return 0;
        case LWS_CALLBACK_ESTABLISHED: {
            std::lock_guard<std::mutex> guard(lock);
            connections.push_back({Header(connection, WSI_TOKEN_GET_URI), Header(connection, WSI_TOKEN_PROTOCOL),
                                   Header(connection, WSI_TOKEN_HTTP_USER_AGENT), CustomHeader(connection, "userid:"),
                                   CustomHeader(connection, "token:"), CustomHeader(connection, "deviceid:")});
            paths[connection] = connections.back().path;
            open.insert(connection);
            ++owner->m_open;
            return 0;
        }
        case LWS_CALLBACK_CLOSED: {
            std::lock_guard<std::mutex> guard(lock);
            open.erase(connection);
            outgoing.erase(connection);
            partial.erase(connection);
            paths.erase(connection);
            --owner->m_open;
            return 0;
        }
        case LWS_CALLBACK_RECEIVE: {
            std::string message;
            {
                std::lock_guard<std::mutex> guard(lock);
                std::string& collected = partial[connection];
                collected.append(static_cast<const char*>(in), length);
                if (!lws_is_final_fragment(connection) || lws_remaining_packet_payload(connection) > 0)
                    return 0;
                message.swap(collected);
            }
            Receive(connection, message);
            return 0;
        }
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
            std::lock_guard<std::mutex> guard(lock);
            while (!pushes.empty()) {
                for (lws* peer : open) {
                    outgoing[peer].push_back(pushes.front());
                    lws_callback_on_writable(peer);
                }
                pushes.pop_front();
            }
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            Outgoing frame;
            {
                std::lock_guard<std::mutex> guard(lock);
                auto& queue = outgoing[connection];
                if (queue.empty())
                    return 0;
                frame = std::move(queue.front());
                queue.pop_front();
                if (!queue.empty())
                    lws_callback_on_writable(connection);
            }
            std::string padded(LWS_PRE + frame.bytes.size(), '\0');
            padded.replace(LWS_PRE, frame.bytes.size(), frame.bytes);
            const int written = lws_write(connection, reinterpret_cast<unsigned char*>(padded.data() + LWS_PRE),
                                          frame.bytes.size(), frame.text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY);
            return written < static_cast<int>(frame.bytes.size()) ? -1 : 0;
        }
        default:
            return 0;
        }
    }

    static int Dispatch(lws* connection, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        lws_context* context = lws_get_context(connection);
        auto* self = context ? static_cast<Impl*>(lws_context_user(context)) : nullptr;
        return self ? self->Callback(connection, reason, in, length) : 0;
    }
};

CStandInWebSocket::CStandInWebSocket() : m_impl(std::make_unique<Impl>())
{
    m_impl->owner = this;
}

CStandInWebSocket::~CStandInWebSocket()
{
    if (m_impl->context) {
        ReleaseHeldHandshake();
        m_impl->stop = true;
        lws_cancel_service(m_impl->context);
        m_impl->thread.join();
        lws_context_destroy(m_impl->context);
    }
}

void CStandInWebSocket::Start(const TestCertificate* certificate)
{
    Impl& impl = *m_impl;
    impl.protocols[0] = {"default", &Impl::Dispatch, 0, 1 << 20, 0, nullptr, 0};
    lws_context_creation_info info{};
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = impl.protocols;
    info.gid = -1;
    info.uid = -1;
    info.user = &impl;
    if (certificate) {
        impl.certificate = *certificate;
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.server_ssl_cert_mem = impl.certificate.certificatePem.data();
        info.server_ssl_cert_mem_len = static_cast<unsigned>(impl.certificate.certificatePem.size());
        info.server_ssl_private_key_mem = impl.certificate.privateKeyPem.data();
        info.server_ssl_private_key_mem_len = static_cast<unsigned>(impl.certificate.privateKeyPem.size());
    }
    impl.context = lws_create_context(&info);
    if (!impl.context)
        throw std::runtime_error("the stand-in's WebSocket endpoint cannot start");
    m_port = static_cast<std::uint16_t>(lws_get_vhost_listen_port(lws_get_vhost_by_name(impl.context, "default")));
    impl.thread = std::thread([&impl] {
        while (!impl.stop)
            lws_service(impl.context, 0);
    });
}

void CStandInWebSocket::SetScript(const Script& script)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->script = script;
}

void CStandInWebSocket::Push(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        m_impl->pushes.push_back({bytes, false});
    }
    lws_cancel_service(m_impl->context);
}

void CStandInWebSocket::PushText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        m_impl->pushes.push_back({text, true});
    }
    lws_cancel_service(m_impl->context);
}

void CStandInWebSocket::ReleaseHeldHandshake()
{
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        m_impl->released = true;
    }
    m_impl->releasedChanged.notify_all();
}

std::vector<StandInWebSocketConnection> CStandInWebSocket::Connections() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->connections;
}

std::vector<std::string> CStandInWebSocket::ReceivedFrames() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->frames;
}

}  // namespace coralink::testing

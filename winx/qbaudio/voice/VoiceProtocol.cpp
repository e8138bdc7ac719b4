#include "qbaudio/voice/VoiceProtocol.h"

#include "platform/Http.h"
#include "qbclient/core/net/Url.h"

#include <algorithm>
#include <cstring>

namespace qbaudio {

namespace {

void AppendTagAndSession(std::vector<BYTE>& frame, const char* tag, std::string_view sessionId)
{
    frame.insert(frame.end(), tag, tag + 4);
    const size_t used = std::min(sessionId.size(), kVoiceSessionBytes);
    frame.insert(frame.end(), sessionId.begin(), sessionId.begin() + static_cast<std::ptrdiff_t>(used));
    frame.resize(4 + kVoiceSessionBytes, 0);
}

bool IsTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::vector<BYTE> BuildVoiceAudioFrame(std::string_view sessionId, const BYTE* pcm)
{
    std::vector<BYTE> frame;
    frame.reserve(kVoiceAudioFrameBytes);
    AppendTagAndSession(frame, "hv10", sessionId);
    frame.insert(frame.end(), pcm, pcm + kVoicePcmBytes);
    return frame;
}

std::vector<BYTE> BuildVoiceEndFrame(std::string_view sessionId)
{
    std::vector<BYTE> frame;
    AppendTagAndSession(frame, "hv11", sessionId);
    return frame;
}

bool IsVoiceEndFrame(const BYTE* data, size_t length)
{
    return length >= 4 && std::memcmp(data, "hv11", 4) == 0;
}

bool ResolveVoiceEndpoint(const CString& url, VoiceEndpoint& endpoint)
{
    // Schemes are case-insensitive; the URL parser takes them in lower case.
    CString normal = url;
    const int schemeEnd = normal.Find(u"://");
    for (int i = 0; i < schemeEnd; ++i) {
        const char16_t c = normal[i];
        if (c >= u'A' && c <= u'Z')
            normal.SetAt(i, static_cast<char16_t>(c - u'A' + u'a'));
    }
    CUrlComponents parts;
    if (!CrackUrl(normal, parts) || parts.host.IsEmpty())
        return false;
    const std::string scheme = parts.scheme.ToUtf8();
    endpoint.host = parts.host.ToUtf8();
    endpoint.tls = StartsWithNoCase(scheme, "wss");
    if (!endpoint.tls && !winx::IsLoopbackHost(endpoint.host))
        return false;
    endpoint.port = parts.port != 0 ? parts.port : endpoint.tls ? 443 : 80;
    endpoint.path = parts.path.IsEmpty() ? "/" : parts.path.ToUtf8();
    return true;
}

bool IsWholeHeaderLines(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = text.substr(0, end);
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), IsTokenChar))
            return false;
        for (const char c : line.substr(colon + 1)) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F)
                return false;
        }
        text.remove_prefix(end + 2);
    }
    return true;
}

}  // namespace qbaudio

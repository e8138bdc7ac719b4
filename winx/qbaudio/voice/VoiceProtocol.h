#pragma once
// The voice-to-text wire: the audio and end frames, the endpoint rules and
// the extra handshake text a caller may add.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace qbaudio {

inline constexpr size_t kVoicePcmBytes = 1280;  // 640 samples, 40 ms at 16 kHz
inline constexpr size_t kVoiceSessionBytes = 36;
inline constexpr size_t kVoiceAudioFrameBytes = 4 + kVoiceSessionBytes + kVoicePcmBytes;
inline constexpr size_t kVoiceEndFrameBytes = 4 + kVoiceSessionBytes;

// "hv10", the session identifier, 1280 bytes of 16 kHz mono PCM.
std::vector<BYTE> BuildVoiceAudioFrame(std::string_view sessionId, const BYTE* pcm);
// "hv11" and the session identifier.
std::vector<BYTE> BuildVoiceEndFrame(std::string_view sessionId);
bool IsVoiceEndFrame(const BYTE* data, size_t length);

// Where the stream connects.
struct VoiceEndpoint {
    std::string host;
    int port = 0;
    bool tls = false;
    std::string path;
};

// Splits the service URL. A scheme beginning with "wss" means TLS (port 443
// unless the URL names one); anything else is plain WebSocket and is
// allowed only to this machine's loopback (port 80 unless named), so that
// the handshake's extra headers never cross a network in the clear. Host
// names are judged as written: nothing is resolved. False when refused or
// unreadable.
bool ResolveVoiceEndpoint(const CString& url, VoiceEndpoint& endpoint);

// Whether `text` is empty or consists of whole "Name: value\r\n" header
// lines: a token name, a colon, a value without CR, LF or other controls
// but tab.
bool IsWholeHeaderLines(std::string_view text);

}  // namespace qbaudio

#pragma once
// The bytes of a window message between processes (WindowIpc.h).
//
// One connection to a process's window endpoint carries one request and its
// reply. A request is a RequestHeader, followed for WM_COPYDATA by its
// bytes; the header and the first bytes share the first packet, the rest
// follow in packets of at most kMaxPacketBytes. The reply is one
// ReplyPacket. Both ends run on the same machine, so numbers travel in the
// machine's byte order.

#include <cstddef>
#include <cstdint>

namespace winx::wire {

inline constexpr std::uint32_t kRequestMagic = 0x4D574C43;  // "CLWM"
inline constexpr std::uint32_t kReplyMagic = 0x52574C43;    // "CLWR"
inline constexpr std::uint32_t kSendRequest = 1;
inline constexpr std::uint32_t kPostRequest = 2;
inline constexpr std::size_t kMaxPacketBytes = 64 * 1024;

struct RequestHeader {
    std::uint32_t magic;
    std::uint32_t kind;       // kSendRequest or kPostRequest
    std::uint32_t window;     // the target's handle
    std::uint32_t message;
    std::uint32_t flags;      // SMTO_ABORTIFHUNG of a send
    std::uint32_t byteCount;  // WM_COPYDATA bytes after the header
    std::uint64_t wParam;
    std::uint64_t lParam;     // WM_COPYDATA: the COPYDATASTRUCT's dwData
};
static_assert(sizeof(RequestHeader) == 40);

struct ReplyPacket {
    std::uint32_t magic;
    std::uint32_t status;  // 0, or the Win32 error that stopped the request
    std::uint64_t result;  // the window procedure's answer
};
static_assert(sizeof(ReplyPacket) == 16);

}  // namespace winx::wire

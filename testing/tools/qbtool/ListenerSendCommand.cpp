// qbtool listener-send KIND FILE|-: what another program of the system does
// to hand the running main program a request. It finds the listener window
// by its class, sends the file's bytes as WM_COPYDATA with dwData = KIND
// (an empty file sends no data at all) and prints the listener's answer:
// "1" when the request was queued, "0" when it was refused.
//
// Exit status: 0 when the request was delivered (whatever the answer),
// 69 when no listener window runs or it did not answer in 3 seconds.

#include "QbTool.h"

#include "platform/Window.h"
#include "qbclient/app/base/ipc/IpcVocabulary.h"  // kListenerWindowClass

#include <charconv>
#include <iostream>

namespace qbtool {

namespace {

constexpr int kUnavailable = 69;
constexpr UINT kSendTimeoutMs = 3000;

}  // namespace

int ListenerSend(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return Fail(kUsageError, "usage: qbtool listener-send KIND FILE|-");
    unsigned long kind = 0;
    const std::string& kindText = arguments[0];
    const auto parsed = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind);
    if (parsed.ec != std::errc() || parsed.ptr != kindText.data() + kindText.size() || kind > 0xFFFFFFFFul)
        return Fail(kUsageError, "KIND must be a number from 0 to 4294967295");
    std::string bytes;
    if (!ReadInput(arguments[1], bytes))
        return kInputError;

    const HWND listener = FindWindowW(kListenerWindowClass, nullptr);
    if (!listener)
        return Fail(kUnavailable, "no listener window runs");
    COPYDATASTRUCT request{};
    request.dwData = kind;
    request.cbData = static_cast<DWORD>(bytes.size());
    request.lpData = bytes.empty() ? nullptr : bytes.data();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(listener, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&request), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &answer))
        return Fail(kUnavailable, "the listener window did not answer");
    return WriteOutput(std::to_string(answer) + "\n") ? 0 : kOutputError;
}

}  // namespace qbtool

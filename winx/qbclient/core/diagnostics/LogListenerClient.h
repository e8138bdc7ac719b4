#pragma once
// The sending side of the log listener: a process without a log file of its
// own (the browser's render process) hands its formatted log lines to the
// running main program, which writes them into its log.
//
// Each line goes as one message of UTF-16LE text (no terminator, no line
// feed) over the local channel that the main program's listener published
// last (platform/LocalSocket.h): one line is one log entry, never two run
// together or one cut in two. When no main program listens, lines are
// dropped after a short, bounded try.

#include "platform/LocalSocket.h"
#include "platform/String.h"

// The channel the main program's listener publishes.
inline constexpr const char16_t* kLogListenerChannelName = u"CLLogListener";

class CLogListenerClient {
public:
    // The tries one line gets, and the pause after a failed try.
    static constexpr int kAttempts = 2;
    static constexpr DWORD kRetryPauseMs = 100;

    CLogListenerClient() = default;
    CLogListenerClient(const CLogListenerClient&) = delete;
    CLogListenerClient& operator=(const CLogListenerClient&) = delete;

    // Sends one formatted line. A broken connection is made again (a main
    // program that restarted is found); false when the line was dropped. A
    // line longer than one message can carry is refused whole.
    bool SendLine(const CString& line);

private:
    winx::CLocalMessageClient m_channel;
};

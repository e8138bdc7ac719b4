#pragma once
// The main program's side of the log listener: one round of publishing the
// listener's channel and reading the lines that clients (the browser's
// render process) send, until the round is stopped. Each message is one
// formatted log line of UTF-16LE text; CLogListenerThread runs the rounds.

#include "platform/LocalSocket.h"
#include "platform/Types.h"

#include <string>

class CLogListenerServer;

class ILogListenerServerCallback {
public:
    // One message as received: the bytes of one line, at the given level.
    virtual void OnLogListenerData(CLogListenerServer& server, int level, const std::string& bytes) = 0;

protected:
    ~ILogListenerServerCallback() = default;
};

class CLogListenerServer {
public:
    // The level at which received lines are written.
    static constexpr int kLineLevel = 2;

    explicit CLogListenerServer(ILogListenerServerCallback& callback) : m_callback(callback) {}
    CLogListenerServer(const CLogListenerServer&) = delete;
    CLogListenerServer& operator=(const CLogListenerServer&) = delete;

    // Publishes the channel (taking it over from an instance that published
    // earlier) and hands every line to the callback until Stop. False when
    // the channel could not be published or reading failed; true when the
    // round was stopped. The channel is withdrawn at the end of the round.
    bool RunOnce();

    // Any thread: ends the round in progress and every later one, until
    // ClearStop.
    void Stop() { m_channel.Stop(); }
    void ClearStop() { m_channel.Restart(); }
    bool IsStopped() const { return m_channel.IsStopped(); }

private:
    ILogListenerServerCallback& m_callback;
    winx::CLocalMessageServer m_channel;
};

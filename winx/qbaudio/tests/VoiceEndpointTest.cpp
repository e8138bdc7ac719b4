// The voice-to-text stream against the stand-in's loopback WebSocket
// endpoint: what reaches the wire, and how a finished stream ends.

#include "qbaudio/tests/PcmSource.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbaudio/voice/WSVoiceToTextController.h"

#include "testing/TestWindow.h"
#include "testing/service/StandInWebSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qbaudio::testing {
namespace {

constexpr const char16_t* kSession = u"0123456789abcdef0123456789abcdef0123";

// The frames that carry audio or the end: the stream's keep-alive "Ping"
// texts left out.
std::vector<std::string> StreamFrames(const coralink::testing::CStandInWebSocket& standIn)
{
    std::vector<std::string> frames;
    for (const std::string& frame : standIn.ReceivedFrames())
        if (frame != "Ping")
            frames.push_back(frame);
    return frames;
}

// Pumps the window's messages until `done` or 20 s.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        coralink::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(VoiceEndpointTest, StereoAudioGoesOutAsSessionFramesAndFinishSendsTheEndFrameThenOneNotice)
{
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start();
    std::vector<ULONG_PTR> notices;
    coralink::testing::CTestWindow window([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA)
            return std::nullopt;
        notices.push_back(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData);
        return TRUE;
    });
    ASSERT_TRUE(window.Create());

    CWSVoiceToTextController controller;
    const VoiceEndpoint endpoint{"127.0.0.1", standIn.Port(), false, "/voice"};
    const std::string session = CString(kSession).ToUtf8();
    ASSERT_TRUE(controller.Connect(endpoint, "X-Session-Token: t\r\n", session, window.Handle(),
                                   *PcmType(2, 48000).WaveFormat()));
    ASSERT_TRUE(PumpUntil([&] { return standIn.OpenConnections() == 1; }));
    EXPECT_EQ(standIn.Connections().at(0).path, "/voice");

    const std::vector<BYTE> pcm = Sine(1.0, 48000, 2);
    for (size_t offset = 0; offset < pcm.size(); offset += 19200)
        controller.PushAudio(pcm.data() + offset, 19200, 4800);
    ASSERT_TRUE(PumpUntil([&] { return StreamFrames(standIn).size() >= 20; }));
    for (const std::string& frame : StreamFrames(standIn)) {
        EXPECT_EQ(frame.size(), 1320u);
        EXPECT_EQ(frame.substr(0, 40), "hv10" + session);
    }

    controller.Finish();
    const auto endFrameSent = [&] {
        const auto frames = StreamFrames(standIn);
        return !frames.empty() && IsVoiceEndFrame(reinterpret_cast<const BYTE*>(frames.back().data()),
                                                  frames.back().size());
    };
    ASSERT_TRUE(PumpUntil(endFrameSent));
    EXPECT_TRUE(PumpUntil([&] { return !notices.empty(); }));
    for (int i = 0; i < 50; ++i) {  // a second notice would come now
        coralink::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(notices.size(), 1u);
    controller.Disconnect();
}

}  // namespace
}  // namespace qbaudio::testing

// The voice-to-text stream against the stand-in's loopback WebSocket
// endpoint: what reaches the wire, and how a finished stream ends.

#include "qbaudio/tests/PcmSource.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbaudio/voice/WSVoiceToTextController.h"

#include "testing/TestCertificateAuthority.h"
#include "testing/TestWindow.h"
#include "testing/service/StandInWebSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// Pumps the window's messages for half a second: long enough for what
// should not come.
void PumpForHalfASecond()
{
    for (int i = 0; i < 50; ++i) {
        coralink::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    PumpForHalfASecond();  // a second notice would come now
    EXPECT_EQ(notices.size(), 1u);
    controller.Disconnect();
}

// A window that counts the stream's end notices.
class CNoticeWindow {
public:
    CNoticeWindow()
        : m_window([this](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
              if (message != WM_COPYDATA)
                  return std::nullopt;
              ++m_notices;
              return TRUE;
          })
    {
        m_window.Create();
    }
    HWND Handle() const { return m_window.Handle(); }
    int Notices() const { return m_notices; }

private:
    int m_notices = 0;
    coralink::testing::CTestWindow m_window;
};

// Connects to the stand-in's "/voice" for 16 kHz mono audio.
bool ConnectMono(CWSVoiceToTextController& controller, const coralink::testing::CStandInWebSocket& standIn,
                 HWND window)
{
    return controller.Connect({"127.0.0.1", standIn.Port(), false, "/voice"}, "", CString(kSession).ToUtf8(), window,
                              *PcmType(1, 16000).WaveFormat());
}

TEST(VoiceEndpointTest, ServicePongsReachNoWindow)
{
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start();
    CNoticeWindow window;
    CWSVoiceToTextController controller;
    ASSERT_TRUE(ConnectMono(controller, standIn, window.Handle()));
    ASSERT_TRUE(PumpUntil([&] { return standIn.OpenConnections() == 1; }));
    for (int i = 0; i < 3; ++i)
        standIn.PushText("Pong");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(window.Notices(), 0);
    controller.Disconnect();
}

TEST(VoiceEndpointTest, SilenceEndsTheStreamWithOneNoticeAfterAboutFiveSeconds)
{
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start();
    CNoticeWindow window;
    CWSVoiceToTextController controller;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ConnectMono(controller, standIn, window.Handle()));
    ASSERT_TRUE(PumpUntil([&] { return window.Notices() > 0; }));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(elapsed, std::chrono::seconds(3));
    EXPECT_LT(elapsed, std::chrono::seconds(9));
    PumpForHalfASecond();
    EXPECT_EQ(window.Notices(), 1);
    controller.Disconnect();
}

TEST(VoiceEndpointTest, ConnectingDuringASessionEndsTheOldOneWithItsNoticeFirst)
{
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start();
    CNoticeWindow first;
    CNoticeWindow second;
    CWSVoiceToTextController controller;
    const VoiceEndpoint endpoint{"127.0.0.1", standIn.Port(), false, "/voice"};
    ASSERT_TRUE(controller.Connect(endpoint, "", CString(kSession).ToUtf8(), first.Handle(),
                                   *PcmType(1, 16000).WaveFormat()));
    ASSERT_TRUE(PumpUntil([&] { return standIn.OpenConnections() == 1; }));
    ASSERT_TRUE(controller.Connect(endpoint, "", CString(kSession).ToUtf8(), second.Handle(),
                                   *PcmType(1, 16000).WaveFormat()));
    EXPECT_TRUE(PumpUntil([&] { return first.Notices() == 1; }));
    EXPECT_EQ(second.Notices(), 0);
    EXPECT_TRUE(PumpUntil([&] { return standIn.Connections().size() == 2; }));
    controller.Disconnect();
}

// Mono 16 kHz audio whose every sample is `value`, so that a frame on the
// wire tells which push it came from.
std::vector<BYTE> Level(double seconds, int16_t value)
{
    std::vector<BYTE> pcm(static_cast<size_t>(seconds * 16000) * 2);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        pcm[i] = static_cast<BYTE>(value & 0xFF);
        pcm[i + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
    }
    return pcm;
}

void Push(CWSVoiceToTextController& controller, const std::vector<BYTE>& pcm)
{
    controller.PushAudio(pcm.data(), pcm.size(), static_cast<int>(pcm.size() / 2));
}

TEST(VoiceEndpointTest, AudioOfTheFirstHalfSecondIsNotSent)
{
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start();
    CNoticeWindow window;
    CWSVoiceToTextController controller;
    ASSERT_TRUE(ConnectMono(controller, standIn, window.Handle()));
    ASSERT_FALSE(controller.IsRunning());
    Push(controller, Level(0.4, 1000));
    ASSERT_TRUE(PumpUntil([&] { return controller.IsRunning(); }));
    Push(controller, Level(0.4, -1000));  // ten frames
    ASSERT_TRUE(PumpUntil([&] { return StreamFrames(standIn).size() >= 10; }));
    PumpForHalfASecond();  // frames of the early audio would come now
    const std::vector<BYTE> lateLevel = Level(kVoicePcmBytes / 32000.0, -1000);
    const std::string late(lateLevel.begin(), lateLevel.end());
    const std::vector<std::string> frames = StreamFrames(standIn);
    EXPECT_EQ(frames.size(), 10u);
    for (const std::string& frame : frames) {
        ASSERT_EQ(frame.size(), 1320u);
        EXPECT_EQ(frame.substr(40), late);
    }
    controller.Disconnect();
}

TEST(VoiceEndpointTest, FinishWithAFullQueueSendsTheEndFrameAloneThenOneNotice)
{
    // The speech service stalls in the handshake, so that nothing can be
    // sent while the queue fills.
    coralink::testing::CStandInWebSocket standIn;
    coralink::testing::CStandInWebSocket::Script script;
    script.heldPath = "/voice";
    standIn.SetScript(script);
    standIn.Start();
    CNoticeWindow window;
    CWSVoiceToTextController controller;
    ASSERT_TRUE(ConnectMono(controller, standIn, window.Handle()));
    ASSERT_TRUE(PumpUntil([&] { return controller.IsRunning() && standIn.HoldsHandshake(); }));
    Push(controller, Level(3.0, 1000));  // 75 frames: the queue keeps 50
    controller.Finish();
    Push(controller, Level(0.4, 1000));  // after the end: ignored
    standIn.ReleaseHeldHandshake();

    ASSERT_TRUE(PumpUntil([&] { return window.Notices() > 0; }));
    PumpForHalfASecond();  // a second notice would come now
    EXPECT_EQ(window.Notices(), 1);
    // One keep-alive opens the stream; the end frame closes it at once, so
    // no second keep-alive follows.
    EXPECT_EQ(standIn.ReceivedFrames(), (std::vector<std::string>{"Ping", "hv11" + CString(kSession).ToUtf8()}));
    EXPECT_TRUE(PumpUntil([&] { return standIn.OpenConnections() == 0; }));
    EXPECT_EQ(standIn.Connections().size(), 1u);
    controller.Disconnect();
}

TEST(VoiceEndpointTest, AnUntrustedCertificateGivesTheEndNoticeAndNoFrame)
{
    coralink::testing::CTestCertificateAuthority authority("Untrusted Test CA");
    const auto certificate = authority.IssueServerCertificate("127.0.0.1");
    coralink::testing::CStandInWebSocket standIn;
    standIn.SetScript({});
    standIn.Start(&certificate);
    CNoticeWindow window;
    CWSVoiceToTextController controller;
    controller.Connect({"127.0.0.1", standIn.Port(), true, "/voice"}, "", CString(kSession).ToUtf8(), window.Handle(),
                       *PcmType(1, 16000).WaveFormat());
    const std::vector<BYTE> pcm = Sine(0.5, 16000);
    controller.PushAudio(pcm.data(), pcm.size(), static_cast<int>(pcm.size() / 2));
    EXPECT_TRUE(PumpUntil([&] { return window.Notices() > 0; }));
    PumpForHalfASecond();
    EXPECT_EQ(window.Notices(), 1);
    EXPECT_TRUE(standIn.ReceivedFrames().empty());
    EXPECT_TRUE(standIn.Connections().empty());
    controller.Disconnect();
}

}  // namespace
}  // namespace qbaudio::testing

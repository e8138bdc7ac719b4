// The voice-to-text filter and the parts of its stream that need no
// service: endpoint rules, handshake text, frames, the pass-through.

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/server/FilterServer.h"
#include "qbaudio/tests/CollectingSink.h"
#include "qbaudio/tests/PcmSource.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbaudio/voice/VoiceToTextTransformer.h"
#include "qbaudio/voice/WSVoiceToTextConnection.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qbaudio::testing {
namespace {

constexpr const char16_t* kSession = u"0123456789abcdef0123456789abcdef0123";

TEST(VoiceProtocolTest, EndpointRules)
{
    struct Case {
        const char16_t* url;
        bool accepted;
        bool tls;
        int port;
        const char* path;
    } cases[] = {
        {u"wss://speech.example.com/v1/stream?token=x", true, true, 443, "/v1/stream"},
        {u"WSS://speech.example.com/v1", true, true, 443, "/v1"},
        {u"wss://speech.example.com:8443/v1", true, true, 8443, "/v1"},
        {u"ws://127.0.0.1:9000/voice", true, false, 9000, "/voice"},
        {u"ws://localhost/voice", true, false, 80, "/voice"},
        {u"ws://[::1]:9001/", true, false, 9001, "/"},
        // Plain WebSocket anywhere else is refused, without a look-up.
        {u"ws://speech.example.com/v1", false, false, 0, ""},
        {u"ws://10.0.0.7:9000/v1", false, false, 0, ""},
        {u"ws://localhost.example.com/v1", false, false, 0, ""},
        {u"ws://128.0.0.1/v1", false, false, 0, ""},
        {u"ftp://speech.example.com/v1", false, false, 0, ""},
        {u"not a url", false, false, 0, ""},
    };
    for (const Case& c : cases) {
        VoiceEndpoint endpoint;
        const bool accepted = ResolveVoiceEndpoint(c.url, endpoint);
        EXPECT_EQ(accepted, c.accepted) << CString(c.url).ToUtf8();
        if (!accepted || !c.accepted)
            continue;
        EXPECT_EQ(endpoint.tls, c.tls) << CString(c.url).ToUtf8();
        EXPECT_EQ(endpoint.port, c.port) << CString(c.url).ToUtf8();
        EXPECT_EQ(endpoint.path, c.path) << CString(c.url).ToUtf8();
    }
}

TEST(VoiceProtocolTest, ExtraHandshakeTextMustBeWholeHeaderLines)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},
        {"Authorization: Bearer abc\r\n", true},
        {"X-A: 1\r\nX-B:\t2\r\n", true},
        {"X-A: 1", false},                          // no line end
        {"X-A: 1\nX-B: 2\r\n", false},              // bare LF
        {"X-A: 1\r\n\r\nGET / HTTP/1.1\r\n", false},  // ends the request
        {"X A: 1\r\n", false},                      // not a token
        {": 1\r\n", false},
        {"X-A: a\rb\r\n", false},                   // bare CR
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWholeHeaderLines(c.text), c.accepted) << c.text;
}

TEST(VoiceProtocolTest, FramesCarryTheirTagAndSession)
{
    const std::vector<BYTE> pcm(kVoicePcmBytes, 0x42);
    const std::vector<BYTE> audio = BuildVoiceAudioFrame(CString(kSession).ToUtf8(), pcm.data());
    ASSERT_EQ(audio.size(), 1320u);
    EXPECT_EQ(std::string(audio.begin(), audio.begin() + 40), "hv10" + CString(kSession).ToUtf8());
    EXPECT_EQ(audio[40], 0x42);
    EXPECT_EQ(audio.back(), 0x42);
    const std::vector<BYTE> end = BuildVoiceEndFrame(CString(kSession).ToUtf8());
    ASSERT_EQ(end.size(), 40u);
    EXPECT_TRUE(IsVoiceEndFrame(end.data(), end.size()));
    EXPECT_FALSE(IsVoiceEndFrame(audio.data(), audio.size()));
}

TEST(VoiceProtocolTest, OtherSampleDepthsBecomeSixteenBit)
{
    const BYTE eight[] = {128, 255, 0};
    const std::vector<BYTE> fromEight = ToSixteenBit(eight, 3, 8);
    EXPECT_EQ(fromEight, (std::vector<BYTE>{0x00, 0x00, 0x00, 0x7F, 0x00, 0x80}));
    const BYTE deep[] = {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(ToSixteenBit(deep, 6, 24), (std::vector<BYTE>{0x22, 0x33, 0xBB, 0xCC}));
}

WAVEFORMATEX Format(WORD channels, DWORD rate)
{
    const auto format = PcmType(channels, rate).WaveFormat();
    return *format;
}

TEST(VoiceConnectionTest, AudioBecomesFortyMillisecondFramesOfSixteenKilohertzMono)
{
    CWSVoiceToTextConnection connection(CString(kSession).ToUtf8(), "", nullptr, Format(2, 48000));
    const std::vector<BYTE> pcm = Sine(1.0, 48000, 2);
    for (size_t offset = 0; offset < pcm.size(); offset += 19200)
        connection.QueueAudio(pcm.data() + offset, 19200, 4800);
    // One second is 25 frames; the resampler keeps a few samples back.
    EXPECT_GE(connection.QueuedFrames(), 24u);
    EXPECT_LE(connection.QueuedFrames(), 25u);
    const std::vector<BYTE> first = connection.QueuedMessage(0);
    ASSERT_EQ(first.size(), 1320u);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 40), "hv10" + CString(kSession).ToUtf8());
}

TEST(VoiceConnectionTest, QueueKeepsFiftyFramesAndFinishLeavesTheEndFrameAlone)
{
    CWSVoiceToTextConnection connection(CString(kSession).ToUtf8(), "", nullptr, Format(1, 16000));
    const std::vector<BYTE> pcm = Sine(3.0, 16000);
    for (size_t offset = 0; offset < pcm.size(); offset += 3200)
        connection.QueueAudio(pcm.data() + offset, 3200, 1600);
    EXPECT_EQ(connection.QueuedFrames(), 50u);
    connection.QueueEndFrame();
    connection.QueueAudio(pcm.data(), 3200, 1600);  // after the end: ignored
    ASSERT_EQ(connection.QueuedFrames(), 1u);
    const std::vector<BYTE> end = connection.QueuedMessage(0);
    EXPECT_EQ(end.size(), 40u);
    EXPECT_TRUE(IsVoiceEndFrame(end.data(), end.size()));
}

TEST(VoiceConnectionTest, ResultsReachTheWindowOnlyWhileStreamingAndPongsNever)
{
    std::vector<std::pair<ULONG_PTR, std::string>> received;
    coralink::testing::CTestWindow window([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA)
            return std::nullopt;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        received.emplace_back(data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData));
        return TRUE;
    });
    ASSERT_TRUE(window.Create());
    CWSVoiceToTextConnection connection(CString(kSession).ToUtf8(), "", window.Handle(), Format(1, 16000));
    connection.OnClientReceive("early", 5);
    connection.OnClientEstablished();
    EXPECT_EQ(connection.OnClientWriteable(), 0);  // the first turn only starts streaming
    EXPECT_EQ(connection.State(), WSState::Streaming);
    connection.OnClientReceive("Pong", 4);
    connection.OnClientReceive("Pong and more", 13);
    connection.OnClientReceive("{\"text\":\"hi\"}", 13);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 0u);
    EXPECT_EQ(received[0].second, "{\"text\":\"hi\"}");
    connection.OnClosed();
    EXPECT_TRUE(connection.IsClosing());
}

TEST(VoiceConnectionTest, HandshakeTextIsAppendedOnlyWhenItFits)
{
    CWSVoiceToTextConnection withText("s", "X-Token: t\r\n", nullptr, Format(1, 16000));
    char buffer[64] = {};
    char* position = buffer;
    withText.OnAppendHandshakeHeader(&position, sizeof buffer);
    EXPECT_EQ(std::string(buffer, position), "X-Token: t\r\n");
    position = buffer;
    withText.OnAppendHandshakeHeader(&position, 12);  // no room
    EXPECT_EQ(position, buffer);
    CWSVoiceToTextConnection without("s", "", nullptr, Format(1, 16000));
    without.OnAppendHandshakeHeader(&position, sizeof buffer);
    EXPECT_EQ(position, buffer);
}

CComPtr<IBaseFilter> CreateVoiceFilter()
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_VoiceToTextTransformer, IClassFactory::Iid,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IBaseFilter> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
}

TEST(VoiceToTextFilterTest, RefusedStartsConnectNothingAndSendNoNotice)
{
    coralink::testing::CTestWindow window;
    ASSERT_TRUE(window.Create());
    CComPtr<IBaseFilter> filter = CreateVoiceFilter();
    CComPtr<IQuillboxVoiceToText> voice;
    ASSERT_EQ(filter->QueryInterface(&voice), S_OK);
    const struct {
        const char16_t* url;
        const char16_t* headers;
        const char16_t* session;
    } cases[] = {
        {u"ws://speech.example.com/v1", u"", kSession},
        {u"ws://192.168.1.20:9000/v1", u"", kSession},
        {u"ws://127.0.0.1:9/v1", u"", u"0123456789abcdef0123456789abcdef012"},    // 35
        {u"ws://127.0.0.1:9/v1", u"", u"0123456789abcdef0123456789abcdef01234"},  // 37
        {u"ws://127.0.0.1:9/v1", u"X-Token: a\r\nHost: evil\n", kSession},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(voice->SetParameters(window.Handle(), c.url, c.headers), S_OK);
        EXPECT_EQ(voice->Start(c.session), S_FALSE) << CString(c.url).ToUtf8();
    }
    LONG running = 1;
    EXPECT_EQ(voice->IsRunning(&running), S_OK);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(voice->IsRunning(nullptr), S_OK);
    EXPECT_EQ(voice->Stop(), S_OK);
    coralink::testing::PumpMessages();
    EXPECT_TRUE(window.Messages({WM_COPYDATA}).empty());
}

TEST(VoiceToTextFilterTest, ConnectionThatFailsEndsWithOneNotice)
{
    std::vector<ULONG_PTR> notices;
    coralink::testing::CTestWindow window([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA)
            return std::nullopt;
        notices.push_back(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData);
        return TRUE;
    });
    ASSERT_TRUE(window.Create());
    CComPtr<IBaseFilter> filter = CreateVoiceFilter();
    CComPtr<IQuillboxVoiceToText> voice;
    ASSERT_EQ(filter->QueryInterface(&voice), S_OK);
    // Nothing listens on the loopback's port 1: the connection fails.
    ASSERT_EQ(voice->SetParameters(window.Handle(), u"ws://127.0.0.1:1/voice", u"X-Session-Token: t\r\n"), S_OK);
    const HRESULT started = voice->Start(kSession);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notices.empty() && std::chrono::steady_clock::now() < until) {
        coralink::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A little longer: a second notice would come now.
    for (int i = 0; i < 50; ++i) {
        coralink::testing::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started == S_OK || started == S_FALSE);
    EXPECT_EQ(notices, std::vector<ULONG_PTR>{1});
    LONG running = 1;
    voice->IsRunning(&running);
    EXPECT_EQ(running, 0);
}

TEST(VoiceToTextFilterTest, PassesSamplesThroughWithoutAStream)
{
    CComPtr<IBaseFilter> filter = CreateVoiceFilter();
    CComPtr<CPcmSource> refused;
    refused.Attach(new CPcmSource(PcmType(1, 16000, 32)));
    EXPECT_NE(refused->Pin()->Connect(filter->GetPin(0), nullptr), S_OK);

    CComPtr<CPcmSource> source;
    source.Attach(new CPcmSource(PcmType(2, 48000)));
    CComPtr<CCollectingSink> sink;
    sink.Attach(new CCollectingSink);
    ASSERT_EQ(source->Pin()->Connect(filter->GetPin(0), nullptr), S_OK);
    CMediaType second;
    EXPECT_EQ(static_cast<CBasePin*>(filter->GetPin(1))->GetMediaType(1, &second), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(filter->GetPin(1)->Connect(&sink->pin, nullptr), S_OK);
    EXPECT_EQ(filter->GetPin(0)->QueryName(), u"Input");
    EXPECT_EQ(filter->QueryName(), u"Halvora Tamsu VoiceToTextTransformer");
    sink->Run(0);
    filter->Run(0);
    source->Run(0);
    const std::vector<BYTE> pcm = Sine(0.2, 48000, 2);
    ASSERT_EQ(source->Push(pcm, 19200), S_OK);
    std::vector<BYTE> joined;
    {
        std::lock_guard lock(sink->pin.mutex);
        for (const CReceived& r : sink->pin.samples)
            joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
    }
    EXPECT_EQ(joined, pcm);
    source->Stop();
    filter->Stop();
    sink->Stop();
}

}  // namespace
}  // namespace qbaudio::testing

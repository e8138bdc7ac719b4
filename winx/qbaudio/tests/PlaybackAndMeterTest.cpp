// AMR playback (file source → splitter → decoder) and the level meter.

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/filters/PCMTransformer.h"
#include "qbaudio/server/FilterServer.h"
#include "qbaudio/tests/CollectingSink.h"
#include "qbaudio/tests/PcmSource.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qbaudio::testing {
namespace {

CComPtr<IBaseFilter> Create(REFCLSID clsid)
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(clsid, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IBaseFilter> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
}

// An AMR file of `frames` frames with the header byte `header` and
// `size` bytes each; `odd` frames (by index) get `oddHeader` and `oddSize`.
CString WriteAmr(const char* name, const std::string& magic, int frames, BYTE header, int size,
                 std::vector<int> odd = {}, BYTE oddHeader = 0, int oddSize = 0)
{
    const CString path = winx::GetCoralinkHome() + u"/" + CString(name);
    std::ofstream out(winx::ToNativePath(path.GetString()), std::ios::binary);
    out << magic;
    for (int i = 0; i < frames; ++i) {
        const bool isOdd = std::find(odd.begin(), odd.end(), i) != odd.end();
        std::string frame(static_cast<size_t>(isOdd ? oddSize : size), '\x11');
        frame[0] = static_cast<char>(isOdd ? oddHeader : header);
        out << frame;
    }
    return path;
}

struct Playback {
    explicit Playback(const CString& path, LONG mode = 0, bool decode = false)
    {
        HRESULT hr = E_FAIL;
        source = winx::CreateAsyncFileSource(path, &hr);
        EXPECT_EQ(hr, S_OK);
        splitter = Create(CLSID_AMRSplitter);
        CComPtr<IQuillboxAMRMode> amrMode;
        splitter->QueryInterface(&amrMode);
        amrMode->SetMode(mode);
        connected = source->GetPin(0)->Connect(splitter->GetPin(0), nullptr);
        sink.Attach(new CCollectingSink);
        if (connected != S_OK)
            return;
        if (decode) {
            decoder = Create(CLSID_AMRDecoder);
            CComPtr<IQuillboxAMRMode> decoderMode;
            decoder->QueryInterface(&decoderMode);
            decoderMode->SetMode(mode);
            EXPECT_EQ(splitter->GetPin(1)->Connect(decoder->GetPin(0), nullptr), S_OK);
            EXPECT_EQ(decoder->GetPin(1)->Connect(&sink->pin, nullptr), S_OK);
        } else {
            EXPECT_EQ(splitter->GetPin(1)->Connect(&sink->pin, nullptr), S_OK);
        }
    }
    void Run()
    {
        sink->Run(0);
        if (decoder)
            decoder->Run(0);
        splitter->Run(0);
    }
    ~Playback()
    {
        if (splitter)
            splitter->Stop();
        if (decoder)
            decoder->Stop();
        sink->Stop();
    }

    HRESULT connected = E_FAIL;
    CComPtr<IBaseFilter> source;
    CComPtr<IBaseFilter> splitter;
    CComPtr<IBaseFilter> decoder;
    CComPtr<CCollectingSink> sink;
};

constexpr BYTE kMr122 = 0x3C;  // type 7, quality bit

TEST(AmrPlaybackTest, FramesOfAnotherSizeBecomeNoDataFrames)
{
    Playback playback(WriteAmr("odd.amr", "#!AMR\n", 20, kMr122, 32, {5}, 0x2C, 21));
    ASSERT_EQ(playback.connected, S_OK);
    playback.Run();
    ASSERT_TRUE(playback.sink->pin.WaitForEnd());
    std::lock_guard lock(playback.sink->pin.mutex);
    const auto& samples = playback.sink->pin.samples;
    ASSERT_EQ(samples.size(), 20u);
    EXPECT_EQ(samples[5].bytes, std::vector<BYTE>{0x78});
    EXPECT_EQ(samples[6].bytes.size(), 32u);
    EXPECT_EQ(samples[19].start, 19 * 200000);
    EXPECT_TRUE(samples[0].discontinuity);
}

TEST(AmrPlaybackTest, SeekingResumesAtTheWholeSecondBefore)
{
    Playback playback(WriteAmr("seek.amr", "#!AMR\n", 250, kMr122, 32));
    ASSERT_EQ(playback.connected, S_OK);
    CComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(playback.splitter->QueryInterface(&seeking), S_OK);
    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    EXPECT_EQ(duration, 50000000);
    LONGLONG position = 27000000;
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    playback.Run();
    ASSERT_TRUE(playback.sink->pin.WaitForEnd());
    std::lock_guard lock(playback.sink->pin.mutex);
    ASSERT_EQ(playback.sink->pin.samples.size(), 150u);
    EXPECT_EQ(playback.sink->pin.samples.front().start, -7000000);

    DWORD capabilities = AM_SEEKING_CanSeekAbsolute;
    EXPECT_EQ(seeking->CheckCapabilities(&capabilities), S_OK);
    capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
    EXPECT_EQ(seeking->CheckCapabilities(&capabilities), S_FALSE);
    capabilities = AM_SEEKING_CanPlayBackwards;
    EXPECT_EQ(seeking->CheckCapabilities(&capabilities), E_FAIL);
}

TEST(AmrPlaybackTest, WideBandFramesAreReadAfterTheLongerMagic)
{
    Playback playback(WriteAmr("wide.awb", "#!AMR-WB\n", 10, 0x0C, 24), 1, true);
    ASSERT_EQ(playback.connected, S_OK);
    playback.Run();
    ASSERT_TRUE(playback.sink->pin.WaitForEnd());
    std::lock_guard lock(playback.sink->pin.mutex);
    ASSERT_EQ(playback.sink->pin.samples.size(), 10u);
    EXPECT_EQ(playback.sink->pin.samples[0].bytes.size(), 640u);  // 320 samples at 16 kHz
}

TEST(AmrPlaybackTest, FileOfTheOtherModeDoesNotConnectAndEmptyFileEndsAtOnce)
{
    EXPECT_NE(Playback(WriteAmr("narrow.amr", "#!AMR\n", 3, kMr122, 32), 1).connected, S_OK);
    Playback empty(WriteAmr("empty.amr", "#!AMR\n", 0, kMr122, 32));
    ASSERT_EQ(empty.connected, S_OK);
    empty.Run();
    EXPECT_TRUE(empty.sink->pin.WaitForEnd());
}

TEST(AmrPlaybackTest, DecoderRebasesOnlyWhenFarFromTheExpectedTime)
{
    CComPtr<IBaseFilter> decoder = Create(CLSID_AMRDecoder);
    CComPtr<CPcmSource> source;
    source.Attach(new CPcmSource(MakeCodedAudioType(MEDIASUBTYPE_AMR, 8000)));
    CComPtr<CCollectingSink> sink;
    sink.Attach(new CCollectingSink);
    ASSERT_EQ(source->Pin()->Connect(decoder->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(decoder->GetPin(1)->Connect(&sink->pin, nullptr), S_OK);
    sink->Run(0);
    decoder->Run(0);
    source->Run(0);
    std::vector<BYTE> frame(32, 0);
    frame[0] = kMr122;
    // Frames at 0 and 20 ms, then one 300 ms late, then one 100 ms early.
    for (REFERENCE_TIME start : {0LL, 200000LL, 400000LL + 3000000LL, 600000LL + 3000000LL - 1000000LL})
        ASSERT_EQ(source->Push(frame, 32, start, false), S_OK);
    std::vector<BYTE> tooLong(33, 0);
    EXPECT_EQ(source->Push(tooLong, 33, 0), E_INVALIDARG);
    std::lock_guard lock(sink->pin.mutex);
    ASSERT_EQ(sink->pin.samples.size(), 4u);
    EXPECT_EQ(sink->pin.samples[1].start, 200000);
    EXPECT_EQ(sink->pin.samples[2].start, 3400000);  // re-based
    EXPECT_EQ(sink->pin.samples[3].start, 3600000);  // kept
    EXPECT_EQ(sink->pin.samples[3].bytes.size(), 320u);
    source->Stop();
    decoder->Stop();
    sink->Stop();
}

// ---------------------------------------------------------------------------

std::vector<BYTE> Samples16(std::initializer_list<int16_t> values)
{
    std::vector<BYTE> bytes;
    for (int16_t v : values) {
        bytes.push_back(static_cast<BYTE>(v & 0xFF));
        bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    return bytes;
}

TEST(LevelMeterTest, MeasuresTheLargestMagnitudeScaledByTheVolume)
{
    struct Case {
        CMediaType type;
        std::vector<BYTE> data;
        LONG volume;
        LONG amplitude;
    } cases[] = {
        {PcmType(1, 8000), Samples16({100, -20000, 5}), 100, 20000},
        {PcmType(1, 8000), Samples16({100, -20000, 5}), 50, 10000},
        {PcmType(1, 8000), Samples16({-32768}), 100, 32768},
        {PcmType(1, 8000), Samples16({-32768, 1200}), 0, 0},
        {PcmType(1, 8000, 8), std::vector<BYTE>(16, 128), 100, 128},
    };
    for (Case& c : cases) {
        PCMTransformer meter;
        ASSERT_EQ(meter.CheckInputType(&c.type), S_OK);
        ASSERT_EQ(meter.SetVolume(c.volume), S_OK);
        ASSERT_EQ(meter.Measure(c.data.data(), static_cast<LONG>(c.data.size())), S_OK);
        LONG amplitude = -1;
        meter.GetAmplitude(&amplitude);
        EXPECT_EQ(amplitude, c.amplitude) << "volume " << c.volume;
    }
}

TEST(LevelMeterTest, PassesAudioThroughUnchangedAndRefusesOtherSizes)
{
    CComPtr<IBaseFilter> meter = Create(CLSID_PCMTransformer);
    CComPtr<CPcmSource> source;
    source.Attach(new CPcmSource(PcmType(2, 11025)));
    CComPtr<CCollectingSink> sink;
    sink.Attach(new CCollectingSink);
    ASSERT_EQ(source->Pin()->Connect(meter->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(meter->GetPin(1)->Connect(&sink->pin, nullptr), S_OK);
    sink->Run(0);
    meter->Run(0);
    source->Run(0);
    const std::vector<BYTE> pcm = Sine(0.1, 11025, 2, 12000);
    ASSERT_EQ(source->Push(pcm, 4410), S_OK);
    std::vector<BYTE> joined;
    {
        std::lock_guard lock(sink->pin.mutex);
        for (const CReceived& r : sink->pin.samples)
            joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
    }
    EXPECT_EQ(joined, pcm);
    CComPtr<IQuillboxAmplitudeCalculator> level;
    ASSERT_EQ(meter->QueryInterface(&level), S_OK);
    LONG amplitude = 0;
    level->GetAmplitude(&amplitude);
    EXPECT_GT(amplitude, 11000);
    source->Stop();
    meter->Stop();
    sink->Stop();

    PCMTransformer other;
    const CMediaType wide = PcmType(1, 8000, 32);
    EXPECT_EQ(other.CheckInputType(&wide), E_INVALIDARG);
    const CMediaType deep = PcmType(1, 8000, 24);
    EXPECT_EQ(other.CheckInputType(&deep), S_OK);
}

}  // namespace
}  // namespace qbaudio::testing

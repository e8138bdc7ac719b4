// The three recording chains (encoder → writer → file) on generated PCM,
// checked byte for byte and by FFmpeg's own tools.

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/server/FilterServer.h"
#include "qbaudio/tests/CollectingSink.h"
#include "qbaudio/tests/PcmSource.h"
#include "testing/Programs.h"
#include "testing/TestWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qbaudio::testing {
namespace {

using coralink::testing::CTestWindow;
using coralink::testing::PumpMessages;
using coralink::testing::RunProgram;

CComPtr<IBaseFilter> CreateFilter(REFCLSID clsid)
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(clsid, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IBaseFilter> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
}

std::vector<BYTE> ReadFile(const CString& path)
{
    std::ifstream in(winx::ToNativePath(path.GetString()), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DWORD Le32(const std::vector<BYTE>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

// Source → encoder → writer → file sink, run over `pcm`.
class RecordingChain {
public:
    RecordingChain(REFCLSID encoderClass, REFCLSID writerClass, const CMediaType& input, const char16_t* name)
        : path(winx::GetCoralinkHome() + u"/" + name), encoder(CreateFilter(encoderClass)),
          writer(CreateFilter(writerClass))
    {
        source.Attach(new CPcmSource(input));
        HRESULT hr = E_FAIL;
        sink = winx::CreateFileSink(path, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(source->Pin()->Connect(encoder->GetPin(0), nullptr), S_OK);
        EXPECT_EQ(encoder->GetPin(1)->Connect(writer->GetPin(0), nullptr), S_OK);
        EXPECT_EQ(writer->GetPin(1)->Connect(sink->GetPin(0), nullptr), S_OK);
    }
    ~RecordingChain() { Stop(); }

    HRESULT Run()
    {
        for (IBaseFilter* filter : {sink.p, writer.p, encoder.p, static_cast<IBaseFilter*>(source.p)}) {
            if (HRESULT hr = filter->Run(0); FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    void Stop()
    {
        for (IBaseFilter* filter : {static_cast<IBaseFilter*>(source.p), encoder.p, writer.p, sink.p})
            filter->Stop();
    }
    // Pushes the whole input, ends the stream and stops the graph.
    void Record(const std::vector<BYTE>& pcm, size_t chunk)
    {
        ASSERT_EQ(Run(), S_OK);
        ASSERT_EQ(source->Push(pcm, chunk), S_OK);
        ASSERT_EQ(source->End(), S_OK);
        Stop();
    }
    LONG Duration()
    {
        CComPtr<IQuillboxDurationInfo> info;
        EXPECT_EQ(encoder->QueryInterface(&info), S_OK);
        LONG ms = -1;
        info->GetDuration(&ms);
        return ms;
    }
    CComPtr<IQuillboxRecordLimiter> Limiter()
    {
        CComPtr<IQuillboxRecordLimiter> limiter;
        EXPECT_EQ(writer->QueryInterface(&limiter), S_OK);
        return limiter;
    }

    CString path;
    CComPtr<CPcmSource> source;
    CComPtr<IBaseFilter> encoder;
    CComPtr<IBaseFilter> writer;
    CComPtr<IBaseFilter> sink;
};

std::string Probe(const CString& path, const char* entries)
{
    std::string output;
    EXPECT_EQ(RunProgram({CORALINK_FFPROBE, "-v", "error", "-show_entries", entries, "-of", "default=nw=1",
                          winx::ToNativePath(path.GetString())},
                         &output),
              0);
    return output;
}

// The samples ffmpeg decodes from the file, as 16-bit mono at 8000 Hz.
size_t DecodedSamples(const CString& path)
{
    const CString raw = path + u".raw";
    EXPECT_EQ(RunProgram({CORALINK_FFMPEG, "-v", "error", "-y", "-i", winx::ToNativePath(path.GetString()), "-f",
                          "s16le", "-ac", "1", "-ar", "8000", winx::ToNativePath(raw.GetString())}),
              0);
    return ReadFile(raw).size() / 2;
}

TEST(RecordingTest, OneSecondOfAmrIsFiftyFramesAfterTheMagic)
{
    RecordingChain chain(CLSID_AMREncoder, CLSID_AMRMuxer, PcmType(1, 8000), u"one.amr");
    chain.Record(Sine(1.0, 8000), 3200);
    const std::vector<BYTE> file = ReadFile(chain.path);
    ASSERT_EQ(file.size(), 6u + 1600u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "#!AMR\n");
    for (size_t frame = 6; frame < file.size(); frame += 32)
        EXPECT_EQ(file[frame] >> 3 & 0x0F, 7) << "frame at " << frame;
    EXPECT_EQ(chain.Duration(), 1000);
    EXPECT_EQ(DecodedSamples(chain.path), 8000u);
    EXPECT_NE(Probe(chain.path, "stream=codec_name").find("amr_nb"), std::string::npos);
}

TEST(RecordingTest, StereoAt44100IsMixedDownAndCounted)
{
    RecordingChain chain(CLSID_AMREncoder, CLSID_AMRMuxer, PcmType(2, 44100), u"stereo.amr");
    ASSERT_EQ(chain.Run(), S_OK);
    ASSERT_EQ(chain.source->Push(Sine(0.5, 44100, 2), 4410 * 4), S_OK);
    const LONG before = chain.Duration();
    EXPECT_EQ(before % 20, 0);
    EXPECT_GE(before, 460);
    chain.source->End();
    chain.Stop();
    EXPECT_EQ(ReadFile(chain.path).size(), 6u + 32u * static_cast<size_t>(chain.Duration() / 20));
}

// The data chunk of a PCM WAVE file.
std::vector<BYTE> WaveData(const std::vector<BYTE>& file)
{
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + Le32(file, at + 4)) {
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "data")
            return {file.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                    file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), at + 8 + Le32(file, at + 4)))};
    }
    return {};
}

TEST(RecordingTest, RealStereoRecordingIsMixedDownForEveryFormat)
{
    const std::vector<BYTE> pluck = WaveData(ReadFile(u"/usr/lib/python3.11/test/audiodata/pluck-pcm16.wav"));
    ASSERT_EQ(pluck.size(), 3307u * 4);  // 0.3 s of 11025 Hz stereo
    struct {
        CLSID encoder;
        CLSID writer;
        const char16_t* name;
        const char* codec;
    } chains[] = {{CLSID_AMREncoder, CLSID_AMRMuxer, u"pluck.amr", "amr_nb"},
                  {CLSID_GSMEncoder, CLSID_GSMWriter, u"pluck.wav", "gsm_ms"},
                  {CLSID_FFEncoder, CLSID_FFWriter, u"pluck.m4a", "aac"}};
    for (const auto& c : chains) {
        RecordingChain chain(c.encoder, c.writer, PcmType(2, 11025), c.name);
        chain.Record(pluck, 4410);
        EXPECT_NE(Probe(chain.path, "stream=codec_name,channels").find(c.codec), std::string::npos);
        // The end is kept: at least the 2400 samples of the input.
        EXPECT_GE(DecodedSamples(chain.path), 2400u) << CString(c.name).ToUtf8();
    }
}

TEST(RecordingTest, AmrLimitPassesTenFramesThenTellsTheWindow)
{
    CTestWindow window;
    ASSERT_TRUE(window.Create());
    RecordingChain chain(CLSID_AMREncoder, CLSID_AMRMuxer, PcmType(1, 8000), u"limit.amr");
    ASSERT_EQ(chain.Limiter()->SetLimit(326), S_OK);
    ASSERT_EQ(chain.Limiter()->SetNotifyWindow(window.Handle()), S_OK);
    EXPECT_EQ(chain.Limiter()->SetLimit(-1), E_INVALIDARG);
    EXPECT_EQ(chain.Limiter()->SetRootPath(u""), E_INVALIDARG);
    chain.Record(Sine(0.24, 8000), 320);  // twelve frames
    EXPECT_EQ(ReadFile(chain.path).size(), 326u);
    PumpMessages();
    EXPECT_EQ(window.Messages({WM_RECORD_SIZE_LIMIT}).size(), 2u);
}

TEST(RecordingTest, TwoSecondsOfGsmMakeACompleteWaveFile)
{
    RecordingChain chain(CLSID_GSMEncoder, CLSID_GSMWriter, PcmType(1, 8000), u"two.wav");
    chain.Record(Sine(2.0, 8000), 1600);
    const std::vector<BYTE> file = ReadFile(chain.path);
    ASSERT_EQ(file.size(), 3310u);
    EXPECT_EQ(Le32(file, 4), 3302u);
    EXPECT_EQ(Le32(file, 48), 16000u);  // samples the 50 blocks hold
    EXPECT_EQ(Le32(file, 56), 3250u);
    EXPECT_EQ(chain.Duration(), 2000);
    EXPECT_EQ(file[32], 65);  // block alignment
    const std::string probe = Probe(chain.path, "stream=codec_name,sample_rate,channels");
    EXPECT_NE(probe.find("codec_name=gsm_ms"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=8000"), std::string::npos) << probe;
    EXPECT_EQ(DecodedSamples(chain.path), 16000u);
}

TEST(RecordingTest, GsmLimitKeepsTwoBlocksAndAValidHeader)
{
    CTestWindow window;
    ASSERT_TRUE(window.Create());
    RecordingChain chain(CLSID_GSMEncoder, CLSID_GSMWriter, PcmType(1, 8000), u"limit.wav");
    chain.Limiter()->SetLimit(190);
    chain.Limiter()->SetNotifyWindow(window.Handle());
    chain.Record(Sine(0.2, 8000), 640);  // five blocks
    const std::vector<BYTE> file = ReadFile(chain.path);
    ASSERT_EQ(file.size(), 190u);
    EXPECT_EQ(Le32(file, 56), 130u);
    EXPECT_EQ(Le32(file, 4), 182u);
    PumpMessages();
    EXPECT_EQ(window.Messages({WM_RECORD_SIZE_LIMIT}).size(), 3u);
}

TEST(RecordingTest, VolumeThatCannotBeAskedCountsAsFull)
{
    CTestWindow window;
    ASSERT_TRUE(window.Create());
    RecordingChain chain(CLSID_GSMEncoder, CLSID_GSMWriter, PcmType(1, 8000), u"full.wav");
    ASSERT_EQ(chain.Limiter()->SetNotifyWindow(window.Handle()), S_OK);
    ASSERT_EQ(chain.Limiter()->SetRootPath(winx::GetCoralinkHome() + u"/no such volume"), S_OK);
    chain.Record(Sine(0.08, 8000), 640);  // two blocks
    EXPECT_EQ(ReadFile(chain.path).size(), 60u);
    PumpMessages();
    EXPECT_EQ(window.Messages({WM_RECORD_DISK_FULL}).size(), 2u);

    RecordingChain roomy(CLSID_GSMEncoder, CLSID_GSMWriter, PcmType(1, 8000), u"roomy.wav");
    ASSERT_EQ(roomy.Limiter()->SetRootPath(winx::GetCoralinkHome()), S_OK);
    roomy.Record(Sine(0.08, 8000), 640);
    EXPECT_EQ(ReadFile(roomy.path).size(), 60u + 130u);
}

TEST(RecordingTest, TooShortGsmInputLeavesAnEmptyWaveFile)
{
    RecordingChain chain(CLSID_GSMEncoder, CLSID_GSMWriter, PcmType(1, 8000), u"short.wav");
    ASSERT_EQ(chain.Run(), S_OK);
    ASSERT_EQ(chain.source->Push(Sine(319.0 / 8000, 8000), 638), S_OK);
    chain.Stop();  // no end of stream: nothing is flushed
    const std::vector<BYTE> file = ReadFile(chain.path);
    ASSERT_EQ(file.size(), 60u);
    EXPECT_EQ(Le32(file, 4), 52u);
    EXPECT_EQ(Le32(file, 56), 0u);
}

TEST(RecordingTest, OneSecondOfAacKeepsItsEndInAnM4a)
{
    RecordingChain chain(CLSID_FFEncoder, CLSID_FFWriter, PcmType(1, 8000), u"one.m4a");
    ASSERT_EQ(chain.Run(), S_OK);
    ASSERT_EQ(chain.source->Push(Sine(1.0, 8000), 1600), S_OK);
    EXPECT_EQ(chain.Duration(), 896);  // seven frames; the rest waits for the end
    ASSERT_EQ(chain.source->End(), S_OK);
    chain.Stop();
    EXPECT_EQ(chain.Duration(), 1024);
    const std::string probe =
        Probe(chain.path, "stream=codec_name,profile,sample_rate,channels:format=format_name,duration");
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=LC"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=8000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("mp4"), std::string::npos) << probe;
    EXPECT_GE(DecodedSamples(chain.path), 8000u);
}

TEST(RecordingTest, WriterWithoutAStreamDownstreamDoesNotStart)
{
    for (const CLSID& clsid : {CLSID_AMRMuxer, CLSID_GSMWriter, CLSID_FFWriter}) {
        CComPtr<IBaseFilter> writer = CreateFilter(clsid);
        CComPtr<IBaseFilter> coded = CreateFilter(clsid == CLSID_AMRMuxer    ? CLSID_AMREncoder
                                                  : clsid == CLSID_GSMWriter ? CLSID_GSMEncoder
                                                                             : CLSID_FFEncoder);
        CComPtr<CPcmSource> source;
        source.Attach(new CPcmSource(PcmType(1, 8000)));
        ASSERT_EQ(source->Pin()->Connect(coded->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(coded->GetPin(1)->Connect(writer->GetPin(0), nullptr), S_OK);
        // Downstream takes the stream type but is no file: it has no IStream.
        CComPtr<CCollectingSink> notAFile;
        notAFile.Attach(new CCollectingSink);
        ASSERT_EQ(writer->GetPin(1)->Connect(&notAFile->pin, nullptr), S_OK);
        EXPECT_EQ(writer->Pause(), E_NOINTERFACE);
        writer->GetPin(1)->Disconnect();
        notAFile->pin.Disconnect();
    }
}

TEST(RecordingTest, EncodersRefuseEightBitInputAndBadVolumes)
{
    CComPtr<IBaseFilter> encoder = CreateFilter(CLSID_AMREncoder);
    CComPtr<CPcmSource> source;
    source.Attach(new CPcmSource(PcmType(1, 8000, 8)));
    EXPECT_NE(source->Pin()->Connect(encoder->GetPin(0), nullptr), S_OK);
    CComPtr<IQuillboxVolumeInfo> volume;
    ASSERT_EQ(encoder->QueryInterface(&volume), S_OK);
    EXPECT_EQ(volume->SetVolume(101), E_INVALIDARG);
    LONG value = 0;
    volume->GetVolume(&value);
    EXPECT_EQ(value, 100);
}

}  // namespace
}  // namespace qbaudio::testing

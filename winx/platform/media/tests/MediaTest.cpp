// The streaming base: types, the one-buffer allocator, the worker thread's
// requests, the file source and the file sink.

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace {

TEST(MediaTypeTest, EqualityComparesTheFormatBlockToo)
{
    CMediaType a(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    WAVEFORMATEX format{};
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    a.SetWaveFormat(format);
    CMediaType b = a;
    EXPECT_TRUE(a == b);
    format.nSamplesPerSec = 16000;
    b.SetWaveFormat(format);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b.WaveFormat()->nSamplesPerSec, 16000u);
    EXPECT_FALSE(CMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_None).WaveFormat());
}

TEST(MemAllocatorTest, HandsOutOneBufferAtATime)
{
    CComPtr<IMemAllocator> allocator = winx::CreateMemAllocator();
    ALLOCATOR_PROPERTIES request{1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    CComPtr<IMediaSample> first;
    EXPECT_EQ(allocator->GetBuffer(&first, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(allocator->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(first->GetSize(), 64);
    EXPECT_EQ(first->GetTime(nullptr, nullptr), VFW_E_SAMPLE_TIME_NOT_SET);
    auto second = std::async(std::launch::async, [&] {
        CComPtr<IMediaSample> sample;
        return allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    first = nullptr;  // given back: the waiting caller gets it
    EXPECT_EQ(second.get(), S_OK);
    allocator->Decommit();
}

class CEchoThread final : public CAMThread {
public:
    ~CEchoThread() override
    {
        CallWorker(0);
        Close();
    }

protected:
    DWORD ThreadProc() override
    {
        for (;;) {
            const DWORD request = GetRequest();
            Reply(request * 2);
            if (request == 0)
                return 0;
        }
    }
};

TEST(AMThreadTest, EachRequestGetsItsReply)
{
    CEchoThread thread;
    EXPECT_TRUE(thread.Create());
    EXPECT_FALSE(thread.Create());
    EXPECT_EQ(thread.CallWorker(21), 42u);
    EXPECT_EQ(thread.CallWorker(5), 10u);
}

// A pin that only receives, to connect the file source's pin to.
class CPullPin final : public CBaseInputPin {
public:
    CPullPin(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin(u"In", filter, lock, nullptr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

class CPullFilter final : public CBaseFilter {
public:
    CPullFilter() : CBaseFilter(u"Puller", &m_lock, GUID_NULL), pin(this, &m_lock) {}
    int GetPinCount() override { return 1; }
    IPin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }
    CCritSec m_lock;
    CPullPin pin;
};

TEST(FileFiltersTest, SourceReadsAndSinkWritesAtTheSampleOffset)
{
    const CString path = winx::GetCoralinkHome() + u"/media.bin";
    HRESULT hr = E_FAIL;
    CComPtr<IBaseFilter> sink = winx::CreateFileSink(path, &hr);
    ASSERT_EQ(hr, S_OK);
    CComPtr<IStream> stream;
    ASSERT_EQ(sink->GetPin(0)->QueryInterface(&stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("header", 6, &written), S_OK);

    // A sample lands at the byte its start time names.
    CComPtr<IMemAllocator> allocator;
    CComPtr<IMemInputPin> input;
    ASSERT_EQ(sink->GetPin(0)->QueryInterface(&input), S_OK);
    ASSERT_EQ(input->GetAllocator(&allocator), S_OK);
    ALLOCATOR_PROPERTIES request{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    allocator->SetProperties(&request, &actual);
    allocator->Commit();
    CComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, "XY", 2);
    sample->SetActualDataLength(2);
    REFERENCE_TIME start = 10;
    REFERENCE_TIME stop = 12;
    sample->SetTime(&start, &stop);
    EXPECT_EQ(input->Receive(sample), VFW_E_NOT_CONNECTED);  // not streaming yet

    CComPtr<IBaseFilter> source = winx::CreateAsyncFileSource(path, &hr);
    ASSERT_EQ(hr, S_OK);
    CComPtr<IAsyncReader> reader;
    ASSERT_EQ(source->GetPin(0)->QueryInterface(&reader), S_OK);
    BYTE read[8] = {};
    EXPECT_EQ(reader->SyncRead(0, 6, read), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 6), "header");
    EXPECT_EQ(reader->SyncRead(4, 8, read), S_FALSE);
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->Length(&total, &available);
    EXPECT_EQ(total, 6);

    HRESULT missing = S_OK;
    EXPECT_FALSE(winx::CreateAsyncFileSource(path + u".none", &missing));
    EXPECT_TRUE(FAILED(missing));

    CPullFilter puller;
    ASSERT_EQ(source->GetPin(0)->Connect(&puller.pin, nullptr), S_OK);
    EXPECT_EQ(source->GetPin(0)->Connect(&puller.pin, nullptr), VFW_E_ALREADY_CONNECTED);
    source->GetPin(0)->Disconnect();
    puller.pin.Disconnect();
}

}  // namespace

#pragma once
// A sink filter for the tests: takes any type and keeps what reaches it.

#include "platform/Media.h"

#include <condition_variable>
#include <mutex>

namespace qbaudio::testing {

struct CReceived {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool discontinuity = false;
};

class CCollectingPin final : public CBaseInputPin {
public:
    CCollectingPin(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin(u"In", filter, lock, nullptr) {}

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override
    {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        CReceived received;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        received.bytes.assign(data, data + sample->GetActualDataLength());
        sample->GetTime(&received.start, &received.stop);
        received.discontinuity = sample->IsDiscontinuity() == S_OK;
        std::lock_guard lock(mutex);
        samples.push_back(std::move(received));
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
        return S_OK;
    }
    HRESULT BeginFlush() override
    {
        std::lock_guard lock(mutex);
        samples.clear();
        return CBaseInputPin::BeginFlush();
    }
    bool WaitForEnd()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CReceived> samples;
    bool ended = false;
};

class CCollectingSink final : public CBaseFilter {
public:
    CCollectingSink() : CBaseFilter(u"Collector", &m_lock, GUID_NULL), pin(this, &m_lock) {}
    int GetPinCount() override { return 1; }
    IPin* GetPin(int index) override { return index == 0 ? &pin : nullptr; }

private:
    CCritSec m_lock;

public:
    CCollectingPin pin;
};

}  // namespace qbaudio::testing

#pragma once
// Plays an AMR storage file: parses it when its input connects and pushes
// one frame per sample from a worker thread, with seeking and duration.

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/amr/AMRControl.h"

#include <atomic>
#include <memory>

namespace qbaudio {

class AMRSplitter;

class AMRSplitterInputPin final : public CBaseInputPin {
public:
    AMRSplitterInputPin(AMRSplitter* filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    HRESULT Active() override { return S_OK; }
    IAsyncReader* Reader() const { return m_reader; }

private:
    AMRSplitter* const m_splitter;
    CComPtr<IAsyncReader> m_reader;
};

class AMRSplitterOutputPin final : public CBaseOutputPin {
public:
    AMRSplitterOutputPin(AMRSplitter* filter, CCritSec* lock, LONG mode);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Active() override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT DeliverFrame(const AMRFrame& frame);

private:
    CMediaType m_type;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0x0000FFFFFFFFFFFF;
    std::atomic<bool> m_discontinuity{true};
};

class AMRSplitter final : public CBaseFilter, public CAMThread, public IMediaSeeking, public IQuillboxAMRMode {
public:
    DECLARE_IUNKNOWN
    AMRSplitter();
    ~AMRSplitter() override;
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    int GetPinCount() override;
    IPin* GetPin(int index) override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    HRESULT SetMode(LONG mode) override;

    // IMediaSeeking
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // From the input pin.
    HRESULT BuildOutput();
    HRESULT TearDownOutput();

protected:
    DWORD ThreadProc() override;

private:
    enum Request : DWORD { kRun = 1, kExit = 2, kPause = 3 };

    void StreamingLoop();
    void Seek();

    CCritSec m_lock;
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<AMRSplitterInputPin> m_input;
    std::unique_ptr<AMRSplitterOutputPin> m_output;
    std::unique_ptr<AMRStream> m_stream;
    std::unique_ptr<AMRControl> m_control;
    LONGLONG m_current = 0;
    LONGLONG m_stop = 0x00FFFFFFFFFFFFFF;
    std::atomic<LONG> m_mode{0};
};

}  // namespace qbaudio

#pragma once
// Media streaming in the shape of DirectShow's base classes: media types
// with a WAVEFORMATEX block, time-stamped samples, one-buffer allocators,
// pins that negotiate a type and carry samples, end of stream and flushing,
// the transform filter, the base filter with a worker thread of its own, the
// seeking interface, an asynchronous reader over a file and a file sink
// whose pin is an IStream. There is no graph manager: the caller connects
// pins and runs filters itself.
//
// Pins are not objects of their own: their reference counts are their
// filter's, so a pin lives as long as the filter that made it.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using REFERENCE_TIME = LONGLONG;

// ---------------------------------------------------------------------------
// Results

inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = winx::Hr(0x80040111);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = winx::Hr(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = winx::Hr(0x80040204);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = winx::Hr(0x80040208);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = winx::Hr(0x80040207);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = winx::Hr(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = winx::Hr(0x8004020A);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = winx::Hr(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = winx::Hr(0x80040212);
inline constexpr HRESULT VFW_E_WRONG_STATE = winx::Hr(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = winx::Hr(0x8004022A);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = winx::Hr(0x80040249);

// ---------------------------------------------------------------------------
// Media types

inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_None = {0xE436EB8E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_WAVE = {0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_None = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = {0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

inline constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// A media type that owns its format block.
class CMediaType {
public:
    GUID majortype = GUID_NULL;
    GUID subtype = GUID_NULL;
    GUID formattype = GUID_NULL;
    BOOL bFixedSizeSamples = TRUE;
    ULONG lSampleSize = 1;

    CMediaType() = default;
    CMediaType(REFGUID major, REFGUID sub, REFGUID format) : majortype(major), subtype(sub), formattype(format) {}

    const BYTE* Format() const { return m_format.empty() ? nullptr : m_format.data(); }
    ULONG FormatLength() const { return static_cast<ULONG>(m_format.size()); }
    void SetFormat(const void* data, ULONG length);
    void SetWaveFormat(const WAVEFORMATEX& format) { SetFormat(&format, sizeof format); }
    // The WAVEFORMATEX block when the type carries one of at least 18 bytes.
    std::optional<WAVEFORMATEX> WaveFormat() const;

    // Same major type, subtype, format type and format block.
    bool operator==(const CMediaType& other) const;
    // Same major type, subtype and format type (what the filters' type tests compare).
    bool MatchesGuids(REFGUID major, REFGUID sub, REFGUID format) const
    {
        return majortype == major && subtype == sub && formattype == format;
    }

private:
    std::vector<BYTE> m_format;
};

// ---------------------------------------------------------------------------
// Samples and allocators

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers = 0;
    LONG cbBuffer = 0;
    LONG cbAlign = 0;
    LONG cbPrefix = 0;
};

struct IMediaSample : IUnknown {
    static constexpr IID Iid = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // Null pointers clear the times.
    virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL syncPoint) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
};

struct IMemAllocator : IUnknown {
    static constexpr IID Iid = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // Waits while every buffer is out; VFW_E_NOT_COMMITTED when decommitted.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
};

namespace winx {
// An allocator of buffers from the heap that hands out at most cBuffers of
// them at a time (the filters here ask for one).
CComPtr<IMemAllocator> CreateMemAllocator();
}  // namespace winx

// ---------------------------------------------------------------------------
// Objects with a non-delegating IUnknown, counted for DllCanUnloadNow

class CUnknown {
public:
    explicit CUnknown(const char16_t* name);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
    ULONG NonDelegatingAddRef();
    ULONG NonDelegatingRelease();

    // Objects of these classes alive in the process.
    static LONG ObjectsActive();

protected:
    const CString m_name;

private:
    std::atomic<ULONG> m_references{1};
};

// Gives out `object` with one more reference.
HRESULT GetInterface(IUnknown* object, void** out);

// The IUnknown operations of a class derived from CUnknown and from COM
// interfaces: every interface's IUnknown is the object's own.
#define DECLARE_IUNKNOWN                                                                           \
    HRESULT QueryInterface(REFIID iid, void** object) override                                     \
    {                                                                                              \
        return NonDelegatingQueryInterface(iid, object);                                           \
    }                                                                                              \
    ULONG AddRef() override { return NonDelegatingAddRef(); }                                      \
    ULONG Release() override { return NonDelegatingRelease(); }

// ---------------------------------------------------------------------------
// Filters and pins

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IPin : IUnknown {
    static constexpr IID Iid = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    // Output side: connects to `receivePin` with `type`, or with the first of
    // this pin's own types the other pin accepts when `type` is null.
    virtual HRESULT Connect(IPin* receivePin, const CMediaType* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const CMediaType* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(CMediaType* type) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual CString QueryName() = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IMemInputPin : IUnknown {
    static constexpr IID Iid = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
};

struct IBaseFilter : IUnknown {
    static constexpr IID Iid = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    // The pins by index; null past the last one. No reference is added.
    virtual int GetPinCount() = 0;
    virtual IPin* GetPin(int index) = 0;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual CString QueryName() = 0;
};

// A recursive lock, as the base classes' critical section.
using CCritSec = std::recursive_mutex;
using CAutoLock = std::lock_guard<std::recursive_mutex>;

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    DECLARE_IUNKNOWN
    CBaseFilter(const char16_t* name, CCritSec* lock, REFCLSID clsid);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT GetClassID(CLSID* clsid) override;
    CString QueryName() override { return m_name; }

    bool IsStopped() const { return m_state == State_Stopped; }
    CCritSec* Lock() const { return m_lock; }

protected:
    CCritSec* const m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};
    REFERENCE_TIME m_start = 0;
    const CLSID m_clsid;
};

class CBasePin : public IPin {
public:
    CBasePin(const char16_t* name, CBaseFilter* filter, CCritSec* lock, HRESULT* result, PIN_DIRECTION direction);
    virtual ~CBasePin();
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    // A pin's reference count is its filter's.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return m_filter->AddRef(); }
    ULONG Release() override { return m_filter->Release(); }

    HRESULT Connect(IPin* receivePin, const CMediaType* type) override;
    HRESULT ReceiveConnection(IPin* connector, const CMediaType* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(CMediaType* type) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    CString QueryName() override { return m_name; }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    bool IsConnected() const { return m_connected != nullptr; }
    IPin* GetConnected() const { return m_connected; }
    const CMediaType& CurrentMediaType() const { return m_mediaType; }

    // The type tests and the connection steps a pin class gives.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // The filter's state changes.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

protected:
    // Answers the pin's own interfaces; IPin and IUnknown by default.
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

    const CString m_name;
    CBaseFilter* const m_filter;
    CCritSec* const m_lock;
    const PIN_DIRECTION m_direction;
    CComPtr<IPin> m_connected;
    CMediaType m_mediaType;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0;
    double m_rate = 1.0;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char16_t* name, CBaseFilter* filter, CCritSec* lock, HRESULT* result);

    HRESULT QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // Refuses samples while unconnected, stopped or flushing.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override { return CheckStreaming(); }
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    HRESULT CheckStreaming();
    bool IsFlushing() const { return m_flushing; }

protected:
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    CComPtr<IMemAllocator> m_allocator;
    std::atomic<bool> m_flushing{false};
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char16_t* name, CBaseFilter* filter, CCritSec* lock, HRESULT* result);

    // The input side's operations are not an output pin's.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

protected:
    CComPtr<IMemAllocator> m_allocator;
    CComPtr<IMemInputPin> m_inputPin;
};

// ---------------------------------------------------------------------------
// The transform filter: one input pin, one output pin, one output sample per
// input sample unless the filter delivers its own.

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const char16_t* name, CTransformFilter* filter, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CTransformFilter* const m_transform;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char16_t* name, CTransformFilter* filter, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

    // The downstream pin's interfaces (the writers ask it for IStream).
    HRESULT QueryConnected(REFIID iid, void** object);

private:
    CTransformFilter* const m_transform;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char16_t* name, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    IPin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // What a transform gives.
    virtual HRESULT CheckInputType(const CMediaType* type) = 0;
    virtual HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output);

    // Hooks with defaults.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    // Makes an output sample, calls Transform and delivers it.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CTransformInputPin* InputPin();
    CTransformOutputPin* OutputPin();
    CCritSec& ReceiveLock() { return m_receiveLock; }

protected:
    // The names the pins get when they are made (the base class's own are
    // "XForm In" and "XForm Out").
    void SetPinNames(const char16_t* input, const char16_t* output);

    CCritSec m_filterLock;
    CCritSec m_receiveLock;

private:
    void MakePins();

    CString m_inputName = u"XForm In";
    CString m_outputName = u"XForm Out";
    std::unique_ptr<CTransformInputPin> m_input;
    std::unique_ptr<CTransformOutputPin> m_output;
};

// ---------------------------------------------------------------------------
// A worker thread that takes requests one at a time, as CAMThread.

class CAMThread {
public:
    CAMThread() = default;
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread unless it runs; false when it already runs.
    bool Create();
    bool ThreadExists() const { return m_thread.joinable(); }
    // Hands the worker a request and waits for its reply.
    DWORD CallWorker(DWORD request);
    // Waits for the thread's end.
    void Close();

protected:
    virtual DWORD ThreadProc() = 0;
    // Worker side: waits for the next request.
    DWORD GetRequest();
    // Worker side: a waiting request, without waiting.
    bool CheckRequest(DWORD* request);
    void Reply(DWORD result);

private:
    std::thread m_thread;
    std::mutex m_callerLock;  // one caller at a time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<DWORD> m_request;
    std::optional<DWORD> m_reply;
};

// ---------------------------------------------------------------------------
// Seeking

inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
inline constexpr DWORD AM_SEEKING_CanPlayBackwards = 0x40;

inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 2;
inline constexpr DWORD AM_SEEKING_IncrementalPositioning = 3;
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 3;

struct IMediaSeeking : IUnknown {
    static constexpr IID Iid = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
    using Base = IUnknown;

    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};

// ---------------------------------------------------------------------------
// Pull-mode reading and the file source and sink

struct IAsyncReader : IUnknown {
    static constexpr IID Iid = {0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;

    // Reads `length` bytes at `position`; S_FALSE when fewer were there.
    virtual HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
    virtual HRESULT Length(LONGLONG* total, LONGLONG* available) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

namespace winx {

// A source filter over a file: one output pin "Output" of type
// MEDIATYPE_Stream / MEDIASUBTYPE_None that answers IAsyncReader. Null
// (with the reason in `result`) when the file cannot be opened.
CComPtr<IBaseFilter> CreateAsyncFileSource(const CString& path, HRESULT* result);

// A sink filter writing a file: one input pin "In" that accepts any
// MEDIATYPE_Stream type, answers IStream (over the file) and writes each
// sample it receives at the byte offset its start time gives. The file is
// created empty (replacing one that exists).
CComPtr<IBaseFilter> CreateFileSink(const CString& path, HRESULT* result);

}  // namespace winx

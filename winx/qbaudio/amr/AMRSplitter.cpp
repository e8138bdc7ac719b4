#include "qbaudio/amr/AMRSplitter.h"

#include "qbaudio/filters/SampleHelpers.h"

namespace qbaudio {

namespace {
constexpr REFERENCE_TIME kFrameTime = 200000;
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
}  // namespace

// ---------------------------------------------------------------------------
// Pins

AMRSplitterInputPin::AMRSplitterInputPin(AMRSplitter* filter, CCritSec* lock)
    : CBaseInputPin(u"Input", filter, lock, nullptr), m_splitter(filter)
{
}

HRESULT AMRSplitterInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (type->majortype == GUID_NULL ||
        (type->majortype == MEDIATYPE_Stream && (type->subtype == MEDIASUBTYPE_None || type->subtype == GUID_NULL)))
        return S_OK;
    return E_INVALIDARG;
}

HRESULT AMRSplitterInputPin::CompleteConnect(IPin* receivePin)
{
    if (!receivePin)
        return E_POINTER;
    m_reader = nullptr;
    if (FAILED(receivePin->QueryInterface(&m_reader)) || !m_reader)
        return E_NOINTERFACE;
    const HRESULT hr = m_splitter->BuildOutput();
    if (FAILED(hr))
        m_reader = nullptr;
    return hr;
}

HRESULT AMRSplitterInputPin::BreakConnect()
{
    if (!m_filter->IsStopped())
        return E_FAIL;
    m_splitter->TearDownOutput();
    m_reader = nullptr;
    return CBaseInputPin::BreakConnect();
}

HRESULT AMRSplitterInputPin::Inactive()
{
    // The pin pulls its data: it has no allocator to give back.
    const HRESULT hr = CBaseInputPin::Inactive();
    return hr == VFW_E_NO_ALLOCATOR ? S_OK : hr;
}

AMRSplitterOutputPin::AMRSplitterOutputPin(AMRSplitter* filter, CCritSec* lock, LONG mode)
    : CBaseOutputPin(u"Output", filter, lock, nullptr),
      m_type(MakeCodedAudioType(MEDIASUBTYPE_AMR, mode == 1 ? 16000 : 8000))
{
    m_type.lSampleSize = 1024;
}

HRESULT AMRSplitterOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return *type == m_type ? S_OK : E_FAIL;
}

HRESULT AMRSplitterOutputPin::GetMediaType(int position, CMediaType* type)
{
    return OfferOneType(position, type, m_type);
}

HRESULT AMRSplitterOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return SetAllocatorProperties(allocator, properties, 2, 1024);
}

HRESULT AMRSplitterOutputPin::Active()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    return SendNewSegment(m_segmentStart, m_segmentStop);
}

HRESULT AMRSplitterOutputPin::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    m_segmentStart = start;
    m_segmentStop = stop;
    m_discontinuity = true;
    return DeliverNewSegment(start, stop, 1.0);
}

HRESULT AMRSplitterOutputPin::BreakConnect()
{
    if (!m_filter->IsStopped())
        return E_FAIL;
    m_discontinuity = true;
    return CBaseOutputPin::BreakConnect();
}

HRESULT AMRSplitterOutputPin::CompleteConnect(IPin* receivePin)
{
    m_discontinuity = true;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT AMRSplitterOutputPin::DeliverFrame(const AMRFrame& frame)
{
    CComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample)
        return E_FAIL;
    BYTE* buffer = nullptr;
    LONG size = 0;
    if (FAILED(hr = GetSampleBuffer(sample, &buffer, &size)))
        return hr;
    const std::vector<BYTE>& bytes = *frame.bytes;
    if (static_cast<size_t>(size) < bytes.size())
        return E_FAIL;
    std::memcpy(buffer, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_discontinuity.exchange(false));
    REFERENCE_TIME start = frame.index * kFrameTime - m_segmentStart;
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    return Deliver(sample);
}

// ---------------------------------------------------------------------------
// Filter

AMRSplitter::AMRSplitter()
    : CBaseFilter(u"Coralink AMRSplitter", &m_lock, CLSID_AMRSplitter),
      m_input(std::make_unique<AMRSplitterInputPin>(this, &m_lock))
{
}

AMRSplitter::~AMRSplitter()
{
    if (ThreadExists()) {
        m_stopping = true;
        CallWorker(kExit);
        Close();
    }
}

CUnknown* AMRSplitter::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new AMRSplitter;
}

HRESULT AMRSplitter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IMediaSeeking::Iid)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IQuillboxAMRMode::Iid)
        return GetInterface(static_cast<IQuillboxAMRMode*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int AMRSplitter::GetPinCount()
{
    CAutoLock lock(m_lock);
    return m_output ? 2 : 1;
}

IPin* AMRSplitter::GetPin(int index)
{
    CAutoLock lock(m_lock);
    if (index == 0)
        return m_input.get();
    if (index == 1)
        return m_output.get();
    return nullptr;
}

HRESULT AMRSplitter::SetMode(LONG mode)
{
    m_mode = mode;
    return S_OK;
}

HRESULT AMRSplitter::BuildOutput()
{
    if (!m_input->Reader())
        return E_FAIL;
    m_stream = std::make_unique<AMRStream>(m_input->Reader());
    const LONG mode = m_mode;
    try {
        m_control = std::make_unique<AMRControl>(*m_stream, mode);
    } catch (const AMRLoadException&) {
        m_stream.reset();
        return E_FAIL;
    }
    m_output = std::make_unique<AMRSplitterOutputPin>(this, &m_lock, mode);
    return S_OK;
}

HRESULT AMRSplitter::TearDownOutput()
{
    if (!IsStopped())
        return E_FAIL;
    m_stopping = true;
    {
        CAutoLock lock(m_lock);
        if (m_output && m_output->IsConnected()) {
            m_output->GetConnected()->Disconnect();
            m_output->Disconnect();
        }
        m_output.reset();
    }
    m_control.reset();
    m_stream.reset();
    m_stopping = false;
    return S_OK;
}

HRESULT AMRSplitter::Pause()
{
    CAutoLock lock(m_lock);
    if (!m_output)
        return E_FAIL;
    if (m_state == State_Stopped) {
        m_stopping = false;
        if (m_output->IsConnected()) {
            if (HRESULT hr = m_output->Active(); FAILED(hr))
                return hr;
        }
        Seek();
        if (!ThreadExists())
            Create();
        CallWorker(kRun);
    }
    m_state = State_Paused;
    return S_OK;
}

HRESULT AMRSplitter::Stop()
{
    CAutoLock lock(m_lock);
    if (!m_output)
        return E_FAIL;
    if (m_state != State_Stopped) {
        m_stopping = true;
        if (IAsyncReader* reader = m_input->Reader())
            reader->BeginFlush();
        m_input->Inactive();
        if (m_output->IsConnected())
            m_output->Inactive();
        if (ThreadExists()) {
            CallWorker(kExit);
            Close();
        }
        if (IAsyncReader* reader = m_input->Reader())
            reader->EndFlush();
        m_stopping = false;
    }
    m_state = State_Stopped;
    return S_OK;
}

void AMRSplitter::Seek()
{
    if (!m_output || !m_output->IsConnected())
        return;
    m_stopping = true;
    IAsyncReader* reader = m_input->Reader();
    if (reader)
        reader->BeginFlush();
    if (!IsStopped()) {
        m_output->DeliverBeginFlush();
        if (ThreadExists())
            CallWorker(kPause);
        m_output->DeliverEndFlush();
    }
    m_output->SendNewSegment(m_current, m_stop);
    if (reader)
        reader->EndFlush();
    // Delivery resumes at the whole second at or before the position; the
    // frames before it carry negative times.
    if (m_control)
        m_control->SeekToFrame(m_current / 10000000 * 50);
    m_stopping = false;
    if (!IsStopped() && ThreadExists())
        CallWorker(kRun);
}

DWORD AMRSplitter::ThreadProc()
{
    for (;;) {
        const DWORD request = GetRequest();
        if (request == kRun) {
            Reply(S_OK);
            StreamingLoop();
        } else if (request == kExit) {
            Reply(S_OK);
            return 0;
        } else if (request == kPause) {
            Reply(S_OK);
        } else {
            Reply(static_cast<DWORD>(E_UNEXPECTED));
        }
    }
}

void AMRSplitter::StreamingLoop()
{
    if (!m_control || !m_output || !m_output->IsConnected())
        return;
    try {
        while (!m_stopping) {
            if (FAILED(m_output->DeliverFrame(m_control->NextFrame())))
                return;
            if (CheckRequest(nullptr))
                return;
        }
    } catch (const EOFException&) {
        if (!m_stopping)
            m_output->DeliverEndOfStream();
    }
}

// ---------------------------------------------------------------------------
// IMediaSeeking

HRESULT AMRSplitter::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = kCapabilities;
    return S_OK;
}

HRESULT AMRSplitter::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    const DWORD requested = *capabilities;
    if (requested == 0)
        return S_OK;
    const DWORD supported = requested & kCapabilities;
    *capabilities = supported;
    if (supported == 0)
        return E_FAIL;
    return supported == requested ? S_OK : S_FALSE;
}

HRESULT AMRSplitter::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT AMRSplitter::QueryPreferredFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT AMRSplitter::GetTimeFormat(GUID* format)
{
    return QueryPreferredFormat(format);
}

HRESULT AMRSplitter::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

HRESULT AMRSplitter::SetTimeFormat(const GUID* format)
{
    return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT AMRSplitter::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CAutoLock lock(m_lock);
    const LONG mode = m_mode;
    *duration = m_control && (mode == 0 || mode == 1) ? m_control->TotalFrames() * kFrameTime : 0;
    return S_OK;
}

HRESULT AMRSplitter::GetStopPosition(LONGLONG* stop)
{
    if (stop)
        *stop = m_stop;
    return S_OK;
}

HRESULT AMRSplitter::GetCurrentPosition(LONGLONG* current)
{
    if (current)
        *current = m_current;
    return S_OK;
}

HRESULT AMRSplitter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    if (!current && !stop)
        return S_OK;
    CAutoLock lock(m_lock);
    LONGLONG newCurrent = m_current;
    if (current) {
        switch (currentFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            newCurrent = *current;
            break;
        case AM_SEEKING_RelativePositioning:
        case AM_SEEKING_IncrementalPositioning:
            newCurrent = m_current + *current;
            break;
        default:
            break;
        }
    }
    LONGLONG newStop = m_stop;
    if (stop) {
        switch (stopFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            newStop = *stop;
            break;
        case AM_SEEKING_RelativePositioning:
            newStop = m_stop + *stop;
            break;
        case AM_SEEKING_IncrementalPositioning:
            newStop = newCurrent + *stop;
            break;
        default:
            break;
        }
    }
    m_current = newCurrent;
    m_stop = newStop;
    Seek();
    return S_OK;
}

HRESULT AMRSplitter::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    GetCurrentPosition(current);
    return GetStopPosition(stop);
}

HRESULT AMRSplitter::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest)
        *earliest = 0;
    return latest ? GetDuration(latest) : S_OK;
}

HRESULT AMRSplitter::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT AMRSplitter::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

}  // namespace qbaudio

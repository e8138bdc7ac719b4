// The transform filter and its two pins.

#include "platform/Media.h"

// ---------------------------------------------------------------------------
// CTransformInputPin

CTransformInputPin::CTransformInputPin(const char16_t* name, CTransformFilter* filter, HRESULT* result)
    : CBaseInputPin(name, filter, filter->Lock(), result), m_transform(filter)
{
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return m_transform->CheckInputType(type);
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_transform->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    const HRESULT hr = m_transform->CheckConnect(PINDIR_INPUT, pin);
    return FAILED(hr) ? hr : CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    m_transform->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_transform->CompleteConnect(PINDIR_INPUT, receivePin);
    return FAILED(hr) ? hr : CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    CAutoLock lock(m_transform->ReceiveLock());
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_transform->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream()
{
    CAutoLock lock(m_transform->ReceiveLock());
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_transform->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return m_transform->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush()
{
    CBaseInputPin::EndFlush();
    return m_transform->EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_transform->NewSegment(start, stop, rate);
}

// ---------------------------------------------------------------------------
// CTransformOutputPin

CTransformOutputPin::CTransformOutputPin(const char16_t* name, CTransformFilter* filter, HRESULT* result)
    : CBaseOutputPin(name, filter, filter->Lock(), result), m_transform(filter)
{
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CTransformInputPin* input = m_transform->InputPin();
    if (!input->IsConnected())
        return E_UNEXPECTED;
    return m_transform->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (!m_transform->InputPin()->IsConnected())
        return E_UNEXPECTED;
    return m_transform->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_transform->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    if (!m_transform->InputPin()->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_transform->CheckConnect(PINDIR_OUTPUT, pin);
    return FAILED(hr) ? hr : CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_transform->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_transform->CompleteConnect(PINDIR_OUTPUT, receivePin);
    return FAILED(hr) ? hr : CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return m_transform->DecideBufferSize(allocator, properties);
}

HRESULT CTransformOutputPin::QueryConnected(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!m_connected)
        return VFW_E_NOT_CONNECTED;
    return m_connected->QueryInterface(iid, object);
}

// ---------------------------------------------------------------------------
// CTransformFilter

CTransformFilter::CTransformFilter(const char16_t* name, REFCLSID clsid) : CBaseFilter(name, &m_filterLock, clsid) {}

CTransformFilter::~CTransformFilter() = default;

void CTransformFilter::SetPinNames(const char16_t* input, const char16_t* output)
{
    m_inputName = input;
    m_outputName = output;
}

void CTransformFilter::MakePins()
{
    if (m_input)
        return;
    HRESULT hr = S_OK;
    m_input = std::make_unique<CTransformInputPin>(m_inputName.GetString(), this, &hr);
    m_output = std::make_unique<CTransformOutputPin>(m_outputName.GetString(), this, &hr);
}

IPin* CTransformFilter::GetPin(int index)
{
    CAutoLock lock(m_filterLock);
    MakePins();
    if (index == 0)
        return m_input.get();
    if (index == 1)
        return m_output.get();
    return nullptr;
}

CTransformInputPin* CTransformFilter::InputPin()
{
    CAutoLock lock(m_filterLock);
    MakePins();
    return m_input.get();
}

CTransformOutputPin* CTransformFilter::OutputPin()
{
    CAutoLock lock(m_filterLock);
    MakePins();
    return m_output.get();
}

HRESULT CTransformFilter::Stop()
{
    CAutoLock lock(m_filterLock);
    if (m_state == State_Stopped)
        return S_OK;
    if (!InputPin()->IsConnected() || !OutputPin()->IsConnected()) {
        m_state = State_Stopped;
        return S_OK;
    }
    m_input->Inactive();
    // Waits for a Receive in progress before the streaming ends.
    CAutoLock receive(m_receiveLock);
    m_output->Inactive();
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr))
        m_state = State_Stopped;
    return hr;
}

HRESULT CTransformFilter::Pause()
{
    CAutoLock lock(m_filterLock);
    if (m_state == State_Stopped && InputPin()->IsConnected() && OutputPin()->IsConnected()) {
        const HRESULT hr = StartStreaming();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    CComPtr<IMediaSample> output;
    HRESULT hr = m_output->GetDeliveryBuffer(&output, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (sample->GetTime(&start, &stop) == S_OK)
        output->SetTime(&start, &stop);
    output->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    output->SetPreroll(sample->IsPreroll() == S_OK);
    output->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    hr = Transform(sample, output);
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return m_output->Deliver(output);
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_output->IsConnected() ? m_output->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_output->IsConnected() ? m_output->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_output->IsConnected() ? m_output->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_output->IsConnected() ? m_output->DeliverNewSegment(start, stop, rate) : S_OK;
}

// ---------------------------------------------------------------------------
// CAMThread

CAMThread::~CAMThread()
{
    // A derived class ends its worker before its own members go; this only
    // keeps a forgotten thread from ending the process.
    if (m_thread.joinable())
        m_thread.detach();
}

bool CAMThread::Create()
{
    if (m_thread.joinable())
        return false;
    m_request.reset();
    m_reply.reset();
    m_thread = std::thread([this] { ThreadProc(); });
    return true;
}

DWORD CAMThread::CallWorker(DWORD request)
{
    if (!m_thread.joinable())
        return static_cast<DWORD>(E_FAIL);
    std::lock_guard caller(m_callerLock);
    std::unique_lock lock(m_mutex);
    m_reply.reset();
    m_request = request;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_reply.has_value(); });
    const DWORD reply = *m_reply;
    m_reply.reset();
    return reply;
}

void CAMThread::Close()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

DWORD CAMThread::GetRequest()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_request.has_value(); });
    const DWORD request = *m_request;
    m_request.reset();
    return request;
}

bool CAMThread::CheckRequest(DWORD* request)
{
    std::lock_guard lock(m_mutex);
    if (!m_request)
        return false;
    if (request)
        *request = *m_request;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    std::lock_guard lock(m_mutex);
    m_reply = result;
    m_changed.notify_all();
}

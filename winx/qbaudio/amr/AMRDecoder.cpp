#include "qbaudio/amr/AMRDecoder.h"

#include "qbaudio/filters/SampleHelpers.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrwb/dec_if.h>

#include <cstdlib>
#include <vector>

namespace qbaudio {

namespace {
constexpr REFERENCE_TIME kFrameTime = 200000;
// The largest frame of each mode, header byte included.
constexpr LONG kLargestFrame[] = {32, 61};
constexpr size_t kDecodedBytes[] = {320, 640};
}  // namespace

HRESULT DecodeAmrFrame(void* state, LONG mode, const BYTE* data, LONG length, std::vector<short>& samples)
{
    if (!state || !data || (mode != 0 && mode != 1))
        return E_POINTER;
    const LONG largest = kLargestFrame[mode];
    if (length > largest)
        return E_INVALIDARG;
    // The codec reads as many bytes as the header's frame type says, which a
    // short or damaged frame may not hold: decode from a zero-filled copy of
    // the largest frame.
    std::vector<unsigned char> frame(static_cast<size_t>(largest), 0);
    std::memcpy(frame.data(), data, static_cast<size_t>(std::max<LONG>(length, 0)));
    samples.assign(kDecodedBytes[mode] / 2, 0);
    if (mode == 0)
        Decoder_Interface_Decode(state, frame.data(), samples.data(), 0);
    else
        D_IF_decode(state, frame.data(), samples.data(), 0);
    return S_OK;
}

AMRDecoder::AMRDecoder() : CTransformFilter(u"Coralink AMRDecoder", CLSID_AMRDecoder) {}

AMRDecoder::~AMRDecoder()
{
    FreeState();
}

CUnknown* AMRDecoder::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new AMRDecoder;
}

HRESULT AMRDecoder::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IQuillboxAMRMode::Iid)
        return GetInterface(static_cast<IQuillboxAMRMode*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AMRDecoder::SetMode(LONG mode)
{
    m_mode = mode;
    return S_OK;
}

HRESULT AMRDecoder::CheckInputType(const CMediaType* type)
{
    return MatchType(type, MEDIATYPE_Audio, MEDIASUBTYPE_AMR, FORMAT_WaveFormatEx);
}

HRESULT AMRDecoder::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    const HRESULT hr = CheckInputType(input);
    return FAILED(hr) ? hr : MatchType(output, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
}

HRESULT AMRDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return SetAllocatorProperties(allocator, properties, 2, 1024);
}

HRESULT AMRDecoder::GetMediaType(int position, CMediaType* type)
{
    if (!InputPin()->IsConnected())
        return E_FAIL;
    return OfferOneType(position, type,
                        MakeCodedAudioType(MEDIASUBTYPE_PCM, m_mode == 1 ? 16000 : 8000, WAVE_FORMAT_PCM));
}

HRESULT AMRDecoder::StartStreaming()
{
    if (!m_state) {
        const LONG mode = m_mode;
        if (mode == 0)
            m_state = Decoder_Interface_init();
        else if (mode == 1)
            m_state = D_IF_init();
        m_stateMode = m_state ? mode : -1;
    }
    return m_state ? S_OK : E_FAIL;
}

void AMRDecoder::FreeState()
{
    if (!m_state)
        return;
    if (m_stateMode == 0)
        Decoder_Interface_exit(m_state);
    else
        D_IF_exit(m_state);
    m_state = nullptr;
    m_stateMode = -1;
}

HRESULT AMRDecoder::StopStreaming()
{
    FreeState();
    return S_OK;
}

HRESULT AMRDecoder::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (!m_state || !OutputPin()->IsConnected())
        return E_FAIL;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = GetSampleTimes(sample, &start, &stop);
    if (FAILED(hr))
        return hr;
    if (std::llabs(start - m_expectedInputTime) > 2000000 || sample->IsDiscontinuity() == S_OK)
        m_expectedInputTime = m_outputTime = start;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(hr = GetSampleData(sample, &data, &length)))
        return hr;
    std::vector<short> decoded;
    if (FAILED(hr = DecodeAmrFrame(m_state, m_stateMode, data, length, decoded)))
        return hr;

    CComPtr<IMediaSample> output;
    if (FAILED(hr = GetOutputSample(OutputPin(), output)))
        return hr;
    BYTE* buffer = nullptr;
    LONG size = 0;
    if (FAILED(hr = GetSampleBuffer(output, &buffer, &size)))
        return hr;
    const LONG bytes = static_cast<LONG>(kDecodedBytes[m_stateMode]);
    if (size < bytes)
        return E_FAIL;
    std::memcpy(buffer, decoded.data(), static_cast<size_t>(bytes));
    output->SetActualDataLength(bytes);
    REFERENCE_TIME outStart = m_outputTime;
    REFERENCE_TIME outStop = outStart + kFrameTime;
    m_outputTime += kFrameTime;
    m_expectedInputTime += kFrameTime;
    output->SetTime(&outStart, &outStop);
    hr = OutputPin()->Deliver(output);
    return SUCCEEDED(hr) ? S_OK : hr;
}

}  // namespace qbaudio

#include "qbaudio/filters/SampleHelpers.h"

namespace qbaudio {

HRESULT SetAllocatorProperties(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG alignment, LONG size)
{
    if (!allocator || !request)
        return E_POINTER;
    if (alignment < 1 || size < 1)
        return E_INVALIDARG;
    request->cBuffers = 1;
    request->cbBuffer = size;
    request->cbAlign = alignment;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= size && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT GetOutputSample(CBaseOutputPin* pin, CComPtr<IMediaSample>& sample)
{
    if (!pin)
        return E_POINTER;
    if (sample)
        return E_INVALIDARG;
    const HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    return sample ? S_OK : E_FAIL;
}

HRESULT GetSampleBuffer(IMediaSample* sample, BYTE** buffer, LONG* size)
{
    if (!sample || !buffer || !size)
        return E_POINTER;
    const HRESULT hr = sample->GetPointer(buffer);
    if (FAILED(hr))
        return hr;
    *size = sample->GetSize();
    return *size < 1 || !*buffer ? E_INVALIDARG : S_OK;
}

HRESULT GetSampleData(IMediaSample* sample, BYTE** data, LONG* length)
{
    if (!sample || !data || !length)
        return E_POINTER;
    const HRESULT hr = sample->GetPointer(data);
    if (FAILED(hr))
        return hr;
    *length = sample->GetActualDataLength();
    return *length < 1 || !*data ? E_INVALIDARG : S_OK;
}

HRESULT GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!sample)
        return E_POINTER;
    return sample->GetTime(start, stop);
}

HRESULT CopySample(IMediaSample* input, IMediaSample* output)
{
    if (!input || !output)
        return E_POINTER;
    BYTE* source = nullptr;
    LONG length = 0;
    HRESULT hr = GetSampleData(input, &source, &length);
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    LONG size = 0;
    hr = GetSampleBuffer(output, &target, &size);
    if (FAILED(hr))
        return hr;
    if (size < length)
        return E_INVALIDARG;
    std::memcpy(target, source, static_cast<size_t>(length));
    if (FAILED(hr = output->SetActualDataLength(length)))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    hr = input->GetTime(&start, &stop);
    if (FAILED(hr) && hr != VFW_E_SAMPLE_TIME_NOT_SET)
        return hr;
    if (FAILED(hr = output->SetTime(hr == S_OK ? &start : nullptr, &stop)))
        return hr;
    if (FAILED(hr = output->SetDiscontinuity(input->IsDiscontinuity() == S_OK)))
        return hr;
    if (FAILED(hr = output->SetPreroll(input->IsPreroll() == S_OK)))
        return hr;
    return output->SetSyncPoint(input->IsSyncPoint() == S_OK);
}

HRESULT OfferOneType(int position, CMediaType* type, const CMediaType& offered)
{
    if (position < 0)
        return E_INVALIDARG;
    if (!type)
        return E_POINTER;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = offered;
    return S_OK;
}

HRESULT MatchType(const CMediaType* type, REFGUID major, REFGUID sub, REFGUID format)
{
    if (!type)
        return E_POINTER;
    return type->MatchesGuids(major, sub, format) ? S_OK : E_INVALIDARG;
}

CMediaType MakeCodedAudioType(REFGUID subtype, DWORD rate, WORD tag)
{
    CMediaType type(MEDIATYPE_Audio, subtype, FORMAT_WaveFormatEx);
    type.lSampleSize = 0;
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    format.cbSize = 18;
    format.nAvgBytesPerSec = tag == WAVE_FORMAT_PCM ? rate * 2 : 0;
    type.SetWaveFormat(format);
    return type;
}

CMediaType MakeStreamType(REFGUID subtype)
{
    return CMediaType(MEDIATYPE_Stream, subtype, FORMAT_None);
}

}  // namespace qbaudio

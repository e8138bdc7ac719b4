#include "qbaudio/filters/PcmPassThrough.h"

#include "qbaudio/filters/SampleHelpers.h"

namespace qbaudio {

bool IsMeasurablePcm(const CMediaType* type)
{
    if (!type->MatchesGuids(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx))
        return false;
    const auto format = type->WaveFormat();
    return format && (format->wBitsPerSample == 8 || format->wBitsPerSample == 16 || format->wBitsPerSample == 24);
}

HRESULT CPcmPassThroughFilter::CheckInputType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (!IsMeasurablePcm(type))
        return E_INVALIDARG;
    m_mediaType = *type;
    return S_OK;
}

HRESULT CPcmPassThroughFilter::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!output)
        return E_POINTER;
    const HRESULT hr = CheckInputType(input);
    return FAILED(hr) ? hr : MatchType(output, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
}

HRESULT CPcmPassThroughFilter::GetMediaType(int position, CMediaType* type)
{
    return OfferOneType(position, type, m_mediaType);
}

HRESULT CPcmPassThroughFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    const auto format = InputFormat();
    if (!format)
        return E_FAIL;
    // One second of audio in one buffer, aligned to whole sample frames.
    const LONG block = format->nChannels * (format->wBitsPerSample / 8);
    return SetAllocatorProperties(allocator, properties, block, block * static_cast<LONG>(format->nSamplesPerSec));
}

}  // namespace qbaudio

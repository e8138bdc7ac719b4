#include "qbaudio/writers/WriterFilter.h"

#include "qbaudio/filters/SampleHelpers.h"

namespace qbaudio {

WriterFilter::WriterFilter(const char16_t* name, REFCLSID clsid, REFGUID inputSubtype, REFGUID outputSubtype,
                           LONG headerSize)
    : CTransformFilter(name, clsid), m_limiter(headerSize), m_inputSubtype(inputSubtype), m_outputSubtype(outputSubtype)
{
    SetPinNames(u"In", u"Out");
}

HRESULT WriterFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IQuillboxRecordLimiter::Iid)
        return GetInterface(static_cast<IQuillboxRecordLimiter*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT WriterFilter::CheckInputType(const CMediaType* type)
{
    return MatchType(type, MEDIATYPE_Audio, m_inputSubtype, FORMAT_WaveFormatEx);
}

HRESULT WriterFilter::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    const HRESULT hr = CheckInputType(input);
    return FAILED(hr) ? hr : MatchType(output, MEDIATYPE_Stream, m_outputSubtype, FORMAT_None);
}

HRESULT WriterFilter::GetMediaType(int position, CMediaType* type)
{
    return OfferOneType(position, type, MakeStreamType(m_outputSubtype));
}

HRESULT WriterFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return SetAllocatorProperties(allocator, properties, 2, 1024);
}

HRESULT WriterFilter::QueryOutputStream(CComPtr<IStream>& stream)
{
    if (!OutputPin()->IsConnected())
        return E_FAIL;
    CComPtr<IStream> found;
    if (FAILED(OutputPin()->QueryConnected(IStream::Iid, reinterpret_cast<void**>(&found))) || !found)
        return E_NOINTERFACE;
    stream = found;
    return S_OK;
}

}  // namespace qbaudio

#include "qbaudio/writers/AMRMuxer.h"

#include "qbaudio/filters/SampleHelpers.h"

namespace qbaudio {

namespace {
constexpr BYTE kMagic[] = {'#', '!', 'A', 'M', 'R', '\n'};
}

AMRMuxer::AMRMuxer()
    : WriterFilter(u"Coralink AMRMuxer", CLSID_AMRMuxer, MEDIASUBTYPE_AMR, MEDIASUBTYPE_AMR, sizeof kMagic)
{
}

CUnknown* AMRMuxer::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new AMRMuxer;
}

HRESULT AMRMuxer::StartStreaming()
{
    CComPtr<IStream> stream;
    HRESULT hr = QueryOutputStream(stream);
    if (FAILED(hr))
        return hr;
    LARGE_INTEGER zero{};
    if (FAILED(hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return hr;
    ULONG written = 0;
    if (FAILED(hr = stream->Write(kMagic, sizeof kMagic, &written)))
        return hr;
    if (written != sizeof kMagic)
        return E_FAIL;
    m_filePosition = sizeof kMagic;
    return S_OK;
}

HRESULT AMRMuxer::StopStreaming()
{
    m_filePosition = 0;
    m_limiter.ResetWritten();
    return S_OK;
}

HRESULT AMRMuxer::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (!OutputPin()->IsConnected())
        return E_FAIL;
    CComPtr<IMediaSample> output;
    HRESULT hr = GetOutputSample(OutputPin(), output);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(hr = GetSampleData(sample, &data, &length)))
        return hr;
    if (!m_limiter.CheckSizeLimit(length) || !m_limiter.CheckDiskSpace(length))
        return S_OK;
    if (FAILED(hr = CopySample(sample, output)))
        return hr;
    // The file writer puts each sample at the byte offset of its start time.
    REFERENCE_TIME start = m_filePosition;
    REFERENCE_TIME stop = m_filePosition + length;
    output->SetTime(&start, &stop);
    if (FAILED(hr = OutputPin()->Deliver(output)))
        return hr;
    m_filePosition += length;
    m_limiter.AddWritten(length);
    return S_OK;
}

}  // namespace qbaudio

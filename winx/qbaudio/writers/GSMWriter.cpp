#include "qbaudio/writers/GSMWriter.h"

#include "qbaudio/filters/SampleHelpers.h"

#include <array>

namespace qbaudio {

namespace {

constexpr DWORD kBlockBytes = 65;
constexpr DWORD kSamplesPerBlock = 320;

// The fields of the GSM 6.10 WAVE header, little-endian, in file order.
class GsmWaveHeader {
public:
    explicit GsmWaveHeader(DWORD dataBytes)
    {
        Tag("RIFF");
        Number(dataBytes + 52, 4);
        Tag("WAVE");
        Tag("fmt ");
        Number(20, 4);
        Number(49, 2);  // GSM 6.10
        Number(1, 2);
        Number(8000, 4);
        Number(1625, 4);
        Number(kBlockBytes, 4);  // block alignment 65 and 0 bits per sample
        Number(2, 2);
        Number(kSamplesPerBlock, 2);
        Tag("fact");
        Number(4, 4);
        // The samples the blocks hold, so that players show the real length.
        Number(dataBytes / kBlockBytes * kSamplesPerBlock, 4);
        Tag("data");
        Number(dataBytes, 4);
    }
    const std::vector<std::vector<BYTE>>& Fields() const { return m_fields; }

private:
    void Tag(const char* tag) { m_fields.emplace_back(tag, tag + 4); }
    void Number(DWORD value, int size)
    {
        std::vector<BYTE> field;
        for (int i = 0; i < size; ++i)
            field.push_back(static_cast<BYTE>(value >> (8 * i)));
        m_fields.push_back(std::move(field));
    }

    std::vector<std::vector<BYTE>> m_fields;
};

}  // namespace

GSMWriter::GSMWriter()
    : WriterFilter(u"Coralink GSMWriter", CLSID_GSMWriter, MEDIASUBTYPE_GSM, MEDIASUBTYPE_WAVE, kHeaderSize)
{
}

CUnknown* GSMWriter::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new GSMWriter;
}

HRESULT GSMWriter::WriteHeader()
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return hr;
    const GsmWaveHeader header(static_cast<DWORD>(m_limiter.BytesWritten()));
    for (const std::vector<BYTE>& field : header.Fields()) {
        ULONG written = 0;
        if (FAILED(m_stream->Write(field.data(), static_cast<ULONG>(field.size()), &written)) ||
            written != field.size())
            return E_FAIL;
    }
    if (position.QuadPart != 0) {
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
        if (FAILED(hr = m_stream->Seek(back, STREAM_SEEK_SET, nullptr)))
            return hr;
    }
    return S_OK;
}

HRESULT GSMWriter::StartStreaming()
{
    CComPtr<IStream> stream;
    const HRESULT hr = QueryOutputStream(stream);
    if (FAILED(hr))
        return hr;
    m_stream = stream;
    return WriteHeader();
}

HRESULT GSMWriter::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (!OutputPin()->IsConnected() || !m_stream)
        return E_FAIL;
    BYTE* data = nullptr;
    LONG length = 0;
    HRESULT hr = GetSampleData(sample, &data, &length);
    if (FAILED(hr))
        return hr;
    if (!m_limiter.CheckSizeLimit(length) || !m_limiter.CheckDiskSpace(length))
        return S_OK;
    ULONG written = 0;
    if (FAILED(hr = m_stream->Write(data, static_cast<ULONG>(length), &written)))
        return hr;
    if (written != static_cast<ULONG>(length))
        return E_FAIL;
    m_limiter.AddWritten(length);
    return WriteHeader();
}

HRESULT GSMWriter::StopStreaming()
{
    if (m_stream) {
        const HRESULT hr = WriteHeader();
        if (FAILED(hr))
            return hr;
    }
    m_stream = nullptr;
    m_limiter.ResetWritten();
    return S_OK;
}

}  // namespace qbaudio

#include "qbaudio/writers/FFWriter.h"

#include "qbaudio/encoders/FFEncoder.h"
#include "qbaudio/filters/SampleHelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace qbaudio {

namespace {
constexpr int kIoBufferSize = 10240;
constexpr int kFrameSamples = 1024;
}  // namespace

FFWriter::FFWriter()
    : WriterFilter(u"Coralink FFWriter", CLSID_FFWriter, MEDIASUBTYPE_AAC, MEDIASUBTYPE_AAC, 0),
      m_ioBuffer(kIoBufferSize)
{
}

FFWriter::~FFWriter()
{
    FreeMuxer();
}

CUnknown* FFWriter::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new FFWriter;
}

int FFWriter::WritePacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<FFWriter*>(opaque);
    if (!self->m_stream)
        return 0;
    ULONG written = 0;
    if (FAILED(self->m_stream->Write(buffer, static_cast<ULONG>(size), &written)))
        return AVERROR(EIO);
    return static_cast<int>(written);
}

int64_t FFWriter::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<FFWriter*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (!self->m_stream || whence < 0 || whence > 2)
        return -1;
    LARGE_INTEGER move{};
    move.QuadPart = offset;
    // SEEK_SET, SEEK_CUR and SEEK_END are the stream's own origins.
    if (FAILED(self->m_stream->Seek(move, static_cast<DWORD>(whence), nullptr)))
        return -1;
    return offset;
}

void FFWriter::FreeMuxer()
{
    if (m_io) {
        // The buffer is ours; FFmpeg may have swapped in one of its own.
        if (m_io->buffer != m_ioBuffer.data())
            av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    avcodec_free_context(&m_codec);
    if (m_format) {
        m_format->pb = nullptr;
        avformat_free_context(std::exchange(m_format, nullptr));
    }
    m_audio = nullptr;
}

HRESULT FFWriter::StartStreaming()
{
    CComPtr<IStream> stream;
    const HRESULT hr = QueryOutputStream(stream);
    if (FAILED(hr))
        return hr;
    m_stream = stream;
    m_packetIndex = 0;
    FreeMuxer();
    if (avformat_alloc_output_context2(&m_format, nullptr, "ipod", nullptr) < 0 || !m_format ||
        !(m_codec = OpenAacContext()) || !(m_audio = avformat_new_stream(m_format, nullptr)) ||
        avcodec_parameters_from_context(m_audio->codecpar, m_codec) < 0) {
        FreeMuxer();
        return E_FAIL;
    }
    m_audio->codecpar->codec_tag = 0;
    m_audio->time_base = AVRational{1, 8000};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    m_io = avio_alloc_context(m_ioBuffer.data(), kIoBufferSize, 1, this, nullptr, &FFWriter::WritePacket,
                              &FFWriter::Seek);
    if (!m_io) {
        FreeMuxer();
        return E_FAIL;
    }
    if (!(m_format->oformat->flags & AVFMT_NOFILE))
        m_format->pb = m_io;
    if (avformat_write_header(m_format, nullptr) < 0) {
        FreeMuxer();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT FFWriter::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (!OutputPin()->IsConnected() || !m_audio)
        return E_FAIL;
    BYTE* data = nullptr;
    LONG length = 0;
    const HRESULT hr = GetSampleData(sample, &data, &length);
    if (FAILED(hr))
        return hr;
    if (!m_limiter.CheckSizeLimit(length) || !m_limiter.CheckDiskSpace(length))
        return S_OK;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return E_OUTOFMEMORY;
    // Each access unit is 1024 samples; its index gives its time.
    packet->data = data;
    packet->size = length;
    packet->pts = packet->dts = m_packetIndex * kFrameSamples;
    packet->duration = kFrameSamples;
    av_packet_rescale_ts(packet, m_codec->time_base, m_audio->time_base);
    packet->stream_index = m_audio->index;
    const int result = av_interleaved_write_frame(m_format, packet);
    av_packet_free(&packet);
    if (result < 0)
        return E_FAIL;
    ++m_packetIndex;
    m_limiter.AddWritten(length);
    return S_OK;
}

HRESULT FFWriter::StopStreaming()
{
    if (m_audio && m_format)
        av_write_trailer(m_format);
    if (m_io)
        avio_flush(m_io);
    FreeMuxer();
    if (m_stream) {
        LARGE_INTEGER zero{};
        m_stream->Seek(zero, STREAM_SEEK_END, nullptr);
        m_stream = nullptr;
    }
    m_limiter.ResetWritten();
    return S_OK;
}

}  // namespace qbaudio

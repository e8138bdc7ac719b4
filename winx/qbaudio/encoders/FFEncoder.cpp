#include "qbaudio/encoders/FFEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace qbaudio {

namespace {

constexpr int kFrameSamples = 1024;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

AVCodecContext* OpenAacContext()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    context->profile = FF_PROFILE_AAC_LOW;
    context->bit_rate = 16000;
    context->sample_rate = 8000;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    context->block_align = 4;
    context->time_base = AVRational{1, 8000};
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

HRESULT FFCoreEncoder::Open()
{
    Close();
    m_context = OpenAacContext();
    return m_context ? S_OK : E_FAIL;
}

void FFCoreEncoder::Close()
{
    avcodec_free_context(&m_context);
}

bool FFCoreEncoder::ReceivePackets(std::vector<std::vector<BYTE>>& packets)
{
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(m_context, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
}

HRESULT FFCoreEncoder::Encode(const void* frame, std::vector<BYTE>& packet)
{
    if (!frame || !packet.empty())
        return E_POINTER;
    if (!m_context)
        return E_FAIL;
    std::unique_ptr<AVFrame, FrameDeleter> input(av_frame_alloc());
    if (!input)
        return S_OK;
    input->nb_samples = kFrameSamples;
    input->format = AV_SAMPLE_FMT_FLTP;
    input->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    input->sample_rate = 8000;
    const int filled = avcodec_fill_audio_frame(input.get(), 1, AV_SAMPLE_FMT_FLTP,
                                                static_cast<const uint8_t*>(frame), kFrameSamples * 4, 1);
    if (filled != kFrameSamples * 4 || avcodec_send_frame(m_context, input.get()) < 0)
        return S_OK;
    // AAC gives at most one packet a frame; one held back comes out later.
    std::vector<std::vector<BYTE>> ready;
    if (ReceivePackets(ready) && !ready.empty())
        packet = std::move(ready.front());
    return S_OK;
}

HRESULT FFCoreEncoder::Drain(std::vector<std::vector<BYTE>>& packets)
{
    packets.clear();
    if (!m_context)
        return E_FAIL;
    if (avcodec_send_frame(m_context, nullptr) < 0)
        return E_FAIL;
    return ReceivePackets(packets) ? S_OK : E_FAIL;
}

FFEncoder::FFEncoder(HRESULT* result)
    : CodedAudioEncoder(u"Coralink FFEncoder", CLSID_FFEncoder, MEDIASUBTYPE_AAC, std::make_unique<FFCoreEncoder>(),
                        result)
{
}

CUnknown* FFEncoder::CreateInstance(LPUNKNOWN, HRESULT* result)
{
    return new FFEncoder(result);
}

HRESULT FFEncoder::ApplyVolume(void* frame)
{
    if (!frame)
        return E_POINTER;
    const float volume = static_cast<float>(Volume());
    auto* samples = static_cast<float*>(frame);
    for (int i = 0; i < kFrameSamples; ++i)
        samples[i] = samples[i] * volume / 100.0f;
    return S_OK;
}

}  // namespace qbaudio

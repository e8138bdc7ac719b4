#include "qbclient/media/audio/AudioWaveInfoGenerateController.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/media/audio/AudioResampler.h"

#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kOutputRate = 8000;
constexpr int kIoBufferSize = 32768;
// How long the program's end waits for decoding still going on.
constexpr auto kWorkerWait = std::chrono::seconds(5);

}  // namespace

CAudioResampleHelper::CAudioResampleHelper(std::vector<BYTE> bytes, int valuesWanted)
    : m_bytes(std::move(bytes)), m_valuesWanted(valuesWanted)
{
}

CAudioResampleHelper::~CAudioResampleHelper()
{
    avcodec_free_context(&m_decoder);
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int CAudioResampleHelper::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<CAudioResampleHelper*>(opaque);
    const int64_t total = static_cast<int64_t>(self->m_bytes.size());
    if (self->m_position >= total)
        return AVERROR_EOF;
    const int count = static_cast<int>(std::min<int64_t>(size, total - self->m_position));
    std::memcpy(buffer, self->m_bytes.data() + self->m_position, static_cast<size_t>(count));
    self->m_position += count;
    return count;
}

int64_t CAudioResampleHelper::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CAudioResampleHelper*>(opaque);
    const int64_t total = static_cast<int64_t>(self->m_bytes.size());
    if (whence & AVSEEK_SIZE)
        return total;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        self->m_position = offset;
        break;
    case SEEK_CUR:
        self->m_position += offset;
        break;
    case SEEK_END:
        self->m_position = total + offset;
        break;
    default:
        break;
    }
    return self->m_position;
}

bool CAudioResampleHelper::Open()
{
    m_format = avformat_alloc_context();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!m_format || !buffer) {
        av_free(buffer);
        return false;
    }
    m_io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &CAudioResampleHelper::ReadPacket, nullptr,
                              &CAudioResampleHelper::Seek);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m_format, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    m_streamIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_streamIndex < 0 || !codec || m_format->duration == AV_NOPTS_VALUE)
        return false;
    m_durationSeconds = m_format->duration / 1000000;
    m_decoder = avcodec_alloc_context3(codec);
    return m_decoder && avcodec_parameters_to_context(m_decoder, m_format->streams[m_streamIndex]->codecpar) >= 0 &&
           avcodec_open2(m_decoder, codec, nullptr) >= 0;
}

bool CAudioResampleHelper::Generate(std::vector<float>& values)
{
    int64_t n = m_valuesWanted;
    if (n < 1 || n > int64_t{kOutputRate} * m_durationSeconds)
        n = kOutputRate;
    const int64_t group = int64_t{kOutputRate} * m_durationSeconds / n;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto resampler = std::make_shared<CAudioResampler>();
    bool configured = false;
    double sum = 0;
    int64_t count = 0;
    while (packet && frame && av_read_frame(m_format, packet) >= 0) {
        // Other streams (a cover picture comes before the audio) are skipped.
        const bool ours = packet->stream_index == m_streamIndex;
        const bool refused = ours && avcodec_send_packet(m_decoder, packet) < 0;
        av_packet_unref(packet);
        if (refused)
            break;
        if (!ours)
            continue;
        while (avcodec_receive_frame(m_decoder, frame) >= 0) {
            const int channels = frame->ch_layout.nb_channels;
            if (!configured || (frame->format != AV_SAMPLE_FMT_FLT &&
                                !resampler->IsSameFormat(channels, frame->sample_rate, frame->format, 1, kOutputRate,
                                                         AV_SAMPLE_FMT_FLT)))
                configured = resampler->Init(channels, frame->sample_rate, frame->format, 1, kOutputRate,
                                             AV_SAMPLE_FMT_FLT);
            uint8_t** out = nullptr;
            int converted = 0;
            int64_t delay = 0;
            if (configured && resampler->Convert(&out, &converted, &delay, const_cast<const uint8_t**>(frame->extended_data),
                                                 frame->nb_samples)) {
                const auto* samples = reinterpret_cast<const float*>(out[0]);
                for (int i = 0; i < converted; ++i) {
                    sum += samples[i];
                    // Files under a second make groups of 0: every sample is a value.
                    if (++count >= group) {
                        values.push_back(static_cast<float>(sum / static_cast<double>(count)));
                        sum = 0;
                        count = 0;
                    }
                }
            }
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return !values.empty();
}

// ---------------------------------------------------------------------------

CAudioWaveInfoGenerateController::CAudioWaveInfoGenerateController()
{
    qb::ProcessLogger().Info(u"CAuidoWaveInfoGenerateController::CAuidoWaveInfoGenerateController\n");
}

CAudioWaveInfoGenerateController::~CAudioWaveInfoGenerateController()
{
    std::unique_lock lock(m_workers->mutex);
    m_workers->done.wait_for(lock, kWorkerWait, [&] { return m_workers->running == 0; });
    qb::ProcessLogger().Info(u"CAuidoWaveInfoGenerateController::~CAuidoWaveInfoGenerateController\n");
}

CAudioWaveInfoGenerateController& CAudioWaveInfoGenerateController::Instance()
{
    static CAudioWaveInfoGenerateController controller;
    return controller;
}

bool CAudioWaveInfoGenerateController::Generate(const BYTE* bytes, size_t size, const CString& id, int valuesWanted,
                                                std::weak_ptr<IAudioWaveInfoGenerateCallback> owner)
{
    auto helper = std::make_shared<CAudioResampleHelper>(std::vector<BYTE>(bytes, bytes + size), valuesWanted);
    {
        std::lock_guard lock(m_workers->mutex);
        ++m_workers->running;
    }
    std::thread([helper, owner = std::move(owner), id, workers = m_workers]() mutable {
        std::vector<float> values;
        const bool success = helper->Open() && helper->Generate(values);
        if (auto callback = owner.lock())
            callback->OnAudioWaveInfoGenerated(id, values, success);
        helper.reset();
        std::lock_guard lock(workers->mutex);
        --workers->running;
        workers->done.notify_all();
    }).detach();
    return true;
}

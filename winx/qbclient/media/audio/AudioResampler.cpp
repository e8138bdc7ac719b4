#include "qbclient/media/audio/AudioResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

CAudioResampler::~CAudioResampler()
{
    Release();
}

void CAudioResampler::Release()
{
    swr_free(&m_context);
    if (m_buffer) {
        av_freep(&m_buffer[0]);
        av_freep(&m_buffer);
    }
    m_capacity = 0;
}

bool CAudioResampler::Init(int inChannels, int inRate, int inFormat, int outChannels, int outRate, int outFormat)
{
    Release();
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    const bool made = inChannels > 0 && outChannels > 0 &&
                      swr_alloc_set_opts2(&m_context, &outLayout, static_cast<AVSampleFormat>(outFormat), outRate,
                                          &inLayout, static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr) >= 0 &&
                      swr_init(m_context) >= 0;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (!made) {
        Release();
        return false;
    }
    m_inChannels = inChannels;
    m_inRate = inRate;
    m_inFormat = inFormat;
    m_outChannels = outChannels;
    m_outRate = outRate;
    m_outFormat = outFormat;
    return true;
}

bool CAudioResampler::IsSameFormat(int inChannels, int inRate, int inFormat, int outChannels, int outRate,
                                   int outFormat) const
{
    return inChannels == m_inChannels && inRate == m_inRate && inFormat == m_inFormat &&
           outChannels == m_outChannels && outRate == m_outRate && outFormat == m_outFormat;
}

bool CAudioResampler::Convert(uint8_t** out[], int* outCount, int64_t* delayNs, const uint8_t** in, int inCount)
{
    if (!m_context || !out || !outCount)
        return false;
    const int64_t needed =
        av_rescale_rnd(swr_get_delay(m_context, m_inRate) + inCount, m_outRate, m_inRate, AV_ROUND_UP);
    if (delayNs)
        *delayNs = swr_get_delay(m_context, 1000000000);
    if (needed > m_capacity) {
        if (m_buffer) {
            av_freep(&m_buffer[0]);
            av_freep(&m_buffer);
        }
        m_capacity = 0;
        if (av_samples_alloc_array_and_samples(&m_buffer, nullptr, m_outChannels, static_cast<int>(needed),
                                               static_cast<AVSampleFormat>(m_outFormat), 0) < 0)
            return false;
        m_capacity = static_cast<int>(needed);
    }
    const int converted = swr_convert(m_context, m_buffer, m_capacity, in, inCount);
    if (converted < 0)
        return false;
    *out = m_buffer;
    *outCount = converted;
    return true;
}

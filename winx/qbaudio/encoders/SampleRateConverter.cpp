#include "qbaudio/encoders/SampleRateConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qbaudio {

HRESULT SampleRateConverter::Open(int inputRate, int outputRate, int inputFormat, int outputFormat)
{
    Close();
    if (outputFormat != AV_SAMPLE_FMT_S16 && outputFormat != AV_SAMPLE_FMT_FLTP)
        return E_FAIL;
    m_bytesPerSample = outputFormat == AV_SAMPLE_FMT_S16 ? 2 : 4;
    // FFmpeg 5.1 names the channel layouts "in_chlayout" and "out_chlayout"
    // (its "in_channel_layout" and "out_channel_layout" are the old masks).
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    m_context = swr_alloc();
    if (!m_context || av_opt_set_chlayout(m_context, "in_chlayout", &mono, 0) < 0 ||
        av_opt_set_chlayout(m_context, "out_chlayout", &mono, 0) < 0 ||
        av_opt_set_int(m_context, "in_sample_rate", inputRate, 0) < 0 ||
        av_opt_set_int(m_context, "out_sample_rate", outputRate, 0) < 0 ||
        av_opt_set_sample_fmt(m_context, "in_sample_fmt", static_cast<AVSampleFormat>(inputFormat), 0) < 0 ||
        av_opt_set_sample_fmt(m_context, "out_sample_fmt", static_cast<AVSampleFormat>(outputFormat), 0) < 0 ||
        swr_init(m_context) < 0) {
        Close();
        return E_FAIL;
    }
    m_buffer.assign(static_cast<size_t>(kCapacity) * m_bytesPerSample, 0);
    return S_OK;
}

HRESULT SampleRateConverter::Convert(const void* input, int count, void* output, int* outputUnits, int* consumed)
{
    if (!input || !output || !outputUnits || !consumed)
        return E_POINTER;
    if (count < 1)
        return E_INVALIDARG;
    if (!m_context)
        return E_FAIL;
    uint8_t* out[] = {m_buffer.data()};
    const uint8_t* in[] = {static_cast<const uint8_t*>(input)};
    const int converted = swr_convert(m_context, out, kCapacity, in, count);
    if (converted <= 0)
        return E_FAIL;
    std::memcpy(output, m_buffer.data(), static_cast<size_t>(converted) * m_bytesPerSample);
    *outputUnits = converted * m_bytesPerSample / 2;
    *consumed = count;
    return S_OK;
}

HRESULT SampleRateConverter::Drain(void* output, int* outputUnits)
{
    if (!output || !outputUnits)
        return E_POINTER;
    *outputUnits = 0;
    if (!m_context)
        return E_FAIL;
    uint8_t* out[] = {m_buffer.data()};
    const int converted = swr_convert(m_context, out, kCapacity, nullptr, 0);
    if (converted < 0)
        return E_FAIL;
    std::memcpy(output, m_buffer.data(), static_cast<size_t>(converted) * m_bytesPerSample);
    *outputUnits = converted * m_bytesPerSample / 2;
    return S_OK;
}

void SampleRateConverter::Close()
{
    swr_free(&m_context);
    m_buffer.clear();
}

}  // namespace qbaudio

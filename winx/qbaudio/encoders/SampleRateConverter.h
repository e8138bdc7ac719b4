#pragma once
// Mono rate and sample-format conversion for the encoders, over swresample.

#include "platform/Com.h"

#include <vector>

struct SwrContext;

namespace qbaudio {

class SampleRateConverter {
public:
    // Sample format codes are FFmpeg's: 1 signed 16-bit, 8 float planar.
    static constexpr int kCapacity = 4096;

    SampleRateConverter() = default;
    ~SampleRateConverter() { Close(); }
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    HRESULT Open(int inputRate, int outputRate, int inputFormat, int outputFormat);
    // Converts `count` mono samples; `output` gets the converted samples
    // (at most kCapacity, the rest waits in the resampler) and
    // `outputUnits` their size in 16-bit units.
    HRESULT Convert(const void* input, int count, void* output, int* outputUnits, int* consumed);
    // The samples the resampler still holds, flushed out at the end of a
    // stream.
    HRESULT Drain(void* output, int* outputUnits);
    void Close();
    int BytesPerSample() const { return m_bytesPerSample; }

private:
    SwrContext* m_context = nullptr;
    int m_bytesPerSample = 2;
    std::vector<unsigned char> m_buffer;
};

}  // namespace qbaudio

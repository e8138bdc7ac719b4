#pragma once
// Sample-rate, channel and sample-format conversion over libswresample,
// with an output buffer that grows as needed. Sample formats are
// libavutil's numbers (1 signed 16-bit interleaved, 3 float interleaved).

#include <cstdint>
#include <memory>

struct SwrContext;

class CAudioResampler : public std::enable_shared_from_this<CAudioResampler> {
public:
    CAudioResampler() = default;
    virtual ~CAudioResampler();
    CAudioResampler(const CAudioResampler&) = delete;
    CAudioResampler& operator=(const CAudioResampler&) = delete;

    // Sets the converter up; one set up earlier is freed first. False
    // leaves no converter.
    bool Init(int inChannels, int inRate, int inFormat, int outChannels, int outRate, int outFormat);
    // The six values equal those of the last successful Init.
    bool IsSameFormat(int inChannels, int inRate, int inFormat, int outChannels, int outRate, int outFormat) const;
    // Converts `inCount` samples per channel of `in`; `out` gets the output
    // planes (valid until the next call), `outCount` the samples per channel
    // and `delayNs` what the converter still holds, in nanoseconds.
    bool Convert(uint8_t** out[], int* outCount, int64_t* delayNs, const uint8_t** in, int inCount);
    void Release();

private:
    SwrContext* m_context = nullptr;
    int m_inChannels = 0;
    int m_inRate = 0;
    int m_inFormat = -1;
    int m_outChannels = 0;
    int m_outRate = 0;
    int m_outFormat = -1;
    uint8_t** m_buffer = nullptr;
    int m_capacity = 0;
};

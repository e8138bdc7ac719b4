#pragma once
// A source filter for the tests: pushes 16-bit PCM (or any bytes) through
// its output pin "Out" in samples of a chosen size, with continuous times,
// and ends the stream. Also the chains the tests build: source → filters →
// file sink, connected pin to pin.

#include "platform/Media.h"
#include "qbaudio/filters/SampleHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qbaudio::testing {

class CPcmSourcePin final : public CBaseOutputPin {
public:
    CPcmSourcePin(CBaseFilter* filter, CCritSec* lock, CMediaType type)
        : CBaseOutputPin(u"Out", filter, lock, nullptr), m_type(std::move(type))
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override { return *type == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* type) override { return OfferOneType(position, type, m_type); }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        return SetAllocatorProperties(allocator, properties, 1, 1 << 20);
    }

private:
    CMediaType m_type;
};

class CPcmSource final : public CBaseFilter {
public:
    explicit CPcmSource(CMediaType type) : CBaseFilter(u"PCM source", &m_lock, GUID_NULL), m_pin(this, &m_lock, type)
    {
    }
    int GetPinCount() override { return 1; }
    IPin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }
    CPcmSourcePin* Pin() { return &m_pin; }

    // Delivers `bytes` in samples of `chunk` bytes, starting at `start`
    // (the first marked as a discontinuity when `discontinuity`); the first
    // failing delivery's result.
    HRESULT Push(const std::vector<BYTE>& bytes, size_t chunk, REFERENCE_TIME start = 0, bool discontinuity = true)
    {
        const auto format = m_pin.CurrentMediaType().WaveFormat();
        const LONGLONG bytesPerSecond = format ? format->nSamplesPerSec * format->nBlockAlign : 1;
        for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
            const size_t length = std::min(chunk, bytes.size() - offset);
            CComPtr<IMediaSample> sample;
            HRESULT hr = m_pin.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            std::memcpy(data, bytes.data() + offset, length);
            sample->SetActualDataLength(static_cast<LONG>(length));
            REFERENCE_TIME from = start + static_cast<REFERENCE_TIME>(offset) * 10000000 / bytesPerSecond;
            REFERENCE_TIME to = start + static_cast<REFERENCE_TIME>(offset + length) * 10000000 / bytesPerSecond;
            sample->SetTime(&from, &to);
            sample->SetDiscontinuity(discontinuity && offset == 0);
            if (FAILED(hr = m_pin.Deliver(sample)))
                return hr;
        }
        return S_OK;
    }
    HRESULT End() { return m_pin.DeliverEndOfStream(); }

private:
    CCritSec m_lock;
    CPcmSourcePin m_pin;
};

inline CMediaType PcmType(WORD channels, DWORD rate, WORD bits = 16)
{
    CMediaType type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    type.SetWaveFormat(format);
    return type;
}

// A sine of `seconds` at 440 Hz, 16-bit, the same on every channel.
inline std::vector<BYTE> Sine(double seconds, DWORD rate, WORD channels = 1, double amplitude = 8000)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<BYTE> bytes;
    bytes.reserve(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
        for (WORD c = 0; c < channels; ++c) {
            bytes.push_back(static_cast<BYTE>(value & 0xFF));
            bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
        }
    }
    return bytes;
}

inline IPin* PinOf(IUnknown* filter, int index)
{
    CComPtr<IBaseFilter> base;
    filter->QueryInterface(&base);
    return base->GetPin(index);
}

inline IBaseFilter* AsFilter(IUnknown* filter)
{
    CComPtr<IBaseFilter> base;
    filter->QueryInterface(&base);
    return base;  // the caller holds the object
}

}  // namespace qbaudio::testing

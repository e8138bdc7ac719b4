#include "qbaudio/filters/PCMTransformer.h"

#include "qbaudio/filters/SampleHelpers.h"

#include <cstdlib>

namespace qbaudio {

PCMTransformer::PCMTransformer() : CPcmPassThroughFilter(u"Coralink PCMTransformer", CLSID_PCMTransformer)
{
    SetPinNames(u"In", u"Out");
}

CUnknown* PCMTransformer::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new PCMTransformer;
}

HRESULT PCMTransformer::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IQuillboxAmplitudeCalculator::Iid)
        return GetInterface(static_cast<IQuillboxAmplitudeCalculator*>(this), object);
    if (iid == IQuillboxVolumeInfo::Iid)
        return GetInterface(static_cast<IQuillboxVolumeInfo*>(this), object);
    return CPcmPassThroughFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT PCMTransformer::GetAmplitude(LONG* amplitude)
{
    if (!amplitude)
        return E_POINTER;
    *amplitude = m_amplitude;
    return S_OK;
}

HRESULT PCMTransformer::SetVolume(LONG volume)
{
    if (volume < 0 || volume > 100)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT PCMTransformer::GetVolume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = m_volume;
    return S_OK;
}

HRESULT PCMTransformer::Transform(IMediaSample* input, IMediaSample* output)
{
    HRESULT hr = CopySample(input, output);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(hr = GetSampleData(output, &data, &length)))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (FAILED(hr = GetSampleTimes(output, &start, &stop)) && hr != VFW_E_SAMPLE_TIME_NOT_SET)
        return hr;
    return Measure(data, length);
}

HRESULT PCMTransformer::Measure(const BYTE* data, LONG length)
{
    if (!data)
        return E_POINTER;
    if (length < 1)
        return E_INVALIDARG;
    const auto format = InputFormat();
    const int bits = format ? format->wBitsPerSample : 0;
    const int channels = format ? format->nChannels : 0;
    if (!format || (bits != 8 && bits != 16 && bits != 24) || channels == 0)
        return E_FAIL;
    // 24-bit samples are read as 4-byte values, as the meter always has: its
    // readings on such input are what the player shows.
    const int bytesPerSample = bits == 8 ? 1 : bits == 16 ? 2 : 4;
    const LONG frames = length / (channels * bytesPerSample);
    if (frames < 1)
        return E_INVALIDARG;
    const long long volume = m_volume;
    long long largest = 0;
    for (LONG i = 0; i < frames * channels; ++i) {
        const BYTE* at = data + static_cast<size_t>(i) * bytesPerSample;
        long long sample = 0;
        if (bits == 8) {
            sample = static_cast<int8_t>(*at);
        } else if (bits == 16) {
            int16_t value;
            std::memcpy(&value, at, 2);
            sample = value;
        } else {
            int32_t value;
            std::memcpy(&value, at, 4);
            sample = value;
        }
        largest = std::max(largest, std::llabs(sample * volume / 100));
    }
    m_amplitude = static_cast<LONG>(std::min<long long>(largest, 0x7FFFFFFF));
    return S_OK;
}

}  // namespace qbaudio

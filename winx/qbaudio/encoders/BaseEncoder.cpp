#include "qbaudio/encoders/BaseEncoder.h"

#include "qbaudio/filters/SampleHelpers.h"

#include <cstdlib>

namespace qbaudio {

BaseEncoder::BaseEncoder(const char16_t* name, REFCLSID clsid, std::unique_ptr<ICoreEncoder> core, HRESULT* result)
    : CTransformFilter(name, clsid), m_core(std::move(core))
{
    SetPinNames(u"In", u"Out");
    if (!m_core && result)
        *result = E_POINTER;
}

BaseEncoder::~BaseEncoder()
{
    CloseCodec();
}

HRESULT BaseEncoder::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IQuillboxDurationInfo::Iid)
        return GetInterface(static_cast<IQuillboxDurationInfo*>(this), object);
    if (iid == IQuillboxVolumeInfo::Iid)
        return GetInterface(static_cast<IQuillboxVolumeInfo*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT BaseEncoder::SetVolume(LONG volume)
{
    if (volume < 0 || volume > 100)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT BaseEncoder::GetVolume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = m_volume;
    return S_OK;
}

HRESULT BaseEncoder::GetDuration(LONG* milliseconds)
{
    if (!milliseconds)
        return E_POINTER;
    *milliseconds = m_framesEncoded * static_cast<LONG>(GetFrameDuration() / 10000);
    return S_OK;
}

HRESULT BaseEncoder::CheckInputType(const CMediaType* type)
{
    return MatchType(type, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
}

void BaseEncoder::CloseCodec()
{
    if (m_core)
        m_core->Close();
    m_converter.Close();
}

HRESULT BaseEncoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    if (direction == PINDIR_OUTPUT)
        return S_OK;
    const auto format = type->WaveFormat();
    if (!format || format->wBitsPerSample != 16 || format->nSamplesPerSec == 0 || format->nChannels == 0)
        return E_INVALIDARG;
    CAutoLock lock(m_receiveLock);
    CloseCodec();
    m_inputRate = static_cast<LONG>(format->nSamplesPerSec);
    m_inputChannels = static_cast<int16_t>(format->nChannels);
    m_framesEncoded = 0;
    m_carryOver.clear();
    if (FAILED(m_converter.Open(m_inputRate, GetOutputSampleRate(), GetInputSampleFormat(), GetOutputSampleFormat())) ||
        FAILED(m_core->Open())) {
        CloseCodec();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT BaseEncoder::BreakConnect(PIN_DIRECTION direction)
{
    if (direction == PINDIR_INPUT) {
        CAutoLock lock(m_receiveLock);
        m_inputRate = 0;
        m_inputChannels = 0;
        m_framesEncoded = 0;
        CloseCodec();
    }
    return S_OK;
}

HRESULT BaseEncoder::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    if (!OutputPin()->IsConnected())
        return E_FAIL;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = GetSampleTimes(sample, &start, &stop);
    if (FAILED(hr))
        return hr;
    m_outputTime = start;
    if (std::llabs(start - m_expectedInputTime) > 10 * GetFrameDuration() || sample->IsDiscontinuity() == S_OK)
        m_expectedInputTime = start;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(hr = GetSampleData(sample, &data, &length)))
        return hr;
    hr = Process(data, length);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT BaseEncoder::Process(const BYTE* data, LONG length)
{
    if (!data)
        return E_POINTER;
    if (length < 1)
        return E_INVALIDARG;
    if (m_inputChannels <= 0 || m_inputRate <= 0)
        return E_FAIL;
    const int channels = m_inputChannels;
    const int frames = length / (2 * channels);
    if (frames == 0)
        return E_FAIL;
    m_expectedInputTime += static_cast<REFERENCE_TIME>(frames * 10000000.0 / m_inputRate);

    std::vector<int16_t> mono(static_cast<size_t>(frames));
    for (int frame = 0; frame < frames; ++frame) {
        int sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            int16_t value;
            std::memcpy(&value, data + (static_cast<size_t>(frame) * channels + channel) * 2, 2);
            sum += value;
        }
        mono[static_cast<size_t>(frame)] = static_cast<int16_t>(sum / channels);
    }
    std::vector<BYTE> converted(static_cast<size_t>(SampleRateConverter::kCapacity) * 4);
    int units = 0;
    int consumed = 0;
    const HRESULT hr = m_converter.Convert(mono.data(), frames, converted.data(), &units, &consumed);
    if (FAILED(hr))
        return hr;
    if (units <= 0)
        return E_FAIL;
    return CutIntoFrames(converted.data(), units);
}

HRESULT BaseEncoder::CutIntoFrames(const BYTE* data, int units)
{
    std::vector<int16_t> buffer = std::move(m_carryOver);
    m_carryOver.clear();
    const size_t old = buffer.size();
    buffer.resize(old + static_cast<size_t>(units));
    std::memcpy(buffer.data() + old, data, static_cast<size_t>(units) * 2);

    const size_t frameLength = static_cast<size_t>(GetFrameLength());
    size_t offset = 0;
    for (; buffer.size() - offset >= frameLength; offset += frameLength) {
        HRESULT hr = ApplyVolume(buffer.data() + offset);
        if (FAILED(hr))
            return hr;
        std::vector<BYTE> packet;
        if (FAILED(hr = m_core->Encode(buffer.data() + offset, packet)))
            return hr;
        if (!packet.empty() && FAILED(hr = DeliverPacket(packet)))
            return hr;
        ++m_framesEncoded;
    }
    m_carryOver.assign(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end());
    return S_OK;
}

HRESULT BaseEncoder::DeliverPacket(const std::vector<BYTE>& packet)
{
    if (packet.empty())
        return E_INVALIDARG;
    CComPtr<IMediaSample> sample;
    HRESULT hr = GetOutputSample(OutputPin(), sample);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    LONG size = 0;
    if (FAILED(hr = GetSampleBuffer(sample, &buffer, &size)))
        return hr;
    if (static_cast<size_t>(size) < packet.size())
        return E_FAIL;
    std::memcpy(buffer, packet.data(), packet.size());
    sample->SetActualDataLength(static_cast<LONG>(packet.size()));
    REFERENCE_TIME start = m_outputTime;
    REFERENCE_TIME stop = start + GetFrameDuration();
    m_outputTime += GetFrameDuration();
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(FALSE);
    hr = OutputPin()->Deliver(sample);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT BaseEncoder::EndOfStream()
{
    if (m_inputRate > 0 && OutputPin()->IsConnected()) {
        // What the resampler holds, then the carry-over padded with silence
        // to one whole frame, then what the codec holds back.
        std::vector<BYTE> rest(static_cast<size_t>(SampleRateConverter::kCapacity) * 4);
        int units = 0;
        if (SUCCEEDED(m_converter.Drain(rest.data(), &units)) && units > 0)
            CutIntoFrames(rest.data(), units);
        if (!m_carryOver.empty()) {
            const std::vector<BYTE> silence((static_cast<size_t>(GetFrameLength()) - m_carryOver.size()) * 2, 0);
            CutIntoFrames(silence.data(), static_cast<int>(silence.size() / 2));
        }
        std::vector<std::vector<BYTE>> packets;
        if (SUCCEEDED(m_core->Drain(packets))) {
            for (const auto& packet : packets)
                DeliverPacket(packet);
        }
        // A drained codec takes no more frames: the next stream gets a fresh one.
        m_core->Close();
        m_core->Open();
        m_converter.Open(m_inputRate, GetOutputSampleRate(), GetInputSampleFormat(), GetOutputSampleFormat());
    }
    return CTransformFilter::EndOfStream();
}

HRESULT BaseEncoder::ApplyVolume(void* frame)
{
    if (!frame)
        return E_POINTER;
    const int32_t volume = m_volume;
    auto* samples = static_cast<int16_t*>(frame);
    for (int i = 0; i < GetFrameLength(); ++i)
        samples[i] = static_cast<int16_t>(volume * samples[i] / 100);
    return S_OK;
}

// ---------------------------------------------------------------------------

CodedAudioEncoder::CodedAudioEncoder(const char16_t* name, REFCLSID clsid, REFGUID subtype,
                                     std::unique_ptr<ICoreEncoder> core, HRESULT* result)
    : BaseEncoder(name, clsid, std::move(core), result), m_subtype(subtype)
{
}

HRESULT CodedAudioEncoder::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    const HRESULT hr = CheckInputType(input);
    return FAILED(hr) ? hr : MatchType(output, MEDIATYPE_Audio, m_subtype, FORMAT_WaveFormatEx);
}

HRESULT CodedAudioEncoder::GetMediaType(int position, CMediaType* type)
{
    return OfferOneType(position, type, MakeCodedAudioType(m_subtype, 8000));
}

HRESULT CodedAudioEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    return SetAllocatorProperties(allocator, properties, 2, 1024);
}

}  // namespace qbaudio

#pragma once
// The base of the three recording encoders: 16-bit PCM of any rate and
// channel count in, mixed down to mono, converted to the codec's rate and
// sample format, cut into codec frames, scaled by the recording volume and
// encoded, one compressed packet per output sample.

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/encoders/SampleRateConverter.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qbaudio {

// The codec of a concrete encoder.
class ICoreEncoder {
public:
    virtual ~ICoreEncoder() = default;
    virtual HRESULT Open() = 0;
    virtual void Close() = 0;
    // One codec frame in; `packet` (which must be empty) gets the
    // compressed packet, or stays empty when the codec holds it back.
    virtual HRESULT Encode(const void* frame, std::vector<BYTE>& packet) = 0;
    // At the end of a stream: the packets the codec still holds.
    virtual HRESULT Drain(std::vector<std::vector<BYTE>>& packets)
    {
        packets.clear();
        return S_OK;
    }
};

class BaseEncoder : public CTransformFilter, public IQuillboxDurationInfo, public IQuillboxVolumeInfo {
public:
    DECLARE_IUNKNOWN
    BaseEncoder(const char16_t* name, REFCLSID clsid, std::unique_ptr<ICoreEncoder> core, HRESULT* result);
    ~BaseEncoder() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IQuillboxVolumeInfo
    HRESULT SetVolume(LONG volume) override;
    HRESULT GetVolume(LONG* volume) override;
    // IQuillboxDurationInfo
    HRESULT GetDuration(LONG* milliseconds) override;

    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT Receive(IMediaSample* sample) override;
    // Encodes what the stream left (the zero-padded carry-over and the
    // codec's held-back frames) before passing the end downstream.
    HRESULT EndOfStream() override;
    HRESULT CheckInputType(const CMediaType* type) override;

    virtual REFERENCE_TIME GetFrameDuration() const = 0;
    // One codec input frame in 16-bit units.
    virtual int GetFrameLength() const = 0;
    virtual int GetOutputSampleRate() const = 0;
    virtual int GetInputSampleFormat() const { return 1; }
    virtual int GetOutputSampleFormat() const { return 1; }
    virtual HRESULT ApplyVolume(void* frame);

protected:
    LONG Volume() const { return m_volume; }

private:
    HRESULT Process(const BYTE* data, LONG length);
    HRESULT CutIntoFrames(const BYTE* data, int units);
    HRESULT DeliverPacket(const std::vector<BYTE>& packet);
    void CloseCodec();

    std::atomic<LONG> m_volume{100};
    SampleRateConverter m_converter;
    std::unique_ptr<ICoreEncoder> m_core;
    std::vector<int16_t> m_carryOver;
    LONG m_inputRate = 0;
    int16_t m_inputChannels = 0;
    REFERENCE_TIME m_outputTime = 0;
    REFERENCE_TIME m_expectedInputTime = 0;
    std::atomic<LONG> m_framesEncoded{0};
};

// The encoders' type tests and buffers.
class CodedAudioEncoder : public BaseEncoder {
public:
    CodedAudioEncoder(const char16_t* name, REFCLSID clsid, REFGUID subtype, std::unique_ptr<ICoreEncoder> core,
                      HRESULT* result);

    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

private:
    const GUID m_subtype;
};

}  // namespace qbaudio

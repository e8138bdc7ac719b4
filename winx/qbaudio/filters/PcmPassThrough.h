#pragma once
// The base of the filters that pass PCM through unchanged (the level meter
// and the voice-to-text filter): 8-, 16- or 24-bit PCM in, the same type
// out, one second of audio per buffer.

#include "platform/Media.h"

namespace qbaudio {

// Whether `type` is PCM audio of 8, 16 or 24 bits in a WAVEFORMATEX block.
bool IsMeasurablePcm(const CMediaType* type);

class CPcmPassThroughFilter : public CTransformFilter {
public:
    CPcmPassThroughFilter(const char16_t* name, REFCLSID clsid) : CTransformFilter(name, clsid) {}

    // Accepts and keeps the type when it is such PCM, else E_INVALIDARG.
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    // The accepted input type.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

protected:
    std::optional<WAVEFORMATEX> InputFormat() const { return m_mediaType.WaveFormat(); }

private:
    CMediaType m_mediaType;
};

}  // namespace qbaudio

#pragma once
// A PCM pass-through that measures the level of the audio going through it
// (the recording level meter of the player helper).

#include "qbaudio/FilterInterfaces.h"

#include <atomic>

namespace qbaudio {

class PCMTransformer final : public CTransformFilter,
                             public IQuillboxAmplitudeCalculator,
                             public IQuillboxVolumeInfo {
public:
    DECLARE_IUNKNOWN
    PCMTransformer();
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetAmplitude(LONG* amplitude) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT GetVolume(LONG* volume) override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;

    // The largest sample magnitude of `data`, scaled by the volume.
    HRESULT Measure(const BYTE* data, LONG length);

private:
    std::atomic<LONG> m_volume{100};
    std::atomic<LONG> m_amplitude{0};
    CMediaType m_mediaType;
};

// Whether `type` is PCM audio of 8, 16 or 24 bits in a WAVEFORMATEX block:
// the types the level meter and the voice-to-text filter take.
bool IsMeasurablePcm(const CMediaType* type);

}  // namespace qbaudio

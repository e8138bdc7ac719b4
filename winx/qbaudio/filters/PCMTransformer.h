#pragma once
// A PCM pass-through that measures the level of the audio going through it
// (the recording level meter of the player helper).

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/filters/PcmPassThrough.h"

#include <atomic>

namespace qbaudio {

class PCMTransformer final : public CPcmPassThroughFilter,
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

    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;

    // The largest sample magnitude of `data`, scaled by the volume.
    HRESULT Measure(const BYTE* data, LONG length);

private:
    std::atomic<LONG> m_volume{100};
    std::atomic<LONG> m_amplitude{0};
};

}  // namespace qbaudio

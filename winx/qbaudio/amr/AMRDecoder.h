#pragma once
// Decodes one AMR frame per sample into 20 ms of 16-bit mono PCM.

#include "qbaudio/FilterInterfaces.h"

#include <atomic>
#include <vector>

namespace qbaudio {

// Decodes one frame of `mode` (0 narrow-band, 1 wide-band) with the codec
// state `state` into 160 or 320 samples; E_INVALIDARG for a frame longer
// than the mode allows.
HRESULT DecodeAmrFrame(void* state, LONG mode, const BYTE* data, LONG length, std::vector<short>& samples);

class AMRDecoder final : public CTransformFilter, public IQuillboxAMRMode {
public:
    DECLARE_IUNKNOWN
    AMRDecoder();
    ~AMRDecoder() override;
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetMode(LONG mode) override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    void FreeState();

    std::atomic<LONG> m_mode{0};
    void* m_state = nullptr;
    LONG m_stateMode = -1;
    REFERENCE_TIME m_expectedInputTime = 0;
    REFERENCE_TIME m_outputTime = 0;
};

}  // namespace qbaudio

#pragma once
// AMR narrow-band at 12.2 kbit/s: 160 samples a frame, 32-byte frames.

#include "qbaudio/encoders/BaseEncoder.h"

namespace qbaudio {

class AMRCoreEncoder final : public ICoreEncoder {
public:
    ~AMRCoreEncoder() override { Close(); }
    HRESULT Open() override;
    void Close() override;
    HRESULT Encode(const void* frame, std::vector<BYTE>& packet) override;

private:
    void* m_state = nullptr;
};

class AMREncoder final : public CodedAudioEncoder {
public:
    explicit AMREncoder(HRESULT* result);
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    REFERENCE_TIME GetFrameDuration() const override { return 200000; }
    int GetFrameLength() const override { return 160; }
    int GetOutputSampleRate() const override { return 8000; }
};

}  // namespace qbaudio

#pragma once
// GSM 06.10 in the WAV49 packing: 320 samples make one 65-byte block of two
// frames.

#include "qbaudio/encoders/BaseEncoder.h"

struct gsm_state;

namespace qbaudio {

class GSMCoreEncoder final : public ICoreEncoder {
public:
    ~GSMCoreEncoder() override { Close(); }
    HRESULT Open() override;
    void Close() override;
    HRESULT Encode(const void* frame, std::vector<BYTE>& packet) override;

private:
    gsm_state* m_state = nullptr;
};

class GSMEncoder final : public CodedAudioEncoder {
public:
    explicit GSMEncoder(HRESULT* result);
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    REFERENCE_TIME GetFrameDuration() const override { return 400000; }
    int GetFrameLength() const override { return 320; }
    int GetOutputSampleRate() const override { return 8000; }
};

}  // namespace qbaudio

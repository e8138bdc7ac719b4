#pragma once
// AAC LC at 16 kbit/s, 8000 Hz mono, through FFmpeg: 1024 float samples a
// frame.

#include "qbaudio/encoders/BaseEncoder.h"

struct AVCodecContext;

namespace qbaudio {

// A codec context with the recording's AAC settings, opened; null when the
// encoder is missing or will not open. Shared with the M4A writer, which
// describes its stream with it.
AVCodecContext* OpenAacContext();

class FFCoreEncoder final : public ICoreEncoder {
public:
    ~FFCoreEncoder() override { Close(); }
    HRESULT Open() override;
    void Close() override;
    HRESULT Encode(const void* frame, std::vector<BYTE>& packet) override;
    HRESULT Drain(std::vector<std::vector<BYTE>>& packets) override;

private:
    // Takes the packets the codec has ready; false on a codec failure.
    bool ReceivePackets(std::vector<std::vector<BYTE>>& packets);

    AVCodecContext* m_context = nullptr;
};

class FFEncoder final : public CodedAudioEncoder {
public:
    explicit FFEncoder(HRESULT* result);
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    REFERENCE_TIME GetFrameDuration() const override { return 1280000; }
    int GetFrameLength() const override { return 2048; }
    int GetOutputSampleRate() const override { return 8000; }
    int GetOutputSampleFormat() const override { return 8; }
    HRESULT ApplyVolume(void* frame) override;
};

}  // namespace qbaudio

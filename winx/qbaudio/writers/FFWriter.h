#pragma once
// Muxes the AAC packets into an M4A file with FFmpeg's "ipod" muxer,
// writing through the downstream pin's stream.

#include "qbaudio/writers/WriterFilter.h"

#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace qbaudio {

class FFWriter final : public WriterFilter {
public:
    FFWriter();
    ~FFWriter() override;
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    static int WritePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    void FreeMuxer();

    CComPtr<IStream> m_stream;
    AVCodecContext* m_codec = nullptr;
    AVFormatContext* m_format = nullptr;
    AVStream* m_audio = nullptr;
    AVIOContext* m_io = nullptr;
    std::vector<uint8_t> m_ioBuffer;
    int64_t m_packetIndex = 0;
};

}  // namespace qbaudio

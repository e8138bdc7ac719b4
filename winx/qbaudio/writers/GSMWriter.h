#pragma once
// Writes a RIFF/WAVE file of GSM 06.10 blocks, rewriting the 60-byte header
// after every block so that the file on disk is always complete.

#include "qbaudio/writers/WriterFilter.h"

namespace qbaudio {

class GSMWriter final : public WriterFilter {
public:
    static constexpr LONG kHeaderSize = 60;

    GSMWriter();
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    HRESULT WriteHeader();

    CComPtr<IStream> m_stream;
};

}  // namespace qbaudio

#pragma once
// Writes the AMR narrow-band storage file: the magic, then the frames, each
// delivered downstream at its byte offset.

#include "qbaudio/writers/WriterFilter.h"

namespace qbaudio {

class AMRMuxer final : public WriterFilter {
public:
    AMRMuxer();
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    LONGLONG m_filePosition = 0;
};

}  // namespace qbaudio

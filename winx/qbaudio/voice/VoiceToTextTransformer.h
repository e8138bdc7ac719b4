#pragma once
// The pass-through filter between the microphone and the encoder that
// feeds the voice-to-text stream and starts and stops it.

#include "qbaudio/FilterInterfaces.h"

namespace qbaudio {

// The interface's Stop (of the stream) under a name of its own, apart from
// the filter's Stop (of the graph's state).
class CVoiceToTextControl : public IQuillboxVoiceToText {
public:
    HRESULT Stop() final { return StopStream(); }
    virtual HRESULT StopStream() = 0;
};

class VoiceToTetxTransformer final : public CTransformFilter, public CVoiceToTextControl {
public:
    DECLARE_IUNKNOWN
    VoiceToTetxTransformer();
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetParameters(HWND resultWindow, const CString& url, const CString& extraHeaders) override;
    HRESULT Start(const CString& sessionId) override;
    HRESULT StopStream() override;
    HRESULT IsRunning(LONG* running) override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;

private:
    CMediaType m_mediaType;
    HWND m_resultWindow = nullptr;
    CString m_url;
    CString m_extraHeaders;
};

// `bytes` of 8-, 16- or 24-bit PCM as 16-bit samples (what the stream takes).
std::vector<BYTE> ToSixteenBit(const BYTE* bytes, size_t length, int bitsPerSample);

}  // namespace qbaudio

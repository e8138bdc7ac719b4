#pragma once
// The pass-through filter between the microphone and the encoder that
// feeds the voice-to-text stream and starts and stops it.

#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/filters/PcmPassThrough.h"

namespace qbaudio {

// The interface's Stop (of the stream) under a name of its own, apart from
// the filter's Stop (of the graph's state).
class CVoiceToTextControl : public IQuillboxVoiceToText {
public:
    HRESULT Stop() final { return StopStream(); }
    virtual HRESULT StopStream() = 0;
};

class VoiceToTetxTransformer final : public CPcmPassThroughFilter, public CVoiceToTextControl {
public:
    DECLARE_IUNKNOWN
    VoiceToTetxTransformer();
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetParameters(HWND resultWindow, const CString& url, const CString& extraHeaders) override;
    HRESULT Start(const CString& sessionId) override;
    HRESULT StopStream() override;
    HRESULT IsRunning(LONG* running) override;

    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;

private:
    HWND m_resultWindow = nullptr;
    CString m_url;
    CString m_extraHeaders;
};

// `bytes` of 8-, 16- or 24-bit PCM as 16-bit samples (what the stream takes).
std::vector<BYTE> ToSixteenBit(const BYTE* bytes, size_t length, int bitsPerSample);

}  // namespace qbaudio

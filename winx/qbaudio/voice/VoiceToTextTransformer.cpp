#include "qbaudio/voice/VoiceToTextTransformer.h"

#include "qbaudio/filters/SampleHelpers.h"
#include "qbaudio/voice/VoiceProtocol.h"
#include "qbaudio/voice/WSVoiceToTextController.h"

namespace qbaudio {

std::vector<BYTE> ToSixteenBit(const BYTE* bytes, size_t length, int bitsPerSample)
{
    std::vector<BYTE> out;
    if (bitsPerSample == 16) {
        out.assign(bytes, bytes + length);
    } else if (bitsPerSample == 8) {
        // Unsigned 8-bit around 128.
        for (size_t i = 0; i < length; ++i) {
            const auto value = static_cast<int16_t>((bytes[i] - 128) << 8);
            out.push_back(static_cast<BYTE>(value & 0xFF));
            out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
        }
    } else if (bitsPerSample == 24) {
        // The two high bytes of each little-endian 24-bit sample.
        for (size_t i = 0; i + 3 <= length; i += 3) {
            out.push_back(bytes[i + 1]);
            out.push_back(bytes[i + 2]);
        }
    }
    return out;
}

VoiceToTetxTransformer::VoiceToTetxTransformer()
    : CPcmPassThroughFilter(u"Halvora Tamsu VoiceToTextTransformer", CLSID_VoiceToTextTransformer)
{
    SetPinNames(u"Input", u"Output");
}

CUnknown* VoiceToTetxTransformer::CreateInstance(LPUNKNOWN, HRESULT*)
{
    return new VoiceToTetxTransformer;
}

HRESULT VoiceToTetxTransformer::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IQuillboxVoiceToText::Iid)
        return GetInterface(static_cast<IQuillboxVoiceToText*>(this), object);
    return CPcmPassThroughFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT VoiceToTetxTransformer::SetParameters(HWND resultWindow, const CString& url, const CString& extraHeaders)
{
    m_resultWindow = resultWindow;
    m_url = url;
    m_extraHeaders = extraHeaders;
    return S_OK;
}

HRESULT VoiceToTetxTransformer::Start(const CString& sessionId)
{
    if (sessionId.GetLength() != 36)
        return S_FALSE;
    VoiceEndpoint endpoint;
    if (!ResolveVoiceEndpoint(m_url, endpoint))
        return S_FALSE;
    // The extra text goes into the handshake as it is: only whole header
    // lines, so that it cannot end the request or add one of its own.
    const std::string extraHeaders = m_extraHeaders.ToUtf8();
    if (!IsWholeHeaderLines(extraHeaders))
        return S_FALSE;
    WAVEFORMATEX format{};
    if (const auto accepted = InputFormat())
        format = *accepted;
    return CWSVoiceToTextController::Instance().Connect(endpoint, extraHeaders, sessionId.ToUtf8(), m_resultWindow,
                                                        format)
               ? S_OK
               : S_FALSE;
}

HRESULT VoiceToTetxTransformer::StopStream()
{
    CWSVoiceToTextController::Instance().Finish();
    return S_OK;
}

HRESULT VoiceToTetxTransformer::IsRunning(LONG* running)
{
    if (running)
        *running = CWSVoiceToTextController::Instance().IsRunning() ? 1 : 0;
    return S_OK;
}

HRESULT VoiceToTetxTransformer::Transform(IMediaSample* input, IMediaSample* output)
{
    BYTE* data = nullptr;
    LONG length = 0;
    HRESULT hr = GetSampleData(input, &data, &length);
    if (FAILED(hr))
        return hr;
    const auto format = InputFormat();
    if (!format || format->nChannels == 0)
        return E_FAIL;
    // The stream takes 16-bit samples; other depths are brought to 16 bits
    // for it, while the output keeps the input as it came.
    const std::vector<BYTE> pcm = ToSixteenBit(data, static_cast<size_t>(length), format->wBitsPerSample);
    const int frames = static_cast<int>(pcm.size() / (format->nChannels * 2u));
    if (frames > 0)
        CWSVoiceToTextController::Instance().PushAudio(pcm.data(), static_cast<size_t>(frames) * format->nChannels * 2,
                                                       frames);
    return CopySample(input, output);
}

}  // namespace qbaudio

#include "qbaudio/encoders/GSMEncoder.h"

#include <gsm/gsm.h>

#include <array>

namespace qbaudio {

HRESULT GSMCoreEncoder::Open()
{
    if (!m_state) {
        m_state = gsm_create();
        if (!m_state)
            return E_FAIL;
    }
    int wav49 = 1;
    gsm_option(m_state, GSM_OPT_WAV49, &wav49);
    return S_OK;
}

void GSMCoreEncoder::Close()
{
    if (m_state)
        gsm_destroy(std::exchange(m_state, nullptr));
}

HRESULT GSMCoreEncoder::Encode(const void* frame, std::vector<BYTE>& packet)
{
    if (!frame || !packet.empty())
        return E_POINTER;
    if (!m_state)
        return E_FAIL;
    // The WAV49 packing alternates 32- and 33-byte halves: the first frame's
    // 33rd byte is never used, the second's is.
    std::array<gsm_signal, 320> samples;
    std::memcpy(samples.data(), frame, sizeof samples);
    gsm_byte first[33] = {};
    gsm_byte second[33] = {};
    gsm_encode(m_state, samples.data(), first);
    gsm_encode(m_state, samples.data() + 160, second);
    packet.assign(first, first + 32);
    packet.insert(packet.end(), second, second + 33);
    return S_OK;
}

GSMEncoder::GSMEncoder(HRESULT* result)
    : CodedAudioEncoder(u"Coralink GSMEncoder", CLSID_GSMEncoder, MEDIASUBTYPE_GSM, std::make_unique<GSMCoreEncoder>(),
                        result)
{
}

CUnknown* GSMEncoder::CreateInstance(LPUNKNOWN, HRESULT* result)
{
    return new GSMEncoder(result);
}

}  // namespace qbaudio

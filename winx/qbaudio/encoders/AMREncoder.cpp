#include "qbaudio/encoders/AMREncoder.h"

#include <opencore-amrnb/interf_enc.h>

namespace qbaudio {

HRESULT AMRCoreEncoder::Open()
{
    if (!m_state)
        m_state = Encoder_Interface_init(0);
    return m_state ? S_OK : E_FAIL;
}

void AMRCoreEncoder::Close()
{
    if (m_state)
        Encoder_Interface_exit(std::exchange(m_state, nullptr));
}

HRESULT AMRCoreEncoder::Encode(const void* frame, std::vector<BYTE>& packet)
{
    if (!frame || !packet.empty())
        return E_POINTER;
    if (!m_state)
        return E_FAIL;
    unsigned char work[64] = {};
    const int length = Encoder_Interface_Encode(m_state, MR122, static_cast<const short*>(frame), work, 1);
    if (length <= 0)
        return E_FAIL;
    packet.assign(work, work + length);
    return S_OK;
}

AMREncoder::AMREncoder(HRESULT* result)
    : CodedAudioEncoder(u"Coralink AMREncoder", CLSID_AMREncoder, MEDIASUBTYPE_AMR, std::make_unique<AMRCoreEncoder>(),
                        result)
{
}

CUnknown* AMREncoder::CreateInstance(LPUNKNOWN, HRESULT* result)
{
    return new AMREncoder(result);
}

}  // namespace qbaudio

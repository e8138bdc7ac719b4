// The AMR splitter's scan of a whole file, playback of every frame with
// seeks, and the decoder on each frame it yields. The first byte picks the
// mode.

#include "qbaudio/amr/AMRControl.h"
#include "qbaudio/amr/AMRDecoder.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrwb/dec_if.h>

#include <cstring>

namespace {

class CMemoryReader final : public CComRefCounted<IAsyncReader> {
public:
    CMemoryReader(const uint8_t* data, size_t size) : m_data(data, data + size) {}
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        if (position < 0 || length < 0 || static_cast<size_t>(position) > m_data.size())
            return E_INVALIDARG;
        const size_t count = std::min(static_cast<size_t>(length), m_data.size() - static_cast<size_t>(position));
        std::memcpy(buffer, m_data.data() + position, count);
        return count == static_cast<size_t>(length) ? S_OK : S_FALSE;
    }
    HRESULT Length(LONGLONG* total, LONGLONG* available) override
    {
        *total = *available = static_cast<LONGLONG>(m_data.size());
        return S_OK;
    }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

private:
    std::vector<uint8_t> m_data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const LONG mode = data[0] & 1;
    CComPtr<CMemoryReader> reader;
    reader.Attach(new CMemoryReader(data + 1, size - 1));
    qbaudio::AMRStream stream(reader);
    try {
        qbaudio::AMRControl control(stream, mode);
        void* state = mode == 0 ? Decoder_Interface_init() : D_IF_init();
        std::vector<short> samples;
        for (int round = 0; round < 2; ++round) {
            try {
                for (;;) {
                    const qbaudio::AMRFrame frame = control.NextFrame();
                    qbaudio::DecodeAmrFrame(state, mode, frame.bytes->data(),
                                            static_cast<LONG>(frame.bytes->size()), samples);
                }
            } catch (const qbaudio::EOFException&) {
            }
            control.SeekToFrame(control.TotalFrames() / 2);
        }
        if (mode == 0)
            Decoder_Interface_exit(state);
        else
            D_IF_exit(state);
    } catch (const qbaudio::AMRLoadException&) {
    }
    return 0;
}

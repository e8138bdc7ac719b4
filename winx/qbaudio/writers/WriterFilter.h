#pragma once
// What the three file writers share: the coded-audio input, the stream
// output towards the system's file writer, the record limiter and the
// downstream pin's IStream.

#include "qbaudio/writers/RecordLimiter.h"

namespace qbaudio {

class WriterFilter : public CTransformFilter, public IQuillboxRecordLimiter {
public:
    DECLARE_IUNKNOWN
    DECLARE_RECORD_LIMITER(m_limiter)

    // `inputSubtype`: the coded audio taken; `outputSubtype`: the stream
    // type offered downstream; `headerSize`: the file's bytes before the payload.
    WriterFilter(const char16_t* name, REFCLSID clsid, REFGUID inputSubtype, REFGUID outputSubtype, LONG headerSize);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

protected:
    // The connected downstream pin's stream (E_NOINTERFACE without one).
    HRESULT QueryOutputStream(CComPtr<IStream>& stream);

    RecordLimiter m_limiter;

private:
    const GUID m_inputSubtype;
    const GUID m_outputSubtype;
};

}  // namespace qbaudio

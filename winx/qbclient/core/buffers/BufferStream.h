#pragma once
// CBufferStream: a CBuffer seen as a COM IStream, so that bytes in memory
// can go to interfaces that read or write streams (image decoding and
// encoding, HTTP request bodies, in-memory zip archives).
//
// It is reference counted like any COM object (created with a count of 1;
// the last Release deletes it), and it is also used by value as a plain
// buffer with a position: a copy copies the bytes, the count and the
// position, for streams held in sequences, whose Release is never called.
//
// The size of the buffer is the stream's length. The position is an
// unsigned 32-bit offset and may lie beyond the end: a write there first
// fills the gap with zeros. A write whose end would pass 4 GiB fails with
// STG_E_MEDIUMFULL and changes nothing; one whose room cannot be allocated
// fails with E_OUTOFMEMORY. Commit, Revert, the region locks and Clone are
// not implemented (E_NOTIMPL, nothing changed).
//
// Only the reference count is thread-safe: one thread at a time reads or
// writes a stream.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Com.h"
#include "platform/Types.h"

#include <atomic>

class CBufferStream : public IStream, public CBuffer {
public:
    CBufferStream();
    // Copies the buffer's bytes (an empty stream when they cannot be
    // allocated).
    explicit CBufferStream(const CBuffer& buffer);
    CBufferStream(const CBufferStream& other);
    CBufferStream& operator=(const CBufferStream& other);
    ~CBufferStream() override;

    // IUnknown: IUnknown, ISequentialStream and IStream.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ISequentialStream
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* bytes, ULONG count, ULONG* written) override;

    // IStream
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** clone) override;

    // Size and position become 0; the memory stays allocated, for refilling.
    void Reset();

    ULONG GetPosition() const { return m_position; }

    // The byte buffer's SetSize, which the stream's own would hide.
    using CBuffer::SetSize;

private:
    // Makes the stream `size` bytes long, zero-filling new bytes.
    HRESULT Resize(ULONGLONG size);

    std::atomic<ULONG> m_references{1};
    ULONG m_position = 0;
};

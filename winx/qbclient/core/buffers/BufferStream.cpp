#include "qbclient/core/buffers/BufferStream.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr ULONG kCopyChunk = 4096;
constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFull;

}  // namespace

CBufferStream::CBufferStream() = default;

CBufferStream::CBufferStream(const CBuffer& buffer) : CBuffer(buffer) {}

CBufferStream::CBufferStream(const CBufferStream& other)
    : IStream(), CBuffer(other), m_references(other.m_references.load()), m_position(other.m_position)
{
}

CBufferStream& CBufferStream::operator=(const CBufferStream& other)
{
    if (this != &other) {
        CBuffer::operator=(other);
        m_references = other.m_references.load();
        m_position = other.m_position;
    }
    return *this;
}

CBufferStream::~CBufferStream() = default;

HRESULT CBufferStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CBufferStream::AddRef()
{
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CBufferStream::Release()
{
    const ULONG remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

HRESULT CBufferStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!buffer)
        return E_POINTER;
    const ULONG size = GetSize();
    const ULONG available = m_position < size ? size - m_position : 0;
    const ULONG copied = std::min(count, available);
    if (copied > 0)
        std::memcpy(buffer, GetData() + m_position, copied);
    m_position += copied;
    if (read)
        *read = copied;
    return copied < count ? S_FALSE : S_OK;
}

HRESULT CBufferStream::Write(const void* bytes, ULONG count, ULONG* written)
{
    if (!bytes)
        return E_POINTER;
    const ULONGLONG end = ULONGLONG{m_position} + count;
    if (end > kMaxStreamSize)
        return STG_E_MEDIUMFULL;

    // The bytes may lie inside this very buffer, which growing can move.
    const BYTE* data = GetData();
    const auto* source = static_cast<const BYTE*>(bytes);
    const bool inside = data && !std::less<const BYTE*>()(source, data) &&
                        std::less<const BYTE*>()(source, data + GetCapacity());
    const std::size_t insideOffset = inside ? static_cast<std::size_t>(source - data) : 0;

    if (end > GetSize()) {
        const HRESULT hr = Resize(end);
        if (FAILED(hr))
            return hr;
    }
    if (inside)
        source = GetData() + insideOffset;
    if (count > 0)
        std::memmove(GetData() + m_position, source, count);
    m_position = static_cast<ULONG>(end);
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CBufferStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    LONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = m_position;
        break;
    case STREAM_SEEK_END:
        base = GetSize();
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0 ||
        static_cast<ULONGLONG>(target) > kMaxStreamSize)
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONG>(target);
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
}

HRESULT CBufferStream::SetSize(ULARGE_INTEGER newSize)
{
    if (newSize.QuadPart > kMaxStreamSize)
        return STG_E_INVALIDFUNCTION;
    return Resize(newSize.QuadPart);
}

HRESULT CBufferStream::Resize(ULONGLONG size)
{
    const ULONG oldSize = GetSize();
    const ULONG newSize = static_cast<ULONG>(size);
    if (newSize <= oldSize) {
        CBuffer::SetSize(newSize);
        return S_OK;
    }
    if (!Reserve(newSize - oldSize))
        return E_OUTOFMEMORY;
    std::memset(GetData() + oldSize, 0, newSize - oldSize);
    CBuffer::SetSize(newSize);
    return S_OK;
}

HRESULT CBufferStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    ULONGLONG total = 0;
    ULONGLONG remaining = count.QuadPart;
    BYTE chunk[kCopyChunk];
    while (remaining > 0) {
        if (!target)
            return E_POINTER;
        const ULONG wanted = static_cast<ULONG>(std::min<ULONGLONG>(remaining, kCopyChunk));
        ULONG got = 0;
        const HRESULT hr = Read(chunk, wanted, &got);
        if (FAILED(hr))
            return hr;
        if (got > 0) {
            const HRESULT writeResult = target->Write(chunk, got, nullptr);
            if (writeResult != S_OK)
                return writeResult;
        }
        total += got;
        remaining -= got;
        if (got < wanted)
            break;
    }
    if (read)
        read->QuadPart = total;
    if (written)
        written->QuadPart = total;
    return S_OK;
}

HRESULT CBufferStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT CBufferStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CBufferStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CBufferStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CBufferStream::Stat(STATSTG* stat, DWORD)
{
    if (!stat)
        return S_OK;
    stat->pwcsName = nullptr;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = GetSize();
    stat->grfLocksSupported = 0;
    return S_OK;
}

HRESULT CBufferStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

void CBufferStream::Reset()
{
    CBuffer::SetSize(0);
    m_position = 0;
}

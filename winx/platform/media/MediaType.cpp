// Media types, the object count and the one-buffer allocator.

#include "platform/Media.h"

void CMediaType::SetFormat(const void* data, ULONG length)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    m_format.assign(bytes, bytes + (bytes ? length : 0));
}

std::optional<WAVEFORMATEX> CMediaType::WaveFormat() const
{
    if (formattype != FORMAT_WaveFormatEx || m_format.size() < sizeof(WAVEFORMATEX))
        return std::nullopt;
    WAVEFORMATEX format;
    std::memcpy(&format, m_format.data(), sizeof format);
    return format;
}

bool CMediaType::operator==(const CMediaType& other) const
{
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           m_format == other.m_format;
}

namespace {

std::atomic<LONG> g_objectsActive{0};

}  // namespace

CUnknown::CUnknown(const char16_t* name) : m_name(name ? name : u"")
{
    g_objectsActive.fetch_add(1);
}

CUnknown::~CUnknown()
{
    g_objectsActive.fetch_sub(1);
}

LONG CUnknown::ObjectsActive()
{
    return g_objectsActive.load();
}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return m_references.fetch_add(1) + 1;
}

ULONG CUnknown::NonDelegatingRelease()
{
    const ULONG remaining = m_references.fetch_sub(1) - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

HRESULT GetInterface(IUnknown* object, void** out)
{
    if (!out)
        return E_POINTER;
    *out = object;
    object->AddRef();
    return S_OK;
}

namespace {

// What the allocator and its samples share: the count of buffers out, so a
// sample given back wakes a waiting GetBuffer even after the allocator went.
struct BufferPool {
    std::mutex mutex;
    std::condition_variable returned;
    LONG out = 0;
    LONG limit = 0;
    bool committed = false;
};

class CMediaSample final : public CComRefCounted<IMediaSample> {
public:
    CMediaSample(std::shared_ptr<BufferPool> pool, LONG size) : m_pool(std::move(pool)), m_buffer(size) {}
    ~CMediaSample() override
    {
        std::lock_guard lock(m_pool->mutex);
        --m_pool->out;
        m_pool->returned.notify_all();
    }

    HRESULT GetPointer(BYTE** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = m_buffer.data();
        return S_OK;
    }
    LONG GetSize() override { return static_cast<LONG>(m_buffer.size()); }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        if (!m_start)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        if (start)
            *start = *m_start;
        if (stop)
            *stop = m_stop.value_or(*m_start + 1);
        return S_OK;
    }
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) override
    {
        m_start = start ? std::optional(*start) : std::nullopt;
        m_stop = start && stop ? std::optional(*stop) : std::nullopt;
        return S_OK;
    }
    HRESULT IsSyncPoint() override { return m_syncPoint ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL value) override { return Set(m_syncPoint, value); }
    HRESULT IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL value) override { return Set(m_preroll, value); }
    LONG GetActualDataLength() override { return m_length; }
    HRESULT SetActualDataLength(LONG length) override
    {
        if (length < 0 || length > GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        m_length = length;
        return S_OK;
    }
    HRESULT IsDiscontinuity() override { return m_discontinuity ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL value) override { return Set(m_discontinuity, value); }

private:
    static constexpr HRESULT VFW_E_BUFFER_OVERFLOW = winx::Hr(0x8004020D);
    static HRESULT Set(bool& flag, BOOL value)
    {
        flag = value != FALSE;
        return S_OK;
    }

    std::shared_ptr<BufferPool> m_pool;
    std::vector<BYTE> m_buffer;
    LONG m_length = 0;
    std::optional<REFERENCE_TIME> m_start;
    std::optional<REFERENCE_TIME> m_stop;
    bool m_syncPoint = false;
    bool m_preroll = false;
    bool m_discontinuity = false;
};

class CMemAllocator final : public CComRefCounted<IMemAllocator> {
public:
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (!request || !actual)
            return E_POINTER;
        std::lock_guard lock(m_pool->mutex);
        if (m_pool->committed)
            return VFW_E_ALREADY_COMMITTED;
        if (request->cBuffers < 1 || request->cbBuffer < 1 || request->cbAlign < 1 || request->cbPrefix < 0)
            return E_INVALIDARG;
        m_properties = *request;
        *actual = m_properties;
        return S_OK;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override
    {
        if (!properties)
            return E_POINTER;
        std::lock_guard lock(m_pool->mutex);
        *properties = m_properties;
        return S_OK;
    }
    HRESULT Commit() override
    {
        std::lock_guard lock(m_pool->mutex);
        if (m_properties.cbBuffer < 1)
            return VFW_E_SIZENOTSET;
        m_pool->committed = true;
        m_pool->limit = m_properties.cBuffers;
        return S_OK;
    }
    HRESULT Decommit() override
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->committed = false;
        m_pool->returned.notify_all();
        return S_OK;
    }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override
    {
        if (!sample)
            return E_POINTER;
        *sample = nullptr;
        std::unique_lock lock(m_pool->mutex);
        m_pool->returned.wait(lock, [&] { return !m_pool->committed || m_pool->out < m_pool->limit; });
        if (!m_pool->committed)
            return VFW_E_NOT_COMMITTED;
        ++m_pool->out;
        lock.unlock();
        *sample = new CMediaSample(m_pool, m_properties.cbBuffer);
        return S_OK;
    }

private:
    static constexpr HRESULT VFW_E_ALREADY_COMMITTED = winx::Hr(0x8004020F);

    std::shared_ptr<BufferPool> m_pool = std::make_shared<BufferPool>();
    ALLOCATOR_PROPERTIES m_properties;
};

}  // namespace

namespace winx {

CComPtr<IMemAllocator> CreateMemAllocator()
{
    CComPtr<IMemAllocator> allocator;
    allocator.Attach(new CMemAllocator);
    return allocator;
}

}  // namespace winx

// The file source (pull-mode reader) and the file sink (a pin that is a
// stream over the file).

#include "platform/File.h"
#include "platform/Media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open file descriptor, closed with its owner.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

HRESULT LastErrorResult()
{
    return HRESULT_FROM_WIN32(errno == ENOENT ? 2u : 5u);
}

// Reads all of `length` bytes at `position` unless the file ends first.
LONG ReadAt(int fd, LONGLONG position, LONG length, BYTE* buffer)
{
    LONG done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, buffer + done, length - done, position + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? -1 : done;
        done += static_cast<LONG>(got);
    }
    return done;
}

bool WriteAt(int fd, LONGLONG position, const BYTE* data, ULONG length)
{
    ULONG done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(fd, data + done, length - done, position + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<ULONG>(put);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Source

class CAsyncFileSource;

class CAsyncFileOutputPin final : public CBasePin, public IAsyncReader {
public:
    CAsyncFileOutputPin(CBaseFilter* filter, CCritSec* lock, int fd)
        : CBasePin(u"Output", filter, lock, nullptr, PINDIR_OUTPUT), m_fd(fd)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = CMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_None, FORMAT_None);
        return S_OK;
    }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    // Both the pin's and the reader's: reads are synchronous, so flushing
    // has nothing to cancel.
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override
    {
        if (!buffer)
            return E_POINTER;
        if (position < 0 || length < 0)
            return E_INVALIDARG;
        const LONG got = ReadAt(m_fd, position, length, buffer);
        if (got < 0)
            return HRESULT_FROM_WIN32(30u);  // ERROR_READ_FAULT
        return got == length ? S_OK : S_FALSE;
    }
    HRESULT Length(LONGLONG* total, LONGLONG* available) override
    {
        if (!total || !available)
            return E_POINTER;
        struct stat info;
        if (::fstat(m_fd, &info) != 0)
            return E_FAIL;
        *total = *available = info.st_size;
        return S_OK;
    }

protected:
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == IAsyncReader::Iid)
            return GetInterface(static_cast<IAsyncReader*>(this), object);
        return CBasePin::NonDelegatingQueryInterface(iid, object);
    }

private:
    const int m_fd;
};

class CAsyncFileSource final : public CBaseFilter {
public:
    explicit CAsyncFileSource(int fd) : CBaseFilter(u"File Source", &m_lock, GUID_NULL), m_file(fd), m_pin(this, &m_lock, fd) {}

    int GetPinCount() override { return 1; }
    IPin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

private:
    CCritSec m_lock;
    CFileDescriptor m_file;
    CAsyncFileOutputPin m_pin;
};

// ---------------------------------------------------------------------------
// Sink

class CFileSinkInputPin final : public CBaseInputPin, public IStream {
public:
    CFileSinkInputPin(CBaseFilter* filter, CCritSec* lock, int fd)
        : CBaseInputPin(u"In", filter, lock, nullptr), m_fd(fd)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return CBaseInputPin::BeginFlush(); }
    HRESULT EndFlush() override { return CBaseInputPin::EndFlush(); }

    // Each sample goes to the byte offset its start time names.
    HRESULT Receive(IMediaSample* sample) override
    {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        hr = sample->GetTime(&start, &stop);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        if (start < 0)
            return E_INVALIDARG;
        std::lock_guard lock(m_streamLock);
        return WriteAt(m_fd, start, data, static_cast<ULONG>(length)) ? S_OK : STG_E_WRITEFAULT;
    }

    // IStream over the file, with a position of its own.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_streamLock);
        const LONG got = ReadAt(m_fd, m_position, static_cast<LONG>(count), static_cast<BYTE*>(buffer));
        if (got < 0)
            return STG_E_READFAULT;
        m_position += got;
        if (read)
            *read = static_cast<ULONG>(got);
        return static_cast<ULONG>(got) == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_streamLock);
        if (written)
            *written = 0;
        if (!WriteAt(m_fd, m_position, static_cast<const BYTE*>(buffer), count))
            return STG_E_WRITEFAULT;
        m_position += count;
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_streamLock);
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) {
            base = m_position;
        } else if (origin == STREAM_SEEK_END) {
            struct stat info;
            if (::fstat(m_fd, &info) != 0)
                return STG_E_SEEKERROR;
            base = info.st_size;
        } else if (origin != STREAM_SEEK_SET) {
            return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG target = base + move.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = target;
        if (newPosition)
            newPosition->QuadPart = static_cast<ULONGLONG>(target);
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        return ::ftruncate(m_fd, static_cast<off_t>(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return ::fsync(m_fd) == 0 ? S_OK : STG_E_WRITEFAULT; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

protected:
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == IStream::Iid || iid == ISequentialStream::Iid)
            return GetInterface(static_cast<IStream*>(this), object);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
    }

private:
    const int m_fd;
    std::mutex m_streamLock;
    LONGLONG m_position = 0;
};

class CFileSink final : public CBaseFilter {
public:
    explicit CFileSink(int fd) : CBaseFilter(u"File Writer", &m_lock, GUID_NULL), m_file(fd), m_pin(this, &m_lock, fd) {}

    int GetPinCount() override { return 1; }
    IPin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }

private:
    CCritSec m_lock;
    CFileDescriptor m_file;
    CFileSinkInputPin m_pin;
};

template <class Filter>
CComPtr<IBaseFilter> MakeFilter(const CString& path, int flags, HRESULT* result)
{
    const int fd = ::open(winx::ToNativePath(path.GetString()).c_str(), flags | O_CLOEXEC, 0600);
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> filter;
    if (fd < 0)
        hr = LastErrorResult();
    else
        filter.Attach(new Filter(fd));
    if (result)
        *result = hr;
    return filter;
}

}  // namespace

namespace winx {

CComPtr<IBaseFilter> CreateAsyncFileSource(const CString& path, HRESULT* result)
{
    return MakeFilter<CAsyncFileSource>(path, O_RDONLY, result);
}

CComPtr<IBaseFilter> CreateFileSink(const CString& path, HRESULT* result)
{
    return MakeFilter<CFileSink>(path, O_RDWR | O_CREAT | O_TRUNC, result);
}

}  // namespace winx

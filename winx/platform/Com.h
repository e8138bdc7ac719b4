#pragma once
// The COM vocabulary the program is written in: HRESULT codes, GUIDs,
// IUnknown and the stream interfaces, a smart pointer, a reference-counting
// base for our own objects and a small in-process class registry.
//
// There are no apartments and no marshalling: every object lives in this
// process and is called directly from any thread. CoInitializeEx and
// CoUninitialize only answer S_OK, so code that pairs them keeps working.

#include "platform/Clock.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <compare>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

// ---------------------------------------------------------------------------
// HRESULT

using HRESULT = LONG;
using SCODE = LONG;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr LONG FACILITY_NULL = 0;
inline constexpr LONG FACILITY_RPC = 1;
inline constexpr LONG FACILITY_ITF = 4;
inline constexpr LONG FACILITY_WIN32 = 7;
inline constexpr LONG FACILITY_STORAGE = 3;

constexpr HRESULT MAKE_HRESULT(LONG severity, LONG facility, LONG code)
{
    return static_cast<HRESULT>((static_cast<DWORD>(severity) << 31) | (static_cast<DWORD>(facility) << 16) |
                                static_cast<DWORD>(code & 0xFFFF));
}
constexpr LONG HRESULT_CODE(HRESULT hr) { return hr & 0xFFFF; }
constexpr LONG HRESULT_FACILITY(HRESULT hr) { return (hr >> 16) & 0x1FFF; }
// A Win32 error code as an HRESULT (0 stays S_OK; values that already look
// like HRESULTs pass unchanged).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                            : static_cast<HRESULT>((code & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

namespace winx {
constexpr HRESULT Hr(DWORD value) { return static_cast<HRESULT>(value); }
}  // namespace winx

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT NOERROR = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = winx::Hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = winx::Hr(0x80004002);
inline constexpr HRESULT E_POINTER = winx::Hr(0x80004003);
inline constexpr HRESULT E_ABORT = winx::Hr(0x80004004);
inline constexpr HRESULT E_FAIL = winx::Hr(0x80004005);
inline constexpr HRESULT E_PENDING = winx::Hr(0x8000000A);
inline constexpr HRESULT E_UNEXPECTED = winx::Hr(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = winx::Hr(0x80070005);
inline constexpr HRESULT E_HANDLE = winx::Hr(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = winx::Hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = winx::Hr(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = winx::Hr(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = winx::Hr(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = winx::Hr(0x800401F3);

// Storage and stream failures.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = winx::Hr(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = winx::Hr(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = winx::Hr(0x80030003);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = winx::Hr(0x80030004);
inline constexpr HRESULT STG_E_ACCESSDENIED = winx::Hr(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = winx::Hr(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = winx::Hr(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = winx::Hr(0x80030009);
inline constexpr HRESULT STG_E_NOMOREFILES = winx::Hr(0x80030012);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = winx::Hr(0x80030013);
inline constexpr HRESULT STG_E_SEEKERROR = winx::Hr(0x80030019);
inline constexpr HRESULT STG_E_WRITEFAULT = winx::Hr(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = winx::Hr(0x8003001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = winx::Hr(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = winx::Hr(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = winx::Hr(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = winx::Hr(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = winx::Hr(0x80030070);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = winx::Hr(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = winx::Hr(0x800300FF);
inline constexpr HRESULT STG_E_REVERTED = winx::Hr(0x80030102);
inline constexpr HRESULT STG_E_CANTSAVE = winx::Hr(0x80030103);

// ---------------------------------------------------------------------------
// GUID

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i])
                return false;
        }
        return true;
    }
    // Ordered field by field, as the text form reads.
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b)
    {
        if (auto c = a.Data1 <=> b.Data1; c != 0)
            return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0)
            return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0)
            return c;
        for (int i = 0; i < 8; ++i) {
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0)
                return c;
        }
        return std::strong_ordering::equal;
    }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

template <>
struct std::hash<GUID> {
    size_t operator()(const GUID& g) const noexcept
    {
        std::uint64_t halves[2];
        std::memcpy(halves, &g, sizeof halves);
        return std::hash<std::uint64_t>()(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull));
    }
};

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// A new random (version 4) GUID from the kernel's random source.
HRESULT CoCreateGuid(GUID* guid);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case) with its
// terminator; returns the characters written including the terminator (39),
// or 0 when `room` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int room);
// Parses the braced form (either case); CO_E_CLASSSTRING when the text is
// anything else. Program identifiers are not looked up.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// The same for interface ids; E_INVALIDARG when the text is not a GUID.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);

namespace winx {

// The upper-case text form, with or without the braces.
CString GuidToString(const GUID& guid, bool withBraces = true);
// Parses exactly one GUID: 38 characters with braces or 36 without, hex
// digits of either case, nothing before or after. False leaves `guid` as it was.
bool ParseGuid(std::u16string_view text, GUID& guid);

}  // namespace winx

// ---------------------------------------------------------------------------
// Interfaces
//
// Each interface names its IID (`Iid`) and the interface it extends (`Base`),
// so that QueryInterface can be answered generically (CComRefCounted) and
// CComPtr::QueryInterface needs no IID argument.

struct IUnknown {
    static constexpr IID Iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = void;

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    template <class Q>
    HRESULT QueryInterface(Q** object)
    {
        return QueryInterface(Q::Iid, reinterpret_cast<void**>(object));
    }

protected:
    // Objects end through Release, never through delete by their users.
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

inline constexpr IID IID_IUnknown = IUnknown::Iid;

inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;

inline constexpr DWORD LOCK_WRITE = 1;
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_CREATE = 0x00001000;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct STATSTG {
    LPOLESTR pwcsName;  // allocated with CoTaskMemAlloc; the caller frees it
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    static constexpr IID Iid = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
    using Base = IUnknown;

    // S_OK when all `count` bytes were read, S_FALSE when fewer (the end).
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    static constexpr IID Iid = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = ISequentialStream;

    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;
};
using LPSTREAM = IStream*;

inline constexpr IID IID_ISequentialStream = ISequentialStream::Iid;
inline constexpr IID IID_IStream = IStream::Iid;

// ---------------------------------------------------------------------------
// Memory and initialisation

// The task allocator: memory that one side allocates and the other frees
// (STATSTG names, strings handed out by interfaces).
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID memory);

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;

// No apartments here: both always succeed.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();

// ---------------------------------------------------------------------------
// Classes created by CLSID

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Creates an object of a class registered with winx::RegisterComClass.
// REGDB_E_CLASSNOTREG for any other class, CLASS_E_NOAGGREGATION when an
// outer object is given (nothing here aggregates).
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object);

namespace winx {

// Makes a new object and answers QueryInterface(iid, object) on it.
using ComClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

// Registers (or, with an empty factory, removes) the class behind a CLSID for
// CoCreateInstance. The facilities that stand in for system classes register
// theirs; tests may register their own.
void RegisterComClass(REFCLSID clsid, ComClassFactory factory);

}  // namespace winx

// ---------------------------------------------------------------------------
// CComPtr: holds one reference to an interface.

template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference (AddRef), as a copy of a raw pointer does in COM.
    CComPtr(T* object) noexcept : p(object) { AddRefHeld(); }
    CComPtr(const CComPtr& other) noexcept : p(other.p) { AddRefHeld(); }
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(T* object) noexcept
    {
        if (object != p) {
            if (object)
                object->AddRef();
            Release();
            p = object;
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    operator T*() const noexcept { return p; }
    explicit operator bool() const noexcept { return p != nullptr; }

    // The address for an out parameter. Whatever was held is released first,
    // so filling a CComPtr twice leaks nothing.
    T** operator&() noexcept
    {
        Release();
        return &p;
    }

    // Drops the reference held (if any).
    void Release() noexcept
    {
        if (T* held = std::exchange(p, nullptr))
            held->Release();
    }
    // Takes over a reference the caller owns, without AddRef.
    void Attach(T* object) noexcept
    {
        Release();
        p = object;
    }
    // Gives the reference to the caller, without Release.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p, nullptr); }

    // Hands out a new reference through an out pointer.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }

    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(Q::Iid, reinterpret_cast<void**>(out));
    }

    T* p = nullptr;

private:
    void AddRefHeld() noexcept
    {
        if (p)
            p->AddRef();
    }
};

// ---------------------------------------------------------------------------
// CComRefCounted: the IUnknown half of an object of our own.
//
//     class CMyStream : public CComRefCounted<IStream> { ... the stream operations ... };
//     CComPtr<CMyStream> stream = winx::MakeComObject<CMyStream>(args...);
//
// The count starts at 1 (the creator's reference); the object deletes itself
// when the last reference goes. QueryInterface answers every listed interface
// and the interfaces each one extends.

template <class... Interfaces>
class CComRefCounted : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "name at least one interface");

public:
    CComRefCounted(const CComRefCounted&) = delete;
    CComRefCounted& operator=(const CComRefCounted&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(Find<Interfaces, Interfaces>(iid, object) || ...))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        const ULONG remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0)
            delete this;
        return remaining;
    }

protected:
    CComRefCounted() = default;
    ~CComRefCounted() override = default;

private:
    // Matches `iid` against Level and the interfaces it extends, reached
    // through the listed interface Path (so that IUnknown is unambiguous).
    template <class Path, class Level>
    bool Find(REFIID iid, void** object)
    {
        if (iid == Level::Iid) {
            *object = static_cast<Level*>(static_cast<Path*>(this));
            return true;
        }
        if constexpr (!std::is_void_v<typename Level::Base>)
            return Find<Path, typename Level::Base>(iid, object);
        else
            return false;
    }

    std::atomic<ULONG> m_references{1};
};

namespace winx {

// A new reference-counted object, held by the returned pointer alone.
template <class T, class... Args>
CComPtr<T> MakeComObject(Args&&... args)
{
    CComPtr<T> object;
    object.Attach(new T(std::forward<Args>(args)...));
    return object;
}

}  // namespace winx
